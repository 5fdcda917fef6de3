#include "CheckSetup.h"
#include "base/NumberText.h"

#include "CheckClaim.h"
#include "ConversionFactor.h"
#include "DecisionRule.h"
#include "Iso8655Limits.h"
#include "MeasurementUncertainty.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "base/WeighingText.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "db/PasswordStore.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QLocale>
#include <algorithm>

CheckSetup::CheckSetup(QSqlDatabase db, ConfigFile config)
    : workstation(CheckClaim::ThisWorkstation()), m_db(std::move(db)), m_config(std::move(config)) {}

namespace {
int ConfigInteger(const ConfigFile &config, const char *key) {
    bool ok = false;
    const int value = config.ReadConfigFileValue(QLatin1String(key), QStringLiteral("-1")).toInt(&ok);
    return ok ? value : -1;
}
} // namespace

void CheckSetup::FormShow(int pipetteId, int departmentId) {
    session = CheckSession();
    session.PipetteId = pipetteId;
    const RecordSet p = RecordSet::Load(
        m_db,
        QStringLiteral("SELECT pipette.channels, pipette.fk_sop AS pipette_fk_sop, manufacturer.Producent AS "
                       "ManufacturerDisplay, method.id AS method_id, method.Active AS method_active, method.Methodnam "
                       "AS method_name, pipette.name_serial_no, pipette.inventory_no, pipette.end_volume, "
                       "pipette.check_interval_days FROM pipette "
                       "INNER JOIN manufacturer ON manufacturer.id = pipette.fk_manufacturer "
                       "INNER JOIN method ON method.id = pipette.fk_method "
                       "INNER JOIN lab ON lab.id = pipette.fk_lab WHERE pipette.id = ?"),
        {pipetteId});
    if (p.isEmpty())
        throw VolumetraError(QStringLiteral("The pipette with the database ID %1 no longer exists.").arg(pipetteId));
    session.Channels = p.value(0, "channels").toInt();
    pipette.manufacturer = p.value(0, "ManufacturerDisplay").toString();
    pipette.nameSerialNo = p.value(0, "name_serial_no").toString();
    pipette.inventoryNo = p.value(0, "inventory_no").toString();
    pipette.endVolume = p.value(0, "end_volume");
    pipette.methodName = p.value(0, "method_name").toString();
    pipette.methodId = p.value(0, "method_id").toInt();
    pipette.methodActive = p.value(0, "method_active").toInt() != 0;
    pipette.defaultSop = p.value(0, "pipette_fk_sop").toInt();
    pipette.checkIntervalDays = p.value(0, "check_interval_days").toInt();

    operators = Lookup::Load(m_db,
                             QStringLiteral("SELECT id, Visum FROM operator WHERE Active <> 0 AND fk_department = ? "
                                            "ORDER BY Visum"),
                             {departmentId});
    tips = Lookup::Load(m_db,
                        QStringLiteral("SELECT id AS Id, Spitze || ', ' || Type || ', ' || KatNr AS Display FROM tip "
                                       "WHERE tip.active <> 0 ORDER BY Spitze, Type, KatNr"));
    sops =
        Lookup::Load(m_db, QStringLiteral("SELECT id AS Id, name || ', ' || \"number\" || ', ' || version AS Display "
                                          "FROM sop WHERE Activ <> 0 ORDER BY name, \"number\", version"));
    balances = Lookup::Load(m_db, QStringLiteral("SELECT id, Typ FROM balance WHERE Active <> 0 ORDER BY Typ"));

    const RecordSet last = RecordSet::Load(
        m_db,
        QStringLiteral("SELECT * FROM pipette_check WHERE fk_pipette = ? ORDER BY \"number\" DESC, pipette_check.id "
                       "DESC LIMIT 1"),
        {pipetteId});
    record = Record();
    claimedElsewhere.clear();
    if (!last.isEmpty() && last.value(0, "fk_check_status").toInt() == 1) {
        session.Continuing = true;
        session.CheckId = last.value(0, "id").toInt();
        record.id = session.CheckId;
        record.number = last.value(0, "number").toInt();
        record.fk_operator = last.value(0, "fk_operator").toInt();
        record.fk_tip = last.value(0, "fk_tip").toInt();
        record.tip_lot_no = last.value(0, "tip_lot_no").toString();
        record.fk_sop = last.value(0, "fk_sop").isNull() ? -1 : last.value(0, "fk_sop").toInt();
        record.fk_balance = last.value(0, "fk_balance").toInt();
        record.fk_method = last.value(0, "fk_method").toInt();
        record.timestamp = DbDate::FromVariant(last.value(0, "timestamp"));
        if (const auto holder = CheckClaim::HeldElsewhere(m_db, session.CheckId, QString(), workstation))
            claimedElsewhere = CheckClaim::InProgressText(*holder);
    } else {
        record.number = last.isEmpty() ? 1 : last.value(0, "number").toInt() + 1;
        record.fk_method = pipette.methodId;
        record.fk_operator = ConfigInteger(m_config, "operator.id");
        record.fk_sop = pipette.defaultSop;
        record.fk_balance = ConfigInteger(m_config, "balance.id");
    }
    UpdateBalanceInfo(Lookup::IndexOf(balances, record.fk_balance) >= 0 || session.Continuing ? record.fk_balance : -1);
    UpdateConversionFactor(QString(), QString(), QString());
}

