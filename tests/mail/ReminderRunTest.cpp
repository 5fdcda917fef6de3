// The reminder run against a fixture database and a real SMTP server on 127.0.0.1.
#include "ReminderRun.h"
#include "EngineTest.h"
#include "FixtureDatabase.h"
#include "SmtpTestServer.h"
#include "admin/AuditTrail.h"
#include "db/Database.h"
#include "db/Sql.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Tuesday, 10 March 2026 (the fixture's today); the reminder limit is 7 days.
struct Lab {
    FixtureDatabase f;
    SmtpTestServer server;
    QStringList out, err;
    int qc = -1, research = -1;

    Lab() {
        Tdp &dp = f.dp();
        dp.WriteConfigBoolean("sleeper.enabled", true);
        dp.WriteConfigBoolean("sleeper.tue", true);
        dp.WriteConfigString("sleeper.host", "127.0.0.1");
        dp.WriteConfigString("sleeper.port", QString::number(server.port()));
        // An in-house relay on this machine: no account.
        dp.WriteConfigString("sleeper.username", "");
        dp.WriteConfigString("sleeper.from", "volumetra@lab.example.com");
        dp.WriteConfigString("sleeper.delay", "7");
        // The newest records went to the administrators earlier this week.
        dp.WriteConfigString("evidence.heads.mailed", FixtureDatabase::Now().date().toString(Qt::ISODate));

        qc = f.departmentId();
        SetPerson(f.adminId(), "Anna Keller", "anna@lab.example.com");
        const int max = f.AddOperator("MB", "max1", qc);
        SetPerson(max, "Max Berger", "max@lab.example.com");
        const int lena = f.AddOperator("LS", "lena1", qc); // no address
        const int bad = f.AddOperator("BA", "bad1", qc);
        SetPerson(bad, "Bad Address", "bad address@lab");
        const int old = f.AddOperator("OL", "old1", qc, false);
        SetPerson(old, "Old Timer", "old@lab.example.com");
        research = f.AddDepartment("Research", "TF", "admin2");
        const int tom = Sql::Scalar(f.db(), "SELECT fk_admin FROM department WHERE id = ?", {research}).toInt();
        SetPerson(tom, "Tom Fischer", "tom@lab.example.com");

        const QDate today = FixtureDatabase::Now().date();
        Assign(f.AddPipette("DUE7", today.addDays(7)), max);
        Assign(f.AddPipette("DUE8", today.addDays(8)), max);
        Assign(f.AddPipette("OVERDUE3", today.addDays(-3)), max);
        Assign(f.AddPipette("TODAYLS", today), lena);
        Assign(f.AddPipette("INACTIVE", today.addDays(-10), false), max);
        Assign(f.AddPipette("BADADDR", today.addDays(1)), bad);
        Assign(f.AddPipette("OLDOP", today.addDays(2)), old);
        Assign(f.AddPipette("RMAX", today.addDays(1), true, research), max);
        Assign(f.AddPipette("RTOM", today.addDays(5), true, research), tom);
        Assign(f.AddPipette("RLATER", today.addDays(30), true, research), tom);
        // Never checked: due now, whatever date it was given.
        Assign(f.AddPipette("NEVER", today.addDays(30)), max, false);
    }
    void SetPerson(int id, const char *name, const char *email) {
        Sql::Exec(f.db(), "UPDATE operator SET Name = ?, Email = ? WHERE id = ?", {name, email, id});
    }
    // The pipette's operator; each pipette passed its last check unless told otherwise.
    void Assign(int pipette, int operatorId, bool checked = true) {
        Sql::Exec(f.db(), "UPDATE pipette SET fk_operator = ? WHERE id = ?", {operatorId, pipette});
        if (checked)
            f.AddCheck(pipette, 3, FixtureDatabase::Now().addDays(-100));
    }
    int Run(bool dryRun = false, const QString &host = "ws-1") {
        out.clear();
        err.clear();
        ReminderRun run(
            f.dp(), SmtpSettings{}, host, [this](const QString &line) { out << line; },
            [this](const QString &line) { err << line; });
        return run.Execute(dryRun);
    }
    QString Setting(const char *key) {
        return Sql::Scalar(f.db(), "SELECT \"value\" FROM config WHERE \"key\" = ?", {key}).toString();
    }
    // The message that went to the address, in the order of the runs.
    QJsonObject To(const QString &address, int run = 0) const {
        int seen = 0;
        for (const QJsonObject &m : server.Messages())
            if (m["rcpt_tos"].toArray().at(0).toString() == address && seen++ == run)
                return m;
        return {};
    }
    // Recipient -> the pipettes named in the message text, in the order of the text.
    std::map<QString, QStringList> Received() const {
        std::map<QString, QStringList> received;
        const QRegularExpression serial("\\b(DUE7|DUE8|OVERDUE3|TODAYLS|INACTIVE|BADADDR|OLDOP|RMAX|RTOM|RLATER|NEVER)\\b");
        for (const QJsonObject &m : server.Messages()) {
            QStringList names;
            for (auto it = serial.globalMatch(m["text"].toString()); it.hasNext();)
                names << it.next().captured(1);
            received[m["rcpt_tos"].toArray().at(0).toString()] = names;
        }
        return received;
    }
};
} // namespace

