#include "ReminderMail.h"

#include "base/Lang.h"

#include <QLocale>

namespace ReminderMail {

namespace {
struct Texts {
    const char *english;
    const char *german;
};

constexpr int kColumnCount = DueList::ColumnCount;

const Texts kGreeting = {"Hello %1,", "Guten Tag %1,"};
const Texts kIntroduction = {"the following pipettes are due for checking within the next %1 days or are overdue.",
                             "die folgenden Pipetten sind innerhalb der n\u00e4chsten %1 Tage zu pr\u00fcfen oder "
                             "bereits \u00fcberf\u00e4llig."};
const Texts kWholeDepartment = {"all due pipettes of the department", "alle f\u00e4lligen Pipetten der Abteilung"};
const Texts kOwnPipettes = {"the pipettes assigned to you", "die Ihnen zugeordneten Pipetten"};
const Texts kClosing = {"This message was sent automatically by Volumetra.",
                        "Diese Nachricht wurde von Volumetra automatisch versandt."};

QString T(int language, const Texts &texts) { return QString::fromUtf8(language == 2 ? texts.german : texts.english); }

QStringList Cells(int language, const DueList::Row &row) {
    QLocale locale = language == 2 ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return {row.nextCheckDate.toString(language == 2 ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("yyyy-MM-dd")),
            row.dueDaysDisplay,
            row.manufacturer,
            row.nameSerialNo,
            row.inventoryNo,
            locale.toString(row.endVolume, 'g', 12),
            QString::number(row.channels),
            row.pipetteType,
            row.lab,
            row.operatorInitials};
}

QString SectionHeading(int language, const Section &section) {
    return Lang::ReportLabels(language, 59) + ' ' + section.departmentName + QStringLiteral(" (") +
           T(language, section.wholeDepartment ? kWholeDepartment : kOwnPipettes) + ')';
}

QString PlainTable(const QStringList &titles, const QList<QStringList> &rows) {
    QList<qsizetype> widths;
    for (int c = 0; c < kColumnCount; ++c) {
        qsizetype width = titles.at(c).size();
        for (const QStringList &row : rows)
            width = std::max(width, row.at(c).size());
        widths.append(width);
    }
    const auto line = [&](const QStringList &cells) {
        QString text;
        for (int c = 0; c < kColumnCount; ++c) {
            const QString &cell = cells.at(c);
            const qsizetype pad = widths.at(c) - cell.size();
            const Qt::Alignment align = DueList::ColumnAlignment(c);
            QString padded = align & Qt::AlignRight     ? QString(pad, ' ') + cell
                             : align & Qt::AlignHCenter ? QString(pad / 2, ' ') + cell + QString(pad - pad / 2, ' ')
                                                        : cell + QString(pad, ' ');
            text += (c ? QStringLiteral("  ") : QString()) + padded;
        }
        // Trailing blanks would only make some mail programs wrap the line.
        while (text.endsWith(' '))
            text.chop(1);
        return text + '\n';
    };
    QString table = line(titles);
    qsizetype total = 0;
    for (qsizetype w : widths)
        total += w;
    table += QString(total + 2 * (kColumnCount - 1), '-') + '\n';
    for (const QStringList &row : rows)
        table += line(row);
    return table;
}

QString HtmlTable(const QStringList &titles, const QList<QStringList> &rows, const QList<bool> &overdue) {
    const auto align = [](int c) {
        const Qt::Alignment alignment = DueList::ColumnAlignment(c);
        return alignment & Qt::AlignRight     ? QStringLiteral("right")
               : alignment & Qt::AlignHCenter ? QStringLiteral("center")
                                              : QStringLiteral("left");
    };
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"4\" style=\"border-collapse:collapse;"
                                  "font-size:90%\">\n<tr>");
    for (int c = 0; c < kColumnCount; ++c)
        html += QStringLiteral("<th style=\"text-align:%1;border-top:1px solid #000;border-bottom:1px solid #000\">%2"
                               "</th>")
                    .arg(align(c), titles.at(c).toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Overdue rows carry the colour of failed values in the program.
        html += overdue.at(r) ? QStringLiteral("<tr style=\"background-color:#ff9999\">") : QStringLiteral("<tr>");
        for (int c = 0; c < kColumnCount; ++c)
            html +=
                QStringLiteral("<td style=\"text-align:%1\">%2</td>").arg(align(c), rows.at(r).at(c).toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}
} // namespace

QStringList ColumnTitles(int reportLanguage) { return DueList::ColumnTitles(reportLanguage); }

MailMessage Compose(const MailAddress &from, const MailAddress &to, int reportLanguage, int days,
                    const QList<Section> &sections) {
    const int language = reportLanguage;
    const QStringList titles = ColumnTitles(language);
    const QString name = to.name.trimmed().isEmpty() ? to.address : to.name.trimmed();
    const QString greeting = T(language, kGreeting).arg(name);
    const QString introduction = T(language, kIntroduction).arg(days);

    MailMessage message;
    message.from = from;
    message.to = to;
    qsizetype count = 0;
    for (const Section &section : sections)
        count += section.rows.size();
    message.subject = DueList::Title(language) + QStringLiteral(" (%1)").arg(count);

    message.text = greeting + QStringLiteral("\n\n") + introduction + '\n';
    message.html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                       "<body style=\"font-family:sans-serif\">\n<p>%2</p>\n<p>%3</p>\n")
            .arg(DueList::Title(language).toHtmlEscaped(), greeting.toHtmlEscaped(), introduction.toHtmlEscaped());
    for (const Section &section : sections) {
        QList<QStringList> rows;
        QList<bool> overdue;
        for (const DueList::Row &row : section.rows) {
            rows.append(Cells(language, row));
            overdue.append(row.dueDays < 0);
        }
        const QString heading = SectionHeading(language, section);
        message.text += '\n' + heading + QStringLiteral("\n\n") + PlainTable(titles, rows);
        message.html += QStringLiteral("<h3>%1</h3>\n").arg(heading.toHtmlEscaped()) + HtmlTable(titles, rows, overdue);
    }
    message.text += '\n' + T(language, kClosing) + '\n';
    message.html +=
        QStringLiteral("<p style=\"color:#666\">%1</p>\n</body></html>\n").arg(T(language, kClosing).toHtmlEscaped());
    return message;
}

} // namespace ReminderMail