void CheckSetup::UpdateBalanceInfo(int balanceId) {
    session.BalanceId = balanceId;
    record.fk_balance = balanceId;
    session.Port.clear();
    session.Baud = session.Databits = 0;
    session.Parity.clear();
    session.Stopbit.clear();
    session.Receive.clear();
    session.Protocol.clear();
    const RecordSet b = balanceId < 1
                            ? RecordSet()
                            : RecordSet::Load(m_db, QStringLiteral("SELECT * FROM balance WHERE id = ?"), {balanceId});
    if (b.isEmpty()) {
        session.BalanceId = balanceId < 1 ? balanceId : -1;
        temperatureRange = pressureRange = humidityRange = QStringLiteral("-");
        session.BalanceConnected = false;
        session.BalanceUnits = QStringLiteral("-");
        session.UnitFactor = 0;
        session.ServiceDue = false;
        session.EnvSensorId = -1;
        sensorName.clear();
        balanceName.clear();
        balanceReadability.clear();
        return;
    }
    temperatureRange = QStringLiteral("15 - 30");
    pressureRange = QStringLiteral("800 - 1100");
    humidityRange = QStringLiteral("0 - 80");
    balanceName = b.value(0, "Typ").toString();
    balanceReadability = b.value(0, "readability_mg");
    session.BalanceConnected = b.value(0, "balance_connected").toInt() != 0;
    session.BalanceUnits = b.value(0, "units").toString();
    bool known = false;
    session.UnitFactor = WeighingText::UnitFactor(session.BalanceUnits, &known);
    if (!known)
        Services::messages().ShowMessage(QStringLiteral("Unhandled balance unit: '") + session.BalanceUnits +
                                         QStringLiteral("'. Check the balance configuration."));
    session.Port = b.value(0, "Port").toString();
    session.Baud = b.value(0, "Baud").toInt();
    session.Databits = b.value(0, "Databits").toInt();
    session.Parity = b.value(0, "Parity").toString();
    session.Stopbit = b.value(0, "Stopbit").toString();
    session.Receive = b.value(0, "Receive").toString();
    session.Protocol = b.value(0, "Protocol").toString();
    const QVariant due = Sql::Scalar(m_db,
                                     QStringLiteral("SELECT DatumBis FROM balance_service WHERE (fk_balance = ?) AND "
                                                    "(fk_service_type = 0) ORDER BY PrufDatum DESC, "
                                                    "balance_service.id DESC LIMIT 1"),
                                     {balanceId});
    session.ServiceDue = !due.isNull() && Services::clock().today() >= DbDate::DateOf(due);
    session.EnvSensorId = b.value(0, "fk_env_sensor").toInt();
    sensorName = session.EnvSensorId > 0 ? Sql::Scalar(m_db, QStringLiteral("SELECT name FROM env_sensor WHERE id = ?"),
                                                       {session.EnvSensorId})
                                               .toString()
                                         : QString();
}

void CheckSetup::UpdateConversionFactor(const QString &temperature, const QString &pressure, const QString &humidity) {
    session.Temperature = session.Pressure = session.Humidity = -1;
    double *targets[3] = {&session.Temperature, &session.Pressure, &session.Humidity};
    const QString texts[3] = {temperature, pressure, humidity};
    for (int i = 0; i < 3; ++i) {
        if (Util::IsBlank(texts[i]))
            continue;
        bool ok = false;
        const double value = NumberText::ParseEditable(texts[i], &ok);
        if (!ok)
            break;
        *targets[i] = value;
    }
    using namespace ConversionFactor;
    const bool inRange = session.Temperature >= MinTemperature && session.Temperature <= MaxTemperature &&
                         session.Pressure >= MinPressure && session.Pressure <= MaxPressure &&
                         session.Humidity >= MinHumidity && session.Humidity <= MaxHumidity;
    session.ConversionFactor =
        inRange ? CalculateConversionFactor(session.Temperature, session.Pressure, session.Humidity) : 0;
}

