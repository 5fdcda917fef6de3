#include "CheckFixture.h"
#include "EngineTest.h"
#include "PdfText.h"
#include "XlsxSheet.h"
#include "db/Sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Every text cell of a written spreadsheet.
QString SheetText(const QString &file) {
    QStringList texts;
    for (const QVector<XlsxCell> &row : XlsxSheet::Read(file).rows)
        for (const XlsxCell &cell : row)
            texts << cell.text;
    return texts.join('\n');
}

struct ToolRun {
    int exitCode;
    QString out, err;
};

struct ReportTool : ::testing::Test, CheckFixture {
    QTemporaryDir dir;
    int pipette = -1;
    int checkId = -1;

    // A finished check at 10 and 20 µl.
    void SetUp() override {
        pipette = f.AddPipetteWithMethod("PA-TOOL", f.AddMethod("Tool method", 3, {{10, 2, 1}, {20, 2, 1}}), 1);
        Begin(pipette);
        while (!run->finished)
            run->SaveMeasurement(QString::number(run->volume[run->v] * (1 + 0.002 * (run->m - 1)), 'f', 4));
        checkId = setup->session.CheckId;
    }

    ToolRun Run(QStringList arguments) {
        arguments.prepend(f.dataDir());
        arguments.prepend("--data-dir");
        QProcess process;
        process.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-report"), arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QString Out(const char *name) const { return dir.filePath(QLatin1String(name)); }

    QByteArray DatabaseHash() const {
        QFile file(f.fileName());
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
};
} // namespace

TEST_F(ReportTool, EverySubcommandOnce) {
    // The tool works on today's date; the due list is made relative to it.
    const QDate today = QDate::currentDate();
    // Both passed their last check, so their dates decide.
    f.AddCheck(f.AddPipette("DUE-SOON", today.addDays(3), true, -1, "INV-DUE"), 3, QDateTime(today.addDays(-90), {}));
    f.AddCheck(f.AddPipette("DUE-LATER", today.addDays(30)), 3, QDateTime(today.addDays(-90), {}));
    const QByteArray before = DatabaseHash();

    ToolRun r = Run({"check", QString::number(checkId), "--summary", "--lang", "de", "-o", Out("summary.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString text = PdfPages(Out("summary.pdf")).join('\f');
    EXPECT_TRUE(text.contains("Pipettenpr\u00fcfbericht"));
    EXPECT_TRUE(text.contains("PA-TOOL"));
    EXPECT_TRUE(text.contains("Laboratory")) << "the pipette's department heads the page";

    r = Run({"check", QString::number(checkId), "--full", "-o", Out("full.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(PdfPages(Out("full.pdf")).join('\f').contains("Pipette Check Report (Full Details)"));

    r = Run({"history", QString::number(pipette), "--volume", "20", "-o", Out("history.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    text = PdfPages(Out("history.pdf")).join('\f');
    EXPECT_TRUE(text.contains("Pipette statistics"));
    EXPECT_TRUE(text.contains("PA-TOOL"));
    EXPECT_TRUE(text.contains("Mean volume"));

    r = Run({"due", "--department", QString::number(f.departmentId()), "--days", "7", "-o", Out("due.pdf")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    text = PdfPages(Out("due.pdf")).join('\f');
    EXPECT_TRUE(text.contains("Pipettes due for checking"));
    EXPECT_TRUE(text.contains("DUE-SOON"));
    EXPECT_FALSE(text.contains("DUE-LATER"));

    r = Run({"due", "--department", QString::number(f.departmentId()), "--lang", "de", "-o", Out("due.xlsx")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The checked pipette's next check was set from the fixture's clock, months ago: overdue, first.
    XlsxSheet sheet = XlsxSheet::Read(Out("due.xlsx"));
    ASSERT_EQ(sheet.rows.size(), 3);
    EXPECT_EQ(sheet.text(0, 1), "F\u00e4llig in");
    EXPECT_EQ(sheet.text(1, 3), "PA-TOOL");
    EXPECT_LT(sheet.cell(1, 1).number, 0);
    EXPECT_EQ(sheet.text(2, 3), "DUE-SOON");
    EXPECT_EQ(sheet.cell(2, 1).number, 3);
    EXPECT_EQ(sheet.cell(2, 5).number, 100);

    r = Run({"pipettes", "--department", QString::number(f.departmentId()), "-o", Out("pipettes.xlsx")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    sheet = XlsxSheet::Read(Out("pipettes.xlsx"));
    ASSERT_EQ(sheet.rows.size(), 4);
    EXPECT_EQ(sheet.text(0, 0), "Validity");
    EXPECT_EQ(sheet.text(0, 5), "Name / serial number");

    EXPECT_EQ(DatabaseHash(), before) << "the tool never writes to the database";
}

TEST_F(ReportTool, RefusalsWithOneLineReasons) {
    const struct {
        QStringList arguments;
        int exitCode;
        const char *reason;
    } cases[] = {
        {{"check", "999", "--summary", "-o", "x.pdf"}, 1, "There is no check with the id 999."},
        {{"check", "abc", "--summary", "-o", "x.pdf"}, 2, "'abc' is not a valid check id."},
        {{"check", "1", "-o", "x.pdf"}, 2, "'check' needs one of --summary and --full."},
        {{"check", "999/1", "--summary", "-o", "x.pdf"}, 1, "There is no pipette with the id 999."},
        {{"check", "4/x", "--summary", "-o", "x.pdf"}, 2, "'x' is not a valid check number."},
        {{"check", "4", "--number", "-1", "--full", "-o", "x.pdf"}, 2, "'-1' is not a valid check number."},
        {{"history", "999", "--volume", "10", "-o", "x.pdf"}, 1, "There is no pipette with the id 999."},
        {{"due", "--department", "999", "-o", "x.pdf"}, 1, "There is no department with the id 999."},
        {{"due", "--department", "Nowhere", "-o", "x.pdf"}, 1, "There is no department named 'Nowhere'."},
        {{"due", "-o", "x.pdf"}, 2, "'due' needs --department ID or NAME."},
        {{"due", "--department", "1"}, 2, "The output file is missing (-o FILE)."},
        {{"pipettes", "--department", "1", "-o", "x.pdf"}, 2, "The output file must end in .xlsx"},
        {{"due", "--department", "1", "--lang", "fr", "-o", "x.pdf"}, 2, "The language must be en or de, not 'fr'."},
        {{"due", "--department", "1", "-o", "/no/such/folder/x.pdf"},
         1,
         "The folder of the output file does not exist"},
        {{"print", "1"}, 2, "Unknown command 'print'."},
    };
    for (const auto &c : cases) {
        QStringList arguments = c.arguments;
        const qsizetype o = arguments.indexOf("-o");
        if (o >= 0 && !arguments[o + 1].startsWith('/'))
            arguments[o + 1] = Out(qPrintable(arguments[o + 1]));
        const ToolRun r = Run(arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.reason))) << r.err.toStdString();
        if (c.exitCode == 1) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
    }
    ToolRun r = Run({"history", QString::number(pipette), "--volume", "15", "-o", Out("h.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("Pipette %1 was never checked at 15 \u00b5l; its test volumes: 10, 20.").arg(pipette));

    r = Run({"check", QString::number(pipette) + "/9", "--summary", "-o", Out("x.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Pipette %1 has no check number 9.").arg(pipette));

    // A name that two departments share names neither.
    const int twin = f.AddDepartment("Twin lab", "TW1", "twin-one");
    const int other = f.AddDepartment("twin LAB", "TW2", "twin-two");
    r = Run({"due", "--department", "TWIN LAB", "-o", Out("x.pdf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("2 departments are named 'TWIN LAB' (ids %1, %2); give the id.").arg(twin).arg(other));
    EXPECT_FALSE(QFile::exists(Out("x.pdf")));
}

TEST_F(ReportTool, AFullDiskLeavesTheOldFileOrNoneAndFails) {
    // The size of the report where there is room, then a small file system with less free space.
    ASSERT_EQ(Run({"check", QString::number(checkId), "--full", "-o", Out("room.pdf")}).exitCode, 0);
    const qint64 size = QFileInfo(Out("room.pdf")).size();
    ASSERT_GT(size, 16384);
    const QString small = Out("small");
    QDir().mkpath(small);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(size * 2), "tmpfs", small}) !=
        0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount{small};
    // An earlier report of the same name, and a file that leaves a few kilobytes free.
    {
        QFile old(small + "/report.pdf");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the report of last week");
        QFile filler(small + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        ASSERT_TRUE(filler.resize(filler.size() - 8192));
    }
    const QStringList before = QDir(small).entryList(QDir::Files | QDir::Hidden);

    const struct {
        QStringList arguments;
        const char *file;
    } cases[] = {
        {{"check", QString::number(checkId), "--full"}, "report.pdf"},
        {{"check", QString::number(checkId), "--summary"}, "new.pdf"},
        {{"pipettes", "--department", QString::number(f.departmentId()), "--all"}, "list.xlsx"},
    };
    for (const auto &c : cases) {
        const QString file = small + '/' + c.file;
        const ToolRun r = Run(c.arguments + QStringList{"-o", file});
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // The spreadsheet library says its own words first; the tool's reason is the last line.
        EXPECT_EQ(r.err.trimmed().split('\n').last(), QStringLiteral("The file '%1' could not be written: No space left on device. "
                                                  "Nothing was saved there; free some space or choose another "
                                                  "folder, and save again.")
                                       .arg(file))
            << c.file << r.err.toStdString();
        EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), before) << "no file left behind: " << c.file;
    }
    QFile old(small + "/report.pdf");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the report of last week");
}

// An installation of the tool with a config.txt and no --data-dir: it reads the database that
// config.txt names, the data directory's file or the laboratory's PostgreSQL server, as the
// program does.
class ReportToolInstalled : public EngineTest {};

TEST_P(ReportToolInstalled, ReadsTheDatabaseConfigTxtNames) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("PA-INSTALLED", c.f.AddMethod("Installed", 3, {{10, 2, 1}}), 1);
    c.Begin(pipette);
    while (!c.run->finished)
        c.run->SaveMeasurement(QStringLiteral("10.01"));
    const int checkId = c.setup->session.CheckId;

    QTemporaryDir install;
    const QString tool = install.filePath("volumetra-report");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-report"), tool));
    QFile config(install.filePath("config.txt"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    if (GetParam() == Engine::SQLite) {
        config.write("data.dir = " + c.f.dataDir().toUtf8() + "\n");
    } else {
        // The test server's connection as an administrator writes it into config.txt.
        const QHash<QString, QString> keys = {
            {"host", "database.host"}, {"port", "database.port"}, {"dbname", "database.name"}, {"user", "database.user"}};
        config.write("database.engine = postgresql\n");
        for (const QString &pair : EngineTest::ServerConnectionText().split(' ', Qt::SkipEmptyParts)) {
            const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
            if (keys.contains(key))
                config.write((keys.value(key) + " = " + value + "\n").toUtf8());
        }
        const QString schema = QRegularExpression(QStringLiteral(R"(schema=(\S+))")).match(c.f.fileName()).captured(1);
        ASSERT_FALSE(schema.isEmpty());
        config.write(("database.schema = " + schema + "\n").toUtf8());
    }
    config.close();

    QProcess process;
    const QString pdf = install.filePath("check.pdf");
    process.start(tool, {"check", QString::number(checkId), "--summary", "-o", pdf});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(PdfPages(pdf).join('\f').contains("PA-INSTALLED"));

    // The check as the windows show it, the pipette and its check number, and the department by
    // its name in any case.
    c.f.AddPipetteWithMethod("PA-OTHER", c.f.AddMethod("Other", 3, {{10, 2, 1}}), 1);
    const int number =
        Sql::Scalar(c.f.db(), QStringLiteral("SELECT \"number\" FROM pipette_check WHERE id = ?"), {checkId}).toInt();
    const QString department =
        Sql::Scalar(c.f.db(), QStringLiteral("SELECT Deparment FROM department WHERE id = ?"), {c.f.departmentId()})
            .toString();
    ASSERT_FALSE(department.isEmpty());
    const struct {
        QStringList arguments;
        QString file;
        const char *expected;
    } cases[] = {
        {{"check", QStringLiteral("%1/%2").arg(pipette).arg(number), "--summary"}, "by-number.pdf", "PA-INSTALLED"},
        {{"check", QString::number(pipette), "--number", QString::number(number), "--full"},
         "by-option.pdf",
         "Pipette Check Report (Full Details)"},
        {{"pipettes", "--department", department.toUpper()}, "pipettes.xlsx", "PA-OTHER"},
        {{"due", "--department", department.toLower(), "--days", "3650"}, "due.pdf", "PA-INSTALLED"},
    };
    for (const auto &k : cases) {
        const QString out = install.filePath(k.file);
        process.start(tool, k.arguments + QStringList{"-o", out});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << k.arguments.join(' ').toStdString() << ": "
                                         << process.readAllStandardError().toStdString();
        const QString text = out.endsWith(".pdf") ? PdfPages(out).join('\f') : SheetText(out);
        EXPECT_TRUE(text.contains(QLatin1String(k.expected))) << k.arguments.join(' ').toStdString();
    }
}

VOLUMETRA_ON_BOTH_ENGINES(ReportToolInstalled);
