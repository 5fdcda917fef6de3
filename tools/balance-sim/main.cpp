// volumetra-balance-sim: a balance on a pseudo-terminal. Prints the device path to open, then sends
// one weighing line per request, in the print format of a chosen maker: a line typed on standard
// input (a mass in mg, or empty for one around the target; in front of it "unstable", "over",
// "under" or "error", or their first letter, for such a line instead of a stable reading), or
// automatically every N seconds. Text the program sends to the balance is printed.
#include "WeighingFormat.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <termios.h>
#include <unistd.h>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulates a balance on a pseudo-terminal."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("The print format: %1 (default plain).")
                          .arg(WeighingFormat::Names().join(QStringLiteral(", "))),
                      QStringLiteral("format"), QStringLiteral("plain")});
    parser.addOption({QStringLiteral("unstable-first"),
                      QStringLiteral("Print every automatic weighing first as an unstable reading.")});
    parser.addOption({QStringLiteral("every"), QStringLiteral("Send a weighing every N seconds."),
                      QStringLiteral("seconds"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("target"), QStringLiteral("Target mass in mg (default 100)."),
                      QStringLiteral("mg"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("spread"), QStringLiteral("Standard deviation in mg (default 0.2)."),
                      QStringLiteral("mg"), QStringLiteral("0.2")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Stop after this many automatic weighings."),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption(
        {QStringLiteral("link"), QStringLiteral("Also make this path a link to the device."), QStringLiteral("path")});
    // A wrong command line ends with exit code 2, as for the other tools; --help prints to
    // standard output and ends with 0.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "unexpected argument: %s\n%s", qPrintable(parser.positionalArguments().first()),
                     qPrintable(parser.helpText()));
        return 2;
    }

    WeighingFormat::Format format;
    if (!WeighingFormat::Parse(parser.value(QStringLiteral("format")), &format)) {
        std::fprintf(stderr, "unknown format: %s\n", qPrintable(parser.value(QStringLiteral("format"))));
        return 2;
    }
    const double every = parser.value(QStringLiteral("every")).toDouble();
    const double target = parser.value(QStringLiteral("target")).toDouble();
    const double spread = parser.value(QStringLiteral("spread")).toDouble();
    const int count = parser.value(QStringLiteral("count")).toInt();

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    const char *device = ptsname(master);
    // Holding the device open keeps the terminal alive while the program opens and closes it.
    const int slave = open(device, O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const QString link = parser.value(QStringLiteral("link"));
    if (!link.isEmpty()) {
        QFile::remove(link);
        if (symlink(device, QFile::encodeName(link).constData()) != 0)
            std::perror("link");
    }
    std::printf("%s\n", device);
    std::fflush(stdout);

    std::setvbuf(stdin, nullptr, _IONBF, 0); // poll() must see every typed line
    std::mt19937 random(std::random_device{}());
    std::normal_distribution<double> noise(0.0, spread);
    const bool unstableFirst = parser.isSet(QStringLiteral("unstable-first"));
    auto send = [&](double mass, WeighingFormat::Condition condition) {
        const QByteArray line = WeighingFormat::Line(mass, format, condition);
        if (line.isEmpty()) {
            std::fprintf(stderr, "this format has no such line\n");
            return;
        }
        if (write(master, line.constData(), size_t(line.size())) < 0)
            std::perror("write");
        std::fprintf(stderr, "sent: %s", line.constData());
    };

    int sent = 0;
    int inputFd = STDIN_FILENO;
    const int timeout = every > 0 ? int(every * 1000) : -1;
    for (;;) {
        pollfd fds[2] = {{inputFd, POLLIN, 0}, {master, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready == 0) {
            const double mass = target + noise(random);
            if (unstableFirst)
                send(mass + 3 * spread, WeighingFormat::Condition::Unstable);
            send(mass, WeighingFormat::Condition::Stable);
            if (count > 0 && ++sent >= count)
                break;
            continue;
        }
        if (inputFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
            char buffer[256];
            if (!std::fgets(buffer, sizeof buffer, stdin)) {
                // End of input: automatic weighings go on, typed ones are over.
                inputFd = -1;
                if (timeout < 0)
                    break;
            } else {
                // "[condition] [mass]": a condition word first, then the mass.
                QStringList words = QString::fromLocal8Bit(buffer).simplified().split(' ', Qt::SkipEmptyParts);
                WeighingFormat::Condition condition = WeighingFormat::Condition::Stable;
                if (!words.isEmpty() && WeighingFormat::ParseCondition(words.first().toLower(), &condition))
                    words.removeFirst();
                bool ok = false;
                const double mass = words.isEmpty() ? 0 : words.first().toDouble(&ok);
                if (!words.isEmpty() && !ok)
                    std::fprintf(stderr, "not a mass: %s\n", qPrintable(words.first()));
                else
                    send(ok ? mass : target + noise(random), condition);
            }
        }
        if (fds[1].revents & POLLIN) {
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                std::fprintf(stderr, "received: %.*s\n", int(n), buffer);
        }
    }
    if (!link.isEmpty())
        QFile::remove(link);
    close(slave);
    close(master);
    return 0;
}