class ReminderRunDb : public EngineTest {};
VOLUMETRA_ON_BOTH_ENGINES(ReminderRunDb);

TEST_P(ReminderRunDb, WhoGetsWhichPipettes) {
    Lab lab;
    EXPECT_EQ(lab.Run(), 0) << lab.err.join('\n').toStdString();
    ASSERT_TRUE(lab.server.WaitForMessages(3));
    const std::map<QString, QStringList> expected{
        // The administrator: the department's whole due list, overdue first, D days ahead included.
        // A pipette that never passed a check is due today.
        {"anna@lab.example.com", {"OVERDUE3", "NEVER", "TODAYLS", "BADADDR", "OLDOP", "DUE7"}},
        // An operator: their own pipettes, in every department, in one message.
        {"max@lab.example.com", {"OVERDUE3", "NEVER", "DUE7", "RMAX"}},
        {"tom@lab.example.com", {"RMAX", "RTOM"}},
    };
    EXPECT_EQ(lab.Received(), expected);
    EXPECT_EQ(lab.err,
              QStringList{"Operator BA (Bad Address): the e-mail address \"bad address@lab\" is not usable; no "
                          "reminder for them."});
    EXPECT_EQ(lab.out.last(), "Reminders sent: 3, not sent: 0");
    EXPECT_EQ(lab.Setting("sleeper.last.execution.date"), "2026-03-10");
    EXPECT_EQ(lab.Setting("sleeper.last.execution.hostname"), "ws-1");

    for (const QJsonObject &m : lab.server.Messages()) {
        EXPECT_TRUE(m["defects"].toArray().isEmpty());
        EXPECT_TRUE(m["raw_lines_ok"].toBool());
        EXPECT_FALSE(m["html"].toString().isEmpty());
        EXPECT_EQ(m["headers"].toObject()["From"].toString(), "Volumetra <volumetra@lab.example.com>");
    }
    const QJsonObject max = lab.To("max@lab.example.com");
    EXPECT_EQ(max["headers"].toObject()["To"].toString(), "Max Berger <max@lab.example.com>");
    EXPECT_EQ(max["headers"].toObject()["Subject"].toString(), "Pipettes due for checking (4)");
    EXPECT_TRUE(max["text"].toString().contains("Department: Research (the pipettes assigned to you)"));
    EXPECT_EQ(max["html"].toString().count("<table"), 2);
}

TEST_P(ReminderRunDb, OnceADay) {
    Lab lab;
    ASSERT_EQ(lab.Run(), 0);
    ASSERT_TRUE(lab.server.WaitForMessages(3));
    // Another workstation's scheduler the same day.
    EXPECT_EQ(lab.Run(false, "ws-2"), 0);
    EXPECT_EQ(lab.out, QStringList{"Reminders were already sent today (2026-03-10) from ws-1; nothing was sent."});
    EXPECT_EQ(lab.server.Messages().size(), 3);
    EXPECT_EQ(lab.Setting("sleeper.last.execution.hostname"), "ws-1");

    // The next day, in the report language German.
    lab.f.clock().set(FixtureDatabase::Now().addDays(1));
    lab.f.dp().WriteConfigBoolean("sleeper.wed", true);
    lab.f.dp().WriteConfigInteger("report.language", 2);
    EXPECT_EQ(lab.Run(false, "ws-2"), 0);
    ASSERT_TRUE(lab.server.WaitForMessages(6));
    const QJsonObject anna = lab.To("anna@lab.example.com", 1);
    EXPECT_EQ(anna["headers"].toObject()["Subject"].toString(),
              QStringLiteral("Demn\u00e4chst zu pr\u00fcfende Pipetten (7)"));
    EXPECT_TRUE(anna["text"].toString().startsWith("Guten Tag Anna Keller,"));
    EXPECT_EQ(lab.Setting("sleeper.last.execution.date"), "2026-03-11");
    EXPECT_EQ(lab.Setting("sleeper.last.execution.hostname"), "ws-2");
}

