#include "LegacyDatabase.h"

#include "base/Util.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "db/Sql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <array>
#include <stdexcept>

namespace {
// The first generation's tables. Keys of the old engine's auto numbers are INTEGER PRIMARY KEY;
// the results and weighings had no key of their own, only a unique index. Texts whose empty value
// the old engine refused carry a CHECK that the text is not empty.
const char *const kVersion1[] = {
    R"(CREATE TABLE config ("key" VARCHAR(50) COLLATE NOCASE, "value" VARCHAR(255) COLLATE NOCASE))",
    R"(CREATE TABLE department ("Dep" INTEGER PRIMARY KEY AUTOINCREMENT, "Deparment" VARCHAR(50) COLLATE NOCASE,
        "Adresse" VARCHAR(100) COLLATE NOCASE, "Plz" VARCHAR(10) COLLATE NOCASE, "Ort" VARCHAR(50) COLLATE NOCASE,
        "Active" SMALLINT))",
    R"(CREATE TABLE vis ("No" INTEGER PRIMARY KEY AUTOINCREMENT, "Visum" VARCHAR(10) COLLATE NOCASE,
        "Name" VARCHAR(50) COLLATE NOCASE, "Pass" VARCHAR(50), "Dep" INTEGER, "Art" VARCHAR(1) COLLATE NOCASE,
        "Email" VARCHAR(100) COLLATE NOCASE, "TelNo" VARCHAR(50) COLLATE NOCASE, "Active" SMALLINT))",
    R"(CREATE UNIQUE INDEX "No" ON vis ("No"))",
    R"(CREATE TABLE pip1 ("No" INTEGER PRIMARY KEY AUTOINCREMENT, "Pipnam" VARCHAR(50) COLLATE NOCASE,
        "DeviceID" VARCHAR(50) COLLATE NOCASE, "Sopno" INTEGER, "Vol" DOUBLE PRECISION, "Beschafung" TIMESTAMP,
        "Oft" INTEGER, "Next" TIMESTAMP, "Description" TEXT COLLATE NOCASE, "Status" SMALLINT, "Methode" INTEGER,
        "Dep" INTEGER, "Bild" BLOB, "Art" SMALLINT, "Producent" VARCHAR(50) COLLATE NOCASE,
        "Operator" VARCHAR(10) COLLATE NOCASE, "Location" VARCHAR(50) COLLATE NOCASE, "Sms" SMALLINT,
        "Email" SMALLINT, "Print" SMALLINT))",
    R"(CREATE TABLE pip2 ("Nr" INTEGER NOT NULL, "No" INTEGER, "NumS" INTEGER, "Canal" SMALLINT,
        "SerieMess" SMALLINT, "SVol" DOUBLE PRECISION, "Pass" SMALLINT, "Datum" TIMESTAMP, "MEAN" DOUBLE PRECISION,
        "Vol" DOUBLE PRECISION, "SSDD" DOUBLE PRECISION, "R" DOUBLE PRECISION, "SR" DOUBLE PRECISION,
        "V" DOUBLE PRECISION, "SV" DOUBLE PRECISION, "Corrfac" DOUBLE PRECISION, "Temp" DOUBLE PRECISION,
        "Druk" DOUBLE PRECISION, "Feucht" DOUBLE PRECISION, "Vis" VARCHAR(10) COLLATE NOCASE, "Method" INTEGER,
        "Sopno" INTEGER, "Waage" INTEGER, "Glp" SMALLINT, "SpitzNr" INTEGER, "SpitzLot" VARCHAR(50) COLLATE NOCASE,
        "Bemerk" TEXT COLLATE NOCASE, "Einh" VARCHAR(5), "SRMinus" DOUBLE PRECISION, "SVMinus" DOUBLE PRECISION))",
    R"(CREATE UNIQUE INDEX "pip2#PX" ON pip2 ("Nr"))",
    R"(CREATE TABLE rohdat ("Nor" INTEGER NOT NULL, "Nr" INTEGER, "Res" VARCHAR(50), "Datum" TIMESTAMP))",
    R"(CREATE UNIQUE INDEX "rohdat#PX" ON rohdat ("Nor"))",
    R"(CREATE TABLE methnam ("Methode" INTEGER PRIMARY KEY AUTOINCREMENT, "Methodnam" VARCHAR(50) COLLATE NOCASE,
        "Ben" VARCHAR(255) COLLATE NOCASE, "Active" SMALLINT))",
    R"(CREATE TABLE methoden ("Methode" INTEGER, "Volumen" DOUBLE PRECISION, "Canal" SMALLINT,
        "SR" DOUBLE PRECISION, "SV" DOUBLE PRECISION, "MZahl" SMALLINT))",
    R"(CREATE TABLE weege ("Nr" INTEGER PRIMARY KEY AUTOINCREMENT, "Typ" VARCHAR(50) COLLATE NOCASE,
        "SerNr" VARCHAR(50) COLLATE NOCASE, "Datum" TIMESTAMP, "Active" SMALLINT,
        "Port" VARCHAR(10), "Baud" VARCHAR(10), "Databits" VARCHAR(10), "Parity" VARCHAR(10),
        "Receive" VARCHAR(10), "Protocol" VARCHAR(20), "Stopbit" VARCHAR(10),
        "env_port" VARCHAR(10), "env_baud" VARCHAR(10), "env_databits" VARCHAR(10), "env_parity" VARCHAR(10),
        "env_receive" VARCHAR(10), "env_protocol" VARCHAR(20), "env_stopbit" VARCHAR(10),
        "TempMin" DOUBLE PRECISION, "TempMax" DOUBLE PRECISION, "MaxHum" DOUBLE PRECISION,
        CHECK ("Port" <> ''), CHECK ("Baud" <> ''), CHECK ("Databits" <> ''), CHECK ("Parity" <> ''),
        CHECK ("Receive" <> ''), CHECK ("Protocol" <> ''), CHECK ("Stopbit" <> ''),
        CHECK ("env_port" <> ''), CHECK ("env_baud" <> ''), CHECK ("env_databits" <> ''),
        CHECK ("env_parity" <> ''), CHECK ("env_receive" <> ''), CHECK ("env_protocol" <> ''),
        CHECK ("env_stopbit" <> '')))",
    R"(CREATE TABLE "waageSET" ("No" INTEGER PRIMARY KEY AUTOINCREMENT, "Nr" INTEGER, "calnum" SMALLINT,
        "Caldatum" VARCHAR(255) COLLATE NOCASE, "PrufDatum" TIMESTAMP, "Period" INTEGER, "DatumBis" TIMESTAMP))",
    R"(CREATE TABLE "SOP" ("No" INTEGER PRIMARY KEY AUTOINCREMENT, "SOPname" VARCHAR(100) COLLATE NOCASE,
        "Activ" SMALLINT))",
    R"(CREATE INDEX "SOPname" ON "SOP" ("SOPname"))",
    R"(CREATE TABLE spitzen ("Nr" INTEGER PRIMARY KEY AUTOINCREMENT, "Spitze" VARCHAR(50) COLLATE NOCASE,
        "Type" VARCHAR(50) COLLATE NOCASE, "KatNr" VARCHAR(50) COLLATE NOCASE))",
    R"(CREATE INDEX "Spitze" ON spitzen ("Spitze"))",
    R"(CREATE TABLE labs ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "Labor" VARCHAR(50) COLLATE NOCASE))",
    R"(CREATE TABLE manufact ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "Producent" VARCHAR(50) COLLATE NOCASE))",
    R"(CREATE TABLE trial ("Nr" INTEGER PRIMARY KEY AUTOINCREMENT, "Kat" VARCHAR(1), "RefNr" INTEGER,
        "Datum" TIMESTAMP, "Vis" VARCHAR(10) COLLATE NOCASE, "OldVal" VARCHAR(255), "NewVal" VARCHAR(255),
        "TrialText" TEXT COLLATE NOCASE))",
    R"(CREATE TABLE abeitdruk ("Wiersz1" VARCHAR(100), "Wiersz2" VARCHAR(100), "Wiersz3" VARCHAR(100),
        "Wiersz4" VARCHAR(100), CHECK ("Wiersz1" <> ''), CHECK ("Wiersz2" <> ''), CHECK ("Wiersz3" <> ''),
        CHECK ("Wiersz4" <> '')))",
    R"(CREATE TABLE "Stmethod" ("Nr" INTEGER, "Text" VARCHAR(50)))",
    R"(CREATE TABLE arbeit ("Nr" INTEGER, "Text" VARCHAR(50)))",
    R"(CREATE VIEW "qryPipettes" AS SELECT "No", "Pipnam" FROM pip1)",
    // Read by no step; carried along unchanged.
    R"(CREATE TABLE client ("Nr" INTEGER PRIMARY KEY, "Name" VARCHAR(50) COLLATE NOCASE))",
    R"(CREATE INDEX client_name ON client ("Name"))",
};

