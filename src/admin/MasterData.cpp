/*
 * Defines, as MasterDataDefinition values, how each administered table is listed, edited,
 * validated, audited and deleted: laboratories, manufacturers, tips, SOPs, checking methods,
 * operators, departments, balances and pipettes. Each factory fills one definition with a list
 * query and the aliases its columns use, the field descriptions, an audit order, an in-use test
 * and a check lambda that returns the first problem as text, or an empty string when the values
 * pass. Lambdas that need the active department, the administrator or the active-only option hold
 * the callbacks and call them each time they run. Free functions alongside handle what a
 * definition cannot express: department deletion with its audit trail, balance service entries,
 * the pipette editor's lookup lists, and the tests of whether a method fits a pipette or a
 * referenced record is inactive.
 */
#include "MasterData.h"

#include <tuple>

#include "AuditTrail.h"
#include "MasterDataStore.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/NumberText.h"
#include "base/Services.h"
#include "base/Util.h"
#include "check/DecisionRule.h"
#include "db/DbDate.h"
#include "db/InUseChecker.h"
#include "db/Sql.h"

#include <algorithm>
#include <cmath>

namespace MasterData {

namespace {
using Kind = MasterDataField::Kind;

// Another record of the table with the same values in these columns (ignoring case, as the
// database compares text).
bool Duplicate(const QSqlDatabase &db, const QString &table, int id, const QStringList &columns,
               const QVariantList &values) {
    // Builds one equality test per column, joins them with AND, and binds the values in column
    // order followed by the record's own id, so the record being edited does not count against
    // itself. For the SOP columns name, number and version this gives SELECT count(*) FROM sop
    // WHERE name = ? AND number = ? AND version = ? AND id <> ? with four parameters. Values must
    // therefore hold exactly one entry per column, in the same order. Column names pass through
    // Sql::Identifier, while the table name is inserted as given.
    QStringList conditions;
    for (const QString &column : columns)
        conditions << Sql::Identifier(column) + QStringLiteral(" = ?");
    QVariantList params = values;
    params << id;
    return Sql::Scalar(db,
                       QStringLiteral("SELECT count(*) FROM %1 WHERE %2 AND id <> ?")
                           .arg(table, conditions.join(QStringLiteral(" AND "))),
                       params)
               .toInt() > 0;
}

// Reads one column of the edited values as text. A column missing from the map yields an invalid
// QVariant and so an empty string, which the checks then treat as blank.
QString Text(const QVariantMap &values, const char *column) { return values.value(QLatin1String(column)).toString(); }
} // namespace

// Laboratory records have a single name column plus an active flag. Each field entry lists, in
// order, the label, the column, the kind, a maximum length, whether the value becomes fixed, the
// name used in the audit trail and an editor name, as the text helper in Balances spells out with
// named parameters.
MasterDataDefinition Laboratories() {
    MasterDataDefinition d;
    d.table = QStringLiteral("lab");
    d.recordKind = QStringLiteral("laboratory");
    d.category = QStringLiteral("L");
    d.listTitle = QStringLiteral("Laboratories");
    // Selects every column and adds the aliases the definition refers to: lab_id for idAlias,
    // LabActive for activeAlias and StatusDisplay for the Status column. Where an alias differs
    // from the raw column, the list columns below must name the alias.
    d.listQuery = QStringLiteral("SELECT *\n  , lab.id AS lab_id\n  , lab.active AS LabActive\n"
                                 "  , IIF(lab.active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                                 "FROM lab\nORDER BY active, Labor");
    d.idAlias = QStringLiteral("lab_id");
    d.activeAlias = QStringLiteral("LabActive");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("lab_id")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Laboratory identifier"), QStringLiteral("Labor")}};
    d.detailTitle = QStringLiteral("Laboratory");
    d.fields = {{QStringLiteral("Laboratory identifier:"), QStringLiteral("Labor"), Kind::Text, 255, false,
                 QStringLiteral("Name"), QStringLiteral("laborEdit")},
                {QStringLiteral("Status:"), QStringLiteral("active"), Kind::ActiveFlag, 0, false,
                 QStringLiteral("Active"), QStringLiteral("activeCheckBox")}};
    d.auditOrder = {QStringLiteral("active"), QStringLiteral("Labor")};
    // Deletion is refused while this test reports the laboratory as in use, and inUseMessage is
    // the text shown in that case.
    d.inUse = InUseChecker::IsLabInUse;
    d.inUseMessage =
        QStringLiteral("This laboratory cannot be deleted because at least one pipette is assigned to it.");
    // Returns the first problem as a message, or an empty string when the values may be saved. The
    // name is tested for blankness first, and the trimmed name is then looked up among the other
    // laboratories, so ' Lab A ' clashes with an existing 'Lab A'.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "Labor")))
            return QStringLiteral("Please enter a name.");
        if (Duplicate(db, QStringLiteral("lab"), id, {QStringLiteral("Labor")}, {Util::Trim(Text(v, "Labor"))}))
            return QStringLiteral("This laboratory name already exists.");
        return QString();
    };
    return d;
}

// Pipette manufacturers have the same shape as laboratories. The name field is marked fixed, and
// fixedNote explains that marking to the user.
MasterDataDefinition Manufacturers() {
    MasterDataDefinition d;
    d.table = QStringLiteral("manufacturer");
    d.recordKind = QStringLiteral("pipette manufacturer");
    d.category = QStringLiteral("m");
    d.listTitle = QStringLiteral("Pipette manufacturers");
    // Ordering by the flag, then the name and then the id gives manufacturers with equal names a
    // stable order in the list.
    d.listQuery = QStringLiteral("SELECT *\n  , manufacturer.id AS manufacturer_id\n"
                                 "  , manufacturer.active AS ManufacturerActive\n"
                                 "  , IIF(manufacturer.active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                                 "FROM manufacturer\n"
                                 "ORDER BY manufacturer.active, manufacturer.Producent, manufacturer.id");
    d.idAlias = QStringLiteral("manufacturer_id");
    d.activeAlias = QStringLiteral("ManufacturerActive");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("manufacturer_id")},
                 {QStringLiteral("StatusDisplay"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Name"), QStringLiteral("Producent")}};
    d.detailTitle = QStringLiteral("Pipette manufacturer");
    d.fields = {{QStringLiteral("Manufacturer:"), QStringLiteral("Producent"), Kind::Text, 255, true,
                 QStringLiteral("Name"), QStringLiteral("producentEdit")},
                {QStringLiteral("Status:"), QStringLiteral("active"), Kind::ActiveFlag, 0, false,
                 QStringLiteral("Active"), QStringLiteral("activeCheckBox")}};
    d.auditOrder = {QStringLiteral("active"), QStringLiteral("Producent")};
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become fixed after a pipette of this "
                                 "manufacturer has been checked for the first time.");
    d.inUse = InUseChecker::IsManufacturerInUse;
    d.inUseMessage = QStringLiteral("This manufacturer cannot be deleted because of existing check data.");
    // Runs the same tests as for laboratories, in the same order: a blank name first, then the
    // trimmed name against every other manufacturer.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "Producent")))
            return QStringLiteral("Please enter a name.");
        if (Duplicate(db, QStringLiteral("manufacturer"), id, {QStringLiteral("Producent")},
                      {Util::Trim(Text(v, "Producent"))}))
            return QStringLiteral("This name already exists.");
        return QString();
    };
    return d;
}

