// Reading, saving and deleting master records as their definition says: saves of audited tables
// write one audit entry per changed field, together with the record.
#pragma once

#include "AdminSession.h"
#include "MasterData.h"
#include "db/RecordSet.h"

#include <optional>

namespace MasterDataStore {
RecordSet List(const QSqlDatabase &db, const MasterDataDefinition &def);
// The stored values, or those of a new record (active, empty texts) for id -1.
QVariantMap Load(const QSqlDatabase &db, const MasterDataDefinition &def, int id);
// The instance's checks, then the comment of audited tables; the message of the first failure.
std::optional<QString> Validate(const QSqlDatabase &db, const MasterDataDefinition &def, int id,
                                const QVariantMap &values, const QString &comment);
// Stores the record (texts trimmed) and its audit entries; the record's id.
// alsoStore runs inside the same transaction after the audit entries (a password and its entry, say).
// For an existing record, loaded holds its values as Load gave them when the window opened: only
// the fields whose value differs from those are written, so what others changed meanwhile in other
// fields stays. When one of those fields was changed in the database since it was loaded, nothing
// is saved: the message names where and when, and -1 is returned (the window then shows the stored
// values again).
int Save(const QSqlDatabase &db, const MasterDataDefinition &def, int id, const QVariantMap &values,
         const QString &comment, const AdminSession &admin, const std::function<void(int id)> &alsoStore = {},
         const QVariantMap &loaded = {});
// The delete button: refused while in use, asked, then (for audited tables with the audit comment
// asked and the deletion's entry written with it) deleted. True when deleted.
bool Delete(const QSqlDatabase &db, const MasterDataDefinition &def, int id, const AdminSession &admin);
// An entered number: a number as it is, or text in the user's locale; invalid when blank or no
// number of the kind.
QVariant Number(const QVariant &value, bool integer);
// A LIKE pattern that matches the text itself (its % and _ taken literally), with ESCAPE '\'.
QString LiteralLike(const QString &text);
} // namespace MasterDataStore