const char *const kSettings[][2] = {
    {"database.version", "1"}, {"mainp.logo", "logo.bmp"}, {"mainp.depart", "1"}, {"pref.ttt", "1"},
    {"loog.jed", "0"},         {"mainp.wysoko", "400"},    {"pref.sprach", "2"},  {"mainp.gesto", "7.1"},
    {"mainp.ort", "Basel"},    {"passwordlg.ww", "x"},
};
} // namespace

LegacyDatabase::LegacyDatabase(const QString &dataDir)
    : m_fileName(Database::FileName(dataDir)),
      m_connection(QStringLiteral("legacy-") + QUuid::createUuid().toString(QUuid::Id128)) {
    const QSqlDatabase db = Database::Create(m_fileName, m_connection);
    Sql::Transaction transaction(db);
    for (const char *statement : kVersion1)
        Sql::Exec(db, QString::fromUtf8(statement));
    for (const auto &setting : kSettings)
        Sql::Exec(db, QStringLiteral("INSERT INTO config (\"key\", \"value\") VALUES (?, ?)"),
                  {QString::fromUtf8(setting[0]), QString::fromUtf8(setting[1])});
    Sql::Exec(db, QStringLiteral("INSERT INTO abeitdruk VALUES ('Line 1', 'Line 2', 'Line 3', 'Line 4')"));
    Sql::Exec(db, QStringLiteral("INSERT INTO client (\"Nr\", \"Name\") VALUES (1, 'Hospital lab')"));
    transaction.commit();
}

