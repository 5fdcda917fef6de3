#include "MasterData.h"

#include "MasterDataStore.h"
#include "app/Util.h"
#include "db/InUseChecker.h"
#include "db/Sql.h"

namespace MasterData {

namespace {
using Kind = MasterDataField::Kind;

// Another record of the table with the same values in these columns (ignoring case, as the
// database compares text).
bool Duplicate(const QSqlDatabase &db, const QString &table, int id, const QStringList &columns,
               const QVariantList &values)
{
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

QString Text(const QVariantMap &values, const char *column) { return values.value(QLatin1String(column)).toString(); }
} // namespace

MasterDataDefinition Laboratories()
{
    MasterDataDefinition d;
    d.table = QStringLiteral("lab");
    d.category = QStringLiteral("L");
    d.listTitle = QStringLiteral("Laboratories");
    d.listQuery = QStringLiteral("SELECT *\n  , lab.id AS lab_id\n  , lab.active AS LabActive\n"
                                 "  , IIF(lab.active <> 0, 'Active', 'Inactive') AS StatusDisplay\n"
                                 "FROM lab\nORDER BY active, Labor");
    d.idAlias = QStringLiteral("lab_id");
    d.activeAlias = QStringLiteral("LabActive");
    d.columns = {{QStringLiteral("ID"), QStringLiteral("lab_id")},
                 {QStringLiteral("Status"), QStringLiteral("StatusDisplay")},
                 {QStringLiteral("Laboratory identifier"), QStringLiteral("Labor")}};
    d.detailTitle = QStringLiteral("New laboratory");
    d.fields = {{QStringLiteral("Laboratory identifier:"), QStringLiteral("Labor"), Kind::Text, 255, false,
                 QStringLiteral("Name"), QStringLiteral("laborEdit")},
                {QStringLiteral("Status:"), QStringLiteral("active"), Kind::ActiveFlag, 0, false,
                 QStringLiteral("Active"), QStringLiteral("activeCheckBox")}};
    d.auditOrder = {QStringLiteral("active"), QStringLiteral("Labor")};
    d.inUse = InUseChecker::IsLabInUse;
    d.inUseMessage = QStringLiteral("This laboratory cannot be deleted because at least one pipette is assigned to it.");
    d.check = [](const QSqlDatabase &db, int id, const QVariantMap &v) -> QString {
        if (Util::IsBlank(Text(v, "Labor")))
            return QStringLiteral("Please enter a name.");
        if (Duplicate(db, QStringLiteral("lab"), id, {QStringLiteral("Labor")}, {Util::Trim(Text(v, "Labor"))}))
            return QStringLiteral("This laboratory name already exists.");
        return QString();
    };
    return d;
}

MasterDataDefinition Manufacturers()
{
    MasterDataDefinition d;
    d.table = QStringLiteral("manufacturer");
    d.category = QStringLiteral("m");
    d.listTitle = QStringLiteral("Pipette manufacturers");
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

MasterDataDefinition Tips()
{
    MasterDataDefinition d;
    d.table = QStringLiteral("tip");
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
    d.fields = {{QStringLiteral("Manufacturer:"), QStringLiteral("Spitze"), Kind::Text, 255, true, QString(),
                 QStringLiteral("spitzeEdit")},
                {QStringLiteral("Type:"), QStringLiteral("Type"), Kind::Text, 255, true, QString(),
                 QStringLiteral("typeEdit")},
                {QStringLiteral("Catalog number:"), QStringLiteral("KatNr"), Kind::Text, 255, true, QString(),
                 QStringLiteral("katNrEdit")},
                {QStringLiteral("Status:"), QStringLiteral("active"), Kind::ActiveFlag, 0, false, QString(),
                 QStringLiteral("activeCheckBox")}};
    d.fixedNote = QStringLiteral("*: Properties marked with an asterisk will become immutable after this pipette tip "
                                 "has been used in a check for the first time.");
    d.inUse = InUseChecker::IsTipInUse;
    d.inUseMessage =
        QStringLiteral("This pipette tip cannot be deleted because of existing check data. Set inactive instead.");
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
        if (count > 0)
            return QStringLiteral("This manufacturer/type/catalog number combination already exists.");
        return QString();
    };
    return d;
}

MasterDataDefinition Sops()
{
    MasterDataDefinition d;
    d.table = QStringLiteral("sop");
    d.listTitle = QStringLiteral("Standard Operating Procedures");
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

QVector<MasterDataDefinition> All() { return {Laboratories(), Manufacturers(), Tips(), Sops()}; }

} // namespace MasterData
