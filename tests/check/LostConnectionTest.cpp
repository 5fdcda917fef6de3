#include "CheckFixture.h"
#include "EngineTest.h"
#include "TcpProxy.h"
#include "admin/AdminSession.h"
#include "admin/MasterData.h"
#include "admin/MasterDataStore.h"
#include "base/VolumetraError.h"
#include "db/Database.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <iostream>

// A network between a workstation and the server that loses the reply to a commit: the server has
// stored the transaction, the workstation hears nothing. Neither a weighing nor a new record may
// then be stored twice, whatever the operator does next.
namespace {
QStringList &Texts() { return TestMessageService::instance().texts; }

quint16 ServerPort() {
    static const QRegularExpression port(QStringLiteral("\\bport=(\\d+)"));
    return quint16(port.match(EngineTest::ServerConnectionText()).captured(1).toUInt());
}

// A workstation's connection to the fixture's schema through the proxy.
struct ProxiedConnection {
    TcpProxy proxy{ServerPort()};
    QString name = QStringLiteral("through-proxy");
    QSqlDatabase db;
    explicit ProxiedConnection(const FixtureDatabase &f) { db = Database::Open(proxy.Through(f.fileName()), name); }
    ~ProxiedConnection() {
        db = QSqlDatabase();
        Database::Close(name);
    }
};

// The weighings of the check as the operator sends them: a failed save is sent again, as a
// workstation without the read-back had to. How many rows each measurement got.
int WeighingsStoredTwice(const QSqlDatabase &db, int check) {
    return Sql::Scalar(db,
                       "SELECT count(*) FROM (SELECT r.fk_channel_result, r.measurement_no FROM raw_data r JOIN "
                       "channel_result c ON c.id = r.fk_channel_result WHERE c.fk_pipette_check = ? GROUP BY "
                       "r.fk_channel_result, r.measurement_no HAVING count(*) > 1) AS doubled",
                       {check})
        .toInt();
}
} // namespace

class LostConnectionDb : public EngineTest {};

TEST_P(LostConnectionDb, AWeighingWhoseCommitReplyIsLostIsStoredOnce) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 2);
    ProxiedConnection w(c.f);
    CheckSetup setup(w.db, c.config);
    setup.FormShow(pipette, c.f.departmentId());
    setup.record.fk_operator = c.f.adminId();
    setup.record.fk_tip = c.f.tipId();
    setup.UpdateBalanceInfo(c.f.balanceId());
    setup.UpdateConversionFactor("20", "1013", "50");
    ASSERT_TRUE(setup.StartOrContinueCheck("admin"));
    setup.session.ConversionFactor = 1.0;
    CheckRun run(w.db, setup.session);
    run.Start();

    int failedSaves = 0;
    // Every second weighing loses its commit's reply, the last of a channel and of the check among them.
    for (int i = 0; i < 6 && !run.finished; ++i) {
        if (i % 2 == 1)
            w.proxy.DropNextCommitReply();
        Texts().clear();
        bool saved = false;
        try {
            saved = run.SaveMeasurement(QString("%1 mg").arg(100 + i * 0.01, 0, 'f', 2));
        } catch (const VolumetraError &error) {
            ++failedSaves;
            Texts() << error.message();
        }
        if (!saved) {
            // What the operator was told to do: send the value again.
            EXPECT_TRUE(run.SaveMeasurement(QString("%1 mg").arg(100 + i * 0.01, 0, 'f', 2)))
                << Texts().join('|').toStdString();
        }
        EXPECT_FALSE(Texts().join('|').contains("Expected")) << Texts().join('|').toStdString();
    }
    EXPECT_EQ(w.proxy.commitRepliesDropped(), 3);
    EXPECT_TRUE(run.finished);
    const int check = setup.session.CheckId;
    const int doubled = WeighingsStoredTwice(c.f.db(), check);
    EXPECT_EQ(failedSaves, 0) << "a weighing stored is a weighing saved";
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM raw_data").toInt(), 6);
    EXPECT_EQ(CorruptedChannels(c.f.db(), check, 3), 0);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT fk_check_status FROM pipette_check WHERE id = ?", {check}).toInt(), 3);
    std::cout << "[ figures  ] commit replies lost " << w.proxy.commitRepliesDropped() << ", weighings stored twice "
              << doubled << ", saves reported as failed " << failedSaves << std::endl;
}

