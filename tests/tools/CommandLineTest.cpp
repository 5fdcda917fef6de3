// The command lines of the tools as a script or an administrator meets them: --help prints the
// usage on standard output and succeeds; a wrong command line is told on standard error and ends
// with exit code 2, which a script can tell from a refusal (1).
#include <QProcess>
#include <gtest/gtest.h>

namespace {
struct ToolResult {
    int exitCode;
    QString out, err;
};

ToolResult Start(const QString &tool, const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/") + tool, arguments);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

const char *const kTools[] = {"volumetra-db", "volumetra-mail", "volumetra-report", "volumetra-balance-sim"};
} // namespace

TEST(ToolCommandLine, HelpGoesToStandardOutputAndSucceeds) {
    for (const char *tool : kTools) {
        for (const char *help : {"--help", "-h"}) {
            const ToolResult r = Start(QLatin1String(tool), {QLatin1String(help)});
            EXPECT_EQ(r.exitCode, 0) << tool << ' ' << help;
            EXPECT_TRUE(r.out.contains(QLatin1String("sage:"))) << tool << ": " << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << tool << ": " << r.err.toStdString();
        }
    }
    // Help asked for after a command is still help, not a wrong command line.
    for (const QStringList &arguments : {QStringList{"create", "--help"}, QStringList{"upgrade", "-h"}}) {
        const ToolResult r = Start(QStringLiteral("volumetra-db"), arguments);
        EXPECT_EQ(r.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(QLatin1String("usage: volumetra-db create")));
    }
}

TEST(ToolCommandLine, AWrongCommandLineEndsWithExitCodeTwo) {
    const struct {
        const char *tool;
        QStringList arguments;
        const char *reason; // the start of standard error
    } cases[] = {
        {"volumetra-db", {}, "usage: volumetra-db"},
        {"volumetra-db", {"make", "/tmp/x"}, "usage: volumetra-db"},
        {"volumetra-db", {"upgrade"}, "usage: volumetra-db upgrade"},
        {"volumetra-db", {"copy", "/tmp/x"}, "usage: volumetra-db copy"},
        {"volumetra-mail", {}, "volumetra-mail: no command given"},
        {"volumetra-mail", {"remind", "--bogus"}, "volumetra-mail: unknown argument: --bogus"},
        {"volumetra-mail", {"test"}, "volumetra-mail: test needs --to ADDRESS"},
        {"volumetra-report", {}, "usage: volumetra-report"},
        {"volumetra-report", {"print", "1"}, "Unknown command 'print'."},
        {"volumetra-report", {"check", "1", "--summary", "--bogus", "-o", "x.pdf"},
         "'--bogus' is not an option of 'check'."},
        {"volumetra-report", {"check", "1", "--summary", "-o"}, "-o needs a value."},
        {"volumetra-balance-sim", {"--bogus"}, "Unknown option 'bogus'."},
        {"volumetra-balance-sim", {"--format", "klingon"}, "unknown format: klingon"},
        {"volumetra-balance-sim", {"extra"}, "unexpected argument: extra"},
    };
    for (const auto &c : cases) {
        const ToolResult r = Start(QLatin1String(c.tool), c.arguments);
        const std::string line = std::string(c.tool) + ' ' + c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 2) << line << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.reason))) << line << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << line << "\n" << r.out.toStdString();
    }
}
