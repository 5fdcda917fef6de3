// A database made by the program's own creation code in a temporary directory, with helpers that
// add the rows a test needs. The clock is fixed at FixtureDatabase::Now. Inside an EngineTest on
// PostgreSQL the database is a schema of its own on the test server, dropped at the end.
#pragma once

#include "base/Clock.h"
#include "db/dpDataModule.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QVector>
#include <array>
#include <memory>

class FixtureDatabase {
public:
    static QDateTime Now() { return QDateTime(QDate(2026, 3, 10), QTime(14, 30)); }

    // withPassword: the first operator gets the password "admin", so no first-start question.
    explicit FixtureDatabase(bool withPassword = true);
    ~FixtureDatabase();

    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }
    QString installDir() const { return m_dir.path() + QStringLiteral("/install"); }
    // The database as Database::Open takes it: the file, or the server target.
    QString fileName() const { return m_target; }
    // The lines of config.txt that point the program at this database.
    QByteArray ConfigLines() const;
    // The same for a server database named by libpq's connection text and a schema.
    static QByteArray ServerConfigLines(const QString &connectionText, const QString &schema);
    Tdp &dp() { return *m_dp; }
    QSqlDatabase db() const { return m_dp->connection(); }
    FixedClock &clock() { return m_clock; }

    int departmentId() const { return m_departmentId; }
    int adminId() const { return m_adminId; }

    // Master data for pipettes; created once on first use.
    int AddOperator(const QString &initials, const QString &password, int departmentId, bool active = true);
    int AddDepartment(const QString &name, const QString &adminInitials, const QString &adminPassword);
    int AddPipette(const QString &serial, const QVariant &nextCheck, bool active = true, int departmentId = -1,
                   const QString &inventory = QString(), const QString &manufacturer = QStringLiteral("Pipetta"));
    int AddCheck(int pipetteId, int status, const QDateTime &timestamp);
    // A checking method with up to four (volume, accuracy limit, precision limit) triples.
    int AddMethod(const QString &name, int measurements, const QVector<std::array<double, 3>> &volumes);
    // A pipette checked with the method, with the given channels and interval.
    int AddPipetteWithMethod(const QString &serial, int methodId, int channels, int intervalDays = 180);

    // The master data of EnsureMasterData.
    int methodId() {
        EnsureMasterData();
        return m_methodId;
    }
    int sopId() {
        EnsureMasterData();
        return m_sopId;
    }
    int tipId() {
        EnsureMasterData();
        return m_tipId;
    }
    int balanceId() {
        EnsureMasterData();
        return m_balanceId;
    }

private:
    void EnsureMasterData();

    QTemporaryDir m_dir;
    QString m_target;
    QString m_schema; // on the server only
    FixedClock m_clock{Now()};
    std::unique_ptr<Tdp> m_dp;
    int m_departmentId = -1;
    int m_adminId = -1;
    int m_methodId = -1, m_sopId = -1, m_labId = -1, m_tipId = -1, m_balanceId = -1;
    QHash<QString, int> m_manufacturers;
    int m_counter = 0;
};
