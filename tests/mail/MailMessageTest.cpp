#include "MailMessage.h"
#include "ReminderMail.h"
#include "base/VolumetraError.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
QList<QByteArray> HeaderLines(const QByteArray &message) {
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

// The header fields as a reader sees them: folded lines joined again.
QStringList Fields(const QByteArray &message) {
    QStringList fields;
    for (const QByteArray &line : HeaderLines(message)) {
        const QString text = QString::fromLatin1(line).remove('\r');
        if (text.startsWith(' ') && !fields.isEmpty())
            fields.last() += text;
        else
            fields.append(text);
    }
    return fields;
}
} // namespace

TEST(MailMessage, UsableAddresses) {
    const struct {
        const char *address;
        bool usable;
    } cases[] = {
        {"anna.keller@lab.example.com", true},
        {"a+reminders@example.org", true},
        {"", false},
        {"no-at-sign", false},
        {"two@at@example.com", false},
        {"@example.com", false},
        {"anna@", false},
        {"anna keller@example.com", false},
        {"anna@example.com\r\nBcc: everyone@example.com", false},
        {"anna@example.com>", false},
        {"j\u00fcrg@example.com", false},
        {"anna@example..com", false},
        {".anna@example.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailMessage::IsValidAddress(QString::fromUtf8(c.address)), c.usable) << c.address;
}

TEST(MailMessage, HeadersAreWellFormed) {
    MailMessage m;
    m.from = {QStringLiteral("Volumetra"), QStringLiteral("reminders@lab.example.com")};
    m.to = {QStringLiteral("J\u00fcrg M\u00fcller-L\u00fcdenscheidt von und zu Gr\u00f6\u00dfenwahn"),
            QStringLiteral("juerg@lab.example.com")};
    // Long enough to need several encoded words, and a line break that must not start a header.
    m.subject = QStringLiteral("Demn\u00e4chst zu pr\u00fcfende Pipetten der Abteilung Qualit\u00e4tskontrolle "
                               "und Forschung\r\nBcc: x@example.com");
    m.text = QStringLiteral("Zeile 1\nZeile 2\n");
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30, 5), QTimeZone(3600));
    const QByteArray message = m.Compose(now);

    for (const QByteArray &line : HeaderLines(message)) {
        EXPECT_LE(line.size(), 79) << line.constData(); // 78 and the CR
        for (char c : line)
            EXPECT_TRUE(c == '\r' || (c >= 0x20 && c < 0x7f)) << line.constData();
    }
    // Every line ends with CR LF.
    EXPECT_EQ(message.count('\n'), message.count("\r\n"));
    const QStringList fields = Fields(message);
    EXPECT_TRUE(fields.contains("Date: Tue, 10 Mar 2026 14:30:05 +0100")) << fields.join('\n').toStdString();
    EXPECT_TRUE(fields.filter(QRegularExpression("^Message-ID: <[0-9a-f]{32}\\.\\d+@lab\\.example\\.com>$")).size() ==
                1);
    EXPECT_TRUE(fields.contains("From: \"Volumetra\" <reminders@lab.example.com>"));
    EXPECT_TRUE(fields.contains("MIME-Version: 1.0"));
    EXPECT_TRUE(fields.filter(QRegularExpression("^Bcc:")).isEmpty());

    // The encoded words decode to the subject with the line break made a blank.
    const QString subject = fields.filter(QRegularExpression("^Subject:")).value(0);
    QString decoded;
    const QRegularExpression word("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]+)\\?=");
    for (auto it = word.globalMatch(subject); it.hasNext();)
        decoded += QString::fromUtf8(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
    EXPECT_EQ(decoded, QStringLiteral("Demn\u00e4chst zu pr\u00fcfende Pipetten der Abteilung Qualit\u00e4tskontrolle "
                                      "und Forschung Bcc: x@example.com"));
    const QString to = fields.filter(QRegularExpression("^To:")).value(0);
    EXPECT_TRUE(to.endsWith(" <juerg@lab.example.com>")) << to.toStdString();

    const QByteArray body = message.mid(message.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(body)), QStringLiteral("Zeile 1\r\nZeile 2\r\n"));
}

