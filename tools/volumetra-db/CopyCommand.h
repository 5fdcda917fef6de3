// volumetra-db copy FROM TO: moves a laboratory's data between an SQLite data directory and a
// PostgreSQL database, either way.
#pragma once

#include <QStringList>

namespace CopyCommand {
int Run(const QStringList &arguments);
} // namespace CopyCommand
