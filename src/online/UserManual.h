// Where the user manual lies: HTML pages in the folder "manual" beside the program, as laid out in
// a build folder and, through a link to the package's shared files, in an installation.
#pragma once

#include <QString>

namespace UserManual {
// The first page of the manual of the installation in installDir (ending with "/").
inline QString IndexFile(const QString &installDir) { return installDir + QStringLiteral("manual/index.html"); }
} // namespace UserManual
