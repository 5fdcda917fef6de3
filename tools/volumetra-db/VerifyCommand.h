// volumetra-db verify DATADIR|postgresql:CONNECTION [--anchor FILE]: whether a database is whole
// and its evidence unaltered: the file's integrity and references, the audit trail's chain and the
// seal of every finished check. With an anchor, the heads of both chains seen at the last run
// must still stand; the file then gets the heads of this run. Reads only the database; prints one
// line per check and a verdict.
#pragma once

#include <QStringList>

namespace VerifyCommand {
// 0 when every check passes, 1 when one fails or the database cannot be read, 2 for wrong arguments.
int Run(const QStringList &arguments);
} // namespace VerifyCommand
