// The two charts of a pipette's history as chart objects: filled from the computed series, and
// copied whole (axes, ranges, titles, every series) into the charts of a printout.
#pragma once

#include "PipetteHistory.h"

#include <QChart>

namespace HistoryCharts {
// Clears the charts and gives them the series, colours and axes of the history.
void Fill(QChart &volumeChart, QChart &imprecisionChart, const PipetteHistory::Charts &data);
// Empties the target, then gives it the source's axes with their settings and a copy of every
// series; the source keeps its own.
void Copy(const QChart &source, QChart &target);
} // namespace HistoryCharts