QString CheckSetup::BalanceFitProblem() const {
    const RecordSet method = RecordSet::Load(
        m_db, QStringLiteral("SELECT no_of_volumes, volume_1, volume_2, volume_3, volume_4 FROM method WHERE id = ?"),
        {record.fk_method});
    if (method.isEmpty())
        return QString();
    double smallest = 0;
    const int volumes = std::clamp(method.value(0, "no_of_volumes").toInt(), 1, 4);
    for (int i = 0; i < volumes; ++i) {
        const double volume = method.value(0, QStringLiteral("volume_%1").arg(i + 1)).toDouble();
        if (volume > 0 && (smallest == 0 || volume < smallest))
            smallest = volume;
    }
    if (smallest <= 0)
        return QString();
    const double required = Iso8655Limits::RequiredReadability(smallest);
    const QString needs = QStringLiteral("the smallest test volume of the method, %1 \u00b5l, needs a balance "
                                         "readability of %2 mg or finer (ISO 8655-6)")
                              .arg(NumberText::General(smallest), NumberText::General(required));
    if (balanceReadability.isNull())
        return QStringLiteral("The balance '%1' has no readability entered (the uncertainty counts it as %2 mg); %3.")
            .arg(balanceName, NumberText::General(MeasurementUncertainty::kDefaultReadability), needs);
    const double readability = balanceReadability.toDouble();
    if (DecisionRule::WithinLimit(readability, required))
        return QString();
    return QStringLiteral("The balance '%1' reads %2 mg; %3.")
        .arg(balanceName, NumberText::General(readability), needs);
}

QString CheckSetup::sopText() const {
    const int index = Lookup::IndexOf(sops, record.fk_sop);
    return index < 0 ? QString() : sops[index].text;
}

