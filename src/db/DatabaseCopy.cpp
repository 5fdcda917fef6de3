#include "DatabaseCopy.h"

#include "Database.h"
#include "Schema.h"
#include "Sql.h"
#include "SqlDialect.h"
#include "app/Globals.h"
#include "app/VolumetraError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace DatabaseCopy {

namespace {

// Tables in the order they are defined, which the references follow except for the pair
// department/operator; references are checked at commit.
QStringList Tables() {
    static const QRegularExpression table(QStringLiteral(R"(^\s*CREATE TABLE\s+(?:IF NOT EXISTS\s+)?"?(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    for (const QString &statement : Schema::TableStatements()) {
        const QRegularExpressionMatch m = table.match(statement);
        if (m.hasMatch())
            tables << m.captured(1);
    }
    return tables;
}

// Sums that change when a weighing, a result or a date is lost or altered on the way.
// The check figures, each value with what it is.
struct Figure {
    const char *statement;
    QStringList labels;
};

const Figure kFigures[] = {
    {"SELECT count(*), COALESCE(SUM(mass_mg), 0), COALESCE(SUM(volume_ul), 0), "
     "COALESCE(SUM(conversion_factor), 0) FROM raw_data",
     {"weighings", "sum of masses [mg]", "sum of volumes [\u00b5l]", "sum of conversion factors"}},
    {"SELECT count(*), COALESCE(SUM(volume_mean), 0), COALESCE(SUM(volume_sd), 0), COALESCE(SUM(accuracy), 0), "
     "COALESCE(SUM(\"precision\"), 0), COALESCE(SUM(passed), 0) FROM channel_result",
     {"channel results", "sum of mean volumes", "sum of standard deviations", "sum of inaccuracies",
      "sum of imprecisions", "sum of passed"}},
    {"SELECT fk_check_status, count(*), MIN(\"timestamp\"), MAX(\"timestamp\") FROM pipette_check "
     "GROUP BY fk_check_status ORDER BY fk_check_status",
     {"checks of status", "count", "first", "last"}},
    {"SELECT count(*), MIN(next_check_date), MAX(next_check_date), COALESCE(SUM(active), 0) FROM pipette",
     {"pipettes", "first due date", "last due date", "sum of active"}},
};

QString Text(const QVariant &value) {
    // The engines add doubles in their own order and precision: over 200,000 weighings the sums
    // differ from the 12th digit on. A lost weighing shows well before the 9th.
    if (value.metaType().id() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 9);
    return value.toString();
}

QString FiguresOf(const QSqlDatabase &db) {
    QStringList lines;
    for (const QString &table : Tables())
        lines << table + QStringLiteral(": ") +
                     Sql::Scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toString();
    for (const Figure &figure : kFigures) {
        QSqlQuery query = Sql::Exec(db, QString::fromUtf8(figure.statement));
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << figure.labels.value(i) + QStringLiteral(": ") + Text(Sql::Value(query, i));
            lines << values.join(QStringLiteral(", "));
        }
    }
    return lines.join('\n');
}

void CopyTable(const QSqlDatabase &source, const QSqlDatabase &target, const QString &table) {
    QSqlQuery rows = Sql::Exec(source, QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    const QSqlRecord record = rows.record();
    QStringList columns, marks;
    for (int i = 0; i < record.count(); ++i) {
        columns << Sql::Identifier(record.fieldName(i));
        marks << QStringLiteral("?");
    }
    // One prepared statement per table: the rows only bind their values.
    QSqlQuery insert(target);
    const QString text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!insert.prepare(SqlDialect::Statement(target, text)))
        throw EDatabaseError(SqlDialect::ErrorText(insert.lastError()));
    while (rows.next()) {
        for (int i = 0; i < record.count(); ++i)
            insert.bindValue(i, Sql::Value(rows, i));
        if (!insert.exec())
            throw EDatabaseError(table + QStringLiteral(": ") + SqlDialect::ErrorText(insert.lastError()));
    }
}

void RemoveTarget(const QString &target) {
    if (!Database::IsServerTarget(target)) {
        QFile::remove(target);
        return;
    }
    const QString connection = QStringLiteral("copy-remove-") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        const QSqlDatabase db = Database::Open(target, connection);
        const QString schema = Sql::Scalar(db, QStringLiteral("SELECT current_schema()")).toString();
        Sql::Exec(db, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    } catch (const VolumetraError &) {
        // Nothing was made, or the server is gone; the message of the copy says why.
    }
    Database::Close(connection);
}

struct Connection {
    explicit Connection(QString name) : name(std::move(name)) {}
    ~Connection() { Database::Close(name); }
    QString name;
};

} // namespace

QString Figures(const QString &target) {
    const Connection connection(QStringLiteral("copy-figures-") + QUuid::createUuid().toString(QUuid::Id128));
    return FiguresOf(Database::Open(target, connection.name, true));
}

void Copy(const QString &from, const QString &to, const std::function<void(const QString &)> &progress) {
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const Connection sourceConnection(QStringLiteral("copy-from-") + id);
    const QSqlDatabase source = Database::Open(from, sourceConnection.name, true);
    const int version = Database::ReadSchemaVersion(source);
    if (version != CurrentDatabaseVersion)
        throw EDatabaseError(QStringLiteral("The database to copy is at version %1; upgrade it to %2 first "
                                            "(volumetra-db upgrade).")
                                 .arg(version)
                                 .arg(CurrentDatabaseVersion));
    bool created = false;
    try {
        const Connection targetConnection(QStringLiteral("copy-to-") + id);
        const QSqlDatabase target = Database::Create(to, targetConnection.name);
        created = true;
        // The source does not change while it is read, so its figures are those of the copy.
        Sql::Transaction readSource(source);
        Sql::Transaction transaction(target);
        Schema::CreateTablesInTransaction(target);
        Schema::ApplyAdditions(target);
        Sql::Exec(target, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        for (const QString &table : Tables()) {
            if (progress)
                progress(table);
            CopyTable(source, target, table);
        }
        SqlDialect::ContinueKeysAboveRows(target);
        const QString expected = FiguresOf(source);
        const QString copied = FiguresOf(target);
        if (copied != expected)
            throw EDatabaseError(QStringLiteral("The copy does not match its source; nothing was kept.\n"
                                                "Source:\n%1\nCopy:\n%2")
                                     .arg(expected, copied));
        transaction.commit();
        // Kept from here on, whatever follows.
        created = false;
        SqlDialect::RefreshStatistics(target);
    } catch (...) {
        if (created)
            RemoveTarget(to);
        throw;
    }
}

} // namespace DatabaseCopy
