// The pipettes a department has to collect for checking: the active ones whose next check falls
// within a number of calendar days from today, or is overdue. The rows of the due-list printout,
// and of the e-mail reminder.
#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <Qt>

class DueList {
public:
    struct Row {
        int pipetteId;
        QDate nextCheckDate;
        int dueDays;
        QString dueDaysDisplay; // "-3 days"
        QString manufacturer;
        QString nameSerialNo;
        QString inventoryNo;
        double endVolume;
        int channels;
        QString pipetteType;
        QString lab;
        QString operatorInitials;
        int operatorId;
    };
    // The active pipettes of the department due within `days` calendar days from today or overdue, in the
    // order of the due-list printout (due date, manufacturer, name_serial_no). A pipette without a
    // passed latest check is due today (or since the day it became overdue).
    static QList<Row> Load(const QSqlDatabase &db, int departmentId, int days);

    // The title and column headers of the due list in a report language (0 English, 2 German),
    // and each column's alignment: the printout, its spreadsheet and the reminder mail share them.
    static QString Title(int reportLanguage);
    static QStringList ColumnTitles(int reportLanguage);
    static Qt::Alignment ColumnAlignment(int column);
    static constexpr int ColumnCount = 10;
};