// Pipette tips are identified by the combination of manufacturer, type and catalog number, and all
// three fields are marked fixed.
MasterDataDefinition Tips() {
    MasterDataDefinition d;
    d.table = QStringLiteral("tip");
    d.recordKind = QStringLiteral("pipette tip");
    d.listTitle = QStringLiteral("Pipette tips");
    d.listQuery = QStringLiteral("SELECT *\n  , tip.id AS tip_id\n  , tip.active AS tip_active\n"
                                 "  , IIF(tip.active <> 0, 'Active', 'Inactive') AS status_display\n"
                                 "FROM tip\nORDER BY tip.active, tip.Spitze, tip.Type, tip.KatNr");
    d.idAlias = QStringLiteral("tip_id");
    d.activeAlias = QStringLiteral("tip_active");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("tip_id")},
                 {QStringLiteral("Status"), QStringLiteral("status_display")},
                 {QStringLiteral("Manufacturer"), QStringLiteral("Spitze")},
                 {QStringLiteral("Type"), QStringLiteral("Type")},
                 {QStringLiteral("Catalog number"), QStringLiteral("KatNr")}};
    d.detailTitle = QStringLiteral("Pipette tip details");
    d.fields = {
        {QStringLiteral("Manufacturer:"), QStringLiteral("Spitze"), Kind::Text, 255, true, QString(),
         QStringLiteral("spitzeEdit")},
        {QStringLiteral("Type:"), QStringLiteral("Type"), Kind::Text, 255, true, QString(), QStringLiteral("typeEdit")},
        {QStringLiteral("Catalog number:"), QStringLiteral("KatNr"), Kind::Text, 255, true, QString(),
         QStringLiteral("katNrEdit")},
        {QStringLiteral("Status:"), QStringLiteral("active"), Kind::ActiveFlag, 0, false, QString(),
         QStringLiteral("activeCheckBox")}};
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become immutable after this pipette tip "
                                 "has been used in a check for the first time.");
    d.inUse = InUseChecker::IsTipInUse;
    d.inUseMessage =
        QStringLiteral("This pipette tip cannot be deleted because of existing check data. Set inactive instead.");
    // Only the manufacturer is required. Type and catalog number may stay blank and still take
    // part in the comparison, so two tips that differ only in that one catalog number is blank and
    // the other filled count as distinct.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "Spitze")))
            return QStringLiteral("Please enter a manufacturer.");
        // Compared with LIKE, the typed text taken literally.
        const int count =
            Sql::Scalar(db,
                        QStringLiteral("SELECT count(*) FROM tip\nWHERE tip.Spitze LIKE ? ESCAPE '\\'\n"
                                       "  AND tip.Type   LIKE ? ESCAPE '\\'\n  AND tip.KatNr  LIKE ? ESCAPE '\\'\n"
                                       "  AND tip.id <> ?"),
                        {MasterDataStore::LiteralLike(Util::Trim(Text(v, "Spitze"))),
                         MasterDataStore::LiteralLike(Util::Trim(Text(v, "Type"))),
                         MasterDataStore::LiteralLike(Util::Trim(Text(v, "KatNr"))), id})
                .toInt();
        // Each value is trimmed and escaped before binding, so a typed % or _ matches only itself.
        // The last parameter excludes the record's own id, as in Duplicate.
        if (count > 0)
            return QStringLiteral("This manufacturer/type/catalog number combination already exists.");
        return QString();
    };
    return d;
}

// A standard operating procedure is identified by its title, number and version together. Its
// active column is spelt Activ, and the list query, the field entry and the lookup code all use
// that spelling.
MasterDataDefinition Sops() {
    MasterDataDefinition d;
    d.table = QStringLiteral("sop");
    d.recordKind = QStringLiteral("standard operating procedure");
    d.listTitle = QStringLiteral("Standard Operating Procedures");
    // The column number is written in double quotes so that the database reads it as a column
    // name. The alias SopActive then feeds activeAlias.
    d.listQuery = QStringLiteral("SELECT *\n  , sop.id AS SopId\n  , sop.Activ AS SopActive\n"
                                 "  , IIF(sop.Activ <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                                 "FROM sop\nORDER BY sop.Activ, sop.name, sop.\"number\", sop.version");
    d.idAlias = QStringLiteral("SopId");
    d.activeAlias = QStringLiteral("SopActive");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("SopId")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Title"), QStringLiteral("name")},
                 {QStringLiteral("Number"), QStringLiteral("number")},
                 {QStringLiteral("Version"), QStringLiteral("version")}};
    d.detailTitle = QStringLiteral("Standard Operating Procedure");
    d.fields = {{QStringLiteral("Title:"), QStringLiteral("name"), Kind::Text, 255, true, QString(),
                 QStringLiteral("nameEdit")},
                {QStringLiteral("Number:"), QStringLiteral("number"), Kind::Text, 50, true, QString(),
                 QStringLiteral("numberEdit")},
                {QStringLiteral("Version:"), QStringLiteral("version"), Kind::Text, 50, true, QString(),
                 QStringLiteral("versionEdit")},
                {QStringLiteral("Status:"), QStringLiteral("Activ"), Kind::ActiveFlag, 0, false, QString(),
                 QStringLiteral("activeCheckBox")}};
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become fixed after this SOP has been used "
                                 "in a check for the first time.");
    d.inUse = InUseChecker::IsSopInUse;
    d.inUseMessage = QStringLiteral("This SOP cannot be deleted because of existing check data.");
    // A title is required, while number and version may be blank. The trimmed triple goes to
    // Duplicate, so the same title with a new version is accepted but an exact repeat is not.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "name")))
            return QStringLiteral("Please enter a name.");
        if (Duplicate(db, QStringLiteral("sop"), id,
                      {QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("version")},
                      {Util::Trim(Text(v, "name")), Util::Trim(Text(v, "number")), Util::Trim(Text(v, "version"))}))
            return QStringLiteral("This name/number/version combination already exists.");
        return QString();
    };
    return d;
}

// Collects the laboratory, manufacturer, tip and SOP definitions, in that order. The remaining
// factories in this namespace are not part of this list and are called on their own.
QVector<MasterDataDefinition> All() { return {Laboratories(), Manufacturers(), Tips(), Sops()}; }

} // namespace MasterData

