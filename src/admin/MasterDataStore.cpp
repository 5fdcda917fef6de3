/*
 * Reads, checks, writes and deletes the records of whatever table a MasterDataDefinition names,
 * building the SQL from its table and field columns. Load gives a window its values, with defaults
 * for a new record. Validate applies the definition's check and the audit comment rule. Save
 * writes one record and its audit entries in a single transaction, and uses the values the window
 * loaded to write only changed fields and to refuse edits made over another workstation's change.
 * Delete asks, audits and removes. StoredValue converts window values into column values,
 * AuditRecord shapes rows for the audit trail, and Number and LiteralLike parse typed numbers and
 * escape LIKE text.
 */
#include "MasterDataStore.h"
#include "base/NumberText.h"

#include "AuditTrail.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "db/DbDate.h"
#include "db/Sql.h"

#include <QLocale>

namespace MasterDataStore {

namespace {
// The stored row of a record as column name and value; empty when there is none.
QVariantMap StoredRecord(const QSqlDatabase &db, const QString &table, int id) {
    // The table name is placed into the SQL text; only the id is a bound parameter.
    return RecordSet::Load(db, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}).RowMap(0);
}

QVariant StoredValue(const MasterDataField &field, const QVariant &value) {
    switch (field.kind) {
    case MasterDataField::Kind::ActiveFlag:
        return Sql::YesNo(value.toBool());
    case MasterDataField::Kind::Integer:
    case MasterDataField::Kind::Real: {
        // Blank is empty (null); the checks have refused anything else that is no number.
        const QVariant number = MasterDataStore::Number(value, field.kind == MasterDataField::Kind::Integer);
        // A blank or unreadable number becomes a null Double, so the column is stored as NULL.
        return number.isValid() ? number : QVariant(QMetaType(QMetaType::Double));
    }
    case MasterDataField::Kind::Date:
        return DbDate::Param(value.toDate());
    case MasterDataField::Kind::Reference:
        // A null reference stays a typed null; anything else is stored as its integer value.
        return value.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(value.toInt());
    case MasterDataField::Kind::Text:
        break;
    }
    // Text fields, and any kind not handled above, are stored trimmed.
    return Util::Trim(value.toString());
}

// The record as the audit trail reads it: yes/no as booleans, dates as dates, references as the
// names of the records they point to (a person reads "Method A", not "4"), the rest as stored.
QVariantMap AuditRecord(const QSqlDatabase &db, const MasterDataDefinition &def, QVariantMap record) {
    for (const MasterDataField &f : def.fields) {
        // Columns that are absent or null are left as they are, so the empty map of a new record's
        // old values stays empty.
        if (!record.contains(f.column) || record.value(f.column).isNull())
            continue;
        if (f.kind == MasterDataField::Kind::ActiveFlag)
            record.insert(f.column, record.value(f.column).toInt() != 0);
        else if (f.kind == MasterDataField::Kind::Date)
            record.insert(f.column, DbDate::FromVariant(record.value(f.column)));
        else if (f.kind == MasterDataField::Kind::Reference)
            record.insert(f.column, AuditTrail::ReferenceName(db, f.column, record.value(f.column)));
    }
    return record;
}
} // namespace

RecordSet List(const QSqlDatabase &db, const MasterDataDefinition &def) {
    // A builder takes precedence over the fixed query text, and parameters are optional.
    return RecordSet::Load(db, def.listQueryBuilder ? def.listQueryBuilder() : def.listQuery,
                           def.listParams ? def.listParams() : QVariantList());
}

namespace {
// A stored row as Load gives it to a window.
QVariantMap LoadedForm(const MasterDataDefinition &def, const RecordSet &row) {
    // These values have the same shapes Load gives a new record (booleans, dates, strings), so
    // Save compares like with like.
    QVariantMap values;
    for (const MasterDataField &f : def.fields) {
        const QVariant value = row.value(0, f.column);
        if (f.kind == MasterDataField::Kind::ActiveFlag)
            values.insert(f.column, value.toInt() != 0);
        else if (f.kind == MasterDataField::Kind::Date)
            values.insert(f.column, DbDate::DateOf(value));
        else if (f.kind == MasterDataField::Kind::Text)
            values.insert(f.column, value.toString());
        else
            values.insert(f.column, value);
    }
    return values;
}

// Two values as they would be stored: empty is only equal to empty.
bool Same(const QVariant &a, const QVariant &b) {
    // Null only equals null. For example, a null value and 0 differ, so clearing a number field
    // counts as a change.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QString ChangedElsewhereText(const MasterDataDefinition &def, const RecordSet &row) {
    const QString where = row.value(0, "changed_on").toString();
    const QDateTime when = DbDate::FromVariant(row.value(0, "changed_at"));
    // If either the workstation name or the time is missing, the message uses the generic wording.
    const QString changed =
        where.isEmpty() || !when.isValid()
            ? QStringLiteral("This %1 was changed on another workstation since you opened it.").arg(def.recordKind)
            : QStringLiteral("This %1 was changed on %2 at %3 since you opened it.")
                  .arg(def.recordKind, where, QLocale().toString(when, QLocale::ShortFormat));
    return changed + QStringLiteral(" Your changes were not saved; the window shows the stored values.");
}
} // namespace

