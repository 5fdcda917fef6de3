// volumetra-db upgrade DATADIR: the start-up upgrade without a window, for administrators who
// bring a shared database to the current version once, before the workstations start.
#pragma once

#include <QStringList>

namespace UpgradeCommand {
// The arguments after "upgrade". Exit code: 0 when the database is at the current version,
// 1 when it is missing, refused or a step failed, 2 for wrong arguments.
int Run(const QStringList &arguments);
} // namespace UpgradeCommand
