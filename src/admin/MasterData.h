// The master-data list and detail pattern, declared per table: the list query and its columns,
// the detail fields with their limits, audit labels and in-use locks, the in-use predicate and
// its refusal, and the instance's checks. One list window and one detail window serve them all.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <optional>
#include <variant>

#include "AdminSession.h"
#include "db/Lookup.h"
#include "db/RecordSet.h"
#include <QDate>

struct MasterDataField {
    // Numbers are entered as text of the user's locale; dates as QDate; references as ids.
    enum class Kind { Text, ActiveFlag, Integer, Real, Date, Reference };
    QString label;  // as on the screen, e.g. "Laboratory identifier:"
    QString column; // the table's column
    Kind kind = Kind::Text;
    int maxLength = 255;
    bool fixedWhenInUse = false;
    QString auditLabel; // empty: not audited
    QString objectName; // the input's name
};

struct MasterDataColumn {
    QString title;
    QString field;
};

struct MasterDataDefinition {
    QString table;
    QString category; // audit category; empty for unaudited tables
    QString listTitle;
    QString listQuery;
    QString idAlias;
    QString activeAlias;
    // A yes/no column that marks a row red although it is active (a pipette with inactive master data).
    QString warningAlias;
    // Builds the list query when it depends on the screen (only active pipettes, say).
    std::function<QString()> listQueryBuilder;
    QVector<MasterDataColumn> columns;
    QString detailTitle;
    // The record as a message names it: "This <recordKind> was changed on ...".
    QString recordKind;
    QVector<MasterDataField> fields;
    // The columns in the order one save writes their audit entries; empty: the fields' order.
    QStringList auditOrder;
    QString fixedNote;
    std::function<bool(const QSqlDatabase &, int)> inUse;
    QString inUseMessage;
    // Parameters bound into the list query (a department id, say); none when empty.
    std::function<QVariantList()> listParams;
    // The values of a new record besides active and empty texts.
    std::function<QVariantMap()> newValues;
    // Columns set on every save besides the fields (the current department, say).
    std::function<QVariantMap()> savedValues;
    // Replaces the plain deletion (refusals, question, delete); true when deleted.
    // Deletions of audited records ask the audit comment and write their entry with the admin's initials.
    std::function<bool(const QSqlDatabase &, int id, const AdminSession &admin)> deleteRecord;
    // The instance's checks in order on the entered values; the first failure's message, or empty.
    std::function<QString(const QSqlDatabase &, int id, const QVariantMap &values)> check;

    bool audited() const { return !category.isEmpty(); }
};

namespace MasterData {
MasterDataDefinition Laboratories();
MasterDataDefinition Manufacturers();
MasterDataDefinition Tips();
MasterDataDefinition Sops();
MasterDataDefinition Methods();
// The operators of the department that currentDepartment names; its administrator (adminId)
// cannot be deleted.
MasterDataDefinition Operators(std::function<int()> currentDepartment, std::function<int()> adminId);
MasterDataDefinition Departments(std::function<int()> currentDepartment);
MasterDataDefinition Balances();
// The pipettes of the current department; onlyActive tells whether the list shows only active ones.
MasterDataDefinition Pipettes(std::function<int()> currentDepartment, std::function<bool()> onlyActive);
// The lookups of the pipette detail: active records plus the pipette's current one.
QVector<LookupEntry> PipetteLookup(const QSqlDatabase &db, const QString &column, int pipetteId, int departmentId);
// Whether a checking method suits a pipette: empty when it does, otherwise each reason on its own
// line (the method is made for another number of channels; a test volume lies outside the
// pipette's volume range, from its lower limit, or 0 when it has none, to its maximum volume).
QString MethodFitProblem(const QSqlDatabase &db, int methodId, int channels, const QVariant &lowerLimit,
                         const QVariant &maximumVolume);
// Whether the record that a pipette lookup names is inactive.
bool IsLookupInactive(const QSqlDatabase &db, const QString &column, int id);
// Balance services: the entries of one balance, oldest first.
RecordSet BalanceServices(const QSqlDatabase &db, int balanceId);
// The next service date: the service date plus the days, or nothing when the days are no integer.
std::optional<QDate> NextServiceDate(const QDate &serviceDate, const QString &days);
// Checks and stores a service entry; the message of the first failed check, or the new entry's id.
// The entry is audited on its balance (category B) with the comment, which must not be blank.
std::variant<QString, int> AddBalanceService(const QSqlDatabase &db, int balanceId, const QDate &serviceDate,
                                             int serviceType, const QString &days, const QString &notes,
                                             const QString &comment, const AdminSession &admin);
// The department list's deletion: refused for the current department and for one with check data,
// asked, then its pipettes, operators and the department itself removed.
// Each removed record's deletion is audited with the one comment asked.
bool DeleteDepartment(const QSqlDatabase &db, int id, int currentDepartment, const AdminSession &admin);

// The statistical significance [%] of a method's pair of limits with n weighings, or nothing when
// an input is missing or not above 0.
std::optional<double> Significance(const QVariant &measurements, const QVariant &accuracyLimit,
                                   const QVariant &precisionLimit, const QVariant &volume);
} // namespace MasterData
