// Saving a department: an existing one with its administrator chosen among its operators, a new
// one together with its new administrator, who first joins the current department and then moves.
#pragma once

#include "AdminSession.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace DepartmentStore {

struct Input {
    QString name, address, postalCode, city;
    bool active = true;
    QByteArray logoBmp;     // empty: no logo
    int administrator = -1; // existing department: the chosen operator
    // New department: its administrator.
    QString adminInitials, adminName, adminPassword, adminRepetition;
};

// The checks in order; the message of the first failure.
std::optional<QString> Validate(const QSqlDatabase &db, int id, const Input &input, const QString &comment,
                                int minPasswordLength);
// Stores the department (and a new one's administrator) with its audit entries; its id.
int Save(const QSqlDatabase &db, int id, const Input &input, const QString &comment, const AdminSession &admin,
         int currentDepartment);

} // namespace DepartmentStore
