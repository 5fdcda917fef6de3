#include "SchemaVersion16.h"

#include "Sql.h"
#include "SqlDialect.h"

namespace SchemaVersion16 {

namespace {
// Each feature keeps its statements in its own list, so the step reads as what it adds.
const char *const kStatements[] = {
    // (filled by the features that need version 16)
    nullptr,
};
} // namespace

QStringList Statements() {
    QStringList statements;
    for (const char *statement : kStatements) {
        if (statement)
            statements += QString::fromUtf8(statement);
    }
    return statements;
}

void Apply(const QSqlDatabase &db) {
    for (const QString &statement : SqlDialect::SchemaStatements(db, Statements()))
        Sql::Exec(db, statement);
    Sql::Exec(db, QStringLiteral("UPDATE config SET \"value\" = '16' WHERE \"key\" = 'database.version'"));
}

} // namespace SchemaVersion16
