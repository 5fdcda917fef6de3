#include "FixtureDatabase.h"

#include "EngineTest.h"

#include "base/Services.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "db/PasswordStore.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QDir>
#include <QUuid>
#include <stdexcept>

FixtureDatabase::FixtureDatabase(bool withPassword) {
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary directory");
    Services::setClock(&m_clock);
    QDir().mkpath(installDir());
    const QString connection = QStringLiteral("fixture-create-") + QUuid::createUuid().toString(QUuid::Id128);
    if (EngineTest::Current() == Engine::PostgreSQL) {
        m_schema = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
        m_target = Database::ServerTarget(EngineTest::ServerConnectionText() + QStringLiteral(" schema=") + m_schema);
    } else {
        m_target = dataDir() + QStringLiteral("/database/Volumetra.db");
    }
    {
        const QSqlDatabase db = Database::Create(m_target, connection);
        Schema::CreateNewDatabase(db);
    }
    Database::Close(connection);
    m_dp = std::make_unique<Tdp>(fileName(), QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::Id128));
    m_departmentId = Sql::Scalar(db(), QStringLiteral("SELECT MIN(id) FROM department")).toInt();
    m_adminId =
        Sql::Scalar(db(), QStringLiteral("SELECT fk_admin FROM department WHERE id = ?"), {m_departmentId}).toInt();
    if (withPassword)
        Sql::Exec(db(), QStringLiteral("UPDATE operator SET Pass = ? WHERE id = ?"),
                  {PasswordStore::Hash(QStringLiteral("admin")), m_adminId});
}

FixtureDatabase::~FixtureDatabase() {
    m_dp.reset();
    if (!m_schema.isEmpty()) {
        const QString connection = QStringLiteral("fixture-drop-") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            Sql::Exec(Database::Open(m_target, connection), QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
        } catch (const std::exception &) {
            // A schema left behind is harmless: every test makes its own.
        }
        Database::Close(connection);
    }
    Services::setClock(nullptr);
}

QByteArray FixtureDatabase::ConfigLines() const {
    if (m_schema.isEmpty())
        return "data.dir = " + dataDir().toLocal8Bit() + "\r\n";
    return ServerConfigLines(EngineTest::ServerConnectionText(), m_schema);
}

QByteArray FixtureDatabase::ServerConfigLines(const QString &connectionText, const QString &schema) {
    QByteArray lines = "database.engine = postgresql\r\ndatabase.schema = " + schema.toUtf8() + "\r\n";
    for (const QString &setting : connectionText.split(' ', Qt::SkipEmptyParts)) {
        const QString key = setting.section('=', 0, 0), value = setting.section('=', 1);
        lines +=
            "database." + (key == "dbname" ? QStringLiteral("name") : key).toUtf8() + " = " + value.toUtf8() + "\r\n";
    }
    return lines;
}

int FixtureDatabase::AddOperator(const QString &initials, const QString &password, int departmentId, bool active) {
    return Sql::Exec(db(),
                     QStringLiteral("INSERT INTO operator (Visum, Name, Pass, Email, TelNo, Active, fk_department) "
                                    "VALUES (?, ?, ?, '', '', ?, ?)"),
                     {initials, initials + QStringLiteral(" Name"), PasswordStore::Hash(password), Sql::YesNo(active),
                      departmentId})
        .lastInsertId()
        .toInt();
}

int FixtureDatabase::AddDepartment(const QString &name, const QString &adminInitials, const QString &adminPassword) {
    const int admin = AddOperator(adminInitials, adminPassword, m_departmentId);
    const int id = Sql::Exec(db(),
                             QStringLiteral("INSERT INTO department (Deparment, Adresse, Plz, Ort, Active, fk_admin) "
                                            "VALUES (?, '', '', '', -1, ?)"),
                             {name, admin})
                       .lastInsertId()
                       .toInt();
    Sql::Exec(db(), QStringLiteral("UPDATE operator SET fk_department = ? WHERE id = ?"), {id, admin});
    return id;
}

