// Recording of changes to audited records: one row of audit_trail per changed field, with who,
// when, the old and new value as text and the administrator's comment.
#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "AdminSession.h"
#include "db/RecordSet.h"

#include <QVariantMap>
#include <optional>

namespace AuditTrail {
// The text form of a stored value: numbers in plain decimal text of the user's locale, yes/no as
// "True"/"False", dates in the short date form (with the time when it is not midnight), null as "".
QString ValueText(const QVariant &value);

// Writes one entry unless old and new value are equal (texts case-sensitively, a number and a
// numeric text by value). Returns true when an entry was written.
bool AuditChange(const QSqlDatabase &db, const QString &category, int recordId, const QString &fieldLabel,
                 const QVariant &oldValue, const QVariant &newValue, const QString &comment, const QString &initials);
// AuditChange with the logged-in administrator's initials.
bool AuditAdminChange(const QSqlDatabase &db, const AdminSession &admin, const QString &category, int recordId,
                      const QString &fieldLabel, const QVariant &oldValue, const QVariant &newValue,
                      const QString &comment);
// One field of a saved record: its value in the stored state before the save (empty for a new
// record) against its value after it.
bool AuditFieldChange(const QSqlDatabase &db, const AdminSession &admin, const QString &category, int recordId,
                      const QString &fieldLabel, const QString &column, const QVariantMap &oldRecord,
                      const QVariantMap &newRecord, const QString &comment);

// The entry of a deleted record, written before it goes: field "Record", the record's name as
// the old value and "(deleted)" as the new one.
void AuditDeletion(const QSqlDatabase &db, const AdminSession &admin, const QString &category, int recordId,
                   const QString &comment);
// Asks the audit trail comment of a deletion; the trimmed comment, or nothing when the user
// cancelled or left it blank (then told so).
std::optional<QString> AskDeletionComment();

// The name of the record that a reference column (fk_method, fk_lab, ...) holds, as the audit
// trail records it; the id's text for a column it does not know, empty for no reference.
QString ReferenceName(const QSqlDatabase &db, const QString &column, const QVariant &id);

// The viewer: the entries of one record, oldest first (ties by id); the category compared with
// its case, so "M" and "m" stay apart.
RecordSet Entries(const QSqlDatabase &db, const QString &category, int recordId);
// What the audit trail of all records is narrowed to; an empty or invalid part does not narrow.
struct Filter {
    QDate from, to;   // days of the entries, both included
    QString person;   // initials, exactly
    QString category; // the category letter, with its case
    QString text;     // in the field, a value, the comment or the item's name, ignoring case
};
// The entries of every record that pass the filter, oldest first (ties by id), each with its
// item type (ItemTypeDisplay) and the item's name (ItemDisplay; a deleted item's name as its
// deletion entry recorded it).
RecordSet Search(const QSqlDatabase &db, const Filter &filter);
// The initials that wrote entries, in order.
QStringList Persons(const QSqlDatabase &db);
// The category letters in the order the viewer offers them.
QStringList Categories();

// "Balance", "Department", ... for the category letter.
QString ItemType(const QString &category);
// The record's name as the viewer shows it; "-" for the preferences, empty when it is gone.
QString ItemName(const QSqlDatabase &db, const QString &category, int recordId);
} // namespace AuditTrail
