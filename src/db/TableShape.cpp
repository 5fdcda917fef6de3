#include "TableShape.h"

#include "Sql.h"
#include "base/VolumetraError.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace {
QString Quoted(const QString &name) { return '"' + name + '"'; }

bool IsText(const QString &type) {
    const QString upper = type.toUpper();
    return upper.contains(QLatin1String("CHAR")) || upper.contains(QLatin1String("TEXT")) ||
           upper.contains(QLatin1String("CLOB"));
}

int TextSize(const QString &type) {
    static const QRegularExpression size(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(type);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
} // namespace

TableShape TableShape::Read(const QSqlDatabase &db, const QString &table) {
    const QString sql =
        Sql::Scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
                    {table})
            .toString();
    if (sql.isEmpty())
        throw EDatabaseError(QStringLiteral("The table %1 is missing.").arg(table));
    TableShape shape;
    shape.m_table = table;
    static const QRegularExpression notEmpty(QStringLiteral("CHECK\\s*\\(\\s*\"([^\"]+)\"\\s*<>\\s*''\\s*\\)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList notEmptyColumns;
    for (QRegularExpressionMatchIterator it = notEmpty.globalMatch(sql); it.hasNext();)
        notEmptyColumns << it.next().captured(1).toLower();
    const bool autoIncrement = sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    QSqlQuery columns = Sql::Exec(
        db, QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
        {table});
    while (columns.next()) {
        Column c;
        c.name = columns.value(0).toString();
        c.type = columns.value(1).toString();
        c.notNull = columns.value(2).toInt() != 0;
        c.defaultSql = columns.value(3).isNull() ? QString() : columns.value(3).toString();
        c.primaryKey = columns.value(4).toInt() != 0;
        c.autoIncrement = c.primaryKey && autoIncrement;
        c.notEmpty = notEmptyColumns.contains(c.name.toLower());
        shape.m_columns << c;
    }
    QSqlQuery references = Sql::Exec(
        db, QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list(?) ORDER BY id"), {table});
    while (references.next())
        shape.m_references << Reference{references.value(0).toString(), references.value(1).toString(),
                                        references.value(2).toString()};
    QSqlQuery indexes = Sql::Exec(db,
                                  QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND "
                                                 "lower(tbl_name) = lower(?) AND sql IS NOT NULL ORDER BY name"),
                                  {table});
    while (indexes.next()) {
        Index index{indexes.value(0).toString(), indexes.value(1).toString(), {}};
        QSqlQuery info =
            Sql::Exec(db, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index.name});
        while (info.next())
            index.columns << info.value(0).toString();
        shape.m_indexes << index;
    }
    return shape;
}

bool TableShape::hasColumn(const QString &name) const {
    for (const Column &c : m_columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TableShape::Column &TableShape::column(const QString &name) {
    for (Column &c : m_columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    throw EDatabaseError(QStringLiteral("The column %1 of the table %2 is missing.").arg(name, m_table));
}

void TableShape::dropColumn(const QString &name) {
    column(name); // a missing column is an error, not a silent no-op
    m_columns.removeIf([&](const Column &c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
    dropReferences(name);
    dropIndexesOn(name);
}

void TableShape::addReference(const QString &columnName, const QString &table, const QString &refColumn) {
    column(columnName);
    m_references << Reference{columnName, table, refColumn};
}

void TableShape::dropReferences(const QString &columnName, const QString &toTable) {
    m_references.removeIf([&](const Reference &r) {
        return (columnName.isEmpty() || r.column.compare(columnName, Qt::CaseInsensitive) == 0) &&
               (toTable.isEmpty() || r.table.compare(toTable, Qt::CaseInsensitive) == 0);
    });
}

void TableShape::dropIndex(const QString &name) {
    m_indexes.removeIf([&](const Index &i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
}

void TableShape::dropIndexesOn(const QString &columnName) {
    m_indexes.removeIf([&](const Index &i) {
        for (const QString &c : i.columns) {
            if (c.compare(columnName, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
}

void TableShape::setPrimaryKey(const QString &columnName, bool autoIncrement) {
    for (Column &c : m_columns) {
        c.primaryKey = false;
        c.autoIncrement = false;
    }
    Column &key = column(columnName);
    key.primaryKey = true;
    key.autoIncrement = autoIncrement;
    key.type = QStringLiteral("INTEGER");
}

void TableShape::require(const QString &columnName, bool notEmpty) {
    Column &c = column(columnName);
    c.notNull = true;
    c.notEmpty = notEmpty;
}

QString TableShape::CreateStatement(const QString &tableName) const {
    QStringList parts;
    QStringList checks;
    for (const Column &c : m_columns) {
        QString part = Quoted(c.name) + ' ' + (c.type.isEmpty() ? QStringLiteral("NUMERIC") : c.type);
        if (c.primaryKey) {
            part += QStringLiteral(" PRIMARY KEY");
            if (c.autoIncrement)
                part += QStringLiteral(" AUTOINCREMENT");
        }
        if (c.notNull && !c.primaryKey)
            part += QStringLiteral(" NOT NULL");
        if (!c.defaultSql.isEmpty())
            part += QStringLiteral(" DEFAULT ") + c.defaultSql;
        if (IsText(c.type))
            part += QStringLiteral(" COLLATE NOCASE");
        parts << part;
        if (c.notEmpty)
            checks << QStringLiteral("CHECK (%1 <> '')").arg(Quoted(c.name));
        if (const int size = TextSize(c.type); size > 0)
            checks << QStringLiteral("CHECK (length(%1) <= %2)").arg(Quoted(c.name)).arg(size);
    }
    parts << checks;
    for (const Reference &r : m_references)
        parts << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                     .arg(Quoted(r.column), Quoted(r.table), Quoted(r.refColumn));
    return QStringLiteral("CREATE TABLE %1 (\n    %2)").arg(Quoted(tableName), parts.join(QStringLiteral(",\n    ")));
}

void TableShape::Write(const QSqlDatabase &db) const {
    const TableShape before = Read(db, m_table);
    QStringList carried;
    for (const Column &c : m_columns) {
        if (before.hasColumn(c.name))
            carried << Quoted(c.name);
    }
    const QString rebuilt = m_table + QStringLiteral("__rebuilt");
    Sql::Exec(db, CreateStatement(rebuilt));
    const QString list = carried.join(QStringLiteral(", "));
    try {
        Sql::Exec(db,
                  QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(Quoted(rebuilt), list, Quoted(m_table)));
    } catch (const EDatabaseError &error) {
        // A row that breaks the new rules; the message names the table the user knows.
        throw EDatabaseError(
            QStringLiteral("Table %1: %2").arg(m_table, QString(error.message()).replace(rebuilt, m_table)));
    }
    // Keys handed out once (also those of deleted rows, which the audit trail may still name)
    // are not handed out again.
    const bool sequences =
        Sql::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")).toInt() >
        0;
    const QVariant sequence =
        sequences ? Sql::Scalar(db, QStringLiteral("SELECT MAX(seq) FROM sqlite_sequence WHERE lower(name) = lower(?)"),
                                {m_table})
                  : QVariant();
    Sql::Exec(db, QStringLiteral("DROP TABLE %1").arg(Quoted(m_table)));
    // The rebuilt table takes the old one's place: references of other tables and stored views
    // name it already and are neither rewritten nor checked on the way.
    Sql::Exec(db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    Sql::Exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quoted(rebuilt), Quoted(m_table)));
    Sql::Exec(db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    const auto key = std::find_if(m_columns.begin(), m_columns.end(), [](const Column &c) { return c.autoIncrement; });
    if (!sequence.isNull() && key != m_columns.end()) {
        const qlonglong highest =
            std::max(sequence.toLongLong(),
                     Sql::Scalar(db, QStringLiteral("SELECT MAX(%1) FROM %2").arg(Quoted(key->name), Quoted(m_table)))
                         .toLongLong());
        Sql::Exec(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE lower(name) = lower(?)"), {m_table});
        Sql::Exec(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {m_table, highest});
    }
    for (const Index &index : m_indexes)
        Sql::Exec(db, index.sql);
}