TEST(MailMessage, NamesWithQuotesStayOneName) {
    EXPECT_EQ(MailMessage::FormatAddress({QStringLiteral("Keller, \"AK\" Anna"), QStringLiteral("ak@example.com")}),
              QByteArray("\"Keller, \\\"AK\\\" Anna\" <ak@example.com>"));
    EXPECT_EQ(MailMessage::FormatAddress({QString(), QStringLiteral("ak@example.com")}), QByteArray("ak@example.com"));
    MailMessage m;
    m.from = {QString(), QStringLiteral("reminders@example.com")};
    m.to = {QStringLiteral("Anna"), QStringLiteral("anna@example.com\r\nBcc: all@example.com")};
    EXPECT_THROW(m.Compose(QDateTime::currentDateTime()), VolumetraError);
}

TEST(ReminderMail, TablesInTheReportLanguage) {
    DueList::Row overdue{1, QDate(2026, 3, 7), -3,         "-3 days", "Pipetta", "P<1>", "INV-1", 2.5,
                         8, "Variable",        "Lab & Co", "MB",      5};
    DueList::Row soon{2, QDate(2026, 3, 17), 7, "7 days", "Pipetta", "P2", "INV-2", 1000, 1, "Fix", "Lab 1", "MB", 5};
    const QList<ReminderMail::Section> sections{{QStringLiteral("Quality Control"), true, {overdue, soon}}};
    const MailAddress from{QStringLiteral("Volumetra"), QStringLiteral("r@example.com")};
    const MailAddress to{QStringLiteral("Anna Keller"), QStringLiteral("ak@example.com")};

    const MailMessage english = ReminderMail::Compose(from, to, 0, 7, sections);
    EXPECT_EQ(english.subject, "Pipettes due for checking (2)");
    const QStringList lines = english.text.split('\n');
    EXPECT_EQ(lines.value(0), "Hello Anna Keller,");
    const qsizetype header = lines.indexOf(QRegularExpression("^Next due date +Due in +Manufacturer.*Operator$"));
    ASSERT_GE(header, 0) << english.text.toStdString();
    EXPECT_TRUE(lines.contains("Department: Quality Control (all due pipettes of the department)"));
    // "Due in" and "Volume" are right-aligned under their titles.
    const QString first = lines.value(header + 2), second = lines.value(header + 3);
    EXPECT_TRUE(first.startsWith("2026-03-07     -3 days  Pipetta")) << first.toStdString();
    EXPECT_TRUE(second.startsWith("2026-03-17      7 days  Pipetta")) << second.toStdString();
    EXPECT_EQ(first.indexOf("2.5") + 3, second.indexOf("1000") + 4);
    EXPECT_TRUE(english.html.contains("<td style=\"text-align:left\">P&lt;1&gt;</td>"));
    EXPECT_TRUE(english.html.contains("Lab &amp; Co"));
    EXPECT_TRUE(english.html.contains("<tr style=\"background-color:#ff9999\">"));
    EXPECT_EQ(english.html.count("<tr"), 3);

    const MailMessage german = ReminderMail::Compose(from, to, 2, 7, sections);
    EXPECT_EQ(german.subject, QStringLiteral("Demn\u00e4chst zu pr\u00fcfende Pipetten (2)"));
    EXPECT_TRUE(german.text.contains(QRegularExpression(
        QStringLiteral("N\u00e4chste Pr\u00fcf\\. +F\u00e4llig in +Hersteller +Name / Seriennr\\. +Inventarnr\\. +"
                       "Volumen +Kan\u00e4le +Art +Labor +Operator"))));
    // Dates and numbers as German readers write them; the day count keeps its English " days".
    EXPECT_TRUE(german.text.contains(QRegularExpression("07\\.03\\.2026 +-3 days  Pipetta +P<1> +INV-1 +2,5")))
        << german.text.toStdString();
    EXPECT_TRUE(german.text.contains(QStringLiteral("Abteilung: Quality Control (alle f\u00e4lligen Pipetten der "
                                                    "Abteilung)")));
}
