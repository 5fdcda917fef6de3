// "Pipettes due for checking": the printout of the due list of a department, in English or German.
#pragma once

#include "DueList.h"
#include "Printout.h"

#include <QImage>

class DueListReport : public Printout {
public:
    struct Input {
        int departmentId = -1;
        QString departmentName;
        QImage departmentLogo;
        QString programTitle;
        int days = 7;           // the reminder limit
        int reportLanguage = 0; // 2 German, anything else English
    };

    DueListReport(QSqlDatabase db, Input input) : m_db(std::move(db)), m_in(std::move(input)) {}

    QString Title() const override;
    int Prepare(QPagedPaintDevice &device) override;
    void Print(QPagedPaintDevice &device) override;

    // The same rows and columns as a spreadsheet file: dates as dates, day counts, volumes and
    // channels as numbers. Throws VolumetraError when the file cannot be written.
    void SaveSpreadsheet(const QString &fileName);

    // The rows of the last run.
    const QList<DueList::Row> &rows() const { return m_rows; }

private:
    QSqlDatabase m_db;
    Input m_in;
    QList<DueList::Row> m_rows;
};
