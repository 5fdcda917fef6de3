#include "AdminLogin.h"

#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

bool AdminLogin::LoadSession(const QSqlDatabase &db, int departmentId) {
    m_db = db;
    m_session = AdminSession();
    const RecordSet row = RecordSet::Load(db,
                                          QStringLiteral("SELECT department.Deparment AS department_name"
                                                         "  , operator.id AS admin_id"
                                                         "  , operator.Visum AS admin_initials"
                                                         "  , operator.Name AS admin_name"
                                                         "  , operator.Pass AS admin_password"
                                                         "  , operator.Email AS admin_email"
                                                         " FROM department"
                                                         " INNER JOIN operator ON operator.id = department.fk_admin"
                                                         " WHERE department.id = ?"),
                                          {departmentId});
    if (row.isEmpty()) {
        Services::messages().ShowMessage(
            QStringLiteral("No department administrator found for department %1").arg(departmentId));
        return false;
    }
    m_session.admin_id = row.value(0, "admin_id").toInt();
    m_session.admin_initials = row.value(0, "admin_initials").toString();
    m_session.admin_name = row.value(0, "admin_name").toString();
    m_session.admin_password = row.value(0, "admin_password").toString();
    m_session.admin_email = row.value(0, "admin_email").toString();
    m_session.department_name = row.value(0, "department_name").toString();
    return true;
}

AdminLogin::Outcome AdminLogin::TryToLogin(const QString &password) {
    MessageService &messages = Services::messages();
    if (Util::IsBlank(password)) {
        messages.ShowMessage(QStringLiteral("Please enter a password."));
        return Outcome::Refused;
    }
    const QString trimmed = Util::Trim(password);
    if (trimmed.size() > PasswordStore::kMaximumLength) {
        messages.ShowMessage(QStringLiteral("The password is incorrect."));
        return Outcome::Refused;
    }
    if (!PasswordStore::Verify(m_db, m_session.admin_id, trimmed, m_session.admin_password)) {
        messages.ShowMessage(QStringLiteral("The password is incorrect."));
        ++m_failures;
        return m_failures >= 3 ? Outcome::RefusedAndWait : Outcome::Refused;
    }
    m_failures = 0;
    // A stored value of the old form has just been replaced by its hash.
    m_session.admin_password =
        Sql::Scalar(m_db, QStringLiteral("SELECT Pass FROM operator WHERE id = ?"), {m_session.admin_id}).toString();
    return Outcome::LoggedIn;
}
