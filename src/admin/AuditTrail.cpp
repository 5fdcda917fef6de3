#include "AuditTrail.h"

#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "db/AuditChain.h"
#include "db/DbDate.h"
#include "db/Sql.h"
#include "db/SqlDialect.h"

#include <QLocale>
#include <QSqlQuery>

namespace AuditTrail {

namespace {
bool IsNumber(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool SameValue(const QVariant &a, const QVariant &b) {
    if (IsNumber(a) || IsNumber(b)) {
        bool okA = false, okB = false;
        const double x = IsNumber(a) ? a.toDouble(&okA) : QLocale().toDouble(a.toString(), &okA);
        const double y = IsNumber(b) ? b.toDouble(&okB) : QLocale().toDouble(b.toString(), &okB);
        if (okA && okB)
            return x == y;
    }
    return ValueText(a) == ValueText(b);
}
} // namespace

QString ValueText(const QVariant &value) {
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value.toDouble(), 'g', 15);
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime dt = DbDate::FromVariant(value);
        QString text = QLocale().toString(dt.date(), QLocale::ShortFormat);
        if (dt.time() != QTime(0, 0))
            text += ' ' + QLocale().toString(dt.time(), QLocale::LongFormat);
        return text;
    }
    default:
        return value.toString();
    }
}

bool AuditChange(const QSqlDatabase &db, const QString &category, int recordId, const QString &fieldLabel,
                 const QVariant &oldValue, const QVariant &newValue, const QString &comment, const QString &initials) {
    if (SameValue(oldValue, newValue))
        return false;
    // The entry and its link stand or fall together, inside the caller's transaction or alone. The
    // insert takes the write lock first, so the link is made to the true predecessor even while
    // another workstation writes entries too.
    Sql::Exec(db, QStringLiteral("SAVEPOINT audit_entry"));
    try {
        const qint64 id =
            Sql::Exec(db,
                      QStringLiteral("INSERT INTO audit_trail (Kat, RefNr, Datum, Vis, field_name, OldVal, NewVal, "
                                     "TrialText) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {category, recordId, DbDate::ToText(Services::clock().now()), initials, fieldLabel,
                       ValueText(oldValue), ValueText(newValue), comment})
                .lastInsertId()
                .toLongLong();
        AuditChain::Link(db, id);
        Sql::Exec(db, QStringLiteral("RELEASE audit_entry"));
    } catch (...) {
        QSqlQuery(db).exec(SqlDialect::Statement(db, QStringLiteral("ROLLBACK TO audit_entry")));
        QSqlQuery(db).exec(SqlDialect::Statement(db, QStringLiteral("RELEASE audit_entry")));
        throw;
    }
    return true;
}

bool AuditAdminChange(const QSqlDatabase &db, const AdminSession &admin, const QString &category, int recordId,
                      const QString &fieldLabel, const QVariant &oldValue, const QVariant &newValue,
                      const QString &comment) {
    return AuditChange(db, category, recordId, fieldLabel, oldValue, newValue, comment, admin.admin_initials);
}

bool AuditFieldChange(const QSqlDatabase &db, const AdminSession &admin, const QString &category, int recordId,
                      const QString &fieldLabel, const QString &column, const QVariantMap &oldRecord,
                      const QVariantMap &newRecord, const QString &comment) {
    return AuditAdminChange(db, admin, category, recordId, fieldLabel, oldRecord.value(column), newRecord.value(column),
                            comment);
}

void AuditDeletion(const QSqlDatabase &db, const AdminSession &admin, const QString &category, int recordId,
                   const QString &comment) {
    AuditAdminChange(db, admin, category, recordId, QStringLiteral("Record"), ItemName(db, category, recordId),
                     QStringLiteral("(deleted)"), comment);
}

std::optional<QString> AskDeletionComment() {
    QString comment;
    if (!Services::messages().AskText(QStringLiteral("Audit trail comment:"), comment))
        return std::nullopt;
    if (Util::IsBlank(comment)) {
        Services::messages().ShowMessage(QStringLiteral("Please enter an audit trail comment."));
        return std::nullopt;
    }
    return Util::Trim(comment);
}

QString ReferenceName(const QSqlDatabase &db, const QString &column, const QVariant &id) {
    if (id.isNull() || !id.isValid() || id.toString().isEmpty())
        return QString();
    static const struct {
        const char *column;
        const char *query;
    } kReferences[] = {
        {"fk_env_sensor", "SELECT name FROM env_sensor WHERE id = ?"},
        {"fk_admin", "SELECT Name || ' (' || Visum || ')' FROM operator WHERE id = ?"},
        {"fk_operator", "SELECT Name || ' (' || Visum || ')' FROM operator WHERE id = ?"},
        {"fk_sop",
         "SELECT name || ' ' || COALESCE(\"number\", '') || ' ' || COALESCE(version, '') FROM sop WHERE id = ?"},
        {"fk_pipette_type", "SELECT name FROM pipette_type WHERE id = ?"},
        {"fk_manufacturer", "SELECT Producent FROM manufacturer WHERE id = ?"},
        {"fk_lab", "SELECT Labor FROM lab WHERE id = ?"},
        {"fk_method", "SELECT Methodnam FROM method WHERE id = ?"},
        {"fk_service_type", "SELECT name FROM service_type WHERE id = ?"},
    };
    for (const auto &r : kReferences)
        if (column.compare(QLatin1String(r.column), Qt::CaseInsensitive) == 0) {
            const QVariant name = Sql::Scalar(db, QString::fromUtf8(r.query), {id.toInt()});
            // A reference to a record that is gone keeps its id, so it is not lost.
            return name.isNull() || !name.isValid() ? ValueText(id) : Util::Trim(name.toString());
        }
    return ValueText(id);
}