namespace MasterData {

// Turns a method's accuracy and precision limits into a percentage. All four inputs are parsed
// first, the measurement count as a whole number (the true flag) and the rest as decimals; any
// input that fails to parse or is not above zero yields no value. t scales the accuracy limit, in
// percent, by the square root of the degrees of freedom and divides it by the precision limit.
std::optional<double> Significance(const QVariant &measurements, const QVariant &accuracyLimit,
                                   const QVariant &precisionLimit, const QVariant &volume) {
    const QVariant n = MasterDataStore::Number(measurements, true);
    const QVariant a = MasterDataStore::Number(accuracyLimit, false);
    const QVariant p = MasterDataStore::Number(precisionLimit, false);
    const QVariant v = MasterDataStore::Number(volume, false);
    if (!n.isValid() || !a.isValid() || !p.isValid() || !v.isValid() || n.toInt() <= 0 || a.toDouble() <= 0 ||
        p.toDouble() <= 0 || v.toDouble() <= 0)
        return std::nullopt;
    // Example: 10 measurements, accuracy 1 and precision 0.5 give nu = 9 and t = 3·1/(1.01·0.5) ≈
    // 5.94. From there z ≈ 3.69, and the function returns about 99.98.
    const double nu = n.toInt() - 1;
    const double A = a.toDouble();
    const double P = p.toDouble();
    const double t = std::sqrt(nu) * A / ((1 + A / 100) * P);
    // The normal deviate of t with nu degrees of freedom (inverse of the Gaver-Kafadar
    // approximation of the t distribution).
    const double z =
        std::sqrt(std::log(1 + t * t / nu) * (nu - 1) * (nu - 1) / (nu - 1.5 - 0.1 / nu + 0.5825 / (nu * nu)));
    // Computes the standard normal distribution function of z, with 1.41421356237 being √2. The
    // return converts it into the two-sided probability 2Φ−1 in percent, which equals
    // erf(z/√2)·100.
    const double phi = (1 + Util::ErrorFunction(z / 1.41421356237)) / 2;
    return (2 * phi - 1) * 100;
}

// A checking method has a name, a number of measurements per volume, up to four test volumes each
// with its own accuracy and precision limit, a decision rule, an active flag and a channel count.
MasterDataDefinition Methods() {
    MasterDataDefinition d;
    d.table = QStringLiteral("method");
    d.recordKind = QStringLiteral("checking method");
    d.category = QStringLiteral("M");
    d.listTitle = QStringLiteral("Pipette checking methods");
    QString query = QStringLiteral("SELECT *\n  , method.id AS MethodId\n  , method.Active AS MethodActive\n"
                                   "  , IIF(method.Active <> 0, 'Active', 'Inactive') AS StatusDisplay\n");
    // Adds a two-decimal display alias for each limit; for n = 2 the loop appends ",
    // FORMAT(method.accuracy_2, '0.00') AS accuracy_2_display". The list columns below refer to
    // these aliases, so the loop bounds here and there must match.
    for (int n = 1; n <= 4; ++n)
        query += QStringLiteral("  , FORMAT(method.accuracy_%1, '0.00') AS accuracy_%1_display\n").arg(n);
    for (int n = 1; n <= 4; ++n)
        query += QStringLiteral("  , FORMAT(method.precision_%1, '0.00') AS precision_%1_display\n").arg(n);
    query += QStringLiteral("FROM method\nORDER BY Active, Methodnam");
    d.listQuery = query;
    d.idAlias = QStringLiteral("MethodId");
    d.activeAlias = QStringLiteral("MethodActive");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("MethodId")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Method name"), QStringLiteral("Methodnam")},
                 {QStringLiteral("No. of test volumes"), QStringLiteral("no_of_volumes")},
                 {QStringLiteral("No. of measurements per test volume"), QStringLiteral("no_of_measurements")}};
    // Per slot, the list gets volume, inaccuracy and imprecision columns in that order, giving
    // five fixed columns plus twelve. Volumes are shown raw, and the limits through their display
    // aliases.
    for (int n = 1; n <= 4; ++n) {
        d.columns.append({QStringLiteral("Vol. %1 [\u00b5l]").arg(n), QStringLiteral("volume_%1").arg(n)});
        d.columns.append({QStringLiteral("Inacc. %1 [%]").arg(n), QStringLiteral("accuracy_%1_display").arg(n)});
        d.columns.append({QStringLiteral("Imprec. %1 [%]").arg(n), QStringLiteral("precision_%1_display").arg(n)});
    }
    d.detailTitle = QStringLiteral("Pipette checking method");
    d.fields = {{QStringLiteral("Method name:"), QStringLiteral("Methodnam"), Kind::Text, 255, true,
                 QStringLiteral("Name"), QStringLiteral("nameEdit")},
                {QStringLiteral("No. of measurements per test volume:"), QStringLiteral("no_of_measurements"),
                 Kind::Integer, 0, true, QStringLiteral("No. of. measurements"), QStringLiteral("measurementsCombo")},
                {QStringLiteral("Number of test volumes:"), QStringLiteral("no_of_volumes"), Kind::Integer, 0, true,
                 QStringLiteral("No. of. test volumes"), QStringLiteral("volumesCombo")}};
    // Each slot adds three fields, and the accuracy and precision fields carry no label of their
    // own, only audit names. The columns volume_n, accuracy_n and precision_n are the ones the
    // check below reads with the same pattern.
    for (int n = 1; n <= 4; ++n) {
        d.fields.append({QStringLiteral("Test volume %1:").arg(n), QStringLiteral("volume_%1").arg(n), Kind::Real, 0,
                         true, QStringLiteral("Test volume %1").arg(n), QStringLiteral("volume%1Edit").arg(n)});
        d.fields.append({QString(), QStringLiteral("accuracy_%1").arg(n), Kind::Real, 0, true,
                         QStringLiteral("Accuracy %1").arg(n), QStringLiteral("accuracy%1Edit").arg(n)});
        d.fields.append({QString(), QStringLiteral("precision_%1").arg(n), Kind::Real, 0, true,
                         QStringLiteral("Precision %1").arg(n), QStringLiteral("precision%1Edit").arg(n)});
    }
    // The decision rule is stored as an integer. Among the method fields that follow it, only the
    // status flag and channels are not marked fixed.
    d.fields.append({QStringLiteral("Decision rule:"), QStringLiteral("decision_rule"), Kind::Integer, 0, true,
                     QStringLiteral("Decision rule"), QStringLiteral("decisionRuleCombo")});
    d.fields.append({QStringLiteral("Status:"), QStringLiteral("Active"), Kind::ActiveFlag, 0, false,
                     QStringLiteral("Active"), QStringLiteral("activeCheckBox")});
    d.fields.append({QStringLiteral("Number of channels:"), QStringLiteral("channels"), Kind::Integer, 0, false,
                     QStringLiteral("No. of channels"), QStringLiteral("channelsCombo")});
    // The audit order differs from the field order: Active leads here, although among the fields
    // it sits just before channels, and decision_rule and channels close the list.
    d.auditOrder = {QStringLiteral("Active"), QStringLiteral("Methodnam"), QStringLiteral("no_of_measurements"),
                    QStringLiteral("no_of_volumes")};
    for (int n = 1; n <= 4; ++n)
        d.auditOrder << QStringLiteral("volume_%1").arg(n) << QStringLiteral("accuracy_%1").arg(n)
                     << QStringLiteral("precision_%1").arg(n);
    d.auditOrder << QStringLiteral("decision_rule") << QStringLiteral("channels");
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become fixed after this method has been "
                                 "used in a check for the first time.");
    d.inUse = InUseChecker::IsMethodInUse;
    d.inUseMessage = QStringLiteral("This method cannot be deleted because of existing check data.");
    // Validation stops at the first message, in this order: blank name, duplicate name,
    // measurement count, volume count, then each slot from 1 to 4.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "Methodnam")))
            return QStringLiteral("Please enter a name.");
        if (Duplicate(db, QStringLiteral("method"), id, {QStringLiteral("Methodnam")},
                      {Util::Trim(Text(v, "Methodnam"))}))
            return QStringLiteral("This name already exists.");
        // Reads one integer setting. A blank or null value gives the missing text, a value Number
        // cannot read as a whole number gives notNumber, and one outside low..high gives the range
        // text. out is written before the range test, so it holds the parsed value even when a
        // range message is returned.
        const auto integer = [&](const char *column, const char *missing, const char *notNumber, const char *range,
                                 int low, int high, int &out) -> QString {
            const QVariant raw = v.value(QLatin1String(column));
            if (raw.isNull() || Util::IsBlank(raw.toString()))
                return QString::fromUtf8(missing);
            const QVariant number = MasterDataStore::Number(raw, true);
            if (!number.isValid())
                return QString::fromUtf8(notNumber);
            out = number.toInt();
            if (out < low || out > high)
                return QString::fromUtf8(range);
            return QString();
        };
        // k, the chosen number of test volumes, decides below which slots must be filled and which
        // must stay empty.
        int n = 0, k = 0;
        // Example: a measurement count of '25' parses but exceeds 20 and returns the range
        // message, while 'abc' returns the not-a-number text.
        QString message = integer("no_of_measurements", "Please select the number of measurements.",
                                  "Number of measurements: Not a number.",
                                  "Number of measurements must be between 3 and 20.", 3, 20, n);
        if (!message.isEmpty())
            return message;
        message = integer("no_of_volumes", "Please select the number of test volumes.",
                          "Number of test volumes: Not a number.", "Number of test volumes must be between 1 and 4.", 1,
                          4, k);
        if (!message.isEmpty())
            return message;
        for (int slot = 1; slot <= 4; ++slot) {
            const QString volume = v.value(QStringLiteral("volume_%1").arg(slot)).toString();
            const QString accuracy = v.value(QStringLiteral("accuracy_%1").arg(slot)).toString();
            const QString precision = v.value(QStringLiteral("precision_%1").arg(slot)).toString();
            // Slots above the chosen count must be completely empty. With k = 2 and a value in
            // volume 3, the user is told to clear slot 3; QString::arg replaces every %1, so the
            // slot number appears three times.
            if (slot > k) {
                if (!Util::IsBlank(volume) || !Util::IsBlank(accuracy) || !Util::IsBlank(precision))
                    return QStringLiteral("Clear test volume %1, accuracy %1 and precision %1.").arg(slot);
                continue;
            }
            // A high of 0 means no upper bound, and every value must still be above zero.
            struct Limit {
                QString text;
                const char *missing, *notNumber, *invalid;
                double high;
            };
            // Entries are checked in the order volume, accuracy, precision, so a slot with a
            // missing volume reports that before its limits are examined.
            const Limit limits[] = {
                {volume, "Please enter the test volume %1.", "Test volume %1: Not a decimal number.",
                 "Test volume %1 must be greater than 0.", 0},
                {accuracy, "Please enter the accuracy %1.", "Accuracy %1: Not a decimal number.",
                 "Accuracy %1 must be between 0 and 50 %.", 50},
                {precision, "Please enter the precision %1.", "Precision %1: Not a decimal number.",
                 "Precision %1 must be between 0 and 50 %.", 50},
            };
            for (const Limit &l : limits) {
                if (Util::IsBlank(l.text))
                    return QString::fromUtf8(l.missing).arg(slot);
                const QVariant number = MasterDataStore::Number(l.text, false);
                if (!number.isValid())
                    return QString::fromUtf8(l.notNumber).arg(slot);
                // Example: an accuracy of '50' passes, while '50.1' and '0' both give 'Accuracy n
                // must be between 0 and 50 %.'. A test volume of any positive size passes.
                if (number.toDouble() <= 0 || (l.high > 0 && number.toDouble() > l.high))
                    return QString::fromUtf8(l.invalid).arg(slot);
            }
        }
        return QString();
    };
    return d;
}

} // namespace MasterData

