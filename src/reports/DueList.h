// The pipettes a department has to collect for checking: the active ones whose next check falls
// within a number of calendar days from today, or is overdue. The rows of the due-list printout,
// and of the e-mail reminder.
#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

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
    // order of the due-list printout (next_check_date, manufacturer, name_serial_no).
    static QList<Row> Load(const QSqlDatabase &db, int departmentId, int days);
};
