/*
 * Checks and stores department edits together with their audit entries. Validate returns the
 * message of the first failing rule, or nothing; Save expects that check to have passed and writes
 * everything inside one transaction. For a new department Save first inserts the administrator as
 * an operator of the current department, then the department, then moves the operator to it and
 * audits the new operator. Both paths end by comparing the department record before and after the
 * write and auditing each listed field.
 */
#include "DepartmentStore.h"

#include "AuditTrail.h"
#include "base/Util.h"
#include "db/PasswordStore.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

namespace DepartmentStore {

std::optional<QString> Validate(const QSqlDatabase &db, int id, const Input &in, const QString &comment,
                                int minPasswordLength) {
    if (Util::IsBlank(in.name))
        return QStringLiteral("Please enter the department name.");
    // The check excludes the record's own id, so an existing department may keep its name; a new
    // one passes -1. The trimmed name is compared, so "Lab " collides with an existing "Lab".
    if (Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM department WHERE Deparment = ? AND id <> ?"),
                    {Util::Trim(in.name), id})
            .toInt() > 0)
        return QStringLiteral("This department name already exists.");
    // An existing department needs a chosen operator; a new one needs a complete new administrator
    // instead, so each path ignores the other's inputs.
    if (id >= 0) {
        if (in.administrator < 0)
            return QStringLiteral("Please select a department administrator.");
    } else {
        const QString initials = Util::Trim(in.adminInitials);
        // Initials are measured after trimming: " AB " counts as 2 characters.
        if (initials.size() < 1 || initials.size() > 5)
            return QStringLiteral("The administrator intials length must be between 1 and 5 characters.");
        // Initials must be unique among all operators, not only within one department.
        if (Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM operator WHERE Visum = ?"), {initials}).toInt() > 0)
            return QStringLiteral("These administrator initials already exist.");
        if (Util::IsBlank(in.adminName))
            return QStringLiteral("Please enter the administrator name.");
        if (Util::IsBlank(in.adminPassword))
            return QStringLiteral("Please enter the administrator password.");
        if (Util::IsBlank(in.adminRepetition))
            return QStringLiteral("Please repeat the administrator password.");
        // Length and match are checked on the trimmed password, the same trimmed value Save
        // hashes; with a minimum of 6, "  abcde " has 5 characters and is refused.
        const QString password = Util::Trim(in.adminPassword);
        if (password.size() < minPasswordLength)
            return QStringLiteral("The administrator password is too short. Minimum length: %1").arg(minPasswordLength);
        if (password.size() > PasswordStore::kMaximumLength)
            return QStringLiteral("The administrator password is too long. Maximum length: %1")
                .arg(PasswordStore::kMaximumLength);
        if (password != Util::Trim(in.adminRepetition))
            return QStringLiteral("The administrator passwords do not match.");
    }
    if (Util::IsBlank(comment))
        return QStringLiteral("Please enter an audit trail comment.");
    return std::nullopt;
}

namespace {
// Loads the department row as a map for the audit comparison, with Active turned into a bool and
// fk_admin into a readable reference, so before and after values compare and read alike.
QVariantMap Record(const QSqlDatabase &db, int id) {
    QVariantMap record = RecordSet::Load(db, QStringLiteral("SELECT * FROM department WHERE id = ?"), {id}).RowMap(0);
    if (record.contains(QStringLiteral("Active")))
        record.insert(QStringLiteral("Active"), record.value(QStringLiteral("Active")).toInt() != 0);
    // The administrator as a person reads it in the trail: name and initials, not the id.
    if (record.contains(QStringLiteral("fk_admin")))
        record.insert(QStringLiteral("fk_admin"), AuditTrail::ReferenceName(db, QStringLiteral("fk_admin"),
                                                                            record.value(QStringLiteral("fk_admin"))));
    return record;
}
} // namespace

int Save(const QSqlDatabase &db, int id, const Input &in, const QString &comment, const AdminSession &admin,
         int currentDepartment) {
    // Every write below, audit entries included, is committed together at the end.
    Sql::Transaction transaction(db);
    // A new department has no earlier record, so an empty map serves as the before state.
    const QVariantMap old = id >= 0 ? Record(db, id) : QVariantMap();
    // An empty byte array becomes a null variant typed as QByteArray, so the logo column is
    // written as NULL rather than as an empty value.
    const QVariant logo = in.logoBmp.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(in.logoBmp);
    int administrator = in.administrator;
    if (id < 0) {
        // The operator is inserted first because the department's fk_admin refers to it; the
        // department's id is not known yet, so it goes under currentDepartment, and the update
        // after the department insert moves it.
        administrator = Sql::Exec(db,
                                  QStringLiteral("INSERT INTO operator (Active, Visum, Pass, Name, Email, TelNo, "
                                                 "fk_department) VALUES (-1, ?, ?, ?, '', '', ?)"),
                                  {Util::Trim(in.adminInitials), PasswordStore::Hash(Util::Trim(in.adminPassword)),
                                   Util::Trim(in.adminName), currentDepartment})
                            .lastInsertId()
                            .toInt();
        id = Sql::Exec(db,
                       QStringLiteral("INSERT INTO department (Deparment, Adresse, Plz, Ort, logo, Active, fk_admin) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {Util::Trim(in.name), Util::Trim(in.address), Util::Trim(in.postalCode), Util::Trim(in.city),
                        logo, Sql::YesNo(in.active), administrator})
                 .lastInsertId()
                 .toInt();
        Sql::Exec(db, QStringLiteral("UPDATE operator SET fk_department = ? WHERE id = ?"), {id, administrator});
        // The new department's administrator is a new operator: audited as one.
        const QVariant operatorFields[][2] = {{QStringLiteral("Active"), true},
                                              {QStringLiteral("Initials"), Util::Trim(in.adminInitials)},
                                              {QStringLiteral("Name"), Util::Trim(in.adminName)}};
        for (const auto &f : operatorFields)
            AuditTrail::AuditAdminChange(db, admin, QStringLiteral("V"), administrator, f[0].toString(), QString(),
                                         f[1], Util::Trim(comment));
        AuditTrail::AuditAdminChange(db, admin, QStringLiteral("V"), administrator, QStringLiteral("Password"),
                                     QStringLiteral("*****"), QStringLiteral("******"), Util::Trim(comment));
    } else {
        Sql::Exec(db,
                  QStringLiteral("UPDATE department SET Deparment = ?, Adresse = ?, Plz = ?, Ort = ?, logo = ?, "
                                 "Active = ?, fk_admin = ? WHERE id = ?"),
                  {Util::Trim(in.name), Util::Trim(in.address), Util::Trim(in.postalCode), Util::Trim(in.city), logo,
                   Sql::YesNo(in.active), administrator, id});
    }
    const QVariantMap saved = Record(db, id);
    const QString trimmed = Util::Trim(comment);
    // Pairs of trail label and column name; AuditFieldChange gets the before and after maps for
    // each pair.
    const char *const fields[][2] = {{"Active", "Active"},    {"Department name", "Deparment"},
                                     {"Address", "Adresse"},  {"Postal code", "Plz"},
                                     {"City / Place", "Ort"}, {"Administrator", "fk_admin"}};
    for (const auto &f : fields)
        AuditTrail::AuditFieldChange(db, admin, QStringLiteral("D"), id, QString::fromUtf8(f[0]),
                                     QString::fromUtf8(f[1]), old, saved, trimmed);
    transaction.commit();
    return id;
}

} // namespace DepartmentStore