LegacyDatabase::~LegacyDatabase() { Close(); }

QSqlDatabase LegacyDatabase::db() const { return QSqlDatabase::database(m_connection, false); }

void LegacyDatabase::Close() {
    if (QSqlDatabase::contains(m_connection))
        Database::Close(m_connection);
}

int LegacyDatabase::Insert(const QString &table, const QVariantMap &row) {
    QStringList columns, marks;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        columns << '"' + it.key() + '"';
        marks << QStringLiteral("?");
        values << it.value();
    }
    return Sql::Exec(db(),
                     QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                         .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values)
        .lastInsertId()
        .toInt();
}

int LegacyDatabase::AddDepartment(const QString &name) {
    return Insert(
        QStringLiteral("department"),
        {{"Deparment", name}, {"Adresse", "Hauptstrasse 1"}, {"Plz", QVariant()}, {"Ort", "Basel"}, {"Active", -1}});
}

int LegacyDatabase::AddOperator(const QString &initials, int department, bool administrator, const QString &password) {
    return Insert(QStringLiteral("vis"), {{"Visum", initials},
                                          {"Name", initials + QStringLiteral(" Name")},
                                          {"Pass", Util::EncodePassword(password)},
                                          {"Dep", department},
                                          {"Art", administrator ? QVariant("A") : QVariant()},
                                          {"Email", QVariant()},
                                          {"TelNo", "+41 61 000 00 00"},
                                          {"Active", -1}});
}

int LegacyDatabase::AddSop(const QString &name) {
    return Insert(QStringLiteral("SOP"), {{"SOPname", name}, {"Activ", 0}});
}

