// Choice lists filled from lookup entries, and the id of the chosen entry.
#pragma once

#include "db/Lookup.h"

#include <QComboBox>

namespace ComboParts {

// Fills the list and chooses the entry with the id; none when it is not there.
inline void Fill(QComboBox *combo, const QVector<LookupEntry> &entries, int selectedId) {
    combo->clear();
    for (const LookupEntry &entry : entries)
        combo->addItem(entry.text, entry.id);
    combo->setCurrentIndex(combo->findData(selectedId));
}

// The chosen entry's id, or none when nothing is chosen.
inline int SelectedId(const QComboBox *combo, int none = -1) {
    return combo->currentIndex() < 0 ? none : combo->currentData().toInt();
}

} // namespace ComboParts
