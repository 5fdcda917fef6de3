// The entries of a choice list: a record's id and the text shown for it, read by a query whose
// first column is the id and second the text.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

struct LookupEntry {
    int id = -1;
    QString text;
};

namespace Lookup {
QVector<LookupEntry> Load(const QSqlDatabase &db, const QString &text, const QVariantList &values = {});
// The position of the id in the entries, -1 when it is not there.
int IndexOf(const QVector<LookupEntry> &entries, int id);
} // namespace Lookup
