// The printed record of one pipette check: the summary (one line per test volume and channel) or
// the full details (each line with its weighings), in English or German, ending with the result
// and the fields for location, date and signature.
#pragma once

#include "BandReport.h"
#include "Printout.h"
#include "db/RecordSet.h"

#include <QDateTime>
#include <QImage>
#include <QSqlDatabase>

class PipetteCheckReport : public Printout {
public:
    enum class Kind { Summary, FullDetails };
    struct Input {
        int pipetteId = -1;
        int checkId = -1;
        QString departmentName;
        QImage departmentLogo;
        QString location;
        QString programTitle;
        int reportLanguage = 0; // 2 German, anything else English
    };

    PipetteCheckReport(QSqlDatabase db, Kind kind, Input input);

    QString Title() const override;
    int Prepare(QPagedPaintDevice &device) override;
    void Print(QPagedPaintDevice &device) override;

    // A label in the report language.
    static QString Label(const char *english, int reportLanguage);

private:
    void Build(const QPaintDevice &device);
    // Full details: the uncertainty budget of one result line (its stored inputs and its
    // weighings), one group per row so that it may break across pages between rows.
    QVector<QVector<BandReport::Band>> BudgetBands(const QPaintDevice &device, int resultRow) const;

    QSqlDatabase m_db;
    Kind m_kind;
    Input m_in;
    BandReport m_report;
    RecordSet m_header, m_results;
    QVector<RecordSet> m_weighings;
    QDateTime m_printedAt;
};