QVariantMap Load(const QSqlDatabase &db, const MasterDataDefinition &def, int id) {
    QVariantMap values;
    // A new record starts with every field blank and the active flag set; newValues then overrides
    // these or adds further columns.
    if (id < 0) {
        for (const MasterDataField &f : def.fields)
            values.insert(f.column, f.kind == MasterDataField::Kind::ActiveFlag ? QVariant(true) : QVariant(QString()));
        if (def.newValues) {
            const QVariantMap preset = def.newValues();
            for (auto it = preset.begin(); it != preset.end(); ++it)
                values.insert(it.key(), it.value());
        }
        return values;
    }
    const RecordSet row = RecordSet::Load(db, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(def.table), {id});
    // A record deleted elsewhere since the list was read ends in an error, not in an empty form.
    if (row.isEmpty())
        throw VolumetraError(QStringLiteral("The record with the database ID %1 no longer exists.").arg(id));
    return LoadedForm(def, row);
}

std::optional<QString> Validate(const QSqlDatabase &db, const MasterDataDefinition &def, int id,
                                const QVariantMap &values, const QString &comment) {
    // The definition's own check runs first, and its message wins over the missing-comment
    // message.
    if (def.check) {
        const QString message = def.check(db, id, values);
        if (!message.isEmpty())
            return message;
    }
    if (def.audited() && Util::IsBlank(comment))
        return QStringLiteral("Please enter an audit trail comment.");
    return std::nullopt;
}

