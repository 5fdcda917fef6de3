// Operators' passwords and the department switch: who may log in to a department, the first
// administrator password and an operator's own password change. Every rule answers with the
// message to show and the field to put the focus on.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include "db/Lookup.h"
#include <optional>

namespace OperatorAccounts {

enum class Field { None, List, Password, Repetition, OldPassword, NewPassword };

struct Refusal {
    QString message;
    Field field = Field::None;
};

// Active departments by name.
QVector<LookupEntry> ActiveDepartments(const QSqlDatabase &db);
// Every operator of a department, active or not, with their initials.
QVector<LookupEntry> DepartmentOperators(const QSqlDatabase &db, int departmentId);
// The department's administrator, -1 when there is none.
int DepartmentAdministrator(const QSqlDatabase &db, int departmentId);

// The department login: operatorId of -1 means none chosen.
std::optional<Refusal> CheckDepartmentLogin(const QSqlDatabase &db, int operatorId, const QString &password);

// The first administrator password; on success the first operator row holds it.
std::optional<Refusal> SetAdministratorPassword(const QSqlDatabase &db, const QString &password,
                                                const QString &repetition);

// An operator's own password change; on success the password is stored and an audit entry written.
std::optional<Refusal> ChangePassword(const QSqlDatabase &db, int operatorId, const QString &oldPassword,
                                      const QString &newPassword, const QString &repetition, int minimumLength);

} // namespace OperatorAccounts
