#include "DemoData.h"

#include "base/Clock.h"
#include "base/ConfigFile.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "check/ChannelStatistics.h"
#include "check/CheckRun.h"
#include "check/CheckSetup.h"
#include "check/ConversionFactor.h"
#include "db/DbDate.h"
#include "db/PasswordStore.h"
#include "db/Sql.h"

#include <QHash>
#include <QLocale>
#include <QTemporaryDir>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <random>

namespace DemoData {

namespace {

int Insert(const QSqlDatabase &db, const QString &text, const QVariantList &values) {
    return Sql::Exec(db, text, values).lastInsertId().toInt();
}

QByteArray Logo(const QColor &colour) {
    QImage image(160, 80, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(4, 4, 72, 72));
    // Shapes only: a command-line tool has no fonts to draw text with.
    p.setBrush(colour.darker(150));
    p.drawRect(QRect(90, 14, 60, 14));
    p.drawRect(QRect(90, 36, 44, 14));
    p.drawRect(QRect(90, 58, 60, 8));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

struct Method {
    int id;
    int measurements;
    QVector<double> volumes, accuracy, precision;
};

// The demonstration's checks are run as an operator runs them; its messages ("Next channel")
// are nobody's business here.
class QuietMessages : public MessageService {
public:
    void ShowMessage(const QString &) override {}
    bool AskYesCancel(const QString &) override { return true; }
    void ShowError(const QString &text) override { throw VolumetraError(text); }
};

struct Context {
    QSqlDatabase db;
    QDate today;
    QString configFile;
    std::mt19937 random{20261212};
    int balanceId = 0;
    int tipId = 0;
    QHash<int, QString> passwords;
};

// One check run through the check set-up and the check itself on the given day, with simulated
// weighings: bias is the systematic error in %, spread the random error in % of the test volume.
void AddCheck(Context &c, int pipetteId, int departmentId, const QDate &day, int operatorId, double bias,
              double spread) {
    FixedClock clock(QDateTime(day, QTime(9, 12)));
    const Clock &previousClock = Services::clock();
    Services::setClock(&clock);
    CheckSetup setup(c.db, ConfigFile(c.configFile));
    setup.FormShow(pipetteId, departmentId);
    setup.record.fk_operator = operatorId;
    setup.record.fk_tip = c.tipId;
    setup.record.tip_lot_no = QStringLiteral("L%1").arg(day.toJulianDay() % 10000);
    setup.UpdateBalanceInfo(c.balanceId);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> drift(-0.4, 0.4);
    auto environment = [&] {
        setup.UpdateConversionFactor(QLocale().toString(21.3 + drift(c.random), 'f', 1),
                                     QLocale().toString(968.0 + drift(c.random) * 5, 'f', 1),
                                     QLocale().toString(44.0 + drift(c.random) * 10, 'f', 1));
    };
    environment();
    if (!setup.StartOrContinueCheck(c.passwords.value(operatorId)))
        throw VolumetraError(QStringLiteral("The demonstration check could not be started."));
    CheckRun run(c.db, setup.session);
    run.Start();
    while (!run.finished) {
        clock.set(clock.now().addSecs(20));
        environment();
        const double target = run.volume[run.v];
        const double volume = target * (1.0 + bias / 100.0 + spread / 100.0 * noise(c.random));
        // The balance shows thousandths of a milligram.
        const double mass = std::round(volume / setup.session.ConversionFactor * 1000.0) / 1000.0;
        run.SaveMeasurement(QStringLiteral("+ %1 mg").arg(mass, 0, 'f', 3));
    }
    Services::setClock(&previousClock);
}

} // namespace

void Insert(const QSqlDatabase &db, const QDate &today) {
    QTemporaryDir configDir;
    Context c;
    c.db = db;
    c.today = today;
    c.configFile = configDir.filePath(QStringLiteral("config.txt"));
    QuietMessages quiet;
    MessageService &previousMessages = Services::messages();
    Services::setMessages(&quiet);

    // The department of the new database becomes Quality Control.
    const int qc = Sql::Scalar(db, QStringLiteral("SELECT MIN(id) FROM department")).toInt();
    const int admin = Sql::Scalar(db, QStringLiteral("SELECT fk_admin FROM department WHERE id = ?"), {qc}).toInt();
    Sql::Exec(
        db, QStringLiteral("UPDATE department SET Deparment = ?, Adresse = ?, Plz = ?, Ort = ?, logo = ? WHERE id = ?"),
        {QStringLiteral("Quality Control"), QStringLiteral("Industriestrasse 12"), QStringLiteral("4058"),
         QStringLiteral("Basel"), Logo(QColor(0, 110, 180)), qc});
    Sql::Exec(db, QStringLiteral("UPDATE operator SET Visum = ?, Name = ?, Pass = ?, Email = ? WHERE id = ?"),
              {QStringLiteral("AK"), QStringLiteral("Anna Keller"), PasswordStore::Hash(QStringLiteral("admin")),
               QStringLiteral("anna.keller@example.com"), admin});
    c.passwords.insert(admin, QStringLiteral("admin"));
    auto addOperator = [&](const char *visum, const char *name, const char *password, int department, bool active) {
        const int id =
            Insert(db,
                   QStringLiteral("INSERT INTO operator (Visum, Name, Pass, Email, TelNo, Active, fk_department) "
                                  "VALUES (?, ?, ?, '', '', ?, ?)"),
                   {QLatin1String(visum), QLatin1String(name), PasswordStore::Hash(QLatin1String(password)),
                    Sql::YesNo(active), department});
        c.passwords.insert(id, QLatin1String(password));
        return id;
    };
    const int mb = addOperator("MB", "Max Berger", "max1", qc, true);
    const int ls = addOperator("LS", "Lena Schmid", "lena1", qc, true);
    addOperator("PW", "Peter Wyss", "peter1", qc, false);

    // Research & Development, created with its administrator as the department screen does it.
    const int rdAdmin = addOperator("TF", "Tom Fischer", "admin2", qc, true);
    const int rd =
        Insert(db,
               QStringLiteral("INSERT INTO department (Deparment, Adresse, Plz, Ort, logo, Active, fk_admin) "
                              "VALUES (?, ?, ?, ?, NULL, -1, ?)"),
               {QStringLiteral("Research & Development"), QStringLiteral("Forschungsweg 3"), QStringLiteral("4058"),
                QStringLiteral("Basel"), rdAdmin});
    Sql::Exec(db, QStringLiteral("UPDATE operator SET fk_department = ? WHERE id = ?"), {rd, rdAdmin});
    const int sb = addOperator("SB", "Sara Brunner", "sara1", rd, true);

    auto addLab = [&](const char *name, bool active) {
        return Insert(db, QStringLiteral("INSERT INTO lab (Labor, active) VALUES (?, ?)"),
                      {QString::fromUtf8(name), Sql::YesNo(active)});
    };
    const int lab1 = addLab("QC Lab 1.04", true);
    const int lab2 = addLab("QC Lab 1.07", true);
    const int lab3 = addLab("R&D Lab 3.12", true);
    addLab("Old building B12", false);

    auto addManufacturer = [&](const char *name, bool active) {
        return Insert(db, QStringLiteral("INSERT INTO manufacturer (Producent, active) VALUES (?, ?)"),
                      {QString::fromUtf8(name), Sql::YesNo(active)});
    };
    const int pipetta = addManufacturer("Pipetta Instruments", true);
    const int liquitek = addManufacturer("Liquitek", true);
    const int microdos = addManufacturer("Microdos", true);

    c.tipId = Insert(db, QStringLiteral("INSERT INTO tip (Spitze, Type, KatNr, active) VALUES (?, ?, ?, -1)"),
                     {QStringLiteral("Pipetta Instruments"), QStringLiteral("Standard 2-200 \u00b5l"),
                      QStringLiteral("PT-200-960")});
    Insert(db, QStringLiteral("INSERT INTO tip (Spitze, Type, KatNr, active) VALUES (?, ?, ?, -1)"),
           {QStringLiteral("Liquitek"), QStringLiteral("Filter 1000 \u00b5l"), QStringLiteral("LQ-F1000")});

    const int sopId = Insert(
        db, QStringLiteral("INSERT INTO sop (name, \"number\", version, Activ) VALUES (?, ?, ?, -1)"),
        {QStringLiteral("Gravimetric check of piston pipettes"), QStringLiteral("SOP-QC-014"), QStringLiteral("3.0")});
    Insert(
        db, QStringLiteral("INSERT INTO sop (name, \"number\", version, Activ) VALUES (?, ?, ?, 0)"),
        {QStringLiteral("Gravimetric check of piston pipettes"), QStringLiteral("SOP-QC-014"), QStringLiteral("2.1")});

    auto addMethod = [&](const char *name, int channels, int measurements, QVector<double> volumes,
                         QVector<double> accuracy, QVector<double> precision) {
        QVariantList values{QString::fromUtf8(name), channels, measurements, int(volumes.size())};
        for (int i = 0; i < 4; ++i) {
            const bool used = i < volumes.size();
            values << (used ? QVariant(volumes[i]) : QVariant()) << (used ? QVariant(accuracy[i]) : QVariant())
                   << (used ? QVariant(precision[i]) : QVariant());
        }
        const int id =
            Insert(db,
                   QStringLiteral("INSERT INTO method (Methodnam, Active, channels, no_of_measurements, "
                                  "no_of_volumes, volume_1, accuracy_1, precision_1, volume_2, accuracy_2, "
                                  "precision_2, volume_3, accuracy_3, precision_3, volume_4, accuracy_4, precision_4) "
                                  "VALUES (?, -1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   values);
        return Method{id, measurements, volumes, accuracy, precision};
    };
    const Method fixed100 = addMethod("Fixed 100 \u00b5l", 1, 10, {100}, {0.8}, {0.3});
    const Method var200 = addMethod("Variable 20-200 \u00b5l", 1, 4, {20, 100, 200}, {2.5, 0.8, 0.6}, {0.7, 0.3, 0.2});
    const Method var1000 = addMethod("Variable 100-1000 \u00b5l", 1, 4, {100, 250, 500, 1000}, {3.0, 1.2, 0.8, 0.6},
                                     {0.6, 0.3, 0.25, 0.2});
    const Method multi = addMethod("8-channel 10-100 \u00b5l", 8, 4, {10, 50, 100}, {2.4, 1.6, 0.8}, {1.6, 0.6, 0.3});

    // A manual balance with a valid calibration and one whose calibration has expired.
    auto addBalance = [&](const char *type, const char *serial, const char *inventory, int calibratedDaysAgo) {
        const int id = Insert(db,
                              QStringLiteral("INSERT INTO balance (Typ, SerNr, inventory_no, Datum, Active, "
                                             "balance_connected, Port, Baud, Databits, Parity, Stopbit, Receive, "
                                             "Protocol, units, fk_env_sensor) VALUES (?, ?, ?, ?, -1, 0, "
                                             "'/dev/ttyUSB0', '9600', '8', 'NONE', '1', 'TERM', 'NONE', 'mg', 0)"),
                              {QString::fromUtf8(type), QString::fromUtf8(serial), QString::fromUtf8(inventory),
                               DbDate::ToText(today.addYears(-4))});
        const QDate service = today.addDays(-calibratedDaysAgo);
        Insert(db,
               QStringLiteral("INSERT INTO balance_service (fk_balance, fk_service_type, PrufDatum, Period, DatumBis, "
                              "notes) VALUES (?, 0, ?, 365, ?, ?)"),
               {id, DbDate::ToText(service), DbDate::ToText(service.addDays(365)),
                QStringLiteral("Annual calibration by the service provider")});
        return id;
    };
    c.balanceId = addBalance("Microbalance MB-6", "B248011234", "INV-BAL-001", 120);
    // It reads thousandths of a milligram, as ISO 8655-6 asks for the demonstration's smallest test
    // volume (10 ul); its certificate states 0.004 mg (k=1); the room's thermometer, barometer and
    // hygrometer are good to 0.2 degC, 1 hPa and 3 %RH.
    Sql::Exec(db,
              QStringLiteral("UPDATE balance SET readability_mg = 0.001, calibration_uncertainty_mg = 0.004, "
                             "thermometer_uncertainty_c = 0.2, barometer_uncertainty_hpa = 1, "
                             "hygrometer_uncertainty_rh = 3 WHERE id = ?"),
              {c.balanceId});
    addBalance("Semi-micro balance SM225", "B237770042", "INV-BAL-002", 400);

    struct Pipette {
        const char *serial;
        const char *inventory;
        int manufacturer;
        int type;
        int channels;
        double volume;
        double lowest; // lower limit of a variable pipette's range; 0 for a fixed one
        const Method *method;
        int operatorId;
        int lab;
        int department;
        int interval;
        int dueInDays;   // next check date relative to today
        double lastBias; // systematic error of the newest check, %
        bool active;
        int checks;
        const char *notes;
    };
    const Pipette pipettes[] = {
        {"PA100-17432", "QC-P-0001", pipetta, 1, 1, 100, 0, &fixed100, mb, lab1, qc, 180, 95, 0.2, true, 3,
         "Fixed-volume pipette for buffer preparation."},
        {"PA200-20511", "QC-P-0002", pipetta, 2, 1, 200, 20, &var200, mb, lab1, qc, 180, 4, -0.1, true, 2, ""},
        {"LQ1000-88120", "QC-P-0003", liquitek, 2, 1, 1000, 100, &var1000, ls, lab2, qc, 90, -12, 0.1, true, 2,
         "Overdue: check before use."},
        {"LQ1000-88121", "QC-P-0004", liquitek, 2, 1, 1000, 100, &var1000, ls, lab2, qc, 90, 0, 1.9, true, 2,
         "Last check failed: sent for repair."},
        {"MD8-100-5520", "QC-P-0005", microdos, 2, 8, 100, 10, &multi, mb, lab1, qc, 120, 40, 0.3, true, 1,
         "8-channel pipette for plate work."},
        {"PA200-20517", "QC-P-0006", pipetta, 2, 1, 200, 20, &var200, ls, lab2, qc, 180, 150, 0.0, true, 0,
         "New, not yet checked."},
        {"PA100-11002", "QC-P-0007", pipetta, 1, 1, 100, 0, &fixed100, mb, lab1, qc, 180, 60, 0.1, false, 1,
         "Retired."},
        {"LQ1000-90001", "RD-P-0001", liquitek, 2, 1, 1000, 100, &var1000, sb, lab3, rd, 180, 30, 0.2, true, 1, ""},
        {"PA200-30440", "RD-P-0002", pipetta, 2, 1, 200, 20, &var200, sb, lab3, rd, 180, 2, -0.3, true, 1, ""},
    };
    for (const Pipette &p : pipettes) {
        const QDate due = today.addDays(p.dueInDays);
        const int id = Insert(db,
                              QStringLiteral("INSERT INTO pipette (name_serial_no, inventory_no, fk_manufacturer, "
                                             "fk_pipette_type, channels, end_volume, start_volume, fk_method, fk_sop, "
                                             "fk_operator, fk_lab, fk_department, purchase_date, check_interval_days, "
                                             "next_check_date, notes, image, active) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)"),
                              {QLatin1String(p.serial), QLatin1String(p.inventory), p.manufacturer, p.type, p.channels,
                               p.volume, p.lowest > 0 ? QVariant(p.lowest) : QVariant(), p.method->id, sopId,
                               p.operatorId, p.lab, p.department, DbDate::ToText(today.addYears(-3)), p.interval,
                               DbDate::ToText(due), QString::fromUtf8(p.notes), Sql::YesNo(p.active)});
        // Checks go back from the last one, which sets the current due date: a passed check the
        // interval before it, a failed one on the day itself.
        const QDate last = due.addDays(p.lastBias > 1.0 ? 0 : -p.interval);
        for (int n = 1; n <= p.checks; ++n) {
            const QDate day = last.addDays(-(p.checks - n) * p.interval);
            const bool newest = n == p.checks;
            AddCheck(c, id, p.department, day, p.operatorId, newest ? p.lastBias : 0.1, 0.05);
        }
        if (p.checks == 0 || !p.active)
            Sql::Exec(db, QStringLiteral("UPDATE pipette SET next_check_date = ? WHERE id = ?"),
                      {DbDate::ToText(due), id});
    }
    Services::setMessages(&previousMessages);
}

} // namespace DemoData
