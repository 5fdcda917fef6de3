// This run of the program as other runs on the same computer can recognise it: its process id and
// the time the process started (a process id alone is reused once the process is gone). The one
// platform-specific piece of the check claim.
#pragma once

#include <QString>

namespace ProcessInstance {
// "<pid>@<start>" of this process; the start is the system's own count, not a date.
QString Current();
// Whether the process of an instance text of this computer is still running. An unreadable text
// counts as running: nothing is taken from a holder that cannot be judged.
bool IsRunning(const QString &instance);
// The user running this program, as the operating system names the account.
QString UserName();
} // namespace ProcessInstance