namespace MasterData {

// Operators belong to one department: the list query filters on fk_department, and savedValues
// supplies that column. Both callbacks are stored rather than their results, so the department and
// the administrator id are read whenever a list is loaded, a record saved or a deletion attempted.
MasterDataDefinition Operators(std::function<int()> currentDepartment, std::function<int()> adminId) {
    MasterDataDefinition d;
    d.table = QStringLiteral("operator");
    d.recordKind = QStringLiteral("operator");
    d.category = QStringLiteral("V");
    d.listTitle = QStringLiteral("Operators");
    d.listQuery = QStringLiteral("SELECT *\n  , operator.id AS operator_id\n"
                                 "  , IIF(operator.Active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                                 "FROM operator\nWHERE fk_department = ?\nORDER BY Active, Name, Visum");
    // Supplies the single ? of the list query. The callback is called each time the parameters are
    // needed, so a department switch takes effect on the next load.
    d.listParams = [currentDepartment] { return QVariantList{currentDepartment()}; };
    d.idAlias = QStringLiteral("operator_id");
    // No alias is added for the flag, so the raw Active column serves as activeAlias.
    d.activeAlias = QStringLiteral("Active");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("operator_id")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Initials"), QStringLiteral("Visum")},
                 {QStringLiteral("Name"), QStringLiteral("Name")},
                 {QStringLiteral("Mobile"), QStringLiteral("TelNo")},
                 {QStringLiteral("Email"), QStringLiteral("Email")}};
    d.detailTitle = QStringLiteral("Operator");
    d.fields = {{QStringLiteral("Initials:"), QStringLiteral("Visum"), Kind::Text, 5, true, QStringLiteral("Initials"),
                 QStringLiteral("visumEdit")},
                {QStringLiteral("Name:"), QStringLiteral("Name"), Kind::Text, 255, true, QStringLiteral("Name"),
                 QStringLiteral("nameEdit")},
                {QStringLiteral("Email:"), QStringLiteral("Email"), Kind::Text, 255, false, QStringLiteral("Email"),
                 QStringLiteral("emailEdit")},
                {QStringLiteral("Mobile:"), QStringLiteral("TelNo"), Kind::Text, 255, false, QStringLiteral("Mobile"),
                 QStringLiteral("telNoEdit")},
                {QStringLiteral("Status:"), QStringLiteral("Active"), Kind::ActiveFlag, 0, false,
                 QStringLiteral("Active"), QStringLiteral("activeCheckBox")}};
    d.auditOrder = {QStringLiteral("Active"), QStringLiteral("Visum"), QStringLiteral("Name"), QStringLiteral("TelNo"),
                    QStringLiteral("Email")};
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become fixed as soon as this operator has "
                                 "performed a check for the first time.");
    d.inUse = InUseChecker::IsOperatorInUse;
    d.inUseMessage = QStringLiteral("This operator cannot be deleted because of existing check data.");
    // Returns fk_department set to the current department, read at call time, as extra values for
    // a saved operator.
    d.savedValues = [currentDepartment] { return QVariantMap{{QStringLiteral("fk_department"), currentDepartment()}}; };
    // inUse and inUseMessage are copied into the lambda here, so they must be set before this
    // line; a later change to d.inUse would not reach this delete path. The steps run in order:
    // refuse the active department's administrator, refuse an operator in use, ask for
    // confirmation, ask for an audit comment (cancelling returns false), then write the audit
    // entry and the delete.
    d.deleteRecord = [adminId, inUse = d.inUse, message = d.inUseMessage](const QSqlDatabase &db, int id,
                                                                          const AdminSession &admin) {
        if (id == adminId()) {
            Services::messages().ShowMessage(
                QStringLiteral("It is not possible to delete the administrator of the active department."));
            return false;
        }
        if (inUse(db, id)) {
            Services::messages().ShowMessage(message);
            return false;
        }
        if (!Util::ConfirmAction())
            return false;
        const std::optional<QString> comment = AuditTrail::AskDeletionComment();
        if (!comment)
            return false;
        // The audit row under category V is written before the delete, and both statements sit in
        // the same transaction, committed only after both have run.
        Sql::Transaction transaction(db);
        AuditTrail::AuditDeletion(db, admin, QStringLiteral("V"), id, *comment);
        Sql::Exec(db, QStringLiteral("DELETE FROM operator WHERE id = ?"), {id});
        transaction.commit();
        return true;
    };
    // Initials are trimmed and must have one to five characters, which matches the field's maximum
    // length of 5. Uniqueness is tested across the whole operator table, since Duplicate adds no
    // department condition, and the name is checked only after that.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        const QString initials = Util::Trim(Text(v, "Visum"));
        if (initials.size() < 1 || initials.size() > 5)
            return QStringLiteral("The intials length must be between 1 and 5 characters.");
        if (Duplicate(db, QStringLiteral("operator"), id, {QStringLiteral("Visum")}, {initials}))
            return QStringLiteral("These initials already exist.");
        if (Util::IsBlank(Text(v, "Name")))
            return QStringLiteral("Please enter a name.");
        return QString();
    };
    return d;
}

// Departments are shown as a list joined to their administrator's initials, and this definition
// fills no fields or check. Deletion goes through DeleteDepartment, using the department that is
// active at the moment of deletion.
MasterDataDefinition Departments(std::function<int()> currentDepartment) {
    MasterDataDefinition d;
    d.table = QStringLiteral("department");
    d.recordKind = QStringLiteral("department");
    d.category = QStringLiteral("D");
    d.listTitle = QStringLiteral("Departments");
    // The INNER JOIN means a department whose fk_admin matches no operator row does not appear in
    // the list. The name, address, postal code and city columns are re-aliased for the list
    // columns below.
    d.listQuery =
        QStringLiteral("SELECT *\n  , department.id AS DepartmentId\n  , department.Active AS DepartmentActive\n"
                       "  , IIF(department.Active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                       "  , department.Deparment AS DepartmentName\n  , department.Adresse AS DepartmentAdresse\n"
                       "  , department.Plz AS DepartmentPlz\n  , department.Ort AS DepartmentOrt\n"
                       "  , operator.Visum AS AdminVisum\nFROM department\n"
                       "INNER JOIN operator ON operator.id = department.fk_admin\n"
                       "ORDER BY department.Active, department.Deparment");
    d.idAlias = QStringLiteral("DepartmentId");
    d.activeAlias = QStringLiteral("DepartmentActive");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("DepartmentId")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Name"), QStringLiteral("DepartmentName")},
                 {QStringLiteral("Address"), QStringLiteral("DepartmentAdresse")},
                 {QStringLiteral("Postal code"), QStringLiteral("DepartmentPlz")},
                 {QStringLiteral("City / Place"), QStringLiteral("DepartmentOrt")},
                 {QStringLiteral("Administrator"), QStringLiteral("AdminVisum")}};
    d.detailTitle = QStringLiteral("Department");
    // currentDepartment() is called when the deletion runs, not when the definition is built.
    d.deleteRecord = [currentDepartment](const QSqlDatabase &db, int id, const AdminSession &admin) {
        return DeleteDepartment(db, id, currentDepartment(), admin);
    };
    return d;
}

