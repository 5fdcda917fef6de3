/*
 * Shared helpers for screens: text trimming and blank tests, a Yes/Cancel confirmation, a
 * reversible fixed-width password form, strict ISO date parsing, temp and export directories, and
 * logo resampling. ResampleBitmap does the pixel work; ScaleReportLogo and ScaleLogoToBox only
 * choose a target size and hand it over.
 */
#include "Util.h"

#include "MessageService.h"
#include "Services.h"
#include "VolumetraError.h"

#include <QDir>
#include <QSysInfo>
#include <cmath>

namespace Util {

QString Trim(const QString &text) {
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    // Any code at or below 0x20 counts as blank. An empty or all-blank text leaves last below
    // first, so mid gets a length of zero and returns an empty string.
    while (first <= last && text.at(first).unicode() <= ' ')
        ++first;
    while (last >= first && text.at(last).unicode() <= ' ')
        --last;
    return text.mid(first, last - first + 1);
}

bool IsBlank(const QString &text) { return Trim(text).isEmpty(); }

bool ConfirmAction() { return Services::messages().AskYesCancel(QStringLiteral("Are you sure?")); }

QString EncodePassword(const QString &text) {
    if (text.size() >= 9) {
        Services::messages().ShowMessage(QStringLiteral("Too many characters."));
        return QString();
    }
    // Unused positions of the 9 are filled from this table, starting at its first entry.
    static const int padding[9] = {56, 63, 70, 77, 84, 91, 98, 105, 112};
    QString result;
    for (int i = 0; i < 9; ++i) {
        int code;
        if (i < text.size()) {
            // The stored form was defined on the 8-bit code page; characters beyond it become '?'.
            const char16_t c = text.at(i).unicode();
            code = c < 256 ? int(c) : int('?');
        } else {
            code = padding[i - text.size()];
        }
        // Each of the 9 positions becomes a right-aligned 3-digit decimal field, so the result is
        // always 27 characters. For example, 'A' (65) at position 0 gives 65 XOR 6 = 71, written "
        // 71".
        result += QStringLiteral("%1").arg(code ^ (3 * i + 6), 3, 10, QChar(' '));
    }
    return result;
}

namespace {
int StrToInt(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
} // namespace

QDate ParseIsoDate(const QString &text) {
    // A text that is too short gives an empty piece here, so StrToInt raises EConvertError.
    const int year = StrToInt(text.mid(0, 4));
    const int month = StrToInt(text.mid(5, 2));
    const int day = StrToInt(text.mid(8, 2));
    const QDate date(year, month, day);
    // QDate accepts negative years, so years below 1 are refused separately.
    if (!date.isValid() || year < 1)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return date;
}

QString GetTempDirectory() {
    QString dir = QDir::tempPath();
    if (!dir.endsWith('/'))
        dir += '/';
    // The cap of 260 characters is applied after the separator is appended.
    return dir.left(260);
}

QString GetExportDirectory() {
    const QString dir = GetTempDirectory() + QStringLiteral("volumetra");
    if (!QDir().mkpath(dir))
        throw VolumetraError(QStringLiteral("Cannot create directory: ") + dir, "EInOutError");
    return dir;
}

namespace {
qint64 DivRound(qint64 numerator, qint64 denominator) { return (numerator + denominator / 2) / denominator; }
} // namespace

void ResampleBitmap(const QImage &sourceImage, QImage &target) {
    const QImage source = sourceImage.convertToFormat(QImage::Format_RGB888);
    const int tw = target.width();
    const int th = target.height();
    // The target's old size is its only input; its content and format are replaced.
    target = QImage(tw, th, QImage::Format_RGB888);
    if (source.size() == target.size()) {
        target = source.copy();
        return;
    }
    if (tw <= 0 || th <= 0 || source.isNull())
        return;
    const int sw = source.width();
    const int sh = source.height();
    // 16.16 step per target pixel. For example, sw=3 and tw=2 give round(2*65536/2) = 65536, one
    // source column per step.
    const qint64 sx = DivRound(qint64(sw - 1) * 65536, tw);
    const qint64 sy = DivRound(qint64(sh - 1) * 65536, th);
    qint64 fy = 0;
    for (int y = 0; y < th; ++y, fy += sy) {
        const int r0 = int(fy >> 16);
        // On the last row or column the neighbour is the pixel itself, so no reads happen outside
        // the image.
        const int r1 = r0 >= sh - 1 ? r0 : r0 + 1;
        const qint64 t = fy & 0xFFFF;
        const uchar *upper = source.constScanLine(r0);
        const uchar *lower = source.constScanLine(r1);
        uchar *out = target.scanLine(y);
        qint64 fx = 0;
        for (int x = 0; x < tw; ++x, fx += sx) {
            const int c0 = int(fx >> 16);
            const int c1 = c0 >= sw - 1 ? c0 : c0 + 1;
            const qint64 u = fx & 0xFFFF;
            const qint64 w01 = DivRound(u * (65536 - t), 65536);
            // The two upper weights add up to 65536-t and the two lower ones to t+1. Each pair
            // splits its total by the column fraction u, so the shift by 16 scales the sum back to
            // a byte.
            const qint64 w00 = (65536 - t) - w01;
            const qint64 w11 = DivRound(u * (t + 1), 65536);
            const qint64 w10 = (t + 1) - w11;
            for (int ch = 0; ch < 3; ++ch) {
                const qint64 value = w00 * upper[3 * c0 + ch] + w01 * upper[3 * c1 + ch] + w10 * lower[3 * c0 + ch] +
                                     w11 * lower[3 * c1 + ch];
                out[3 * x + ch] = uchar(value >> 16);
            }
        }
    }
}

void ScaleReportLogo(const QImage &bitmap, QImage &image) {
    if (bitmap.isNull()) {
        image = QImage();
        return;
    }
    if (bitmap.height() <= 60) {
        image = bitmap;
        return;
    }
    // Width keeps the aspect ratio. For example, 300x120 becomes 150x60.
    QImage target(bitmap.width() * 60 / bitmap.height(), 60, QImage::Format_RGB888);
    ResampleBitmap(bitmap, target);
    image = target;
}

QImage ScaleLogoToBox(const QImage &bitmap, int box) {
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return QImage();
    // The longer side becomes box. For example, 200x50 with box 100 gives 100x25, and a square
    // image gives box x box.
    const QSize size = bitmap.width() < bitmap.height() ? QSize(bitmap.width() * box / bitmap.height(), box)
                                                        : QSize(box, bitmap.height() * box / bitmap.width());
    QImage target(size, QImage::Format_RGB888);
    ResampleBitmap(bitmap, target);
    return target;
}

double ErrorFunction(double x) { return std::erf(x); }

QString ComputerName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("an unnamed computer") : name;
}

} // namespace Util
