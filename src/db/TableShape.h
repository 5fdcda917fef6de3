// The shape of one table as the upgrade sees it (columns, required flags, defaults, "not empty"
// rules, references, indexes), read from the file and written back by rebuilding the table.
// SQLite changes a column's rules or a table's references only this way: create the new table,
// copy the rows, drop the old one, give the new one its name, re-create the indexes. The caller
// runs it inside its transaction with foreign keys switched off and checks them before commit.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

class TableShape {
public:
    struct Column {
        QString name;
        QString type; // declared type; VARCHAR(n) limits the text to n characters
        bool notNull = false;
        QString defaultSql; // the default as SQL text, empty for none
        bool primaryKey = false;
        bool autoIncrement = false;
        bool notEmpty = false; // a text that must hold at least one character
    };
    struct Reference {
        QString column, table, refColumn;
    };
    struct Index {
        QString name, sql;
        QStringList columns;
    };

    static TableShape Read(const QSqlDatabase &db, const QString &table);

    // Throws EDatabaseError naming the table when the column is missing: an old file without it
    // cannot be upgraded.
    Column &column(const QString &name);
    bool hasColumn(const QString &name) const;
    void dropColumn(const QString &name);
    void addReference(const QString &column, const QString &table, const QString &refColumn);
    // Drops the references of a column, or those to a table when column is empty.
    void dropReferences(const QString &column, const QString &toTable = QString());
    void dropIndex(const QString &name);
    // Drops every index that covers the column.
    void dropIndexesOn(const QString &column);
    void setPrimaryKey(const QString &column, bool autoIncrement);
    // Required, with an optional default and the "not empty" rule for texts.
    void require(const QString &column, bool notEmpty = false);

    // Rebuilds the table in this shape, carrying every row and every column kept.
    void Write(const QSqlDatabase &db) const;

    QString CreateStatement(const QString &tableName) const;

private:
    QString m_table;
    QVector<Column> m_columns;
    QVector<Reference> m_references;
    QVector<Index> m_indexes;
};
