#include "Lang.h"

#include <map>

namespace Lang {

QString ReportLabels(int reportLanguage, int label) {
    struct Texts {
        const char *english;
        const char *german;
    };
    static const std::map<int, Texts> labels = {
        {15, {"Operator", "Operator"}},
        {16, {"Balance", "Waage"}},
        {31, {"Timestamp", "Zeitstempel"}},
        {32, {"Old value", "Alter Wert"}},
        {33, {"New value", "Neuer Wert"}},
        {34, {"Comment", "Kommentar"}},
        {35, {"Initials", "K\u00fcrzel"}},
        {38, {"Audit trail", "\u00c4nderungsprotokoll"}},
        {43, {"Method name", "Methodename"}},
        {54, {"Pipette", "Pipette"}},
        {59, {"Department:", "Abteilung:"}},
        {60, {"Laboratory:", "Labor:"}},
        {61, {"Pipette manufacturer:", "Pipettenhersteller:"}},
        {65, {"Preferences", "Einstellungen"}},
    };
    const auto it = labels.find(label);
    if (it == labels.end())
        return QString();
    return QString::fromUtf8(reportLanguage == 2 ? it->second.german : it->second.english);
}

} // namespace Lang
