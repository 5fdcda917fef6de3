// Reading a written workbook back: the cells of its first sheet, with shared strings resolved,
// and the name of that sheet. The archive is opened with unzip, the XML read with Qt.
#pragma once

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>

struct XlsxCell {
    enum Kind { Empty, Number, Text } kind = Empty;
    double number = 0;
    QString text;
    int style = 0; // the cell format's index; dates carry a number format, plain cells 0
};

struct XlsxSheet {
    QString sheetName;
    QVector<QVector<XlsxCell>> rows;
    QString frozenPane; // the top-left cell of the scrolling part, "A2" below a frozen header
    QVector<double> widths;

    static QByteArray Entry(const QString &file, const QString &entry) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {"-p", file, entry});
        unzip.waitForFinished(30000);
        return unzip.readAllStandardOutput();
    }

    static int Column(const QString &ref) {
        int c = 0;
        for (QChar ch : ref) {
            if (!ch.isLetter())
                break;
            c = c * 26 + (ch.unicode() - 'A' + 1);
        }
        return c - 1;
    }

    static XlsxSheet Read(const QString &file) {
        XlsxSheet sheet;
        QStringList shared;
        QXmlStreamReader strings(Entry(file, QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inItem = false;
        while (!strings.atEnd()) {
            strings.readNext();
            if (strings.isStartElement() && strings.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (strings.isEndElement() && strings.name() == QLatin1String("si")) {
                inItem = false;
                shared << current;
            } else if (inItem && strings.isStartElement() && strings.name() == QLatin1String("t")) {
                current += strings.readElementText();
            }
        }
        QXmlStreamReader book(Entry(file, QStringLiteral("xl/workbook.xml")));
        while (!book.atEnd())
            if (book.readNext() == QXmlStreamReader::StartElement && book.name() == QLatin1String("sheet")) {
                sheet.sheetName = book.attributes().value(QLatin1String("name")).toString();
                break;
            }
        QXmlStreamReader xml(Entry(file, QStringLiteral("xl/worksheets/sheet1.xml")));
        XlsxCell *cell = nullptr;
        QString type;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto name = xml.name();
            if (name == QLatin1String("pane")) {
                sheet.frozenPane = xml.attributes().value(QLatin1String("topLeftCell")).toString();
            } else if (name == QLatin1String("col")) {
                const int min = xml.attributes().value(QLatin1String("min")).toInt();
                sheet.widths.resize(std::max<qsizetype>(sheet.widths.size(), min));
                sheet.widths[min - 1] = xml.attributes().value(QLatin1String("width")).toDouble();
            } else if (name == QLatin1String("row")) {
                const int r = xml.attributes().value(QLatin1String("r")).toInt() - 1;
                sheet.rows.resize(std::max<qsizetype>(sheet.rows.size(), r + 1));
            } else if (name == QLatin1String("c")) {
                auto &row = sheet.rows.last();
                const int c = Column(xml.attributes().value(QLatin1String("r")).toString());
                row.resize(std::max<qsizetype>(row.size(), c + 1));
                cell = &row[c];
                cell->style = xml.attributes().value(QLatin1String("s")).toInt();
                type = xml.attributes().value(QLatin1String("t")).toString();
            } else if (name == QLatin1String("v") && cell) {
                const QString v = xml.readElementText();
                if (type == QLatin1String("s")) {
                    cell->kind = XlsxCell::Text;
                    cell->text = shared.value(v.toInt());
                } else {
                    cell->kind = XlsxCell::Number;
                    cell->number = v.toDouble();
                }
            }
        }
        return sheet;
    }

    QString text(int row, int column) const {
        return row < rows.size() && column < rows[row].size() ? rows[row][column].text : QString();
    }
    XlsxCell cell(int row, int column) const {
        return row < rows.size() && column < rows[row].size() ? rows[row][column] : XlsxCell();
    }
};