// Once a week the administrators get the chains' newest numbers and hashes, also when nothing is due.
TEST_P(ReminderRunDb, TheNewestRecordsGoToTheAdministratorsWeekly) {
    Lab lab;
    for (const char *day : {"sleeper.mon", "sleeper.wed", "sleeper.thu", "sleeper.fri", "sleeper.sat", "sleeper.sun"})
        lab.f.dp().WriteConfigBoolean(day, true);
    Sql::Exec(lab.f.db(), "DELETE FROM config WHERE \"key\" = 'evidence.heads.mailed'");
    AuditTrail::AuditChange(lab.f.db(), "L", 1, "Name", "a", "b", "renamed", "AK");
    const QString hash = Sql::Scalar(lab.f.db(), "SELECT chain_hash FROM audit_trail WHERE chain_seq = 1").toString();
    ASSERT_EQ(hash.size(), 64);
    // Nothing due: every pipette passed its last check, and its next one is far off.
    Sql::Exec(lab.f.db(), "UPDATE pipette SET next_check_date = ?",
              {FixtureDatabase::Now().date().addDays(100).toString(Qt::ISODate)});
    Sql::Exec(lab.f.db(), "UPDATE pipette SET active = 0 WHERE id NOT IN (SELECT fk_pipette FROM pipette_check)");
    EXPECT_EQ(lab.Run(), 0) << lab.err.join('\n').toStdString();
    ASSERT_TRUE(lab.server.WaitForMessages(2));
    EXPECT_EQ(lab.out.last(), "No pipettes are due within 7 days; no reminder was sent.");
    EXPECT_TRUE(lab.out.contains("Newest records sent to \"Anna Keller\" <anna@lab.example.com> (audit trail 1 " +
                                 hash.left(4) + " " + hash.mid(4, 4) + " " + hash.mid(8, 4) + " " + hash.mid(12, 4) +
                                 ", check seals 0 -)"))
        << lab.out.join('\n').toStdString();
    for (const char *address : {"anna@lab.example.com", "tom@lab.example.com"}) {
        const QJsonObject m = lab.To(address);
        EXPECT_EQ(m["headers"].toObject()["Subject"].toString(), "Volumetra: the newest records, for comparison");
        EXPECT_TRUE(m["text"].toString().contains("Audit trail: entry number 1, hash " + hash)) << address;
        EXPECT_TRUE(m["text"].toString().contains("Check seals: seal number 0, hash -")) << address;
    }
    EXPECT_EQ(lab.server.Messages().size(), 2) << "operators get none";

    // Not again within the week; again after it.
    for (int day : {1, 6}) {
        lab.f.clock().set(FixtureDatabase::Now().addDays(day));
        EXPECT_EQ(lab.Run(), 0);
        EXPECT_FALSE(lab.out.join('\n').contains("Newest records")) << "day " << day;
    }
    lab.f.clock().set(FixtureDatabase::Now().addDays(7));
    EXPECT_EQ(lab.Run(), 0);
    EXPECT_TRUE(lab.out.join('\n').contains("Newest records sent to")) << lab.out.join('\n').toStdString();
    ASSERT_TRUE(lab.server.WaitForMessages(4));
    EXPECT_EQ(lab.server.Messages().size(), 4);
}

TEST_P(ReminderRunDb, NothingOnOffDaysOrWhenDisabled) {
    const struct {
        const char *key;
        const char *message;
    } cases[] = {
        {"sleeper.tue", "No reminders are sent on Tuesday (see the preferences); nothing was sent."},
        {"sleeper.enabled", "E-mail reminders are not enabled in the preferences; nothing was sent."},
    };
    for (const auto &c : cases) {
        Lab lab;
        lab.f.dp().WriteConfigBoolean(c.key, false);
        EXPECT_EQ(lab.Run(), 0);
        EXPECT_EQ(lab.out, QStringList{c.message});
        EXPECT_EQ(lab.Setting("sleeper.last.execution.date"), "1900-01-01");
        EXPECT_TRUE(lab.server.Messages().isEmpty());
    }
}

TEST_P(ReminderRunDb, DryRunPrintsAndRecordsNothing) {
    Lab lab;
    EXPECT_EQ(lab.Run(true), 0);
    EXPECT_EQ(lab.out.size(), 4);
    EXPECT_TRUE(lab.out.at(0).startsWith("To: \"Anna Keller\" <anna@lab.example.com>\nSubject: Pipettes due for "
                                         "checking (6)\n\nHello Anna Keller,"))
        << lab.out.at(0).toStdString();
    EXPECT_EQ(lab.out.last(),
              QStringLiteral("Dry run: 3 reminder(s) would be sent through 127.0.0.1:%1.").arg(lab.server.port()));
    EXPECT_EQ(lab.Setting("sleeper.last.execution.date"), "1900-01-01");
    EXPECT_TRUE(lab.server.Messages().isEmpty());
}

