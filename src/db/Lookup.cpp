/*
 * Loads choice-list entries from any query whose first two columns are the id and the text, and
 * finds the position of an id among them.
 */
#include "Lookup.h"

#include "Sql.h"

namespace Lookup {

QVector<LookupEntry> Load(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    QVector<LookupEntry> entries;
    QSqlQuery query = Sql::Exec(db, text, values);
    while (query.next())
        entries.append({query.value(0).toInt(), query.value(1).toString()});
    return entries;
}

int IndexOf(const QVector<LookupEntry> &entries, int id) {
    // A linear search; when ids repeat, the first one wins.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return i;
    return -1;
}

} // namespace Lookup
