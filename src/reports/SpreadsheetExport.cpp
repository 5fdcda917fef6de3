#include "SpreadsheetExport.h"

#include "base/OutputFile.h"
#include "base/VolumetraError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <xlsxwriter.h>

namespace SpreadsheetExport {

QString SanitiseTitle(const QString &title) {
    QString name = title;
    name.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    name.remove(QLatin1Char('.'));
    return name;
}

QString FileName(const QDateTime &at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss ")) + QStringLiteral(" Volumetra Export.xlsx");
}

namespace {
// A cell as the workbook stores it.
struct Cell {
    enum Kind { Empty, Number, Date, DateTime, Text } kind = Empty;
    double number = 0;
    lxw_datetime time{};
    QString text;
};

int Digits(const QString &text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (!c.isDigit())
            return -1;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// Text in the database's date form ("yyyy-MM-dd", optionally " HH:mm:ss" and ".zzz") as a date;
// only that form, so serial numbers and the like stay text. Read by hand: a list has thousands.
bool ParseDbDate(const QString &text, lxw_datetime &out) {
    const qsizetype n = text.size();
    if ((n != 10 && n != 19 && n != 23) || text[4] != '-' || text[7] != '-')
        return false;
    const int y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
    if (y < 1900 || !QDate::isValid(y, mo, d))
        return false;
    out = lxw_datetime{y, mo, d, 0, 0, 0};
    if (n == 10)
        return true;
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':' || (n == 23 && text[19] != '.'))
        return false;
    const int h = Digits(text, 11, 2), mi = Digits(text, 14, 2), sec = Digits(text, 17, 2);
    const int ms = n == 23 ? Digits(text, 20, 3) : 0;
    if (!QTime::isValid(h, mi, sec, ms))
        return false;
    out.hour = h;
    out.min = mi;
    out.sec = sec + ms / 1000.0;
    return true;
}

lxw_datetime ToLxw(const QDateTime &time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
}

Cell Classify(const QVariant &value) {
    Cell cell;
    if (!value.isValid() || value.isNull())
        return cell;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        cell.number = value.toDouble();
        cell.kind = std::isfinite(cell.number) ? Cell::Number : Cell::Empty;
        return cell;
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime time =
            value.metaType().id() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        if (!time.isValid() || time.date().year() < 1900)
            return cell;
        cell.time = ToLxw(time);
        break;
    }
    default:
        cell.text = value.toString();
        if (!ParseDbDate(cell.text, cell.time)) {
            cell.kind = cell.text.isEmpty() ? Cell::Empty : Cell::Text;
            return cell;
        }
    }
    const bool midnight = cell.time.hour == 0 && cell.time.min == 0 && cell.time.sec == 0;
    cell.kind = midnight ? Cell::Date : Cell::DateTime;
    return cell;
}

// The characters a number takes in the sheet's general format, near enough to size a column.
int NumberLength(double number) {
    char buffer[32];
    return std::snprintf(buffer, sizeof buffer, "%.10g", number);
}

[[noreturn]] void Fail(const QString &fileName, const QString &reason) {
    throw VolumetraError(OutputFile::FailureText(fileName, reason));
}

void Check(lxw_error error, const QString &fileName) {
    if (error != LXW_NO_ERROR)
        Fail(fileName, QString::fromUtf8(lxw_strerror(error)));
}

// Excel's limit for the text of one cell.
constexpr qsizetype kMaxText = 32767;
} // namespace

void Write(const QString &fileName, const QStringList &titles, int rowCount, const CellValue &value) {
    // Written beside the file and renamed once complete: a full disk leaves no short file. Creating
    // the temporary file also tells, before the work, whether the folder takes a file at all.
    OutputFile output(fileName);
    const QByteArray path = QFile::encodeName(output.TemporaryName());
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook *)> workbook(workbook_new(path.constData()),
                                                                     [](lxw_workbook *w) {
                                                                         if (w)
                                                                             workbook_close(w);
                                                                     });
    if (!workbook)
        Fail(fileName, QStringLiteral("the workbook could not be created"));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), "Sheet1");
    lxw_format *bold = workbook_add_format(workbook.get());
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(workbook.get());
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(workbook.get());
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    // Widths in characters, fitted to the longest content of each column.
    QVector<int> widths(titles.size(), 0);
    for (int c = 0; c < titles.size(); ++c) {
        const QString name = SanitiseTitle(titles[c]);
        widths[c] = int(name.size()) + 2; // the bold header needs a little more
        Check(worksheet_write_string(sheet, 0, lxw_col_t(c), name.toUtf8().constData(), bold), fileName);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    for (int r = 0; r < rowCount; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < titles.size(); ++c) {
            const Cell cell = Classify(value(r, c));
            const lxw_col_t col = lxw_col_t(c);
            int length = 0;
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Number:
                Check(worksheet_write_number(sheet, row, col, cell.number, nullptr), fileName);
                length = NumberLength(cell.number);
                break;
            case Cell::Date:
            case Cell::DateTime: {
                lxw_datetime dt = cell.time;
                Check(worksheet_write_datetime(sheet, row, col, &dt, cell.kind == Cell::Date ? date : dateTime),
                      fileName);
                length = cell.kind == Cell::Date ? 10 : 19;
                break;
            }
            case Cell::Text: {
                // The library takes C strings: a NUL in stored text would end the cell there, so
                // it shows as the replacement character and the rest of the text follows.
                QString text = cell.text.left(kMaxText);
                text.replace(QChar(0), QChar(0xFFFD));
                Check(worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr), fileName);
                length = int(text.size());
                break;
            }
            }
            widths[c] = std::max(widths[c], length);
        }
    }
    for (int c = 0; c < titles.size(); ++c)
        Check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths[c] + 1, 6, 80), nullptr),
              fileName);
    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    // The library's word for a failed write is its zip layer's; the system's says why.
    if (closed != LXW_NO_ERROR && errno != 0)
        Fail(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    Check(closed, fileName);
    output.Commit();
}

void WriteModel(const QString &fileName, const QAbstractItemModel &model, QVector<int> columns) {
    if (columns.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            columns.append(c);
    QStringList titles;
    for (int c : columns)
        titles << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    Write(fileName, titles, model.rowCount(), [&](int row, int column) {
        // The stored value where the model gives it (numbers and dates keep their type), else the text.
        const QModelIndex index = model.index(row, columns[column]);
        const QVariant value = model.data(index, Qt::EditRole);
        return value.isValid() ? value : model.data(index, Qt::DisplayRole);
    });
}

} // namespace SpreadsheetExport
