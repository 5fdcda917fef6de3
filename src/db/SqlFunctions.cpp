/*
 * Registers scalar SQL functions (NOW, DATEDIFF, FORMAT, STRCOMP) on an open SQLite connection,
 * and defines the DATEDIFF and FORMAT logic as ordinary functions outside the anonymous namespace.
 * Each SQLite callback turns its arguments into QVariants with ArgValue, runs its body inside
 * Guarded, and returns the result through SetResult. Register has to run on each connection,
 * because SQLite keeps such functions per handle.
 */
#include "SqlFunctions.h"
#include "base/NumberText.h"

#include "DbDate.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "base/VolumetraError.h"

#include <QLocale>
#include <QSqlDriver>
#include <cmath>
#include <sqlite3.h>

namespace SqlFunctions {

QVariant DateDiff(const QString &interval, const QVariant &from, const QVariant &to) {
    // Null and invalid dates are checked before the interval. So an unsupported interval with a
    // null argument returns null instead of throwing.
    if (from.isNull() || to.isNull())
        return QVariant();
    const QDate a = DbDate::DateOf(from);
    const QDate b = DbDate::DateOf(to);
    if (!a.isValid() || !b.isValid())
        return QVariant();
    if (interval.compare(QLatin1String("d"), Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("DATEDIFF: unsupported interval '%1'").arg(interval));
    // Whole calendar-day boundaries crossed, in local time; the time of day does not count.
    return QVariant(qlonglong(a.daysTo(b)));
}

namespace {
// Rounds before formatting: 2.345 with 2 decimals becomes 234.5, rounds to 235, and prints as
// 2.35.
QString FormatNumber(double value, int decimals, bool grouped) {
    const QLocale &locale = NumberText::Locale(grouped);
    // Round half away from zero, and never print "-0".
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    // A negative value that rounds to zero, such as -0.004 to -0.0, compares equal to 0.0.
    // Assigning a plain 0.0 here clears the sign.
    if (rounded == 0.0)
        rounded = 0.0;
    return locale.toString(rounded, 'f', decimals);
}
} // namespace

QVariant Format(const QVariant &value, const QString &pattern) {
    if (value.isNull())
        return QVariant();
    // Pattern names are matched case-insensitively. A value that is not a date comes back as its
    // own text.
    if (pattern.compare(QLatin1String("Short Date"), Qt::CaseInsensitive) == 0) {
        const QDate date = DbDate::DateOf(value);
        if (!date.isValid())
            return value.toString();
        return QLocale().toString(date, QLocale::ShortFormat);
    }
    if (pattern.compare(QLatin1String("General Date"), Qt::CaseInsensitive) == 0) {
        const QDateTime dt = DbDate::FromVariant(value);
        if (!dt.isValid())
            return value.toString();
        QString text = QLocale().toString(dt.date(), QLocale::ShortFormat);
        // Midnight counts as no time of day, so only the date is printed.
        if (dt.time() != QTime(0, 0))
            text += ' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
        return text;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    // Decimals are the characters after the first '.': "#,##0.00" is grouped, with the point at
    // index 5 in 8 characters, giving 2 decimals. A pattern without a point gives 0.
    const bool grouped = pattern.startsWith(QLatin1String("#,##"));
    const qsizetype point = pattern.indexOf('.');
    const int decimals = point < 0 ? 0 : int(pattern.size() - point - 1);
    return FormatNumber(number, decimals, grouped);
}

namespace {

// Every type other than null, integer and float goes through the default branch and is read as
// UTF-8 text of the value's byte length.
QVariant ArgValue(sqlite3_value *v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    }
}

// Int and LongLong become SQLite integers, Double a float, and everything else text.
// SQLITE_TRANSIENT makes SQLite copy the text, which lives only in the local QByteArray.
void SetResult(sqlite3_context *ctx, const QVariant &value) {
    if (value.isNull()) {
        sqlite3_result_null(ctx);
    } else if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int) {
        sqlite3_result_int64(ctx, value.toLongLong());
    } else if (value.metaType().id() == QMetaType::Double) {
        sqlite3_result_double(ctx, value.toDouble());
    } else {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

// An exception derived from std::exception becomes the SQL statement's error with its message. The
// -1 length makes SQLite read the message up to its terminator.
template <typename F> void Guarded(sqlite3_context *ctx, F &&body) {
    try {
        SetResult(ctx, body());
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void Now(sqlite3_context *ctx, int, sqlite3_value **) {
    Guarded(ctx, [] { return QVariant(DbDate::ToText(Services::clock().now())); });
}

void DateDiffFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
    Guarded(ctx, [&] { return DateDiff(ArgValue(argv[0]).toString(), ArgValue(argv[1]), ArgValue(argv[2])); });
}

void FormatFn(sqlite3_context *ctx, int, sqlite3_value **argv) {
    Guarded(ctx, [&] { return Format(ArgValue(argv[0]), ArgValue(argv[1]).toString()); });
}

void StrCompFn(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    Guarded(ctx, [&]() -> QVariant {
        const QVariant a = ArgValue(argv[0]);
        const QVariant b = ArgValue(argv[1]);
        if (a.isNull() || b.isNull())
            return QVariant();
        // A missing third argument or 0 compares case-sensitively, and any other mode
        // case-insensitively. The result is reduced to -1, 0 or 1.
        const int mode = argc > 2 ? ArgValue(argv[2]).toInt() : 0;
        const int c = QString::compare(a.toString(), b.toString(), mode == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive);
        return QVariant(qlonglong(c < 0 ? -1 : (c > 0 ? 1 : 0)));
    });
}

void Create(sqlite3 *handle, const char *name, int args, void (*fn)(sqlite3_context *, int, sqlite3_value **),
            bool deterministic) {
    // SQLITE_DETERMINISTIC lets SQLite treat equal arguments as giving equal results. So it is set
    // only for functions that depend on their arguments alone.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(handle, name, args, flags, nullptr, fn, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

} // namespace

void Register(const QSqlDatabase &db) {
    const QVariant v = db.driver()->handle();
    // The driver handle must be a QVariant of type "sqlite3*". Its data() then points at that
    // pointer, which may still be null while the connection is closed.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("The database connection is not an SQLite connection."));
    sqlite3 *handle = *static_cast<sqlite3 *const *>(v.data());
    if (!handle)
        throw EDatabaseError(QStringLiteral("The database connection is not open."));
    // NOW reads the application clock, so successive calls differ and it is not deterministic.
    Create(handle, "NOW", 0, Now, false);
    Create(handle, "DATEDIFF", 3, DateDiffFn, false);
    // FORMAT depends on the user's locale, so it is not marked deterministic either.
    Create(handle, "FORMAT", 2, FormatFn, false);
    // STRCOMP is registered once for each argument count. The one callback uses argc to tell the
    // two apart.
    Create(handle, "STRCOMP", 2, StrCompFn, true);
    Create(handle, "STRCOMP", 3, StrCompFn, true);
}

} // namespace SqlFunctions