int Save(const QSqlDatabase &db, const MasterDataDefinition &def, int id, const QVariantMap &values,
         const QString &comment, const AdminSession &admin, const std::function<void(int id)> &alsoStore,
         const QVariantMap &loaded) {
    // The record and its audit entries are stored together: no change without its entry.
    Sql::Transaction transaction(db);
    const bool isNew = id < 0;
    const RecordSet storedRow =
        isNew ? RecordSet() : RecordSet::Load(db, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(def.table), {id});
    if (!isNew && storedRow.isEmpty())
        throw VolumetraError(QStringLiteral("The record with the database ID %1 no longer exists.").arg(id));
    const QVariantMap old = isNew ? QVariantMap() : storedRow.RowMap(0);
    // Only what the user changed is written, and only onto the value the window showed.
    const bool onlyChanged = !isNew && !loaded.isEmpty();
    const QVariantMap storedNow = onlyChanged ? LoadedForm(def, storedRow) : QVariantMap();
    QStringList columns;
    QVariantList params;
    bool changedElsewhere = false;
    for (const MasterDataField &f : def.fields) {
        const QVariant value = StoredValue(f, values.value(f.column));
        if (onlyChanged) {
            // Example: the window showed "5". If the user kept "5", the field is skipped whatever
            // is stored. If the user typed "6" while the row now holds "7", the field is changed
            // elsewhere.
            const QVariant shown = StoredValue(f, loaded.value(f.column));
            if (Same(value, shown))
                continue;
            changedElsewhere = changedElsewhere || !Same(StoredValue(f, storedNow.value(f.column)), shown);
        }
        columns << Sql::Identifier(f.column);
        params << value;
    }
    // Nothing is written. The message is shown and -1 returned, and the detail dialog then reloads
    // the stored values.
    if (changedElsewhere) {
        transaction.rollback();
        Services::messages().ShowMessage(ChangedElsewhereText(def, storedRow));
        return -1;
    }
    if (def.savedValues) {
        const QVariantMap extra = def.savedValues();
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // An extra value is written only when its text differs from the stored one; a new
            // record writes all of them.
            if (onlyChanged && Same(old.value(it.key()).toString(), it.value().toString()))
                continue;
            columns << Sql::Identifier(it.key());
            params << it.value();
        }
    }
    // The workstation and time are stamped only when something is written; ChangedElsewhereText
    // reads them back.
    if (!columns.isEmpty()) {
        columns << QStringLiteral("changed_on") << QStringLiteral("changed_at");
        params << Util::ComputerName() << DbDate::ToText(Services::clock().now());
    }
    // A new record always writes every field, and its id is taken from the insert's last insert
    // id.
    if (isNew) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        id = Sql::Exec(db,
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(def.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                       params)
                 .lastInsertId()
                 .toInt();
    } else if (!columns.isEmpty()) {
        QStringList sets;
        for (const QString &column : columns)
            sets << column + QStringLiteral(" = ?");
        // The id goes last, matching the final "?" in the WHERE clause.
        params << id;
        Sql::Exec(db, QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(def.table, sets.join(QStringLiteral(", "))),
                  params);
    }
    if (def.audited()) {
        // The row is read back, so the audit compares what the database actually holds, such as
        // trimmed text and NULL numbers.
        const QVariantMap saved = StoredRecord(db, def.table, id);
        const QString trimmed = Util::Trim(comment);
        QVector<const MasterDataField *> order;
        for (const MasterDataField &f : def.fields)
            order << &f;
        // auditOrder replaces the field order, so columns it leaves out are not audited. Fields
        // without an audit label are never audited.
        if (!def.auditOrder.isEmpty()) {
            order.clear();
            for (const QString &column : def.auditOrder)
                for (const MasterDataField &f : def.fields)
                    if (f.column == column)
                        order << &f;
        }
        const QVariantMap oldRecord = AuditRecord(db, def, old);
        const QVariantMap newRecord = AuditRecord(db, def, saved);
        for (const MasterDataField *f : order)
            if (!f->auditLabel.isEmpty())
                AuditTrail::AuditFieldChange(db, admin, def.category, id, f->auditLabel, f->column, oldRecord,
                                             newRecord, trimmed);
    }
    // alsoStore runs with the final id and inside the same transaction as the record.
    if (alsoStore)
        alsoStore(id);
    try {
        transaction.commit();
    } catch (const VolumetraError &) {
        // The server may have stored a new record and only its reply been lost: read back before
        // the administrator saves again (which would store it twice, or be refused as a duplicate).
        if (!isNew || !Sql::ConnectionLost(db))
            throw;
        if (!Sql::Reconnect(db))
            throw EDatabaseError(QStringLiteral("The connection to the database server was lost while saving and "
                                                "cannot be made again. Whether the record was saved is not known; "
                                                "the list shows it once the server answers again."));
        // If the row exists after reconnecting, the insert took effect and its id is returned as
        // if the commit had answered.
        if (StoredRecord(db, def.table, id).isEmpty())
            throw EDatabaseError(QStringLiteral("The connection to the database server was lost; the record was not "
                                                "saved. Please save it again."));
    }
    return id;
}

bool Delete(const QSqlDatabase &db, const MasterDataDefinition &def, int id, const AdminSession &admin) {
    // A definition's own delete replaces all the checks, prompts and auditing below.
    if (def.deleteRecord)
        return def.deleteRecord(db, id, admin);
    if (def.inUse && def.inUse(db, id)) {
        Services::messages().ShowMessage(def.inUseMessage);
        return false;
    }
    if (!Util::ConfirmAction())
        return false;
    std::optional<QString> comment;
    // Cancelling the deletion comment cancels the whole deletion.
    if (def.audited() && !(comment = AuditTrail::AskDeletionComment()))
        return false;
    // The record goes together with its entry, or neither does.
    Sql::Transaction transaction(db);
    if (comment)
        AuditTrail::AuditDeletion(db, admin, def.category, id, *comment);
    Sql::Exec(db, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(def.table), {id});
    transaction.commit();
    return true;
}

QVariant Number(const QVariant &value, bool integer) {
    if (value.isNull())
        return QVariant();
    // Values that are already numeric are converted directly, without text parsing.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Int ||
        value.metaType().id() == QMetaType::LongLong)
        return integer ? QVariant(value.toInt()) : QVariant(value.toDouble());
    // Blank and unparsable text both give an invalid value, so callers cannot tell them apart.
    const QString text = Util::Trim(value.toString());
    if (text.isEmpty())
        return QVariant();
    bool ok = false;
    if (integer) {
        const int number = NumberText::ParseEditableInt(text, &ok);
        return ok ? QVariant(number) : QVariant();
    }
    const double number = NumberText::ParseEditable(text, &ok);
    return ok ? QVariant(number) : QVariant();
}

// Marks %, _ and backslash with a backslash; for example, "50%_a" becomes "50\%\_a". The pattern
// relies on backslash being the LIKE escape character.
QString LiteralLike(const QString &text) {
    QString pattern;
    for (const QChar c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace MasterDataStore