// Deletes a department together with its pipettes and operators. It refuses the active department
// and any department whose pipettes have check data. Otherwise it asks for confirmation, using a
// stronger yes/cancel warning when pipettes exist, and then for an audit comment; cancelling
// either returns false without changes. It returns true only after the transaction commits.
bool DeleteDepartment(const QSqlDatabase &db, int id, int currentDepartment, const AdminSession &admin) {
    MessageService &messages = Services::messages();
    if (id == currentDepartment) {
        messages.ShowMessage(QStringLiteral("The currently active department cannot be deleted. Switch to another "
                                            "department first."));
        return false;
    }
    // Counts checks through the department's pipettes, so check rows of pipettes in other
    // departments do not block the deletion.
    const int checks =
        Sql::Scalar(db,
                    QStringLiteral("SELECT count(*) FROM pipette_check\nINNER JOIN pipette ON pipette.id = "
                                   "pipette_check.fk_pipette\nWHERE pipette.fk_department = ?"),
                    {id})
            .toInt();
    if (checks > 0) {
        messages.ShowMessage(QStringLiteral("This department contains pipette check data and cannot be deleted."));
        return false;
    }
    const int pipettes =
        Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM pipette\nWHERE pipette.fk_department = ?"), {id}).toInt();
    // With no pipettes, the ordinary confirmation is enough. With, say, three pipettes and no
    // checks, the user gets the explicit warning instead.
    const bool yes =
        pipettes == 0 ? Util::ConfirmAction()
                      : messages.AskYesCancel(QStringLiteral("The selected department contains pipettes but no check "
                                                             "data, are you sure you want to delete it?"));
    if (!yes)
        return false;
    const std::optional<QString> comment = AuditTrail::AskDeletionComment();
    if (!comment)
        return false;
    // All or nothing: a department is never left half deleted, nor any of it unaudited.
    Sql::Transaction transaction(db);
    // Each entry pairs an audit category letter with the query that lists the ids of that kind in
    // the department. Pipettes are audited under P and operators under V, in ascending id order.
    const struct {
        const char *category, *query;
    } kContents[] = {{"P", "SELECT id FROM pipette WHERE fk_department = ? ORDER BY id"},
                     {"V", "SELECT id FROM operator WHERE fk_department = ? ORDER BY id"}};
    // Every audit entry is written before any row is deleted, while the ids still exist, and the
    // department's own D entry follows its contents.
    for (const auto &part : kContents) {
        const RecordSet ids = RecordSet::Load(db, QString::fromUtf8(part.query), {id});
        for (int r = 0; r < ids.rowCount(); ++r)
            AuditTrail::AuditDeletion(db, admin, QString::fromUtf8(part.category), ids.value(r, 0).toInt(), *comment);
    }
    AuditTrail::AuditDeletion(db, admin, QStringLiteral("D"), id, *comment);
    // Pipettes are deleted first. The department's fk_admin is then pointed at the current
    // department's administrator, because its own administrator is among the operators deleted
    // next. This way, at no step does department.fk_admin name a deleted operator before the
    // department row itself is removed.
    Sql::Exec(db, QStringLiteral("DELETE FROM pipette WHERE pipette.fk_department = ?"), {id});
    const QVariant keeper =
        Sql::Scalar(db, QStringLiteral("SELECT d.fk_admin FROM department AS d WHERE d.id = ?"), {currentDepartment});
    Sql::Exec(db, QStringLiteral("UPDATE department SET fk_admin = ? WHERE department.id = ?"), {keeper, id});
    Sql::Exec(db, QStringLiteral("DELETE FROM operator WHERE operator.fk_department = ?"), {id});
    Sql::Exec(db, QStringLiteral("DELETE FROM department WHERE department.id = ?"), {id});
    transaction.commit();
    return true;
}

} // namespace MasterData

namespace MasterData {

// A balance has identity and purchase data, serial connection settings, a link to an environment
// sensor and six uncertainty values.
MasterDataDefinition Balances() {
    MasterDataDefinition d;
    d.table = QStringLiteral("balance");
    d.recordKind = QStringLiteral("balance");
    d.category = QStringLiteral("B");
    d.listTitle = QStringLiteral("Balances");
    // ComPortDisplay shows the port only for a connected balance and '-' otherwise. The INNER JOIN
    // to env_sensor keeps a balance out of the list unless its fk_env_sensor matches a sensor row.
    d.listQuery = QStringLiteral("SELECT *\n  , balance.id AS balance_id\n"
                                 "  , IIF(balance.Active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                                 "  , IIF(balance.balance_connected <> 0, 'Yes', 'No') AS ConnectedDisplay\n"
                                 "  , IIF(balance.balance_connected <> 0, Port, '-') AS ComPortDisplay\n"
                                 "  , FORMAT(balance.Datum, 'Short Date') AS DatumDisplay\n"
                                 "  , env_sensor.name AS env_sensor_name\nFROM balance\n"
                                 "INNER JOIN env_sensor ON env_sensor.id = balance.fk_env_sensor\n"
                                 "ORDER BY balance.Active, balance.Typ, balance.SerNr");
    d.idAlias = QStringLiteral("balance_id");
    d.activeAlias = QStringLiteral("Active");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("balance_id")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Manufacturer / model"), QStringLiteral("Typ")},
                 {QStringLiteral("Serial number"), QStringLiteral("SerNr")},
                 {QStringLiteral("Inventory number"), QStringLiteral("inventory_no")},
                 {QStringLiteral("Purchase date"), QStringLiteral("DatumDisplay")},
                 {QStringLiteral("Units"), QStringLiteral("units")},
                 {QStringLiteral("Connected"), QStringLiteral("ConnectedDisplay")},
                 {QStringLiteral("COM port"), QStringLiteral("ComPortDisplay")},
                 {QStringLiteral("Environment sensor"), QStringLiteral("env_sensor_name")}};
    d.detailTitle = QStringLiteral("Balance");
    // Builds a text field whose editor name is the column plus Edit, so 'SerNr' gives 'SerNrEdit'.
    // Label, column and audit name are passed in as UTF-8.
    const auto text = [](const char *label, const char *column, int length, bool fixed, const char *audit) {
        return MasterDataField{QString::fromUtf8(label),
                               QString::fromUtf8(column),
                               Kind::Text,
                               length,
                               fixed,
                               QString::fromUtf8(audit),
                               QString::fromUtf8(column) + QStringLiteral("Edit")};
    };
    // Among these fields, only the serial number is marked fixed.
    d.fields = {text("Manufacturer / model:", "Typ", 255, false, "Manufacturer / model"),
                text("Serial number:", "SerNr", 255, true, "Serial No."),
                text("Inventory number:", "inventory_no", 100, false, "Inventory No."),
                {QStringLiteral("Purchase date:"), QStringLiteral("Datum"), Kind::Date, 0, false,
                 QStringLiteral("Purchase date"), QStringLiteral("datumEdit")},
                text("Units:", "units", 5, false, "Units"),
                {QStringLiteral("Environment sensor:"), QStringLiteral("fk_env_sensor"), Kind::Reference, 0, false,
                 QStringLiteral("Environment sensor"), QStringLiteral("envSensorCombo")},
                {QStringLiteral("Status:"), QStringLiteral("Active"), Kind::ActiveFlag, 0, false,
                 QStringLiteral("Active"), QStringLiteral("activeCheckBox")},
                {QStringLiteral("Operation mode:"), QStringLiteral("balance_connected"), Kind::ActiveFlag, 0, false,
                 QStringLiteral("Balance connected"), QStringLiteral("connectedCheckBox")},
                text("COM port:", "Port", 255, false, "Port"),
                text("Baud rate:", "Baud", 255, false, "Baud rate"),
                text("Data bits:", "Databits", 255, false, "Databits"),
                text("Parity:", "Parity", 255, false, "Parity"),
                text("Stop bits:", "Stopbit", 255, false, "Stop bits"),
                text("Receive mode:", "Receive", 255, false, "Receive mode"),
                text("Protocol:", "Protocol", 255, false, "Protocol")};
    // The balance's part of the measurement uncertainty; blank takes the defaults of the budget.
    for (const auto &[label, column, audit] :
         {std::tuple{"Readability [mg]:", "readability_mg", "Readability"},
          std::tuple{"Calibration uncertainty [mg]:", "calibration_uncertainty_mg", "Calibration uncertainty"},
          std::tuple{"Evaporation per weighing [mg]:", "evaporation_mg", "Evaporation"},
          std::tuple{"Thermometer uncertainty [\u00b0C]:", "thermometer_uncertainty_c", "Thermometer uncertainty"},
          std::tuple{"Barometer uncertainty [hPa]:", "barometer_uncertainty_hpa", "Barometer uncertainty"},
          std::tuple{"Hygrometer uncertainty [%RH]:", "hygrometer_uncertainty_rh", "Hygrometer uncertainty"}}) {
        // Each uncertainty field is made by the text helper with length 0 and then switched to
        // Real. The six columns are the same ones the check below reads.
        MasterDataField field = text(label, column, 0, false, audit);
        field.kind = Kind::Real;
        d.fields.append(field);
    }
    // The audit order lists the sensor after the serial settings and the uncertainty values last,
    // whereas among the fields the sensor comes before the two flags.
    d.auditOrder = {QStringLiteral("Active"),
                    QStringLiteral("Typ"),
                    QStringLiteral("SerNr"),
                    QStringLiteral("inventory_no"),
                    QStringLiteral("Datum"),
                    QStringLiteral("units"),
                    QStringLiteral("balance_connected"),
                    QStringLiteral("Port"),
                    QStringLiteral("Baud"),
                    QStringLiteral("Databits"),
                    QStringLiteral("Parity"),
                    QStringLiteral("Stopbit"),
                    QStringLiteral("Receive"),
                    QStringLiteral("Protocol"),
                    QStringLiteral("fk_env_sensor"),
                    QStringLiteral("readability_mg"),
                    QStringLiteral("calibration_uncertainty_mg"),
                    QStringLiteral("evaporation_mg"),
                    QStringLiteral("thermometer_uncertainty_c"),
                    QStringLiteral("barometer_uncertainty_hpa"),
                    QStringLiteral("hygrometer_uncertainty_rh")};
    // Supplies the starting values for a new balance: today's date from the clock service, mg as
    // units, serial settings for COM1 at 9600 baud, not connected, and sensor id 0.
    d.newValues = [] {
        return QVariantMap{{QStringLiteral("Datum"), Services::clock().today()},
                           {QStringLiteral("units"), QStringLiteral("mg")},
                           {QStringLiteral("Port"), QStringLiteral("COM1")},
                           {QStringLiteral("Baud"), QStringLiteral("9600")},
                           {QStringLiteral("Databits"), QStringLiteral("7")},
                           {QStringLiteral("Parity"), QStringLiteral("NONE")},
                           {QStringLiteral("Stopbit"), QStringLiteral("1")},
                           {QStringLiteral("Receive"), QStringLiteral("RAW")},
                           {QStringLiteral("Protocol"), QStringLiteral("HARDWARE")},
                           {QStringLiteral("balance_connected"), false},
                           {QStringLiteral("fk_env_sensor"), 0}};
    };
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become fixed after this balance has been "
                                 "used in a check for the first time.");
    d.inUse = InUseChecker::IsBalanceInUse;
    d.inUseMessage = QStringLiteral("This balance cannot be deleted because of existing check data.");
    // The database and id are unused because balances have no duplicate test. Manufacturer/model,
    // serial number and units are required, and units are trimmed and must match mg, g or kg
    // exactly, so 'MG' or 'Kg' is rejected.
    d.check = [](const QSqlDatabase &, int, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "Typ")))
            return QStringLiteral("Please enter the manufacturer / model.");
        if (Util::IsBlank(Text(v, "SerNr")))
            return QStringLiteral("Please enter the serial No.");
        if (Util::IsBlank(Text(v, "units")))
            return QStringLiteral("Please select the units.");
        const QString units = Util::Trim(Text(v, "units"));
        if (units != QLatin1String("mg") && units != QLatin1String("g") && units != QLatin1String("kg"))
            return QStringLiteral("The units must be one of 'mg', 'g' or 'kg' (case sensitive)");
        // Serial settings are required only when the balance is marked connected. Protocol is not
        // among the checked settings, and a balance that is not connected may leave them all
        // blank.
        if (v.value(QStringLiteral("balance_connected")).toBool()) {
            const char *const settings[][2] = {
                {"Port", "Please select the port."},         {"Baud", "Please select the baud rate."},
                {"Databits", "Please select the databits."}, {"Parity", "Please select the parity."},
                {"Stopbit", "Please select the stop bits."}, {"Receive", "Please select the receive mode."}};
            for (const auto &s : settings)
                if (Util::IsBlank(Text(v, s[0])))
                    return QString::fromUtf8(s[1]);
        }
        // Blank uncertainty values are skipped. Readability must be above zero, while the others
        // may be zero but not negative: evaporation '0' passes, readability '0' returns
        // 'Readability must be greater than 0.', and a barometer value of '-1' returns 'Barometer
        // uncertainty must not be negative.'.
        const struct {
            const char *column, *name;
            bool zeroAllowed;
        } uncertainties[] = {{"readability_mg", "Readability", false},
                             {"calibration_uncertainty_mg", "Calibration uncertainty", true},
                             {"evaporation_mg", "Evaporation", true},
                             {"thermometer_uncertainty_c", "Thermometer uncertainty", true},
                             {"barometer_uncertainty_hpa", "Barometer uncertainty", true},
                             {"hygrometer_uncertainty_rh", "Hygrometer uncertainty", true}};
        for (const auto &u : uncertainties) {
            const QVariant raw = v.value(QLatin1String(u.column));
            if (raw.isNull() || Util::IsBlank(raw.toString()))
                continue;
            const QVariant number = MasterDataStore::Number(raw, false);
            const QString name = QString::fromUtf8(u.name);
            if (!number.isValid())
                return name + QStringLiteral(": Not a decimal number.");
            if (u.zeroAllowed ? number.toDouble() < 0 : number.toDouble() <= 0)
                return name + (u.zeroAllowed ? QStringLiteral(" must not be negative.")
                                             : QStringLiteral(" must be greater than 0."));
        }
        return QString();
    };
    return d;
}

