// The printed change history of one master-data item, or of every item as a filter selected it,
// as the audit trail viewer shows it, with the title and headers of the report language.
#pragma once

#include "Printout.h"
#include "db/RecordSet.h"

#include <QImage>

class AuditTrailReport : public Printout {
public:
    struct Input {
        RecordSet entries; // the viewer's rows: id, Vis, Datum (DatumDisplay where present), field_name, ...
        QString category;  // the record kind's letter, for the item-type label
        QString itemName;  // for the trail of every record: the filter in words
        // The trail of every record: each entry with its item type and item (ItemTypeDisplay,
        // ItemDisplay), below the title the filter instead of the item.
        bool allItems = false;
        QImage departmentLogo;
        QString programTitle;
        int reportLanguage = 0; // 2 German, anything else English
    };

    explicit AuditTrailReport(Input input) : m_in(std::move(input)) {}

    // The item-type label of the category in the report language ("Balance", "Abteilung:", ...).
    static QString ItemTypeLabel(const QString &category, int reportLanguage);

    QString Title() const override;
    int Prepare(QPagedPaintDevice &device) override;
    void Print(QPagedPaintDevice &device) override;

private:
    Input m_in;
};