int LegacyDatabase::AddTip(const QString &maker, const QString &type, const QString &catalogueNo) {
    return Insert(QStringLiteral("spitzen"),
                  {{"Spitze", maker}, {"Type", type}, {"KatNr", catalogueNo.isEmpty() ? QVariant() : catalogueNo}});
}

int LegacyDatabase::AddBalance(const QString &type) {
    return Insert(QStringLiteral("weege"),
                  {{"Typ", type},           {"SerNr", QVariant()},    {"Datum", DbDate::ToText(QDate(2009, 5, 4))},
                   {"Active", -1},          {"Port", "COM1"},         {"Baud", "9600"},
                   {"Databits", "7"},       {"Parity", "none"},       {"Receive", "TERM"},
                   {"Protocol", "XONXOFF"}, {"Stopbit", "1"},         {"env_port", "COM2"},
                   {"env_baud", "9600"},    {"env_databits", "8"},    {"env_parity", "none"},
                   {"env_receive", "RAW"},  {"env_protocol", "NONE"}, {"env_stopbit", "1"},
                   {"TempMin", 10},         {"TempMax", 40},          {"MaxHum", 120}});
}

int LegacyDatabase::AddMethod(const QString &name, int measurements, const QVector<std::array<double, 4>> &volumeRows) {
    const int id = Insert(QStringLiteral("methnam"), {{"Methodnam", name}, {"Ben", "old remark"}, {"Active", -1}});
    for (const auto &row : volumeRows)
        Insert(QStringLiteral("methoden"), {{"Methode", id},
                                            {"Volumen", row[0]},
                                            {"Canal", int(row[1])},
                                            {"SR", row[2]},
                                            {"SV", row[3]},
                                            {"MZahl", measurements}});
    return id;
}

int LegacyDatabase::AddPipette(const QString &name, int kind, int method, int department, const QString &manufacturer,
                               const QString &operatorInitials, const QString &location, int sop) {
    return Insert(QStringLiteral("pip1"), {{"Pipnam", name},
                                           {"DeviceID", QStringLiteral("INV-") + name},
                                           {"Sopno", sop},
                                           {"Vol", 1000.0},
                                           {"Beschafung", DbDate::ToText(QDate(2008, 1, 15))},
                                           {"Oft", 365},
                                           {"Next", DbDate::ToText(QDate(2014, 6, 30))},
                                           {"Description", "bought with the first lab"},
                                           {"Status", -1},
                                           {"Methode", method},
                                           {"Dep", department},
                                           {"Art", kind},
                                           {"Producent", manufacturer},
                                           {"Operator", operatorInitials},
                                           {"Location", location},
                                           {"Sms", 0},
                                           {"Email", 0},
                                           {"Print", -1}});
}

int LegacyDatabase::AddResult(int pipette, int checkNumber, int channel, int testVolumeNo, double testVolume,
                              bool passed, int method, int balance, int tip, int sop, const QString &initials,
                              double factor, const QDateTime &at, const QStringList &weighings) {
    const int nr = m_nextResult++;
    Insert(QStringLiteral("pip2"), {{"Nr", nr},
                                    {"No", pipette},
                                    {"NumS", checkNumber},
                                    {"Canal", channel},
                                    {"SerieMess", testVolumeNo},
                                    {"SVol", testVolume},
                                    {"Pass", passed ? -1 : 0},
                                    {"Datum", DbDate::ToText(at)},
                                    {"MEAN", testVolume / factor},
                                    {"Vol", testVolume},
                                    {"SSDD", 0.05},
                                    {"R", passed ? 0.4 : 3.5},
                                    {"SR", 1.0},
                                    {"V", 0.2},
                                    {"SV", 0.5},
                                    {"Corrfac", factor},
                                    {"Temp", 21.5},
                                    {"Druk", 1013.25},
                                    {"Feucht", 45.0},
                                    {"Vis", initials},
                                    {"Method", method},
                                    {"Sopno", sop},
                                    {"Waage", balance},
                                    {"Glp", -1},
                                    {"SpitzNr", tip},
                                    {"SpitzLot", "L-4711"},
                                    {"Bemerk", QVariant()},
                                    {"Einh", "mg"},
                                    {"SRMinus", -1.0},
                                    {"SVMinus", 0.0}});
    QSqlQuery insert(db());
    insert.prepare(QStringLiteral("INSERT INTO rohdat (\"Nor\", \"Nr\", \"Res\", \"Datum\") VALUES (?, ?, ?, ?)"));
    for (const QString &text : weighings) {
        insert.addBindValue(m_nextWeighing++);
        insert.addBindValue(nr);
        insert.addBindValue(text);
        insert.addBindValue(DbDate::ToText(at));
        if (!insert.exec())
            throw std::runtime_error(insert.lastError().text().toStdString());
    }
    return nr;
}