// Lists a balance's service entries with the service type name and both dates formatted for
// display, oldest service date first. The id breaks ties between entries on the same day.
RecordSet BalanceServices(const QSqlDatabase &db, int balanceId) {
    return RecordSet::Load(
        db,
        QStringLiteral("SELECT *\n  , balance_service.id AS balance_service_id\n"
                       "  , service_type.name AS service_type_name\n"
                       "  , FORMAT(PrufDatum, 'Short Date') AS PrufDatumDisplay\n"
                       "  , FORMAT(DatumBis, 'Short Date') AS DatumBisDisplay\n"
                       "FROM balance_service\n"
                       "INNER JOIN service_type ON service_type.id = balance_service.fk_service_type\n"
                       "WHERE fk_balance = ?\nORDER BY PrufDatum, balance_service.id"),
        {balanceId});
}

// Computes the next service date from a day count typed as text. The count is trimmed, and a count
// that is not an integer or an invalid service date gives no value. The sign is not checked here:
// ' 30 ' moves the date 30 days on, and '-5' moves it five days back.
std::optional<QDate> NextServiceDate(const QDate &serviceDate, const QString &days) {
    bool ok = false;
    const int n = Util::Trim(days).toInt(&ok);
    if (!ok || !serviceDate.isValid())
        return std::nullopt;
    return serviceDate.addDays(n);
}

// Validates the entries and, if all pass, stores one service record for the balance. The result
// holds either the first error message or the new record's id. A negative serviceType is taken as
// no selection, days must be a positive integer, an audit comment is required, and notes are
// optional.
std::variant<QString, int> AddBalanceService(const QSqlDatabase &db, int balanceId, const QDate &serviceDate,
                                             int serviceType, const QString &days, const QString &notes,
                                             const QString &comment, const AdminSession &admin) {
    if (serviceType < 0)
        return QStringLiteral("Please select the type of service.");
    if (Util::IsBlank(days))
        return QStringLiteral("Please enter 'next service [days]'.");
    bool ok = false;
    const int period = Util::Trim(days).toInt(&ok);
    if (!ok)
        return QStringLiteral("Next service [days]: Not a number.");
    if (period <= 0)
        return QStringLiteral("Next service [days] must be greater than 0.");
    if (Util::IsBlank(comment))
        return QStringLiteral("Please enter an audit trail comment.");
    // A calibration decides whether the balance may be used: the entry and its audit go together.
    Sql::Transaction transaction(db);
    // DatumBis is the service date plus the period, the same arithmetic as in NextServiceDate.
    // Both dates are stored as text through DbDate.
    const int id = Sql::Exec(db,
                             QStringLiteral("INSERT INTO balance_service (fk_balance, fk_service_type, PrufDatum, "
                                            "Period, DatumBis, notes) VALUES (?, ?, ?, ?, ?, ?)"),
                             {balanceId, serviceType, DbDate::ToText(serviceDate), period,
                              DbDate::ToText(serviceDate.addDays(period)), notes})
                       .lastInsertId()
                       .toInt();
    // The comment is trimmed once, and the same text goes into every audit entry.
    const QString trimmed = Util::Trim(comment);
    // Five audit entries, each with an empty old value, are written under category B against the
    // balance id, not against the new service id. Notes are stored as typed but audited trimmed,
    // and the service type appears by its name.
    const QVariant fields[][2] = {{QStringLiteral("Service: date of service"), serviceDate},
                                  {QStringLiteral("Service: type of service"),
                                   AuditTrail::ReferenceName(db, QStringLiteral("fk_service_type"), serviceType)},
                                  {QStringLiteral("Service: next service in days"), period},
                                  {QStringLiteral("Service: next service date"), serviceDate.addDays(period)},
                                  {QStringLiteral("Service: notes"), Util::Trim(notes)}};
    for (const auto &f : fields)
        AuditTrail::AuditAdminChange(db, admin, QStringLiteral("B"), balanceId, f[0].toString(), QString(), f[1],
                                     trimmed);
    transaction.commit();
    return id;
}

} // namespace MasterData

