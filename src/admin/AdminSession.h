// The logged-in department administrator: whose initials the audit trail records.
#pragma once

#include <QString>

struct AdminSession {
    int admin_id = 0;
    QString admin_initials;
    QString admin_name;
    QString admin_password;
    QString admin_email;
    QString department_name;
};