void LegacyDatabase::FillRealistic(int weighings) {
    Sql::Transaction transaction(db());
    Realistic &r = m_realistic;
    const int chemistry = AddDepartment(QStringLiteral("Chemistry"));
    const int biology = AddDepartment(QStringLiteral("Biology"));
    const int quality = AddDepartment(QStringLiteral("Quality control"));
    const QVector<int> departments = {chemistry, biology, quality};
    r.department = chemistry;
    r.admin = AddOperator(QStringLiteral("ADM"), chemistry, true, QStringLiteral("admin"));
    AddOperator(QStringLiteral("MK"), chemistry, false, QStringLiteral("mk"));
    AddOperator(QStringLiteral("BIO1"), biology, true, QStringLiteral("bio"));
    AddOperator(QStringLiteral("BIO2"), biology, true, QStringLiteral("bio")); // the last administrator wins
    AddOperator(QStringLiteral("JS"), biology, false, QStringLiteral("js"));
    AddOperator(QStringLiteral("QC"), quality, true, QStringLiteral("qc"));
    const QStringList initials = {QStringLiteral("ADM"), QStringLiteral("MK"), QStringLiteral("JS"),
                                  QStringLiteral("QC")};

    r.sop = AddSop(QStringLiteral("SOP pipette check"));
    AddSop(QStringLiteral("SOP multichannel"));
    r.tip = AddTip(QStringLiteral("Eppendorf"), QStringLiteral("epT.I.P.S."), QStringLiteral("0030000.870"));
    AddTip(QStringLiteral("Gilson"), QStringLiteral("Diamond"), QString());
    Insert(QStringLiteral("labs"), {{"Labor", "Lab 1"}});
    Insert(QStringLiteral("labs"), {{"Labor", "Lab 2"}});
    for (const char *maker : {"Eppendorf", "Gilson", "Brand"})
        Insert(QStringLiteral("manufact"), {{"Producent", maker}});

    r.balance = AddBalance(QStringLiteral("Mettler AE240"));
    const int second = AddBalance(QStringLiteral("Sartorius CP225D"));
    // Every old service code: 0 to 2 keep theirs, anything else becomes "Other" with its text.
    const QVector<std::pair<int, const char *>> services = {
        {0, nullptr}, {1, nullptr}, {2, nullptr}, {3, "cleaned"}, {7, "moved to room 12"}};
    for (const auto &[code, text] : services)
        Insert(QStringLiteral("waageSET"), {{"Nr", code == 7 ? second : r.balance},
                                            {"calnum", code},
                                            {"Caldatum", text ? QVariant(QString::fromUtf8(text)) : QVariant()},
                                            {"PrufDatum", DbDate::ToText(QDate(2013, 1 + code, 10))},
                                            {"Period", 365},
                                            {"DatumBis", DbDate::ToText(QDate(2014 + code, 1, 10))}});

    // Methods: volumes in rows, channel 2 rows are ignored, a volume repeated once.
    r.method = AddMethod(QStringLiteral("ISO 8655 100-1000"), 10,
                         {{100, 1, 3.0, 1.0}, {100, 2, 3.0, 1.0}, {500, 1, 1.0, 0.3}, {1000, 1, 0.8, 0.3}});
    const int small =
        AddMethod(QStringLiteral("ISO 8655 10-100"), 10, {{10, 1, 3.5, 2.0}, {10, 1, 3.5, 2.0}, {50, 1, 2.0, 1.0}});
    const int multi = AddMethod(QStringLiteral("Multichannel 30-300"), 4,
                                {{30, 1, 3.0, 1.5}, {150, 1, 2.0, 0.8}, {300, 1, 1.5, 0.5}, {30, 8, 3.0, 1.5}});
    const QVector<int> methods = {r.method, small, multi};

    // Pipettes of every kind code; manufacturer, operator and laboratory as the old texts.
    const QStringList makers = {QStringLiteral(" Eppendorf "), QStringLiteral("Gilson"), QStringLiteral("Rainin"),
                                QStringLiteral("eppendorf")};
    const QStringList locations = {QStringLiteral("Lab 1"), QStringLiteral(" Lab 2"), QStringLiteral("Lab 3")};
    QVector<std::pair<int, int>> pipettes; // id, channels
    for (int kind = 1; kind <= 12; ++kind) {
        for (int copy = 0; copy < 2; ++copy) {
            const int n = (kind - 1) * 2 + copy;
            const int department = departments[n % 3];
            const int method = kind >= 5 ? multi : methods[n % 2];
            const int id = AddPipette(QStringLiteral("P-%1").arg(n + 1, 3, 10, QLatin1Char('0')), kind, method,
                                      department, makers[n % makers.size()], initials[n % initials.size()],
                                      locations[n % locations.size()], n % 5 == 4 ? 0 : r.sop);
            pipettes << std::make_pair(id, kind <= 4 ? 1 : kind <= 8 ? 8 : 12);
            ++r.pipettes;
        }
    }
    r.pipette = pipettes.first().first;

    // Checks in rounds over all pipettes until enough weighings are stored.
    const QStringList texts = {QStringLiteral("0.1000 g"), QStringLiteral("+     100.02 mg"),
                               QStringLiteral("0.0001000 kg"), QStringLiteral("99.98"), QStringLiteral("100,01")};
    QHash<int, int> checkNumbers;
    QDateTime at(QDate(2010, 1, 4), QTime(9, 0));
    while (r.weighings < weighings) {
        for (const auto &[pipette, channels] : pipettes) {
            if (r.weighings >= weighings)
                break;
            const int number = ++checkNumbers[pipette];
            // Every seventh check has one failed channel.
            const bool failing = (r.checks % 7) == 3;
            const int volumes = channels == 1 ? 3 : 2;
            const int perChannel = channels == 1 ? 10 : 4;
            for (int volume = 1; volume <= volumes; ++volume) {
                for (int channel = 1; channel <= channels; ++channel) {
                    QStringList list;
                    for (int w = 0; w < perChannel; ++w)
                        list << texts[(w + channel) % texts.size()];
                    const bool passed = !(failing && volume == 1 && channel == channels);
                    AddResult(pipette, number, channel, volume, 100.0 * volume, passed, r.method, r.balance, r.tip,
                              r.sop, initials[(number + channel) % initials.size()], 1.0029, at, list);
                    ++r.results;
                    r.weighings += perChannel;
                }
            }
            ++r.checks;
            if (failing)
                ++r.failedChecks;
            at = at.addSecs(3600);
        }
    }
    // Old audit entries, one of the preferences.
    Insert(QStringLiteral("trial"), {{"Kat", "P"},
                                     {"RefNr", r.pipette},
                                     {"Datum", DbDate::ToText(at)},
                                     {"Vis", "ADM"},
                                     {"OldVal", "365"},
                                     {"NewVal", "180"},
                                     {"TrialText", "interval shortened"}});
    Insert(QStringLiteral("trial"), {{"Kat", "S"},
                                     {"RefNr", -1},
                                     {"Datum", DbDate::ToText(at)},
                                     {"Vis", "ADM"},
                                     {"OldVal", "0"},
                                     {"NewVal", "2"},
                                     {"TrialText", "report language"}});
    transaction.commit();
}
