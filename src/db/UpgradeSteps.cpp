#include "UpgradeSteps.h"

#include "ConcurrentWriteSafety.h"
#include "MetrologyRecordColumns.h"
#include "Schema.h"
#include "SchemaVersion16.h"
#include "SealedEvidence.h"
#include "Sql.h"
#include "TableShape.h"
#include "base/Globals.h"
#include "base/VolumetraError.h"
#include "base/WeighingText.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>
#include <sqlite3.h>

// How the old engine's operations map onto SQLite:
// - adding a column is ALTER TABLE ... ADD COLUMN; renaming a column or a table is ALTER TABLE
//   ... RENAME, which also carries the indexes and the references of other tables along;
// - a column's required flag, its "empty text allowed" flag (a CHECK that the text is not empty),
//   a narrower text size, a dropped column and a relationship added or dropped are a rebuild of
//   the table (TableShape);
// - a primary-key index is the table's INTEGER PRIMARY KEY; index names are database-wide on
//   SQLite, so the unique name indexes of the reference tables carry their table's name;
// - relationships have no name of their own on SQLite; dropping one means rebuilding its table
//   without it;
// - a yes/no value is -1 or 0.
// Texts compare without regard to case, as they did in the old files.

namespace UpgradeSteps {

namespace {

const char *const kOldSmtpHost = "mail.example.com";
const char *const kSmtpHost = "smtp.example.com";
const char *const kPlaceholderAddress = "reminders@example.com";

QString Quoted(const QString &name) { return '"' + name + '"'; }

void Exec(const QSqlDatabase &db, const QString &text, const QVariantList &values = {}) { Sql::Exec(db, text, values); }

void AddColumn(const QSqlDatabase &db, const QString &table, const QString &definition) {
    Exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quoted(table), definition));
}

void RenameColumn(const QSqlDatabase &db, const QString &table, const QString &from, const QString &to) {
    Exec(db, QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(Quoted(table), Quoted(from), Quoted(to)));
}

void RenameColumns(const QSqlDatabase &db, const QString &table,
                   const QVector<std::pair<const char *, const char *>> &renames) {
    for (const auto &[from, to] : renames)
        RenameColumn(db, table, QString::fromUtf8(from), QString::fromUtf8(to));
}

void RenameTable(const QSqlDatabase &db, const QString &from, const QString &to) {
    // Table names ignore case: a rename that changes only the case goes through another name.
    if (from.compare(to, Qt::CaseInsensitive) == 0) {
        if (from == to)
            return;
        RenameTable(db, from, to + QStringLiteral("__renamed"));
        RenameTable(db, to + QStringLiteral("__renamed"), to);
        return;
    }
    Exec(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Quoted(from), Quoted(to)));
}

void EmptyForNull(const QSqlDatabase &db, const QString &table, const QStringList &columns) {
    for (const QString &column : columns)
        Exec(db, QStringLiteral("UPDATE %1 SET %2 = '' WHERE %2 IS NULL").arg(Quoted(table), Quoted(column)));
}

void DeleteSetting(const QSqlDatabase &db, const QString &key) {
    Exec(db, QStringLiteral("DELETE FROM config WHERE \"key\" = ?"), {key});
}

void RenameSetting(const QSqlDatabase &db, const QString &from, const QString &to) {
    Exec(db, QStringLiteral("UPDATE config SET \"key\" = ? WHERE \"key\" = ?"), {to, from});
}

void AddSetting(const QSqlDatabase &db, const QString &key, const QString &value) {
    Exec(db, QStringLiteral("INSERT INTO config (\"key\", \"value\") VALUES (?, ?)"), {key, value});
}

// A fixed reference table (id, name) with its rows.
void CreateReferenceTable(const QSqlDatabase &db, const QString &table, int nameSize, bool nameMayBeEmpty,
                          const QVector<std::pair<int, const char *>> &rows) {
    Exec(db, QStringLiteral("CREATE TABLE %1 (\n    \"id\" INTEGER PRIMARY KEY,\n"
                            "    \"name\" VARCHAR(%2) NOT NULL COLLATE NOCASE%3,\n"
                            "    CHECK (length(\"name\") <= %2))")
                 .arg(Quoted(table))
                 .arg(nameSize)
                 .arg(nameMayBeEmpty ? QString() : QStringLiteral(",\n    CHECK (\"name\" <> '')")));
    Exec(db, QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (\"name\")")
                 .arg(Quoted(QStringLiteral("idx_%1_name").arg(table)), Quoted(table)));
    for (const auto &[id, name] : rows)
        Exec(db, QStringLiteral("INSERT INTO %1 (\"id\", \"name\") VALUES (?, ?)").arg(Quoted(table)),
             {id, QString::fromUtf8(name)});
}

// Trimmed as the old program trimmed: blanks and control characters at both ends.
QString Trimmed(const QVariant &value) {
    QString text = value.toString();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) <= QChar(' '))
        ++begin;
    while (end > begin && text.at(end - 1) <= QChar(' '))
        --end;
    return text.mid(begin, end - begin);
}

// Every row of a query, read before the rows are changed.
QVector<QVector<QVariant>> Rows(const QSqlDatabase &db, const QString &text, const QVariantList &values = {}) {
    QSqlQuery query = Sql::Exec(db, text, values);
    QVector<QVector<QVariant>> rows;
    const int columns = query.record().count();
    while (query.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = query.value(i);
        rows << row;
    }
    return rows;
}