// The reply is lost and the server cannot be reached for a while: nothing more is saved until the
// workstation knows whether the weighing was stored; then the check goes on from there.
TEST_P(LostConnectionDb, AWeighingOfUnknownFateHoldsTheCheckUntilTheServerAnswers) {
    CheckFixture c;
    const int pipette = c.f.AddPipetteWithMethod("P1", c.f.AddMethod("N3", 3, {{100, 5, 5}}), 1);
    ProxiedConnection w(c.f);
    CheckSetup setup(w.db, c.config);
    setup.FormShow(pipette, c.f.departmentId());
    setup.record.fk_operator = c.f.adminId();
    setup.record.fk_tip = c.f.tipId();
    setup.UpdateBalanceInfo(c.f.balanceId());
    setup.UpdateConversionFactor("20", "1013", "50");
    ASSERT_TRUE(setup.StartOrContinueCheck("admin"));
    CheckRun run(w.db, setup.session);
    run.Start();
    ASSERT_TRUE(run.SaveMeasurement("100 mg"));

    w.proxy.DropNextCommitReply();
    w.proxy.RefuseConnections(true);
    Texts().clear();
    EXPECT_FALSE(run.SaveMeasurement("100.01 mg"));
    EXPECT_EQ(Texts(), QStringList{"The connection to the database server was lost while this weighing was being "
                                   "saved, and the server cannot be reached now. Whether the weighing was stored is "
                                   "checked as soon as the server answers again; until then nothing more is saved."});
    EXPECT_EQ(run.m, 1);
    Texts().clear();
    EXPECT_FALSE(run.SaveMeasurement("100.01 mg"));
    EXPECT_EQ(Texts(), QStringList{"The database server still cannot be reached. Whether the last weighing was stored "
                                   "is not known yet; this value was not saved."});

    w.proxy.RefuseConnections(false);
    Texts().clear();
    int shown = 0;
    EXPECT_FALSE(run.SaveMeasurement("100.01 mg", [&] { ++shown; }));
    EXPECT_EQ(Texts(), QStringList{"The connection to the database server is back: the weighing sent before it was "
                                   "lost had been stored. This value was not saved; please send measurement 3 now."});
    EXPECT_EQ(shown, 1) << "the window shows the stored weighing";
    EXPECT_EQ(run.m, 2);
    ASSERT_TRUE(run.SaveMeasurement("100.02 mg"));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(WeighingsStoredTwice(c.f.db(), setup.session.CheckId), 0);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM raw_data").toInt(), 3);
}

// A new laboratory saved while the commit's reply is lost: stored once, and the save reports it
// saved instead of "already exists" at the next try.
TEST_P(LostConnectionDb, ANewRecordWhoseCommitReplyIsLostIsSavedOnce) {
    CheckFixture c;
    ProxiedConnection w(c.f);
    const MasterDataDefinition labs = MasterData::Laboratories();
    AdminSession admin;
    admin.admin_id = c.f.adminId();
    admin.admin_initials = "ADMIN";
    w.proxy.DropNextCommitReply();
    int id = -1;
    try {
        id = MasterDataStore::Save(w.db, labs, -1, {{"Labor", "Lab 7"}, {"active", true}}, "new lab", admin);
    } catch (const VolumetraError &error) {
        ADD_FAILURE() << error.message().toStdString();
        // The administrator saves again.
        try {
            id = MasterDataStore::Save(w.db, labs, -1, {{"Labor", "Lab 7"}, {"active", true}}, "new lab", admin);
        } catch (const VolumetraError &again) {
            ADD_FAILURE() << again.message().toStdString();
        }
    }
    EXPECT_EQ(w.proxy.commitRepliesDropped(), 1);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT id FROM lab WHERE Labor = 'Lab 7'").toInt(), id);
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM lab WHERE Labor = 'Lab 7'").toInt(), 1);
    EXPECT_EQ(
        Sql::Scalar(c.f.db(), "SELECT count(*) FROM audit_trail WHERE TrialText = 'new lab'").toInt(),
        Sql::Scalar(c.f.db(), "SELECT count(DISTINCT field_name) FROM audit_trail WHERE TrialText = 'new lab'").toInt())
        << "each field's entry once";
}

// A workstation's network goes silent while it holds the write lock (inside a transaction): the
// other workstations' writes go on within seconds, not after the system's two-hour keepalive.
TEST_P(LostConnectionDb, ANetworkGoneSilentAfterTheLockHoldsTheOthersForSecondsOnly) {
    CheckFixture c;
    ProxiedConnection w(c.f);
    QElapsedTimer waited;
    bool written = false;
    {
        Sql::Transaction silent(w.db);
        Sql::Exec(w.db, "INSERT INTO lab (Labor, active) VALUES ('cut off', -1)");
        w.proxy.SilenceOpenConnections();
        waited.start();
        while (!written && waited.elapsed() < 60000) {
            try {
                Sql::Transaction other(c.f.db());
                Sql::Exec(c.f.db(), "INSERT INTO lab (Labor, active) VALUES ('goes on', -1)");
                other.commit();
                written = true;
            } catch (const VolumetraError &) {
                // "could not obtain lock": another workstation holds it; try again.
            }
        }
        // The network comes back; the cut-off transaction was ended by the server meanwhile.
        w.proxy.CutSilencedConnections();
    }
    EXPECT_TRUE(written);
    EXPECT_LT(waited.elapsed(), 30000) << "the other workstations waited " << waited.elapsed() << " ms";
    EXPECT_EQ(Sql::Scalar(c.f.db(), "SELECT count(*) FROM lab WHERE Labor = 'cut off'").toInt(), 0);
    std::cout << "[ figures  ] writes of the other workstations blocked for " << waited.elapsed()
              << " ms by a workstation gone silent inside its transaction" << std::endl;
}

// The tools' long work is not cut short by the workstations' time limits.
TEST_P(LostConnectionDb, ToolsKeepTheirStatementsUnlimited) {
    CheckFixture c;
    {
        const QSqlDatabase db = Database::Open(c.f.fileName(), "long-work");
        EXPECT_EQ(Sql::Scalar(db, "SHOW statement_timeout").toString(), "2min");
        EXPECT_EQ(Sql::Scalar(db, "SHOW idle_in_transaction_session_timeout").toString(), "15s");
        Database::AllowLongWork(db);
        EXPECT_EQ(Sql::Scalar(db, "SHOW statement_timeout").toString(), "0");
        EXPECT_EQ(Sql::Scalar(db, "SHOW idle_in_transaction_session_timeout").toString(), "0");
    }
    Database::Close("long-work");
}

INSTANTIATE_TEST_SUITE_P(Engines, LostConnectionDb, testing::Values(Engine::PostgreSQL), EngineName);