RecordSet Entries(const QSqlDatabase &db, const QString &category, int recordId) {
    return RecordSet::Load(db,
                           QStringLiteral("SELECT *, FORMAT(Datum, 'General Date') AS DatumDisplay FROM audit_trail\n"
                                          "WHERE\n      STRCOMP(Kat, ?, 0) = 0\n  AND RefNr = ?\n"
                                          "ORDER BY Datum, audit_trail.id"),
                           {category, recordId});
}

namespace {
struct Category {
    const char *letter;
    const char *itemType;
    const char *nameQuery;
};
const Category kCategories[] = {
    {"B", "Balance", "SELECT Typ AS display FROM balance WHERE id = ?"},
    {"D", "Department", "SELECT Deparment AS display FROM department WHERE id = ?"},
    {"L", "Laboratory", "SELECT Labor AS display FROM lab WHERE id = ?"},
    {"M", "Pipette checking method", "SELECT Methodnam AS display FROM method WHERE id = ?"},
    {"P", "Pipette", "SELECT name_serial_no AS display FROM pipette WHERE id = ?"},
    {"S", "Preferences", nullptr},
    {"V", "Operator", "SELECT Name || ' (' || Visum || ')' AS display FROM operator WHERE id = ?"},
    {"m", "Pipette manufacturer", "SELECT Producent AS display FROM manufacturer WHERE id = ?"},
};
const Category *Find(const QString &letter) {
    for (const Category &c : kCategories)
        if (letter == QLatin1String(c.letter))
            return &c;
    return nullptr;
}
} // namespace

RecordSet Search(const QSqlDatabase &db, const Filter &filter) {
    // The item's type and name per category; the category compared with its case ("M" a method,
    // "m" a manufacturer).
    QString type = QStringLiteral("CASE");
    QString name = QStringLiteral("CASE");
    for (const Category &c : kCategories) {
        const QString when = QStringLiteral(" WHEN STRCOMP(a.Kat, '%1', 0) = 0 THEN ").arg(QLatin1String(c.letter));
        type += when + QStringLiteral("'%1'").arg(QString::fromUtf8(c.itemType));
        name += when + (c.nameQuery ? QStringLiteral("(%1)")
                                          .arg(QString::fromUtf8(c.nameQuery))
                                          .replace(QStringLiteral("id = ?"), QStringLiteral("id = a.RefNr"))
                                    : QStringLiteral("'-'"));
    }
    type += QStringLiteral(" END");
    name += QStringLiteral(" END");
    QStringList where;
    QVariantList params;
    if (filter.from.isValid()) {
        where << QStringLiteral("t.Datum >= ?");
        params << DbDate::ToText(filter.from);
    }
    if (filter.to.isValid()) {
        where << QStringLiteral("t.Datum < ?");
        params << DbDate::ToText(filter.to.addDays(1));
    }
    if (!filter.person.isEmpty()) {
        where << QStringLiteral("t.Vis = ?");
        params << filter.person;
    }
    if (!filter.category.isEmpty()) {
        where << QStringLiteral("STRCOMP(t.Kat, ?, 0) = 0");
        params << filter.category;
    }
    const QString text = Util::Trim(filter.text);
    if (!text.isEmpty()) {
        QString pattern;
        for (const QChar c : text.toLower()) {
            if (c == '%' || c == '_' || c == '\\')
                pattern += '\\';
            pattern += c;
        }
        pattern = '%' + pattern + '%';
        QStringList any;
        for (const char *column : {"field_name", "OldVal", "NewVal", "TrialText", "ItemDisplay"}) {
            any << QStringLiteral("LOWER(COALESCE(t.%1, '')) LIKE ? ESCAPE '\\'").arg(QLatin1String(column));
            params << pattern;
        }
        where << '(' + any.join(QStringLiteral(" OR ")) + ')';
    }
    return RecordSet::Load(
        db,
        QStringLiteral(
            "SELECT * FROM (\n"
            "  SELECT a.*, FORMAT(a.Datum, 'General Date') AS DatumDisplay\n"
            "    , %1 AS ItemTypeDisplay\n"
            "    , COALESCE(%2, (SELECT MAX(d.OldVal) FROM audit_trail AS d WHERE d.RefNr = a.RefNr\n"
            "        AND STRCOMP(d.Kat, a.Kat, 0) = 0 AND d.field_name = 'Record' AND d.NewVal = '(deleted)'))"
            " AS ItemDisplay\n"
            "  FROM audit_trail AS a) AS t\n"
            "%3ORDER BY t.Datum, t.id")
            .arg(type, name,
                 where.isEmpty() ? QString()
                                 : QStringLiteral("WHERE ") + where.join(QStringLiteral("\n  AND ")) + '\n'),
        params);
}

QStringList Persons(const QSqlDatabase &db) {
    const RecordSet rows = RecordSet::Load(db, QStringLiteral("SELECT DISTINCT Vis FROM audit_trail ORDER BY Vis"));
    QStringList persons;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (!rows.value(r, 0).toString().isEmpty())
            persons << rows.value(r, 0).toString();
    return persons;
}

QStringList Categories() {
    QStringList letters;
    for (const Category &c : kCategories)
        letters << QLatin1String(c.letter);
    return letters;
}

QString ItemType(const QString &category) {
    const Category *c = Find(category);
    return c ? QString::fromUtf8(c->itemType) : QString();
}

QString ItemName(const QSqlDatabase &db, const QString &category, int recordId) {
    const Category *c = Find(category);
    if (!c)
        return QString();
    if (!c->nameQuery)
        return QStringLiteral("-");
    return Sql::Scalar(db, QString::fromUtf8(c->nameQuery), {recordId}).toString();
}

} // namespace AuditTrail