bool CheckSetup::StartOrContinueCheck(const QString &password) {
    MessageService &messages = Services::messages();
    startedElsewhere = false;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    auto refuse = [&](const QString &text) {
        messages.ShowMessage(text);
        return false;
    };
    if (Lookup::IndexOf(operators, record.fk_operator) < 0)
        return refuse(QStringLiteral("Please select an operator."));
    if (Util::IsBlank(password))
        return refuse(QStringLiteral("Please enter the operator password."));
    if (Util::Trim(password).size() > PasswordStore::kMaximumLength)
        return refuse(QStringLiteral("Incorrect password."));
    // The password is compared as typed.
    if (!PasswordStore::Verify(m_db, record.fk_operator, password))
        return refuse(QStringLiteral("Incorrect password."));
    if (Lookup::IndexOf(tips, record.fk_tip) < 0)
        return refuse(QStringLiteral("Please select pipette tips."));
    if (Lookup::IndexOf(sops, record.fk_sop) < 0)
        return refuse(QStringLiteral("Please select a standard operating procedure."));
    if (session.BalanceId < 1)
        return refuse(QStringLiteral("Please select a balance."));
    if (session.ServiceDue)
        return refuse(QStringLiteral("The selected balance requires a calibration service.\nPlease ask your department "
                                     "administrator to create a new\ncalibration service entry for this balance "
                                     "(administration area)."));
    if (session.Temperature == -1)
        return refuse(QStringLiteral("Temperature: Please enter a decimal number."));
    if (session.Pressure == -1)
        return refuse(QStringLiteral("Pressure:  Please enter a decimal number."));
    if (session.Humidity == -1)
        return refuse(QStringLiteral("Humidity:  Please enter a decimal number."));
    using namespace ConversionFactor;
    if (session.Temperature < MinTemperature || session.Temperature > MaxTemperature)
        return refuse(QStringLiteral("Temperature out of range: %1 - %2 \u00b0C.")
                          .arg(locale.toString(MinTemperature, 'f', 1), locale.toString(MaxTemperature, 'f', 1)));
    if (session.Pressure < MinPressure || session.Pressure > MaxPressure)
        return refuse(QStringLiteral("Pressure out of range: %1 - %2 hPa.")
                          .arg(locale.toString(MinPressure, 'f', 0), locale.toString(MaxPressure, 'f', 0)));
    if (session.Humidity < MinHumidity || session.Humidity > MaxHumidity)
        return refuse(QStringLiteral("Humidity out of range: %1 - %2 %.")
                          .arg(locale.toString(MinHumidity, 'f', 1), locale.toString(MaxHumidity, 'f', 1)));

    // A balance too coarse for the test volumes is the operator's decision, and the record says so.
    QString balanceNote;
    if (!session.Continuing) {
        const QString problem = BalanceFitProblem();
        if (!problem.isEmpty()) {
            if (!messages.AskYesCancel(problem + QStringLiteral("\n\nThe check report will state that the check was "
                                                                "made with this balance. Start the check anyway?")))
                return false;
            balanceNote = problem + QStringLiteral(" The operator confirmed the check with this balance.");
        }
    }

    const QString token = CheckClaim::NewToken();
    if (session.Continuing) {
        std::optional<CheckClaim::Holder> holder;
        if (!CheckClaim::Take(m_db, session.CheckId, workstation, token, &holder))
            return refuse(holder ? CheckClaim::InProgressText(*holder)
                                 : QStringLiteral("This check is no longer in progress: it has been finished or "
                                                  "cancelled on another workstation."));
    } else {
        // The start is one step: inside the write transaction the pipette's checks are read again,
        // so of two workstations starting at once the second finds the first one's check. The
        // database's keys (one number, one check in progress per pipette) stand behind this.
        // The check's time and its claim follow the server's clock.
        Database::MeasureServerClock(m_db);
        Sql::Transaction transaction(m_db);
        const RecordSet last = RecordSet::Load(
            m_db,
            QStringLiteral("SELECT id, \"number\", fk_check_status FROM pipette_check WHERE fk_pipette = ? ORDER BY "
                           "\"number\" DESC, pipette_check.id DESC LIMIT 1"),
            {session.PipetteId});
        if (!last.isEmpty() && last.value(0, "fk_check_status").toInt() == 1) {
            transaction.rollback();
            const std::optional<CheckClaim::Holder> holder =
                CheckClaim::HeldElsewhere(m_db, last.value(0, "id").toInt(), QString(), workstation);
            startedElsewhere = true;
            return refuse(holder ? QStringLiteral("A check of this pipette has been started on another workstation "
                                                  "meanwhile.\n") +
                                       CheckClaim::InProgressText(*holder)
                                 : QStringLiteral("A check of this pipette has been started on another workstation "
                                                  "meanwhile. It is in progress and can be continued here."));
        }
        record.number = last.isEmpty() ? 1 : last.value(0, "number").toInt() + 1;
        record.timestamp = Services::clock().now();
        record.id = Sql::Exec(m_db,
                              QStringLiteral(
                                  "INSERT INTO pipette_check (fk_pipette, \"number\", \"timestamp\", "
                                  "fk_operator, fk_method, fk_sop, fk_balance, balance_connected, "
                                  "fk_env_sensor, fk_tip, tip_lot_no, fk_check_status, notes, balance_note, "
                                  "claim_workstation, claim_token, claim_since, claim_until, claim_user, "
                                  "claim_instance) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, '', ?, ?, ?, ?, ?, ?, ?)"),
                              QVariantList{session.PipetteId, record.number, DbDate::ToText(record.timestamp),
                                           record.fk_operator, record.fk_method, record.fk_sop, session.BalanceId,
                                           Sql::YesNo(session.BalanceConnected), std::max(0, session.EnvSensorId),
                                           record.fk_tip, Util::Trim(record.tip_lot_no),
                                           balanceNote.isEmpty() ? QVariant() : QVariant(balanceNote), workstation,
                                           token, DbDate::ToText(record.timestamp),
                                           DbDate::ToText(CheckClaim::LeaseEnd())} +
                                  CheckClaim::ThisRun())
                        .lastInsertId()
                        .toInt();
        transaction.commit();
        session.CheckId = record.id;
    }
    session.ClaimToken = token;
    // Only a convenience for the next check: a settings file that cannot be written (an
    // installation owned by another user) must not stop this one.
    m_config.RememberConfigFileValue(QStringLiteral("operator.id"), QString::number(record.fk_operator));
    m_config.RememberConfigFileValue(QStringLiteral("balance.id"), QString::number(session.BalanceId));
    return true;
}
