// volumetra-db verify DATADIR: whether a data directory's database is whole and its audit trail
// unaltered. Reads only; prints one line per check and a verdict.
#pragma once

#include <QString>

namespace VerifyCommand {
// 0 when every check passes, 1 when one fails or the database cannot be read.
int Run(const QString &dataDir);
} // namespace VerifyCommand