namespace MasterData {

// Pipettes of the current department carry references to a manufacturer, type, method, operator,
// laboratory and SOP. onlyActive is asked each time the list query is built, so toggling it
// changes the next load without rebuilding the definition.
MasterDataDefinition Pipettes(std::function<int()> currentDepartment, std::function<bool()> onlyActive) {
    MasterDataDefinition d;
    d.table = QStringLiteral("pipette");
    d.recordKind = QStringLiteral("pipette");
    d.category = QStringLiteral("P");
    d.listTitle = QStringLiteral("Pipettes");
    // The INNER JOINs list only pipettes whose six references all match existing rows.
    // InactiveWarning is -1 when an active pipette points at an inactive method, operator,
    // laboratory or SOP, and 0 otherwise; warningAlias names this column.
    d.listQueryBuilder = [onlyActive] {
        QString q = QStringLiteral(
            "SELECT *\n  , pipette.id AS PipetteId\n  , pipette.active AS PipetteActive\n"
            "  , IIF(pipette.active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
            "  , SUBSTR(pipette.notes, 1, 100) AS DescriptionDisplay\n"
            "  , manufacturer.Producent AS ManufacturerDisplay\n  , pipette_type.name AS Pipette_typeDisplay\n"
            "  , method.Methodnam AS method_name\n  , operator.Visum AS OperatorDisplay\n"
            "  , lab.Labor AS LabDisplay\n  , sop.name AS SopDisplay\n"
            "  , FORMAT(pipette.purchase_date, 'Short Date') AS PurchaseDateDisplay\n"
            "  , FORMAT(pipette.next_check_date, 'Short Date') AS NextCheckDisplay\n"
            "  , IIF(pipette.active <> 0 AND (method.Active = 0 OR operator.Active = 0 OR lab.active = 0 "
            "OR sop.Activ = 0), -1, 0) AS InactiveWarning\n"
            "FROM pipette\n"
            "INNER JOIN manufacturer ON manufacturer.id = pipette.fk_manufacturer\n"
            "INNER JOIN pipette_type ON pipette_type.id = pipette.fk_pipette_type\n"
            "INNER JOIN method       ON method.id       = pipette.fk_method\n"
            "INNER JOIN operator     ON operator.id     = pipette.fk_operator\n"
            "INNER JOIN lab          ON lab.id          = pipette.fk_lab\n"
            "INNER JOIN sop          ON sop.id          = pipette.fk_sop\n"
            "WHERE pipette.fk_department = ?\n");
        // The active filter is inserted before ORDER BY, and the department ? stays the only
        // parameter, supplied by listParams.
        if (onlyActive())
            q += QStringLiteral("  AND (pipette.active <> 0)\n");
        return q + QStringLiteral("ORDER BY pipette.active, manufacturer.Producent, pipette.name_serial_no, "
                                  "pipette.inventory_no");
    };
    d.listParams = [currentDepartment] { return QVariantList{currentDepartment()}; };
    d.idAlias = QStringLiteral("PipetteId");
    d.activeAlias = QStringLiteral("PipetteActive");
    d.warningAlias = QStringLiteral("InactiveWarning");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("PipetteId")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Manufacturer"), QStringLiteral("ManufacturerDisplay")},
                 {QStringLiteral("Name / serial number"), QStringLiteral("name_serial_no")},
                 {QStringLiteral("Inventory number"), QStringLiteral("inventory_no")},
                 {QStringLiteral("Volume"), QStringLiteral("end_volume")},
                 {QStringLiteral("Channels"), QStringLiteral("channels")},
                 {QStringLiteral("Type"), QStringLiteral("Pipette_typeDisplay")},
                 {QStringLiteral("Laboratory"), QStringLiteral("LabDisplay")},
                 {QStringLiteral("Operator"), QStringLiteral("OperatorDisplay")},
                 {QStringLiteral("Purchase date"), QStringLiteral("PurchaseDateDisplay")},
                 {QStringLiteral("Check interval [days]"), QStringLiteral("check_interval_days")},
                 {QStringLiteral("Next check"), QStringLiteral("NextCheckDisplay")},
                 {QStringLiteral("Method"), QStringLiteral("method_name")},
                 {QStringLiteral("Notes"), QStringLiteral("DescriptionDisplay")}};
    d.detailTitle = QStringLiteral("Pipette");
    // Every field gets length 255 and an editor name equal to its column; the notes field is
    // widened afterwards.
    const auto field = [](const char *label, const char *column, Kind kind, bool fixed, const char *audit) {
        return MasterDataField{QString::fromUtf8(label), QString::fromUtf8(column), kind, 255, fixed,
                               QString::fromUtf8(audit), QString::fromUtf8(column)};
    };
    d.fields = {field("Status:", "active", Kind::ActiveFlag, false, "Active"),
                field("Name / serial number:", "name_serial_no", Kind::Text, true, "Name / serial number"),
                field("Inventory number:", "inventory_no", Kind::Text, false, "Inventory number"),
                field("Default SOP:", "fk_sop", Kind::Reference, false, "SOP"),
                field("Maximum volume:", "end_volume", Kind::Real, true, "Volume"),
                field("Lower volume limit:", "start_volume", Kind::Real, true, "Lower volume limit"),
                field("Purchase date:", "purchase_date", Kind::Date, true, "Purchase date"),
                field("Number of channels:", "channels", Kind::Integer, true, "No. of channels"),
                field("Type:", "fk_pipette_type", Kind::Reference, true, "Pipette type"),
                field("Manufacturer:", "fk_manufacturer", Kind::Reference, true, "Manufacturer"),
                field("Checking interval [days]:", "check_interval_days", Kind::Integer, false, "Checking interval"),
                field("Next check:", "next_check_date", Kind::Date, false, "Next check due date"),
                field("Notes:", "notes", Kind::Text, false, "Notes"),
                field("Laboratory:", "fk_lab", Kind::Reference, false, "Laboratory"),
                field("Checking method:", "fk_method", Kind::Reference, false, "Checking method"),
                field("Operator:", "fk_operator", Kind::Reference, false, "Operator")};
    // Index 12 is the notes entry in the list above, counting from the status field at 0.
    // Reordering the fields moves it, so this index must follow any such change.
    d.fields[12].maxLength = 1000000; // notes
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become fixed after a pipette has been "
                                 "checked for the first time.");
    d.inUse = InUseChecker::IsPipetteInUse;
    d.inUseMessage =
        QStringLiteral("This pipette cannot be deleted because of existing check data. Set inactive instead.");
    d.savedValues = [currentDepartment] { return QVariantMap{{QStringLiteral("fk_department"), currentDepartment()}}; };
    // Tests run in the order of the messages and stop at the first failure. A reference column
    // counts as chosen when it is present and not negative, so -1 stands for no selection.
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        const auto chosen = [&v](const char *column) {
            const QVariant value = v.value(QLatin1String(column));
            return !value.isNull() && value.toInt() >= 0;
        };
        if (!chosen("fk_manufacturer"))
            return QStringLiteral("Please select a manufacturer.");
        if (Util::IsBlank(Text(v, "name_serial_no")))
            return QStringLiteral("Please enter the name / serial number.");
        // Name / serial number and inventory number must each be unique among all pipettes, not
        // only within the department, because Duplicate filters by id alone.
        if (Duplicate(db, QStringLiteral("pipette"), id, {QStringLiteral("name_serial_no")},
                      {Util::Trim(Text(v, "name_serial_no"))}))
            return QStringLiteral("This name / serial number already exists.");
        if (Util::IsBlank(Text(v, "inventory_no")))
            return QStringLiteral("Please enter the inventory number.");
        if (Duplicate(db, QStringLiteral("pipette"), id, {QStringLiteral("inventory_no")},
                      {Util::Trim(Text(v, "inventory_no"))}))
            return QStringLiteral("This inventory number already exists.");
        // The maximum volume must parse as a decimal, and its size is not limited here. A lower
        // limit is optional, but when given it must lie strictly between 0 and the maximum: with a
        // maximum of 100, a lower limit of 10 passes and 100 fails.
        if (Util::IsBlank(Text(v, "end_volume")))
            return QStringLiteral("Please enter the volume.");
        if (!MasterDataStore::Number(v.value(QStringLiteral("end_volume")), false).isValid())
            return QStringLiteral("Volume: Not a decimal number.");
        if (!Util::IsBlank(Text(v, "start_volume"))) {
            const QVariant lower = MasterDataStore::Number(v.value(QStringLiteral("start_volume")), false);
            if (!lower.isValid())
                return QStringLiteral("Lower volume limit: Not a decimal number.");
            const double maximum = MasterDataStore::Number(v.value(QStringLiteral("end_volume")), false).toDouble();
            if (lower.toDouble() <= 0 || lower.toDouble() >= maximum)
                return QStringLiteral("The lower volume limit must be greater than 0 and less than the maximum "
                                      "volume.");
        }
        // A value that Number cannot read as a whole number converts to 0, so it fails the 1, 8 or
        // 12 test with the same message.
        if (Util::IsBlank(Text(v, "channels")))
            return QStringLiteral("Please select the number of channels.");
        const int channels = MasterDataStore::Number(v.value(QStringLiteral("channels")), true).toInt();
        if (channels != 1 && channels != 8 && channels != 12)
            return QStringLiteral("The number of channels must be 1, 8 or 12.");
        if (!chosen("fk_pipette_type"))
            return QStringLiteral("Please select the pipette type.");
        // The date must be valid and inside fixed bounds. The value is read with toDate, so a
        // value that QVariant cannot convert gives an invalid date and this message.
        const QDate purchase = v.value(QStringLiteral("purchase_date")).toDate();
        if (!purchase.isValid() || purchase < QDate(1900, 1, 1) || purchase > QDate(2099, 12, 31))
            return QStringLiteral("Please enter a valid purchase date.");
        if (!chosen("fk_method"))
            return QStringLiteral("Please select a checking method.");
        if (!chosen("fk_operator"))
            return QStringLiteral("Please select an operator.");
        if (!chosen("fk_lab"))
            return QStringLiteral("Please select a laboratory.");
        if (!chosen("fk_sop"))
            return QStringLiteral("Please select a default standard operating procedure.");
        // The checking interval is a trimmed integer; zero is accepted and negative values are
        // not. The next check date is not validated here.
        if (Util::IsBlank(Text(v, "check_interval_days")))
            return QStringLiteral("Please enter a checking interval.");
        bool ok = false;
        const int interval = Util::Trim(Text(v, "check_interval_days")).toInt(&ok);
        if (!ok)
            return QStringLiteral("Checking interval: Not a number.");
        if (interval < 0)
            return QStringLiteral("Checking interval: Must be a positive number.");
        return QString();
    };
    return d;
}

