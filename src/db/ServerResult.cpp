#include "ServerResult.h"

#include "DbDate.h"
#include "SqlDialect.h"
#include "base/VolumetraError.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QRegularExpression>
#include <cmath>
#include <libpq-fe.h>
#include <limits>
#include <vector>

namespace {
// Type numbers of the server's catalogue (pg_type.oid), fixed for the built-in types.
enum : Oid {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

QMetaType TypeOf(Oid type) {
    switch (type) {
    case BoolOid:
        return QMetaType::fromType<bool>();
    case Int2Oid:
    case Int4Oid:
        return QMetaType::fromType<int>();
    case OidOid:
        return QMetaType::fromType<uint>();
    case Int8Oid:
        return QMetaType::fromType<qlonglong>();
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QMetaType::fromType<double>();
    case ByteaOid:
        return QMetaType::fromType<QByteArray>();
    case DateOid:
        return QMetaType::fromType<QDate>();
    case TimeOid:
        return QMetaType::fromType<QTime>();
    default:
        // Dates with times come as the text they have in the file: "yyyy-MM-dd HH:mm:ss.zzz".
        return QMetaType::fromType<QString>();
    }
}

double ToDouble(const char *text, int length) {
    // The server spells the values without digits its own way.
    if (qstrcmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (qstrcmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (qstrcmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    return QByteArray::fromRawData(text, length).toDouble();
}

// "2026-03-01 08:05:00", "...:00.5" or "...:00.125" as "2026-03-01 08:05:00.000" and so on; a time
// zone the server adds for a timestamp with one is turned into the workstation's local time.
QString TimestampText(const char *text, int length, bool withZone) {
    QString value = QString::fromLatin1(text, length);
    if (withZone) {
        QString iso = value;
        iso.replace(10, 1, QLatin1Char('T'));
        static const QRegularExpression hoursOnly(QStringLiteral(R"([+-]\d\d$)"));
        if (hoursOnly.match(iso).hasMatch())
            iso += QStringLiteral(":00");
        const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
        return at.isValid() ? DbDate::ToText(at.toLocalTime()) : value;
    }
    if (value.size() == 19)
        return value + QStringLiteral(".000");
    if (value.size() > 19 && value.size() < 23 && value.at(19) == '.')
        return value.leftJustified(23, QLatin1Char('0'));
    return value;
}

[[noreturn]] void Raise(PGconn *connection, const PGresult *result) {
    if (PQstatus(connection) == CONNECTION_BAD) {
        // libpq's words for a vanished server span three indented lines and say nothing of the data.
        const QString address = QStringLiteral("%1:%2/%3").arg(QString::fromUtf8(PQhost(connection)),
                                                               QString::fromUtf8(PQport(connection)),
                                                               QString::fromUtf8(PQdb(connection)));
        throw EDatabaseError(QStringLiteral("The connection to the database server %1 was lost (%2). This step was "
                                            "not completed; Volumetra connects again with the next one.")
                                 .arg(address, QString::fromUtf8(PQerrorMessage(connection)).simplified()));
    }
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state)
        text += QStringLiteral("(%1)").arg(QString::fromLatin1(state));
    throw EDatabaseError(SqlDialect::ErrorText(
        QSqlError(QStringLiteral("QPSQL: Unable to execute statement"), text, QSqlError::StatementError,
                  QString::fromLatin1(state ? state : ""))));
}
} // namespace

namespace {
// The statements kept prepared on each connection, by text. Kept for the connection's life, so the
// server plans a statement once instead of at every weighing; a connection has a few hundred at
// most, and any beyond that run unprepared.
constexpr int kMaxPrepared = 500;

QHash<PGconn *, QHash<QByteArray, QByteArray>> &Prepared() {
    static QHash<PGconn *, QHash<QByteArray, QByteArray>> statements;
    return statements;
}

// Each workstation thread has its own connection; the table of them is shared.
QMutex &PreparedLock() {
    static QMutex lock;
    return lock;
}

bool Preparable(const QByteArray &statement) {
    // One statement that reads or writes rows; definitions and several statements run as they are.
    if (statement.contains(';'))
        return false;
    const QByteArray start = statement.trimmed().left(7).toUpper();
    return start.startsWith("SELECT") || start.startsWith("WITH") || start.startsWith("INSERT") ||
           start.startsWith("UPDATE") || start.startsWith("DELETE");
}
} // namespace

namespace {
QSet<PGconn *> &PendingBeginnings() {
    static QSet<PGconn *> connections;
    return connections;
}

bool TakePending(PGconn *connection) {
    const QMutexLocker locker(&PreparedLock());
    return PendingBeginnings().remove(connection);
}

ExecStatusType StatusOf(const PGresult *result) { return result ? PQresultStatus(result) : PGRES_FATAL_ERROR; }
} // namespace

void ServerResult::BeginLater(const QSqlDatabase &db) {
    PGconn *connection = Connection(db);
    if (!connection)
        throw EDatabaseError(QStringLiteral("The connection to the database server is not open."));
    const QMutexLocker locker(&PreparedLock());
    PendingBeginnings().insert(connection);
}

bool ServerResult::BeginPending(const QSqlDatabase &db) {
    PGconn *connection = Connection(db);
    const QMutexLocker locker(&PreparedLock());
    return connection && PendingBeginnings().contains(connection);
}

bool ServerResult::EndPending(const QSqlDatabase &db) {
    PGconn *connection = Connection(db);
    return connection && TakePending(connection);
}

std::shared_ptr<pg_result> ServerResult::WithBeginning(PGconn *connection, const QByteArray &name,
                                                       const QByteArray &statement, int count,
                                                       const char *const *values, const int *lengths,
                                                       const int *formats) {
    const QByteArray lock = SqlDialect::WriteLockStatement().toUtf8();
    PGresult *results[3] = {nullptr, nullptr, nullptr};
    bool sent = PQenterPipelineMode(connection) == 1;
    sent = sent && PQsendQueryParams(connection, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    sent = sent && PQsendQueryParams(connection, lock.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (sent)
        sent = (name.isEmpty() ? PQsendQueryParams(connection, statement.constData(), count, nullptr, values,
                                                   lengths, formats, 0)
                               : PQsendQueryPrepared(connection, name.constData(), count, values, lengths, formats,
                                                     0)) == 1;
    sent = sent && PQpipelineSync(connection) == 1;
    if (sent) {
        // Each statement's result, then the end of its results; the pipeline's end last.
        for (PGresult *&result : results)
            while (PGresult *next = PQgetResult(connection)) {
                if (result)
                    PQclear(next);
                else
                    result = next;
            }
        PQclear(PQgetResult(connection));
    }
    if (PQexitPipelineMode(connection) != 1) {
        while (PGresult *left = PQgetResult(connection))
            PQclear(left);
        PQexitPipelineMode(connection);
    }
    std::shared_ptr<PGresult> owned[3] = {{results[0], PQclear}, {results[1], PQclear}, {results[2], PQclear}};
    // A beginning or lock that failed says why the statement did not run.
    for (const std::shared_ptr<PGresult> &result : owned) {
        const ExecStatusType status = StatusOf(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            Raise(connection, sent ? result.get() : nullptr);
    }
    return owned[2];
}

QByteArray ServerResult::PreparedName(PGconn *connection, const QByteArray &statement) {
    if (!Preparable(statement))
        return QByteArray();
    QByteArray name;
    {
        const QMutexLocker locker(&PreparedLock());
        const QHash<QByteArray, QByteArray> &kept = Prepared()[connection];
        if (const auto found = kept.constFind(statement); found != kept.constEnd())
            return found.value();
        if (kept.size() >= kMaxPrepared)
            return QByteArray();
        static quint64 counter = 0;
        name = "volumetra_" + QByteArray::number(++counter);
    }
    const std::shared_ptr<PGresult> prepared(PQprepare(connection, name.constData(), statement.constData(), 0, nullptr),
                                             PQclear);
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        Raise(connection, prepared.get());
    const QMutexLocker locker(&PreparedLock());
    Prepared()[connection].insert(statement, name);
    return name;
}

void ServerResult::Forget(const QSqlDatabase &db) {
    if (PGconn *connection = Connection(db)) {
        const QMutexLocker locker(&PreparedLock());
        Prepared().remove(connection);
        // A later connection at the same address begins nothing it did not ask for.
        PendingBeginnings().remove(connection);
    }
}

PGconn *ServerResult::Connection(const QSqlDatabase &db) {
    const QSqlDriver *driver = db.driver();
    if (!driver || !db.isOpen())
        return nullptr;
    const QVariant handle = driver->handle();
    // Qt names the handle's type after the typedef or after the struct under it, as its version has it.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.data());
}

bool ServerResult::Lost(const QSqlDatabase &db) {
    if (!db.isValid() || !SqlDialect::IsPostgres(db))
        return false;
    PGconn *connection = Connection(db);
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}

std::shared_ptr<pg_result> ServerResult::Execute(const QSqlDatabase &db, const QString &text,
                                                 const QVariantList &values, bool &keyReturned) {
    PGconn *connection = Connection(db);
    if (!connection)
        throw EDatabaseError(QStringLiteral("The connection to the database server is not open."));
    QVariantList parameters = values;
    const QByteArray statement = SqlDialect::ServerStatement(db, text, parameters, keyReturned).toUtf8();

    const int count = int(parameters.size());
    std::vector<QByteArray> texts(count);
    std::vector<const char *> pointers(count, nullptr);
    std::vector<int> lengths(count, 0), formats(count, 0);
    for (int i = 0; i < count; ++i) {
        const QVariant &value = parameters.at(i);
        if (value.isNull())
            continue;
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            texts[i] = value.toBool() ? "true" : "false";
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            texts[i] = value.toByteArray();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // Every digit, so the server stores the very double the program computed.
            texts[i] = QByteArray::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QDateTime:
            texts[i] = DbDate::ToText(value.toDateTime()).toUtf8();
            break;
        case QMetaType::QDate:
            texts[i] = value.toDate().toString(Qt::ISODate).toLatin1();
            break;
        case QMetaType::QByteArray:
            texts[i] = value.toByteArray();
            formats[i] = 1;
            lengths[i] = int(texts[i].size());
            break;
        default:
            texts[i] = value.toString().toUtf8();
            break;
        }
        pointers[i] = texts[i].constData();
    }

    PGresult *result = nullptr;
    const QByteArray name = PreparedName(connection, statement);
    std::shared_ptr<PGresult> owned;
    if (TakePending(connection)) {
        if (!statement.contains(';')) {
            owned = WithBeginning(connection, name, statement, count, pointers.data(), lengths.data(), formats.data());
        } else {
            // Several statements cannot share the pipeline: the beginning goes first on its own.
            const std::shared_ptr<PGresult> begun(
                PQexec(connection, ("BEGIN; " + SqlDialect::WriteLockStatement()).toUtf8().constData()), PQclear);
            if (!begun || PQresultStatus(begun.get()) != PGRES_TUPLES_OK)
                Raise(connection, begun.get());
        }
    }
    if (owned) {
        result = owned.get();
    } else if (!name.isEmpty()) {
        result = PQexecPrepared(connection, name.constData(), count, pointers.data(), lengths.data(), formats.data(), 0);
    } else if (count == 0) {
        // Without values the statement may be several, as a transaction's beginning with its lock.
        result = PQexec(connection, statement.constData());
    } else {
        result = PQexecParams(connection, statement.constData(), count, nullptr, pointers.data(), lengths.data(),
                              formats.data(), 0);
    }
    if (!owned)
        owned.reset(result, PQclear);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        Raise(connection, result);
    // A changed table may change what a kept statement returns: they are prepared again.
    static const QRegularExpression definition(QStringLiteral(R"(^\s*(CREATE|ALTER|DROP)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (definition.match(text).hasMatch())
        Forget(db);
    return owned;
}

QSqlQuery ServerResult::Exec(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    bool keyReturned = false;
    std::shared_ptr<pg_result> result = Execute(db, text, values, keyReturned);
    // QSqlQuery owns the result it is given.
    auto *rows = new ServerResult(db, std::move(result), keyReturned);
    rows->setQuery(text);
    return QSqlQuery(rows);
}

ServerResult::ServerResult(const QSqlDatabase &db, std::shared_ptr<pg_result> result, bool keyOnly)
    : QSqlResult(db.driver()), m_result(std::move(result)), m_keyOnly(keyOnly) {
    setForwardOnly(true);
    setActive(true);
    setSelect(!m_keyOnly && PQresultStatus(m_result.get()) == PGRES_TUPLES_OK);
    setAt(QSql::BeforeFirstRow);
}

int ServerResult::rows() const { return isSelect() ? PQntuples(m_result.get()) : 0; }

int ServerResult::columns() const { return isSelect() ? PQnfields(m_result.get()) : 0; }

QVariant ServerResult::valueAt(int row, int column) const {
    const PGresult *result = m_result.get();
    const Oid type = PQftype(result, column);
    if (PQgetisnull(result, row, column))
        return QVariant(TypeOf(type));
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (type) {
    case BoolOid:
        return QVariant(text[0] == 't');
    case Int2Oid:
    case Int4Oid:
        return QVariant(QByteArray::fromRawData(text, length).toInt());
    case OidOid:
        return QVariant(QByteArray::fromRawData(text, length).toUInt());
    case Int8Oid:
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QVariant(ToDouble(text, length));
    case ByteaOid: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    case DateOid:
        return QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case TimeOid:
        return QVariant(QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs));
    case TimestampOid:
    case TimestampTzOid:
        return QVariant(TimestampText(text, length, type == TimestampTzOid));
    default:
        return QVariant(QString::fromUtf8(text, length));
    }
}

QSqlRecord ServerResult::fields() const {
    QSqlRecord record;
    const PGresult *result = m_result.get();
    for (int i = 0; i < columns(); ++i)
        record.append(QSqlField(QString::fromUtf8(PQfname(result, i)), TypeOf(PQftype(result, i))));
    return record;
}

QVariant ServerResult::data(int column) {
    if (column < 0 || column >= columns() || at() < 0 || at() >= rows())
        return QVariant();
    return valueAt(at(), column);
}

bool ServerResult::isNull(int column) {
    if (column < 0 || column >= columns() || at() < 0 || at() >= rows())
        return true;
    return PQgetisnull(m_result.get(), at(), column);
}

bool ServerResult::reset(const QString &) {
    // Runs only through Exec; a QSqlQuery made from this result is not run again.
    return false;
}

bool ServerResult::fetch(int row) {
    if (row < 0 || row >= rows())
        return false;
    setAt(row);
    return true;
}

bool ServerResult::fetchFirst() { return fetch(0); }

bool ServerResult::fetchLast() { return fetch(rows() - 1); }

int ServerResult::size() { return isSelect() ? rows() : -1; }

int ServerResult::numRowsAffected() { return QByteArray(PQcmdTuples(m_result.get())).toInt(); }

QSqlRecord ServerResult::record() const { return fields(); }

QVariant ServerResult::lastInsertId() const {
    const PGresult *result = m_result.get();
    if (!m_keyOnly || PQntuples(result) == 0 || PQgetisnull(result, PQntuples(result) - 1, 0))
        return QVariant();
    const int last = PQntuples(result) - 1;
    return QVariant(QByteArray(PQgetvalue(result, last, 0), PQgetlength(result, last, 0)).toLongLong());
}

QVariant ServerResult::handle() const { return QVariant::fromValue(static_cast<void *>(m_result.get())); }
