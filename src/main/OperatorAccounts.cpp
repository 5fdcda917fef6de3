#include "OperatorAccounts.h"

#include "admin/AuditTrail.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/Sql.h"

namespace OperatorAccounts {

namespace {
constexpr int kMaximumLength = PasswordStore::kMaximumLength;

QString StoredPass(const QSqlDatabase &db, int operatorId) {
    return Sql::Scalar(db, QStringLiteral("SELECT Pass FROM operator WHERE id = ?"), {operatorId}).toString();
}
} // namespace

QVector<LookupEntry> ActiveDepartments(const QSqlDatabase &db) {
    return Lookup::Load(db, QStringLiteral("SELECT id, Deparment FROM department WHERE Active <> 0 ORDER BY Deparment"),
                        {});
}

QVector<LookupEntry> DepartmentOperators(const QSqlDatabase &db, int departmentId) {
    return Lookup::Load(db,
                        QStringLiteral("SELECT id, Visum FROM operator WHERE operator.fk_department = ? ORDER BY id"),
                        {departmentId});
}

int DepartmentAdministrator(const QSqlDatabase &db, int departmentId) {
    const QVariant id = Sql::Scalar(db,
                                    QStringLiteral("SELECT operator.id AS OperatorId FROM department "
                                                   "INNER JOIN operator ON operator.id = department.fk_admin "
                                                   "WHERE department.id = ?"),
                                    {departmentId});
    return id.isNull() ? -1 : id.toInt();
}

std::optional<Refusal> CheckDepartmentLogin(const QSqlDatabase &db, int operatorId, const QString &password) {
    if (operatorId < 0)
        return Refusal{QStringLiteral("Please select an operator."), Field::List};
    if (Util::IsBlank(password))
        return Refusal{QStringLiteral("Please enter a password."), Field::Password};
    const QString trimmed = Util::Trim(password);
    if (trimmed.size() > kMaximumLength)
        return Refusal{QStringLiteral("The password is incorrect."), Field::Password};
    if (!PasswordStore::Verify(db, operatorId, trimmed))
        return Refusal{QStringLiteral("The password is incorrect."), Field::Password};
    return std::nullopt;
}

std::optional<Refusal> SetAdministratorPassword(const QSqlDatabase &db, const QString &password,
                                                const QString &repetition) {
    const QString trimmed = Util::Trim(password);
    if (trimmed.isEmpty() || Util::Trim(repetition).isEmpty())
        return Refusal{QStringLiteral("Please enter a password."), Field::Password};
    // The minimum counts the text as typed; the maximum the trimmed text.
    if (password.size() < 3)
        return Refusal{QStringLiteral("The password is too short. Minimum length: 3 characters."), Field::Password};
    if (trimmed.size() > kMaximumLength)
        return Refusal{QStringLiteral("The password is too long. Maximum length: %1").arg(kMaximumLength),
                       Field::Password};
    if (password != repetition)
        return Refusal{QStringLiteral("The passwords do not match."), Field::Repetition};
    PasswordStore::Store(db, Sql::Scalar(db, QStringLiteral("SELECT MIN(id) FROM operator")).toInt(), trimmed);
    return std::nullopt;
}

std::optional<Refusal> ChangePassword(const QSqlDatabase &db, int operatorId, const QString &oldPassword,
                                      const QString &newPassword, const QString &repetition, int minimumLength) {
    if (operatorId < 0)
        return Refusal{QStringLiteral("Please select an operator."), Field::List};
    if (Util::IsBlank(oldPassword))
        return Refusal{QStringLiteral("Please enter the old password."), Field::OldPassword};
    if (Util::IsBlank(newPassword))
        return Refusal{QStringLiteral("Please enter a new password."), Field::NewPassword};
    const QString oldTrimmed = Util::Trim(oldPassword);
    const QString newTrimmed = Util::Trim(newPassword);
    if (newTrimmed == oldTrimmed)
        return Refusal{QStringLiteral("The new password must be different from the old one."), Field::NewPassword};
    if (newTrimmed.size() < minimumLength)
        return Refusal{QStringLiteral("The new password is too short. Minimum length: %1").arg(minimumLength),
                       Field::NewPassword};
    if (newTrimmed.size() > kMaximumLength)
        return Refusal{QStringLiteral("The new password is too long. Maximum length: %1").arg(kMaximumLength),
                       Field::NewPassword};
    if (Util::IsBlank(repetition))
        return Refusal{QStringLiteral("Please repeat the new password."), Field::Repetition};
    if (newTrimmed != Util::Trim(repetition))
        return Refusal{QStringLiteral("The passwords do not match."), Field::Repetition};
    // A text of more than 8 characters never matches, not even an empty stored password.
    if (!PasswordStore::Matches(oldTrimmed, StoredPass(db, operatorId)))
        return Refusal{QStringLiteral("The old password is incorrect."), Field::OldPassword};

    const QString initials =
        Sql::Scalar(db, QStringLiteral("SELECT Visum FROM operator WHERE id = ?"), {operatorId}).toString();
    // The password and its audit entry stand or fall together.
    Sql::Transaction transaction(db);
    PasswordStore::Store(db, operatorId, newTrimmed);
    AuditTrail::AuditChange(db, QStringLiteral("V"), operatorId, QStringLiteral("Password"), QStringLiteral("*****"),
                            QStringLiteral("******"), QStringLiteral("Password changed by operator."), initials);
    transaction.commit();
    return std::nullopt;
}

} // namespace OperatorAccounts
