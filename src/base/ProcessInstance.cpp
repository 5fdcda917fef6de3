#include "ProcessInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace ProcessInstance {

namespace {
// The start of a process as the system counts it; empty when it cannot be read.
QString StartOf(qint64 pid) {
#if defined(Q_OS_LINUX)
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    // The command name in parentheses may hold blanks: the fields are counted after its end.
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return QString();
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    // Field 22 of the file (starttime) is the 20th after the name.
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
#elif defined(Q_OS_WIN)
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return QString();
    FILETIME created, exited, kernel, user;
    QString start;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE)
            start = QString::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    }
    CloseHandle(process);
    return start;
#else
    // Elsewhere only whether the id is in use: a reused id keeps a claim until its lease ends.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM ? QStringLiteral("?") : QString();
#endif
}
} // namespace

QString Current() {
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("%1@%2").arg(pid).arg(StartOf(pid));
}

bool IsRunning(const QString &instance) {
    const QStringList parts = instance.split('@');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (parts.size() != 2 || !ok || pid <= 0)
        return true;
    const QString start = StartOf(pid);
    if (start.isEmpty())
        return false;
    return start == parts.at(1) || start == QLatin1String("?") || parts.at(1).isEmpty();
}

QString UserName() {
#if defined(Q_OS_WIN)
    return qEnvironmentVariable("USERNAME");
#else
    // The account itself: the environment of a service or a container need not name it.
    if (const passwd *account = getpwuid(geteuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return qEnvironmentVariable("USER");
#endif
}

} // namespace ProcessInstance
