// The administrator login with its failed-attempt counter, which lives for the whole run:
// closing the login window does not reset it.
#pragma once

#include "AdminSession.h"

#include <QSqlDatabase>

class AdminLogin {
public:
    enum class Outcome { Refused, RefusedAndWait, LoggedIn };

    // Fills the session from the department's administrator; false (with the message shown)
    // when the department has none, and the session stays empty.
    bool LoadSession(const QSqlDatabase &db, int departmentId);
    // The password as typed. Refusals show their message.
    Outcome TryToLogin(const QString &password);
    // The wait after three failures is over.
    void WaitFinished() { m_failures = 0; }

    const AdminSession &session() const { return m_session; }
    int failures() const { return m_failures; }

private:
    QSqlDatabase m_db;
    AdminSession m_session;
    int m_failures = 0;
};