// A run whose server cannot be reached sends nothing and gives the day back, so the next run tries again.
TEST_P(ReminderRunDb, FailedRunLeavesTheDayOpen) {
    Lab lab;
    int closed = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closed = probe.serverPort();
    }
    lab.f.dp().WriteConfigString("sleeper.port", QString::number(closed));
    EXPECT_EQ(lab.Run(), 1);
    // The unusable address, the first failure (which ends the run), the conclusion.
    ASSERT_EQ(lab.err.size(), 3) << lab.err.join('\n').toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Not sent to .*: Connection to 127\\.0\\.0\\.1:%1 failed: Connection "
                                          "refused$")
                               .arg(closed))
            .match(lab.err.at(1))
            .hasMatch())
        << lab.err.at(1).toStdString();
    EXPECT_EQ(lab.err.at(2), "No reminder was sent; the next run today tries again.");
    EXPECT_EQ(lab.Setting("sleeper.last.execution.date"), "1900-01-01");

    lab.f.dp().WriteConfigString("sleeper.port", QString::number(lab.server.port()));
    EXPECT_EQ(lab.Run(), 0);
    EXPECT_TRUE(lab.server.WaitForMessages(3));
}

// Two workstations' schedulers at the same moment: one sends, the other finds the day taken.
TEST_P(ReminderRunDb, TwoRunsAtOnceSendOnce) {
    Lab lab;
    for (const char *day :
         {"sleeper.mon", "sleeper.tue", "sleeper.wed", "sleeper.thu", "sleeper.fri", "sleeper.sat", "sleeper.sun"})
        lab.f.dp().WriteConfigBoolean(day, true);
    // The helpers run on the real date.
    Sql::Exec(lab.f.db(), "UPDATE pipette SET next_check_date = ?", {QDate::currentDate().toString(Qt::ISODate)});
    lab.f.dp().WriteConfigString("evidence.heads.mailed", QDate::currentDate().toString(Qt::ISODate));
    // Installed as a laboratory installs it: config.txt beside the program names the database.
    const QString program = lab.f.installDir() + "/volumetra-mail";
    ASSERT_TRUE(QFile::copy(VOLUMETRA_BUILD_DIR "/volumetra-mail", program));
    QFile config(lab.f.installDir() + "/config.txt");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(lab.f.ConfigLines());
    config.close();
    QProcess first, second;
    for (QProcess *p : {&first, &second})
        p->start(program, {"remind"});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    const QString outputs = QString::fromUtf8(first.readAllStandardOutput() + second.readAllStandardOutput());
    EXPECT_EQ(outputs.count("Reminders sent: 3, not sent: 0"), 1) << outputs.toStdString();
    EXPECT_EQ(outputs.count("Reminders were already sent today"), 1) << outputs.toStdString();
    ASSERT_TRUE(lab.server.WaitForMessages(3));
    QThread::msleep(300);
    EXPECT_EQ(lab.server.Messages().size(), 3);
}

// Workstations claiming the day at the same moment on a database whose record of the last run is
// missing (an old database tidied by hand): each round exactly one gets it, and no claim fails.
TEST_P(ReminderRunDb, SimultaneousClaimsWithoutTheRecordOfTheLastRunGiveTheDayOnce) {
    FixtureDatabase f;
    const QDate today = FixtureDatabase::Now().date();
    constexpr int kWorkstations = 4, kRounds = 15;
    int roundsWithOneClaim = 0;
    QStringList failures;
    for (int round = 0; round < kRounds; ++round) {
        Sql::Exec(f.db(), "DELETE FROM config WHERE \"key\" LIKE 'sleeper.last.execution.%'");
        std::latch start(kWorkstations);
        std::atomic<int> claims = 0;
        std::mutex failed;
        std::vector<std::thread> workstations;
        for (int w = 0; w < kWorkstations; ++w)
            workstations.emplace_back([&, w] {
                const QString connection = QStringLiteral("claim-%1").arg(w);
                try {
                    const QSqlDatabase db = Database::Open(f.fileName(), connection);
                    start.arrive_and_wait();
                    QString previousDate, previousHost;
                    if (ReminderRun::ClaimDay(db, today, QStringLiteral("ws-%1").arg(w), &previousDate, &previousHost))
                        ++claims;
                } catch (const std::exception &error) {
                    const std::lock_guard<std::mutex> lock(failed);
                    failures << QString::fromUtf8(error.what());
                }
                Database::Close(connection);
            });
        for (std::thread &t : workstations)
            t.join();
        roundsWithOneClaim += claims == 1 ? 1 : 0;
    }
    EXPECT_EQ(roundsWithOneClaim, kRounds);
    EXPECT_EQ(failures.join('\n').toStdString(), "") << "claims that failed";
    EXPECT_EQ(Sql::Scalar(f.db(), "SELECT count(*) FROM config WHERE \"key\" LIKE 'sleeper.last.execution.%'").toInt(),
              2);
}