void FixtureDatabase::EnsureMasterData() {
    if (m_methodId > 0)
        return;
    const QSqlDatabase d = db();
    m_methodId =
        Sql::Exec(d, QStringLiteral("INSERT INTO method (Methodnam, Active, no_of_measurements, no_of_volumes, "
                                    "volume_1, accuracy_1, precision_1) VALUES ('M100', -1, 3, 1, 100, 1, 1)"))
            .lastInsertId()
            .toInt();
    m_sopId =
        Sql::Exec(d, QStringLiteral("INSERT INTO sop (name, \"number\", version, Activ) VALUES ('SOP', '1', '1', -1)"))
            .lastInsertId()
            .toInt();
    m_labId =
        Sql::Exec(d, QStringLiteral("INSERT INTO lab (Labor, active) VALUES ('Lab 1', -1)")).lastInsertId().toInt();
    m_tipId = Sql::Exec(d, QStringLiteral("INSERT INTO tip (Spitze, Type, KatNr, active) VALUES ('Tips', '', '', -1)"))
                  .lastInsertId()
                  .toInt();
    // A microbalance, fit for every test volume: checks start without asking about it.
    m_balanceId = Sql::Exec(d, QStringLiteral("INSERT INTO balance (Typ, SerNr, inventory_no, Active, readability_mg) "
                                              "VALUES ('B', '', '', -1, 0.001)"))
                      .lastInsertId()
                      .toInt();
}

int FixtureDatabase::AddPipette(const QString &serial, const QVariant &nextCheck, bool active, int departmentId,
                                const QString &inventory, const QString &manufacturer) {
    EnsureMasterData();
    if (!m_manufacturers.contains(manufacturer))
        m_manufacturers.insert(
            manufacturer, Sql::Exec(db(), QStringLiteral("INSERT INTO manufacturer (Producent, active) VALUES (?, -1)"),
                                    {manufacturer})
                              .lastInsertId()
                              .toInt());
    QVariant next = nextCheck;
    if (next.metaType().id() == QMetaType::QDate)
        next = DbDate::ToText(next.toDate());
    else if (next.metaType().id() == QMetaType::QDateTime)
        next = DbDate::ToText(next.toDateTime());
    return Sql::Exec(
               db(),
               QStringLiteral("INSERT INTO pipette (name_serial_no, inventory_no, fk_manufacturer, fk_pipette_type, "
                              "channels, end_volume, fk_method, fk_sop, fk_operator, fk_lab, fk_department, "
                              "check_interval_days, next_check_date, notes, active) "
                              "VALUES (?, ?, ?, 1, 1, 100, ?, ?, ?, ?, ?, 180, ?, '', ?)"),
               {serial, inventory.isEmpty() ? QStringLiteral("INV-%1").arg(++m_counter) : inventory,
                m_manufacturers.value(manufacturer), m_methodId, m_sopId, m_adminId, m_labId,
                departmentId < 0 ? m_departmentId : departmentId, next, Sql::YesNo(active)})
        .lastInsertId()
        .toInt();
}

int FixtureDatabase::AddCheck(int pipetteId, int status, const QDateTime &timestamp) {
    EnsureMasterData();
    return Sql::Exec(db(),
                     QStringLiteral("INSERT INTO pipette_check (fk_pipette, \"number\", \"timestamp\", fk_operator, "
                                    "fk_method, fk_sop, fk_balance, balance_connected, fk_env_sensor, fk_tip, "
                                    "fk_check_status) VALUES (?, (SELECT COALESCE(MAX(\"number\"), 0) + 1 FROM "
                                    "pipette_check WHERE fk_pipette = ?), ?, ?, ?, ?, ?, 0, 0, ?, ?)"),
                     {pipetteId, pipetteId, DbDate::ToText(timestamp), m_adminId, m_methodId, m_sopId, m_balanceId,
                      m_tipId, status})
        .lastInsertId()
        .toInt();
}

int FixtureDatabase::AddMethod(const QString &name, int measurements, const QVector<std::array<double, 3>> &volumes) {
    QVariantList values{name, measurements, int(volumes.size())};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            values << (i < volumes.size() ? QVariant(volumes[i][j]) : QVariant());
    return Sql::Exec(
               db(),
               QStringLiteral("INSERT INTO method (Methodnam, Active, no_of_measurements, no_of_volumes, volume_1, "
                              "accuracy_1, precision_1, volume_2, accuracy_2, precision_2, volume_3, accuracy_3, "
                              "precision_3, volume_4, accuracy_4, precision_4) "
                              "VALUES (?, -1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               values)
        .lastInsertId()
        .toInt();
}

int FixtureDatabase::AddPipetteWithMethod(const QString &serial, int methodId, int channels, int intervalDays) {
    const int id = AddPipette(serial, QVariant());
    Sql::Exec(db(),
              QStringLiteral("UPDATE pipette SET fk_method = ?, channels = ?, check_interval_days = ? WHERE id = ?"),
              {methodId, channels, intervalDays, id});
    return id;
}