// Returns id/display pairs for one reference column of the pipette editor. For most columns,
// inactive rows are hidden unless one is the value the pipette currently holds, found by a
// subquery on pipetteId; when no pipette has that id, the subquery yields NULL and only active
// entries remain. Pipette types have no active filter and take no parameters, operators are
// further limited to the given department, and SOPs display as title, number and version joined by
// commas.
QVector<LookupEntry> PipetteLookup(const QSqlDatabase &db, const QString &column, int pipetteId, int departmentId) {
    QString text;
    QVariantList params{pipetteId};
    const QString current = QStringLiteral("(SELECT pipette.%1 FROM pipette WHERE pipette.id = ?)").arg(column);
    if (column == QLatin1String("fk_manufacturer"))
        text = QStringLiteral("SELECT id, Producent FROM manufacturer WHERE active <> 0 OR id = %1 ORDER BY Producent")
                   .arg(current);
    else if (column == QLatin1String("fk_pipette_type")) {
        text = QStringLiteral("SELECT id, name FROM pipette_type ORDER BY name");
        params.clear();
    } else if (column == QLatin1String("fk_method"))
        text = QStringLiteral("SELECT id, Methodnam FROM method WHERE Active <> 0 OR id = %1 ORDER BY Methodnam")
                   .arg(current);
    else if (column == QLatin1String("fk_operator")) {
        // This query has two placeholders, the department first and the current-value subquery
        // second, so the parameter list is rebuilt in that order.
        text = QStringLiteral("SELECT id, Visum FROM operator WHERE fk_department = ? AND (Active <> 0 OR id = %1) "
                              "ORDER BY Name")
                   .arg(current);
        params = {departmentId, pipetteId};
    } else if (column == QLatin1String("fk_lab"))
        text = QStringLiteral("SELECT id, Labor FROM lab WHERE active <> 0 OR id = %1 ORDER BY Labor").arg(current);
    else if (column == QLatin1String("fk_sop"))
        text = QStringLiteral("SELECT id, name || ', ' || \"number\" || ', ' || version AS display FROM sop "
                              "WHERE Activ <> 0 OR id = %1 ORDER BY name, \"number\", version")
                   .arg(current);
    return Lookup::Load(db, text, params);
}

// Explains why a method does not suit a pipette by returning the problems joined by newlines. It
// returns an empty string when no problem is found or when the method id matches no row. A channel
// count stored with the method must equal the pipette's, and a method without one fits any count.
QString MethodFitProblem(const QSqlDatabase &db, int methodId, int channels, const QVariant &lowerLimit,
                         const QVariant &maximumVolume) {
    const RecordSet method = RecordSet::Load(db, QStringLiteral("SELECT * FROM method WHERE id = ?"), {methodId});
    if (method.isEmpty())
        return QString();
    QStringList problems;
    const QVariant methodChannels = method.value(0, "channels");
    if (!methodChannels.isNull() && methodChannels.toInt() != channels)
        problems << QStringLiteral("The method '%1' is made for %2 channel(s), the pipette has %3: the limits of "
                                   "single-channel and multichannel pipettes differ.")
                        .arg(method.value(0, "Methodnam").toString())
                        .arg(methodChannels.toInt())
                        .arg(channels);
    // An unreadable lower limit counts as 0, and without a readable maximum the volumes are not
    // compared at all. The method's volume count is clamped to 1..4, so a stored 0 checks slot 1
    // and a stored 6 checks four slots.
    const QVariant lowestNumber = MasterDataStore::Number(lowerLimit, false);
    const QVariant highestNumber = MasterDataStore::Number(maximumVolume, false);
    const double lowest = lowestNumber.isValid() ? lowestNumber.toDouble() : 0.0;
    if (highestNumber.isValid()) {
        const double highest = highestNumber.toDouble();
        const int volumes = std::clamp(method.value(0, "no_of_volumes").toInt(), 1, 4);
        // The range text in the messages reads '10 to 100 µl' with a lower limit and 'up to 100
        // µl' without one.
        const QString range =
            lowestNumber.isValid()
                ? QStringLiteral("%1 to %2 \u00b5l").arg(NumberText::General(lowest), NumberText::General(highest))
                : QStringLiteral("up to %1 \u00b5l").arg(NumberText::General(highest));
        for (int i = 1; i <= volumes; ++i) {
            const QVariant volume = method.value(0, QStringLiteral("volume_%1").arg(i));
            if (volume.isNull())
                continue;
            // Empty volume slots are skipped. Each bound is widened by the relative tolerance: a
            // volume is reported only if it exceeds the maximum times (1 + tolerance) or falls
            // below the lower limit times (1 − tolerance). With no lower limit the lower bound is
            // 0, so only the maximum applies.
            const double v = volume.toDouble();
            // Volumes are compared with the same allowance for rounding as every limit.
            if (v > highest * (1 + DecisionRule::kRelativeTolerance) ||
                v < lowest * (1 - DecisionRule::kRelativeTolerance))
                problems << QStringLiteral("Test volume %1 of the method, %2 \u00b5l, lies outside the pipette's "
                                           "volume range (%3).")
                                .arg(i)
                                .arg(NumberText::General(v), range);
        }
    }
    return problems.join('\n');
}

// Tells whether the referenced method, operator, laboratory or SOP is inactive. A negative id,
// which stands for no selection, gives false, as does any other column; otherwise the result is
// true when the record's flag equals 0.
bool IsLookupInactive(const QSqlDatabase &db, const QString &column, int id) {
    if (id < 0)
        return false;
    QString text;
    if (column == QLatin1String("fk_method"))
        text = QStringLiteral("SELECT Active FROM method WHERE id = ?");
    else if (column == QLatin1String("fk_operator"))
        text = QStringLiteral("SELECT Active FROM operator WHERE id = ?");
    else if (column == QLatin1String("fk_lab"))
        text = QStringLiteral("SELECT active FROM lab WHERE id = ?");
    else if (column == QLatin1String("fk_sop"))
        text = QStringLiteral("SELECT Activ FROM sop WHERE id = ?");
    else
        return false;
    return Sql::Scalar(db, text, {id}).toInt() == 0;
}

} // namespace MasterData