// One statement run for many rows: the row-by-row conversion of the weighings. It talks to SQLite
// directly, which costs a fraction of a bound query per row.
class Prepared {
public:
    Prepared(const QSqlDatabase &db, const QString &text) {
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_db = *static_cast<sqlite3 *const *>(handle.data());
        if (!m_db)
            throw EDatabaseError(QStringLiteral("The database connection is not open."));
        if (sqlite3_prepare_v2(m_db, text.toUtf8().constData(), -1, &m_statement, nullptr) != SQLITE_OK)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    ~Prepared() { sqlite3_finalize(m_statement); }
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;

    void Run(const QVariantList &values) {
        sqlite3_reset(m_statement);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &value = values.at(i);
            if (value.isNull())
                sqlite3_bind_null(m_statement, i + 1);
            else if (value.typeId() == QMetaType::Double)
                sqlite3_bind_double(m_statement, i + 1, value.toDouble());
            else
                sqlite3_bind_int64(m_statement, i + 1, value.toLongLong());
        }
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

// ---------------------------------------------------------------------------------------------

void Step1(const QSqlDatabase &db) {
    RenameColumns(db, QStringLiteral("SOP"), {{"No", "id"}, {"SOPname", "name"}});
    AddColumn(db, QStringLiteral("SOP"), QStringLiteral("\"number\" VARCHAR(50)"));
    AddColumn(db, QStringLiteral("SOP"), QStringLiteral("\"version\" VARCHAR(50)"));
    // The old statement wrote 1, which the old engine stored as its "yes"; here yes is -1.
    Exec(db, QStringLiteral("UPDATE \"SOP\" SET \"Activ\" = -1 WHERE \"id\" = 1"));

    TableShape print = TableShape::Read(db, QStringLiteral("abeitdruk"));
    for (const char *line : {"Wiersz1", "Wiersz2", "Wiersz3", "Wiersz4"})
        print.column(QString::fromUtf8(line)).notEmpty = false;
    print.Write(db);

    // Initials of old results and audit entries: at most 5 characters.
    for (const char *table : {"pip2", "trial"}) {
        TableShape shape = TableShape::Read(db, QString::fromUtf8(table));
        shape.column(QStringLiteral("Vis")).type = QStringLiteral("VARCHAR(5)");
        shape.Write(db);
    }
    AddColumn(db, QStringLiteral("department"), QStringLiteral("\"logo\" BLOB"));
    DeleteSetting(db, QStringLiteral("mainp.logo"));
    DeleteSetting(db, QStringLiteral("mainp.depart"));
}

void Step2(const QSqlDatabase &db) {
    // 1. Environment of old weighings: 0 in every row, required, default 0.
    for (const char *column : {"temperature", "pressure", "humidity", "conversion_factor"})
        AddColumn(db, QStringLiteral("rohdat"),
                  Quoted(QString::fromUtf8(column)) + QStringLiteral(" DOUBLE PRECISION NOT NULL DEFAULT 0"));

    // 2, 3. Settings.
    DeleteSetting(db, QStringLiteral("pref.ttt"));
    DeleteSetting(db, QStringLiteral("loog.jed"));
    RenameSetting(db, QStringLiteral("mainp.wysoko"), QStringLiteral("altitude"));
    RenameSetting(db, QStringLiteral("pref.sprach"), QStringLiteral("report.language"));
    RenameSetting(db, QStringLiteral("mainp.gesto"), QStringLiteral("balance.weight.density"));
    RenameSetting(db, QStringLiteral("mainp.ort"), QStringLiteral("location"));
    Exec(db, QStringLiteral("UPDATE config SET \"value\" = '7.8' WHERE \"key\" = 'balance.weight.density' AND "
                            "\"value\" = '7.1'"));
    AddSetting(db, QStringLiteral("min.password.length"), QStringLiteral("3"));
    AddSetting(db, QStringLiteral("admin.logout.delay"), QStringLiteral("5"));
    AddSetting(db, QStringLiteral("sleeper.enabled"), QStringLiteral("false"));
    AddSetting(db, QStringLiteral("sleeper.host"), QString::fromUtf8(kOldSmtpHost));
    AddSetting(db, QStringLiteral("sleeper.port"), QStringLiteral("587"));
    AddSetting(db, QStringLiteral("sleeper.username"), QString::fromUtf8(kPlaceholderAddress));
    AddSetting(db, QStringLiteral("sleeper.password"), QString());
    AddSetting(db, QStringLiteral("sleeper.from"), QString::fromUtf8(kPlaceholderAddress));
    AddSetting(db, QStringLiteral("sleeper.delay"), QStringLiteral("7"));

    // 4. Environment sensors.
    CreateReferenceTable(db, QStringLiteral("env_sensor"), 100, true,
                         {{0, "No environment sensor"}, {1, "Yocto-Meteo"}});

    // 5-9. Balances.
    const QStringList serial = {
        QStringLiteral("Port"),         QStringLiteral("Baud"),       QStringLiteral("Databits"),
        QStringLiteral("Parity"),       QStringLiteral("Receive"),    QStringLiteral("Protocol"),
        QStringLiteral("Stopbit"),      QStringLiteral("env_port"),   QStringLiteral("env_baud"),
        QStringLiteral("env_databits"), QStringLiteral("env_parity"), QStringLiteral("env_receive"),
        QStringLiteral("env_protocol"), QStringLiteral("env_stopbit")};
    AddColumn(db, QStringLiteral("weege"),
              QStringLiteral("\"units\" VARCHAR(5) NOT NULL DEFAULT 'mg' CHECK (\"units\" <> '')"));
    // Text comparisons of the old engine ignored case.
    Exec(db, QStringLiteral("UPDATE weege SET \"Parity\" = 'NONE' WHERE UPPER(\"Parity\") = 'NONE'"));
    Exec(db, QStringLiteral("UPDATE weege SET \"env_parity\" = 'NONE' WHERE UPPER(\"env_parity\") = 'NONE'"));
    Exec(db, QStringLiteral("UPDATE weege SET \"TempMin\" = 15 WHERE \"TempMin\" < 15"));
    Exec(db, QStringLiteral("UPDATE weege SET \"TempMax\" = 35 WHERE \"TempMax\" > 35"));
    Exec(db, QStringLiteral("UPDATE weege SET \"MaxHum\" = 0 WHERE \"MaxHum\" < 0"));
    Exec(db, QStringLiteral("UPDATE weege SET \"MaxHum\" = 100 WHERE \"MaxHum\" > 100"));
    for (const char *column : {"balance_connected", "env_sensor_connected"})
        AddColumn(db, QStringLiteral("weege"),
                  Quoted(QString::fromUtf8(column)) + QStringLiteral(" SMALLINT NOT NULL DEFAULT 0"));
    AddColumn(db, QStringLiteral("weege"), QStringLiteral("\"fk_env_sensor\" INTEGER NOT NULL DEFAULT 0"));
    EmptyForNull(db, QStringLiteral("weege"), {QStringLiteral("SerNr")});
    TableShape balance = TableShape::Read(db, QStringLiteral("weege"));
    for (const QString &column : serial)
        balance.column(column).notEmpty = false;
    balance.addReference(QStringLiteral("fk_env_sensor"), QStringLiteral("env_sensor"), QStringLiteral("id"));
    balance.require(QStringLiteral("Typ"), true);
    balance.require(QStringLiteral("SerNr"));
    balance.Write(db);
    Exec(db, QStringLiteral("CREATE UNIQUE INDEX idx_typ ON weege (\"Typ\")"));
    TableShape service = TableShape::Read(db, QStringLiteral("waageSET"));
    service.addReference(QStringLiteral("Nr"), QStringLiteral("weege"), QStringLiteral("Nr"));
    service.Write(db);

    // 10. Old results: sensor flag and the reference to their balance.
    AddColumn(db, QStringLiteral("pip2"), QStringLiteral("\"env_sensor_connected\" SMALLINT NOT NULL DEFAULT 0"));
    TableShape results = TableShape::Read(db, QStringLiteral("pip2"));
    results.column(QStringLiteral("env_sensor_connected")).defaultSql.clear();
    results.addReference(QStringLiteral("Waage"), QStringLiteral("weege"), QStringLiteral("Nr"));
    results.Write(db);

    // 11. SOPs: name, number and version never null, unique together.
    EmptyForNull(db, QStringLiteral("SOP"),
                 {QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("version")});
    TableShape sop = TableShape::Read(db, QStringLiteral("SOP"));
    sop.dropIndex(QStringLiteral("SOPname"));
    for (const char *column : {"name", "number", "version"}) {
        sop.require(QString::fromUtf8(column));
        sop.column(QString::fromUtf8(column)).defaultSql = QStringLiteral("''");
    }
    sop.require(QStringLiteral("Activ"));
    sop.column(QStringLiteral("Activ")).defaultSql = QStringLiteral("0");
    sop.Write(db);
    Exec(db, QStringLiteral("CREATE UNIQUE INDEX idx_sop_name_number_version ON \"SOP\" (\"name\", \"number\", "
                            "\"version\")"));

    // 12. Audit trail.
    AddColumn(db, QStringLiteral("trial"), QStringLiteral("\"field_name\" VARCHAR(100) NOT NULL DEFAULT ''"));
    TableShape trail = TableShape::Read(db, QStringLiteral("trial"));
    trail.require(QStringLiteral("Datum"));
    trail.require(QStringLiteral("RefNr"));
    trail.require(QStringLiteral("Kat"), true);
    trail.require(QStringLiteral("Vis"), true);
    trail.column(QStringLiteral("field_name")).defaultSql.clear();
    trail.column(QStringLiteral("TrialText")).type = QStringLiteral("VARCHAR(255)");
    trail.require(QStringLiteral("TrialText"), true);
    trail.Write(db);
}

void Step3(const QSqlDatabase &db) {
    DeleteSetting(db, QStringLiteral("passwordlg.ww"));

    // 2. Operators belong to a department.
    EmptyForNull(db, QStringLiteral("vis"), {QStringLiteral("Art"), QStringLiteral("Email"), QStringLiteral("TelNo")});
    TableShape operators = TableShape::Read(db, QStringLiteral("vis"));
    operators.addReference(QStringLiteral("Dep"), QStringLiteral("department"), QStringLiteral("Dep"));
    for (const char *column : {"Art", "Email", "TelNo", "Dep"})
        operators.require(QString::fromUtf8(column));
    operators.Write(db);

    // 3, 4. The department's administrator: the last operator of the department marked "A", in
    // table order (the order of No).
    AddColumn(db, QStringLiteral("department"), QStringLiteral("\"fk_admin\" INTEGER"));
    Exec(db, QStringLiteral("UPDATE department SET \"fk_admin\" = (SELECT MAX(v.\"No\") FROM vis v WHERE v.\"Art\" = "
                            "'A' AND v.\"Dep\" = department.\"Dep\")"));
    EmptyForNull(db, QStringLiteral("department"),
                 {QStringLiteral("Adresse"), QStringLiteral("Plz"), QStringLiteral("Ort")});
    TableShape department = TableShape::Read(db, QStringLiteral("department"));
    department.addReference(QStringLiteral("fk_admin"), QStringLiteral("vis"), QStringLiteral("No"));
    for (const char *column : {"fk_admin", "Adresse", "Plz", "Ort"})
        department.require(QString::fromUtf8(column));
    department.Write(db);

    // 5. Tips.
    EmptyForNull(db, QStringLiteral("spitzen"), {QStringLiteral("Type"), QStringLiteral("KatNr")});
    TableShape tips = TableShape::Read(db, QStringLiteral("spitzen"));
    tips.require(QStringLiteral("Type"));
    tips.require(QStringLiteral("KatNr"));
    tips.Write(db);

    // 6. Laboratories get an active flag, yes in every row. A yes/no value of the old engine was
    // never null and "no" when not set, which the laboratories added from pipette texts below inherit.
    AddColumn(db, QStringLiteral("labs"), QStringLiteral("\"active\" SMALLINT NOT NULL DEFAULT 0"));
    Exec(db, QStringLiteral("UPDATE labs SET \"active\" = -1"));
    TableShape labs = TableShape::Read(db, QStringLiteral("labs"));
    labs.require(QStringLiteral("Labor"), true);
    labs.Write(db);

    // 7. Old results: the sensor as a reference instead of a flag.
    AddColumn(db, QStringLiteral("pip2"), QStringLiteral("\"fk_env_sensor\" INTEGER"));
    Exec(db, QStringLiteral("UPDATE pip2 SET \"fk_env_sensor\" = CASE WHEN \"env_sensor_connected\" = 0 THEN 0 "
                            "ELSE 1 END"));
    TableShape results = TableShape::Read(db, QStringLiteral("pip2"));
    results.dropColumn(QStringLiteral("env_sensor_connected"));
    results.require(QStringLiteral("fk_env_sensor"));
    results.addReference(QStringLiteral("fk_env_sensor"), QStringLiteral("env_sensor"), QStringLiteral("id"));
    results.Write(db);

    // 8-14. Pipettes. The texts that named a manufacturer, an operator and a laboratory become
    // references; all column changes of the pipette table end in one rebuild.
    RenameColumn(db, QStringLiteral("pip1"), QStringLiteral("Bild"), QStringLiteral("image"));
    Exec(db, QStringLiteral("UPDATE pip1 SET \"Sopno\" = NULL WHERE \"Sopno\" <= 0"));
    Exec(db, QStringLiteral("UPDATE pip1 SET \"Sopno\" = (SELECT MIN(\"id\") FROM \"SOP\") WHERE \"Sopno\" IS NULL"));
    for (const char *column : {"fk_manufacturer", "fk_operator", "fk_lab"})
        AddColumn(db, QStringLiteral("pip1"), Quoted(QString::fromUtf8(column)) + QStringLiteral(" INTEGER"));

    const auto pipettes =
        Rows(db, QStringLiteral("SELECT \"No\", \"Producent\", \"Operator\", \"Location\", \"Dep\" FROM pip1 ORDER BY "
                                "\"No\""));
    const auto operatorRows =
        Rows(db, QStringLiteral("SELECT \"No\", \"Visum\", \"Dep\", \"Art\" FROM vis ORDER BY \"No\""));
    for (const auto &pipette : pipettes) {
        const QVariant no = pipette[0];
        // Manufacturer and laboratory: the row whose name is the trimmed text (compared without
        // regard to case, as the old engine did), or a new one.
        const auto reference = [&](const QString &table, const QString &key, const QString &column,
                                   const QString &text) {
            QVariant id = Sql::Scalar(db,
                                      QStringLiteral("SELECT MIN(%1) FROM %2 WHERE UPPER(%3) = UPPER(?)")
                                          .arg(Quoted(key), Quoted(table), Quoted(column)),
                                      {text});
            if (id.isNull())
                id = Sql::Exec(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(Quoted(table), Quoted(column)),
                               {text})
                         .lastInsertId();
            return id;
        };
        const QVariant manufacturer = reference(QStringLiteral("manufact"), QStringLiteral("id"),
                                                QStringLiteral("Producent"), Trimmed(pipette[1]));
        const QVariant lab =
            reference(QStringLiteral("labs"), QStringLiteral("id"), QStringLiteral("Labor"), Trimmed(pipette[3]));

        // Operator: the one whose initials are the text; else the department's last administrator;
        // else the first operator.
        QVariant operatorId = operatorRows.isEmpty() ? QVariant() : operatorRows.first()[0];
        const QString initials = Trimmed(pipette[2]);
        bool found = false;
        for (const auto &op : operatorRows) {
            if (op[1].toString().compare(initials, Qt::CaseInsensitive) == 0) {
                operatorId = op[0];
                found = true;
                break;
            }
        }
        if (!found) {
            for (const auto &op : operatorRows) {
                if (!pipette[4].isNull() && op[2] == pipette[4] &&
                    op[3].toString().compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
                    operatorId = op[0];
            }
        }
        Exec(db,
             QStringLiteral("UPDATE pip1 SET \"fk_manufacturer\" = ?, \"fk_operator\" = ?, \"fk_lab\" = ? WHERE "
                            "\"No\" = ?"),
             {manufacturer, operatorId, lab, no});
    }
    TableShape pip1 = TableShape::Read(db, QStringLiteral("pip1"));
    for (const char *column : {"Sms", "Email", "Print", "Producent", "Operator", "Location"})
        pip1.dropColumn(QString::fromUtf8(column));
    pip1.addReference(QStringLiteral("Dep"), QStringLiteral("department"), QStringLiteral("Dep"));
    pip1.addReference(QStringLiteral("Methode"), QStringLiteral("methnam"), QStringLiteral("Methode"));
    pip1.addReference(QStringLiteral("Sopno"), QStringLiteral("SOP"), QStringLiteral("id"));
    pip1.addReference(QStringLiteral("fk_manufacturer"), QStringLiteral("manufact"), QStringLiteral("id"));
    pip1.addReference(QStringLiteral("fk_operator"), QStringLiteral("vis"), QStringLiteral("No"));
    pip1.addReference(QStringLiteral("fk_lab"), QStringLiteral("labs"), QStringLiteral("id"));
    for (const char *column : {"Dep", "Methode", "Sopno", "fk_manufacturer", "fk_operator", "fk_lab"})
        pip1.require(QString::fromUtf8(column));
    pip1.Write(db);

    // 13. The administrator mark has been used by items 3 and 12.
    TableShape vis = TableShape::Read(db, QStringLiteral("vis"));
    vis.dropColumn(QStringLiteral("Art"));
    vis.Write(db);

    // 15, 16. Balances: the weight density moves from the settings to every balance.
    AddColumn(db, QStringLiteral("weege"), QStringLiteral("\"weight_density\" DOUBLE PRECISION NOT NULL DEFAULT 7.8"));
    TableShape balance = TableShape::Read(db, QStringLiteral("weege"));
    balance.column(QStringLiteral("weight_density")).defaultSql.clear();
    balance.dropColumn(QStringLiteral("env_sensor_connected"));
    balance.Write(db);
    DeleteSetting(db, QStringLiteral("balance.weight.density"));
}

// Step 4->5: a method's channel-1 volumes fill the slots 1 to 4 in ascending order; a
// volume already present, or a fifth one, is not stored.
void MoveMethodVolumes(const QSqlDatabase &db) {
    const auto rows = Rows(db, QStringLiteral("SELECT \"Methode\", \"Volumen\", \"Canal\", \"SR\", \"SV\", \"MZahl\" "
                                              "FROM methoden ORDER BY \"Methode\", \"Volumen\", \"Canal\""));
    for (const auto &row : rows) {
        const auto method = Rows(db,
                                 QStringLiteral("SELECT \"volume_1\", \"volume_2\", \"volume_3\", \"volume_4\" FROM "
                                                "methnam WHERE \"Methode\" = ?"),
                                 {row[0]});
        if (method.isEmpty() || row[2].isNull() || row[2].toInt() != 1)
            continue;
        const QVariant volume = row[1];
        int slot = 0;
        for (int i = 0; i < 4; ++i) {
            const QVariant held = method.first()[i];
            if (held.isNull()) {
                slot = i + 1;
                break;
            }
            if (!volume.isNull() && held.toDouble() == volume.toDouble())
                break;
        }
        if (slot > 0)
            Exec(db,
                 QStringLiteral("UPDATE methnam SET \"volume_%1\" = ?, \"accuracy_%1\" = ?, \"precision_%1\" = ? WHERE "
                                "\"Methode\" = ?")
                     .arg(slot),
                 {volume, row[3], row[4], row[0]});
        Exec(db, QStringLiteral("UPDATE methnam SET \"no_of_measurements\" = ? WHERE \"Methode\" = ?"),
             {row[5], row[0]});
    }
}

// Step 4->5: weighing texts become milligrams and microlitres, numbered per result.
void ConvertWeighings(const QSqlDatabase &db) {
    const auto rows = Rows(db, QStringLiteral("SELECT \"id\", \"fk_channel_result\", \"mass_raw\", "
                                              "\"conversion_factor\" FROM raw_data ORDER BY \"id\""));
    Prepared update(db, QStringLiteral("UPDATE raw_data SET \"measurement_no\" = ?, \"mass_mg\" = ?, \"volume_ul\" = ? "
                                       "WHERE \"id\" = ?"));
    int counter = 0;
    QVariant previous;
    bool first = true;
    for (const auto &row : rows) {
        counter = (first || row[1] != previous) ? 1 : counter + 1;
        first = false;
        previous = row[1];
        const QString text = row[2].toString();
        const QString unit = WeighingText::ExtractMassUnit(text);
        const double factor = unit == QLatin1String("g") ? 1000.0 : unit == QLatin1String("kg") ? 1000000.0 : 1.0;
        const double massMg = WeighingText::ParseBalanceValue(text) * factor;
        update.Run({counter, massMg, massMg * row[3].toDouble(), row[0]});
    }
}

void Step4(const QSqlDatabase &db) {
    // 1-3. Pipette types, from the old kind code 1 to 12.
    CreateReferenceTable(db, QStringLiteral("pipette_type"), 100, true,
                         {{1, "Fix"}, {2, "Variable"}, {3, "Stepper"}, {4, "Glassware"}});
    AddColumn(db, QStringLiteral("pip1"), QStringLiteral("\"channels\" SMALLINT"));
    AddColumn(db, QStringLiteral("pip1"), QStringLiteral("\"fk_pipette_type\" INTEGER"));
    Exec(db, QStringLiteral("UPDATE pip1 SET \"channels\" = CASE WHEN \"Art\" BETWEEN 1 AND 4 THEN 1 WHEN \"Art\" "
                            "BETWEEN 5 AND 8 THEN 8 WHEN \"Art\" BETWEEN 9 AND 12 THEN 12 END"));
    Exec(db, QStringLiteral("UPDATE pip1 SET \"fk_pipette_type\" = CASE WHEN \"Art\" IN (1, 5, 9) THEN 1 WHEN \"Art\" "
                            "IN (2, 6, 10) THEN 2 WHEN \"Art\" IN (3, 7, 11) THEN 3 WHEN \"Art\" IN (4, 8, 12) THEN 4 "
                            "END"));
    TableShape pip1 = TableShape::Read(db, QStringLiteral("pip1"));
    pip1.require(QStringLiteral("channels"));
    pip1.require(QStringLiteral("fk_pipette_type"));
    pip1.addReference(QStringLiteral("fk_pipette_type"), QStringLiteral("pipette_type"), QStringLiteral("id"));
    pip1.dropColumn(QStringLiteral("Art"));
    pip1.Write(db);

    // 4. Obsolete balance columns and tables.
    TableShape balance = TableShape::Read(db, QStringLiteral("weege"));
    for (const char *column :
         {"env_port", "env_baud", "env_databits", "env_parity", "env_receive", "env_protocol", "env_stopbit"})
        balance.dropColumn(QString::fromUtf8(column));
    balance.Write(db);
    Exec(db, QStringLiteral("DROP TABLE \"Stmethod\""));
    Exec(db, QStringLiteral("DROP TABLE \"arbeit\""));

    // 5-8. Method test volumes move from rows into columns.
    AddColumn(db, QStringLiteral("methnam"), QStringLiteral("\"no_of_measurements\" SMALLINT"));
    AddColumn(db, QStringLiteral("methnam"), QStringLiteral("\"no_of_volumes\" SMALLINT"));
    for (int slot = 1; slot <= 4; ++slot) {
        for (const char *column : {"volume", "accuracy", "precision"})
            AddColumn(db, QStringLiteral("methnam"),
                      QStringLiteral("\"%1_%2\" DOUBLE PRECISION").arg(QString::fromUtf8(column)).arg(slot));
    }
    MoveMethodVolumes(db);
    Exec(db, QStringLiteral("UPDATE methnam SET \"no_of_volumes\" = CASE WHEN \"volume_4\" IS NOT NULL THEN 4 WHEN "
                            "\"volume_3\" IS NOT NULL THEN 3 WHEN \"volume_2\" IS NOT NULL THEN 2 ELSE 1 END"));
    TableShape method = TableShape::Read(db, QStringLiteral("methnam"));
    method.dropColumn(QStringLiteral("Ben"));
    for (const char *column :
         {"Methodnam", "no_of_measurements", "no_of_volumes", "volume_1", "accuracy_1", "precision_1"})
        method.require(QString::fromUtf8(column));
    method.Write(db);
    // Named idx_name like the index of the final method table.
    Exec(db, QStringLiteral("CREATE UNIQUE INDEX idx_name ON methnam (\"Methodnam\")"));

    // 9, 10. Service types; balance services get theirs from the old code. The old free text of
    // "other" services becomes the notes. The notes just set to empty would break a "not empty"
    // rule, and step 13->14 allows empty notes again, so no such rule is added here.
    CreateReferenceTable(db, QStringLiteral("service_type"), 100, false,
                         {{0, "Calibration service"}, {1, "Total service"}, {2, "Repair"}, {3, "Other"}});
    AddColumn(db, QStringLiteral("waageSET"), QStringLiteral("\"fk_service_type\" INTEGER"));
    AddColumn(db, QStringLiteral("waageSET"), QStringLiteral("\"notes\" VARCHAR(255)"));
    Exec(db, QStringLiteral("UPDATE \"waageSET\" SET \"fk_service_type\" = CASE WHEN \"calnum\" IN (0, 1, 2) THEN "
                            "\"calnum\" ELSE 3 END"));
    Exec(db, QStringLiteral("UPDATE \"waageSET\" SET \"notes\" = CAST(\"Caldatum\" AS VARCHAR(255)) WHERE "
                            "\"fk_service_type\" = 3"));
    EmptyForNull(db, QStringLiteral("waageSET"), {QStringLiteral("notes")});
    TableShape service = TableShape::Read(db, QStringLiteral("waageSET"));
    service.require(QStringLiteral("fk_service_type"));
    service.addReference(QStringLiteral("fk_service_type"), QStringLiteral("service_type"), QStringLiteral("id"));
    service.dropColumn(QStringLiteral("Caldatum"));
    service.dropColumn(QStringLiteral("calnum"));
    service.Write(db);

    // 11. Sensor names may no longer be empty.
    TableShape sensor = TableShape::Read(db, QStringLiteral("env_sensor"));
    sensor.column(QStringLiteral("name")).notEmpty = true;
    sensor.Write(db);

    // 12, 13. Check states and checks.
    CreateReferenceTable(db, QStringLiteral("check_status"), 50, false,
                         {{1, "In progress"}, {2, "Cancelled"}, {3, "Passed"}, {4, "Failed"}});
    Exec(db, QStringLiteral(R"(CREATE TABLE "pipette_check" (
    "id" INTEGER PRIMARY KEY AUTOINCREMENT,
    "number" INTEGER NOT NULL,
    "timestamp" TIMESTAMP NOT NULL,
    "fk_operator" INTEGER,
    "operator_initials" VARCHAR(10) NOT NULL COLLATE NOCASE,
    "fk_pipette" INTEGER NOT NULL,
    "fk_method" INTEGER NOT NULL,
    "fk_sop" INTEGER,
    "fk_balance" INTEGER NOT NULL,
    "balance_connected" SMALLINT NOT NULL,
    "fk_env_sensor" INTEGER NOT NULL,
    "fk_tip" INTEGER NOT NULL,
    "tip_lot_no" VARCHAR(100) DEFAULT '' COLLATE NOCASE,
    "fk_check_status" INTEGER NOT NULL,
    "notes" VARCHAR(255) DEFAULT '' COLLATE NOCASE,
    CHECK ("operator_initials" <> ''),
    CHECK (length("operator_initials") <= 10),
    CHECK (length("tip_lot_no") <= 100),
    CHECK (length("notes") <= 255),
    FOREIGN KEY ("fk_operator") REFERENCES "vis" ("No"),
    FOREIGN KEY ("fk_pipette") REFERENCES "pip1" ("No"),
    FOREIGN KEY ("fk_method") REFERENCES "methnam" ("Methode"),
    FOREIGN KEY ("fk_sop") REFERENCES "SOP" ("id"),
    FOREIGN KEY ("fk_balance") REFERENCES "weege" ("Nr"),
    FOREIGN KEY ("fk_env_sensor") REFERENCES "env_sensor" ("id"),
    FOREIGN KEY ("fk_tip") REFERENCES "spitzen" ("Nr"),
    FOREIGN KEY ("fk_check_status") REFERENCES "check_status" ("id")))"));

    // 14-16. Weighings and results get their keys, new names and new columns. The remark's new
    // size goes into the same rebuild as the key.
    RenameColumns(db, QStringLiteral("rohdat"),
                  {{"Nor", "id"}, {"Nr", "fk_channel_result"}, {"Res", "mass_raw"}, {"Datum", "timestamp"}});
    AddColumn(db, QStringLiteral("rohdat"), QStringLiteral("\"measurement_no\" INTEGER"));
    for (const char *column : {"mass_mg", "altitude", "balance_weight_density", "volume_ul"})
        AddColumn(db, QStringLiteral("rohdat"),
                  Quoted(QString::fromUtf8(column)) + QStringLiteral(" DOUBLE PRECISION"));
    TableShape results = TableShape::Read(db, QStringLiteral("pip2"));
    results.dropIndex(QStringLiteral("pip2#PX"));
    results.setPrimaryKey(QStringLiteral("Nr"), true);
    results.column(QStringLiteral("Bemerk")).type = QStringLiteral("VARCHAR(255)");
    results.Write(db);
    TableShape weighings = TableShape::Read(db, QStringLiteral("rohdat"));
    weighings.dropIndex(QStringLiteral("rohdat#PX"));
    weighings.setPrimaryKey(QStringLiteral("id"), true);
    weighings.addReference(QStringLiteral("fk_channel_result"), QStringLiteral("pip2"), QStringLiteral("Nr"));
    weighings.Write(db);
    RenameColumns(db, QStringLiteral("pip2"),
                  {{"Nr", "id"},
                   {"Canal", "channel"},
                   {"SerieMess", "test_volume_no"},
                   {"SVol", "test_volume"},
                   {"Pass", "passed"},
                   {"Datum", "timestamp"},
                   {"MEAN", "raw_mean"},
                   {"Vol", "volume_mean"},
                   {"SSDD", "volume_sd"},
                   {"R", "accuracy"},
                   {"SR", "accuracy_spec"},
                   {"V", "precision"},
                   {"SV", "precision_spec"}});
    AddColumn(db, QStringLiteral("pip2"),
              QStringLiteral("\"fk_pipette_check\" INTEGER REFERENCES \"pipette_check\" (\"id\")"));
    // Old results held the spread in mg; the factor makes it µl.
    Exec(db, QStringLiteral("UPDATE pip2 SET \"volume_sd\" = \"Corrfac\" * \"volume_sd\""));

    // 17. One check per pipette and old check number, from the smallest values of its results.
    Exec(db, QStringLiteral(
                 "INSERT INTO pipette_check (\"number\", \"timestamp\", \"operator_initials\", \"fk_pipette\", "
                 "\"fk_method\", \"fk_sop\", \"fk_balance\", \"balance_connected\", \"fk_env_sensor\", \"fk_tip\", "
                 "\"tip_lot_no\", \"notes\", \"fk_check_status\") "
                 "SELECT \"NumS\", MIN(\"timestamp\"), MIN(\"Vis\"), \"No\", MIN(\"Method\"), MIN(\"Sopno\"), "
                 "MIN(\"Waage\"), MIN(\"Glp\"), MIN(\"fk_env_sensor\"), MIN(\"SpitzNr\"), "
                 "COALESCE(CAST(MIN(\"SpitzLot\") AS VARCHAR(100)), ''), COALESCE(CAST(MIN(\"Bemerk\") AS "
                 "VARCHAR(255)), ''), 1 FROM pip2 GROUP BY \"No\", \"NumS\" ORDER BY \"No\", \"NumS\""));

    // 18. The operator by initials; with several operators of the same initials the last one.
    Exec(db, QStringLiteral("UPDATE pipette_check SET \"fk_operator\" = (SELECT MAX(v.\"No\") FROM vis v WHERE "
                            "v.\"Visum\" = pipette_check.\"operator_initials\")"));
    TableShape checks = TableShape::Read(db, QStringLiteral("pipette_check"));
    checks.require(QStringLiteral("fk_operator"));
    checks.dropColumn(QStringLiteral("operator_initials"));
    checks.Write(db);

    // 19, 20. Results point to their check; a check with a failed result failed.
    RenameTable(db, QStringLiteral("pip2"), QStringLiteral("channel_result"));
    Exec(db, QStringLiteral("CREATE INDEX idx_pipette_check_number ON pipette_check (\"fk_pipette\", \"number\")"));
    Exec(db, QStringLiteral(
                 "UPDATE channel_result SET \"fk_pipette_check\" = (SELECT pc.\"id\" FROM pipette_check pc "
                 "WHERE pc.\"fk_pipette\" = channel_result.\"No\" AND pc.\"number\" = channel_result.\"NumS\")"));
    Exec(db, QStringLiteral("CREATE INDEX idx_channel_result_pipette_check ON channel_result (\"fk_pipette_check\")"));
    Exec(db,
         QStringLiteral("UPDATE pipette_check SET \"fk_check_status\" = 4 WHERE EXISTS (SELECT 1 FROM "
                        "channel_result cr WHERE cr.\"fk_pipette_check\" = pipette_check.\"id\" AND cr.\"passed\" = "
                        "0)"));
    Exec(db, QStringLiteral("UPDATE pipette_check SET \"fk_check_status\" = 3 WHERE \"fk_check_status\" <> 4"));

    // 22. Weighings take the environment of their result.
    RenameTable(db, QStringLiteral("rohdat"), QStringLiteral("raw_data"));
    Exec(db,
         QStringLiteral("UPDATE raw_data SET (\"temperature\", \"pressure\", \"humidity\", \"conversion_factor\") = "
                        "(SELECT cr.\"Temp\", cr.\"Druk\", cr.\"Feucht\", cr.\"Corrfac\" FROM channel_result cr "
                        "WHERE cr.\"id\" = raw_data.\"fk_channel_result\")"));
    Exec(db, QStringLiteral("UPDATE raw_data SET \"altitude\" = -1, \"balance_weight_density\" = -1"));

    // 21, 22. The columns that moved to the check or to the weighings leave the results, with the
    // references to balances and sensors; one rebuild for both items.
    TableShape channelResult = TableShape::Read(db, QStringLiteral("channel_result"));
    channelResult.dropReferences(QString(), QStringLiteral("weege"));
    channelResult.dropReferences(QString(), QStringLiteral("env_sensor"));
    for (const char *column : {"No", "NumS", "SpitzNr", "Vis", "Bemerk", "Glp", "Method", "Waage", "Einh", "SpitzLot",
                               "Sopno", "fk_env_sensor", "SRMinus", "SVMinus", "Temp", "Druk", "Feucht", "Corrfac"})
        channelResult.dropColumn(QString::fromUtf8(column));
    channelResult.require(QStringLiteral("fk_pipette_check"));
    channelResult.Write(db);

    // 23, 24.
    ConvertWeighings(db);
    Exec(db, QStringLiteral("DROP TABLE abeitdruk"));
}

void Step5(const QSqlDatabase &db) {
    Exec(db, QStringLiteral("DROP TABLE methoden"));
    // The old engine's stored queries are SQLite's views.
    const auto views =
        Rows(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY rowid DESC"));
    for (const auto &view : views)
        Exec(db, QStringLiteral("DROP VIEW %1").arg(Quoted(view[0].toString())));
    // The operator's key rebuilt. The three references to it (pipettes, checks, department
    // administrators) name the table and column, not the key's index, and stay as they are.
    TableShape operators = TableShape::Read(db, QStringLiteral("vis"));
    operators.dropIndex(QStringLiteral("PrimaryKey"));
    operators.dropIndex(QStringLiteral("No"));
    operators.setPrimaryKey(QStringLiteral("No"), true);
    operators.Write(db);
}

void Step6(const QSqlDatabase &db) {
    RenameTable(db, QStringLiteral("pip1"), QStringLiteral("pipette"));
    RenameColumns(db, QStringLiteral("pipette"),
                  {{"No", "id"},
                   {"Pipnam", "name_serial_no"},
                   {"DeviceID", "inventory_no"},
                   {"Sopno", "fk_sop"},
                   {"Vol", "end_volume"},
                   {"Beschafung", "purchase_date"},
                   {"Oft", "check_interval_days"},
                   {"Next", "next_check_date"},
                   {"Description", "notes"},
                   {"Status", "active"},
                   {"Methode", "fk_method"},
                   {"Dep", "fk_department"}});
    RenameTable(db, QStringLiteral("manufact"), QStringLiteral("manufacturer"));
    RenameTable(db, QStringLiteral("labs"), QStringLiteral("lab"));
    RenameColumn(db, QStringLiteral("department"), QStringLiteral("Dep"), QStringLiteral("id"));
    RenameTable(db, QStringLiteral("methnam"), QStringLiteral("method"));
    RenameColumn(db, QStringLiteral("method"), QStringLiteral("Methode"), QStringLiteral("id"));
    RenameTable(db, QStringLiteral("SOP"), QStringLiteral("sop"));
    RenameTable(db, QStringLiteral("spitzen"), QStringLiteral("tip"));
    RenameColumn(db, QStringLiteral("tip"), QStringLiteral("Nr"), QStringLiteral("id"));
    RenameTable(db, QStringLiteral("trial"), QStringLiteral("audit_trail"));
    RenameColumn(db, QStringLiteral("audit_trail"), QStringLiteral("Nr"), QStringLiteral("id"));
    RenameTable(db, QStringLiteral("vis"), QStringLiteral("operator"));
    RenameColumns(db, QStringLiteral("operator"), {{"No", "id"}, {"Dep", "fk_department"}});
    RenameTable(db, QStringLiteral("waageSET"), QStringLiteral("balance_service"));
    RenameColumns(db, QStringLiteral("balance_service"), {{"No", "id"}, {"Nr", "fk_balance"}});
    RenameTable(db, QStringLiteral("weege"), QStringLiteral("balance"));
    RenameColumn(db, QStringLiteral("balance"), QStringLiteral("Nr"), QStringLiteral("id"));

    TableShape pipette = TableShape::Read(db, QStringLiteral("pipette"));
    pipette.require(QStringLiteral("name_serial_no"), true);
    pipette.require(QStringLiteral("inventory_no"), true);
    pipette.Write(db);
    Exec(db, QStringLiteral("CREATE UNIQUE INDEX idx_name_serial_no ON pipette (\"name_serial_no\")"));
    Exec(db, QStringLiteral("CREATE UNIQUE INDEX idx_inventory_no ON pipette (\"inventory_no\")"));

    Exec(db, QStringLiteral("UPDATE config SET \"value\" = ? WHERE \"key\" = 'sleeper.host' AND \"value\" = ?"),
         {QString::fromUtf8(kSmtpHost), QString::fromUtf8(kOldSmtpHost)});
    Exec(db, QStringLiteral("UPDATE balance SET \"Protocol\" = 'HARDWARE'"));
    for (const char *day : {"mon", "tue", "wed", "thu", "fri", "sat", "sun"})
        AddSetting(db, QStringLiteral("sleeper.") + QString::fromUtf8(day), QStringLiteral("false"));
}

void Step7(const QSqlDatabase &db) {
    Exec(db,
         QStringLiteral("UPDATE balance SET \"Receive\" = 'RAW' WHERE (\"Receive\" = '') OR (\"Receive\" IS NULL)"));
    Exec(db,
         QStringLiteral("UPDATE balance SET \"Protocol\" = 'HARDWARE' WHERE (\"Protocol\" = '') OR (\"Protocol\" IS "
                        "NULL)"));
}

void Step8(const QSqlDatabase &db) {
    AddSetting(db, QStringLiteral("sleeper.last.execution.date"), QStringLiteral("1900-01-01"));
    AddSetting(db, QStringLiteral("sleeper.last.execution.hostname"), QString());
}

// An active flag, yes in every row, then required.
void AddActiveFlag(const QSqlDatabase &db, const QString &table) {
    AddColumn(db, table, QStringLiteral("\"active\" SMALLINT"));
    Exec(db, QStringLiteral("UPDATE %1 SET \"active\" = -1").arg(Quoted(table)));
    TableShape shape = TableShape::Read(db, table);
    shape.require(QStringLiteral("active"));
    shape.Write(db);
}

void Step9(const QSqlDatabase &db) {
    AddActiveFlag(db, QStringLiteral("tip"));
    TableShape operators = TableShape::Read(db, QStringLiteral("operator"));
    operators.column(QStringLiteral("Visum")).type = QStringLiteral("VARCHAR(5)");
    operators.Write(db);
}

void Step10(const QSqlDatabase &db) {
    TableShape tip = TableShape::Read(db, QStringLiteral("tip"));
    tip.dropIndexesOn(QStringLiteral("Spitze"));
    tip.require(QStringLiteral("Spitze"));
    tip.Write(db);
}

void Step11(const QSqlDatabase &db) {
    DeleteSetting(db, QStringLiteral("altitude"));
    TableShape balance = TableShape::Read(db, QStringLiteral("balance"));
    for (const char *column : {"weight_density", "TempMin", "TempMax", "MaxHum"})
        balance.dropColumn(QString::fromUtf8(column));
    balance.Write(db);
    TableShape weighings = TableShape::Read(db, QStringLiteral("raw_data"));
    weighings.dropColumn(QStringLiteral("altitude"));
    weighings.dropColumn(QStringLiteral("balance_weight_density"));
    weighings.Write(db);
}

void Step12(const QSqlDatabase &db) {
    // The preferences' entries; the category letter is compared without regard to case here.
    Exec(db, QStringLiteral("DELETE FROM audit_trail WHERE UPPER(\"Kat\") = 'S'"));
}

void Step13(const QSqlDatabase &db) {
    EmptyForNull(db, QStringLiteral("balance"), {QStringLiteral("SerNr")});
    AddColumn(db, QStringLiteral("balance"), QStringLiteral("\"inventory_no\" VARCHAR(100)"));
    EmptyForNull(db, QStringLiteral("balance"), {QStringLiteral("inventory_no")});
    TableShape balance = TableShape::Read(db, QStringLiteral("balance"));
    balance.dropIndexesOn(QStringLiteral("Typ"));
    balance.require(QStringLiteral("SerNr"));
    balance.require(QStringLiteral("inventory_no"));
    balance.Write(db);
    TableShape service = TableShape::Read(db, QStringLiteral("balance_service"));
    service.column(QStringLiteral("notes")).notEmpty = false;
    service.Write(db);
}

// The version-15 tables of an upgraded file take exactly the shape that new databases get (types,
// rules, case-sensitive audit categories, indexes), so both kinds of file behave alike. A column
// that has no place in the new shape is carried along unchanged rather than lost.
void ConformToNewDatabaseShape(const QSqlDatabase &db) {
    const QStringList tables = {QStringLiteral("config"),
                                QStringLiteral("pipette_type"),
                                QStringLiteral("check_status"),
                                QStringLiteral("service_type"),
                                QStringLiteral("env_sensor"),
                                QStringLiteral("department"),
                                QStringLiteral("operator"),
                                QStringLiteral("manufacturer"),
                                QStringLiteral("lab"),
                                QStringLiteral("sop"),
                                QStringLiteral("tip"),
                                QStringLiteral("method"),
                                QStringLiteral("balance"),
                                QStringLiteral("balance_service"),
                                QStringLiteral("pipette"),
                                QStringLiteral("pipette_check"),
                                QStringLiteral("channel_result"),
                                QStringLiteral("raw_data"),
                                QStringLiteral("audit_trail")};
    // Their indexes make way for those of the new shape; tables outside the model keep theirs.
    const auto indexes =
        Rows(db, QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql "
                                "IS NOT NULL"));
    for (const auto &index : indexes) {
        if (tables.contains(index[1].toString(), Qt::CaseInsensitive))
            Exec(db, QStringLiteral("DROP INDEX %1").arg(Quoted(index[0].toString())));
    }
    Exec(db, QStringLiteral("PRAGMA legacy_alter_table = ON"));
    for (const QString &table : tables)
        RenameTable(db, table, table + QStringLiteral("__old"));
    Exec(db, QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    // Old files could hold a setting twice; the program only ever read the first row of a key,
    // and the new shape keeps keys unique.
    Exec(db, QStringLiteral("DELETE FROM config__old WHERE rowid NOT IN (SELECT MIN(rowid) FROM config__old GROUP BY "
                            "UPPER(\"key\"))"));
    Schema::CreateTablesInTransaction(db);
    for (const QString &table : tables) {
        const QString old = table + QStringLiteral("__old");
        const TableShape after = TableShape::Read(db, table);
        QStringList columns;
        for (const auto &row :
             Rows(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {old})) {
            const QString column = row[0].toString();
            // A column the model does not know (added by a laboratory's own tools) is carried
            // along unchanged, with its declared type where that is a plain type name.
            if (!after.hasColumn(column)) {
                static const QRegularExpression plainType(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9 ]*(\([0-9, ]*\))?$)"));
                const QString type = row[1].toString().trimmed();
                Exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                             .arg(Quoted(table), Quoted(column), plainType.match(type).hasMatch() ? type : QString()));
            }
            columns << Quoted(column);
        }
        const QString list = columns.join(QStringLiteral(", "));
        try {
            Exec(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(Quoted(table), list, Quoted(old)));
        } catch (const EDatabaseError &error) {
            throw EDatabaseError(QStringLiteral("Table %1: %2").arg(table, error.message()));
        }
        // Keys that were handed out once are not handed out again.
        Exec(db,
             QStringLiteral("UPDATE sqlite_sequence SET seq = (SELECT o.seq FROM sqlite_sequence o WHERE o.name = "
                            "?) WHERE name = ? AND seq < (SELECT o.seq FROM sqlite_sequence o WHERE o.name = ?)"),
             {old, table, old});
        Exec(db, QStringLiteral("DROP TABLE %1").arg(Quoted(old)));
    }
}

void Step14(const QSqlDatabase &db) {
    AddActiveFlag(db, QStringLiteral("manufacturer"));
    ConformToNewDatabaseShape(db);
}

} // namespace

void Run(const QSqlDatabase &db, int fromVersion) {
    // Step k -> k+1 at index k - 1; from version 15 on they add Volumetra's own tables, columns and keys.
    static void (*const steps[])(const QSqlDatabase &) = {
        Step1, Step2, Step3, Step4, Step5, Step6, Step7, Step8, Step9, Step10, Step11, Step12, Step13, Step14,
        SchemaVersion16::Apply, ConcurrentWriteSafety::Apply, SealedEvidence::Apply,
        MetrologyRecordColumns::Apply,
    };
    static_assert(std::size(steps) == CurrentDatabaseVersion - 1, "every version is reached by a step");
    if (fromVersion < 1 || fromVersion > int(std::size(steps)))
        throw EDatabaseError(QStringLiteral("There is no update from schema version %1.").arg(fromVersion));
    steps[fromVersion - 1](db);
}

} // namespace UpgradeSteps
