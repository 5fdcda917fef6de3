#include "CheckRun.h"
#include "base/NumberText.h"

#include "ChannelStatistics.h"
#include "CheckClaim.h"
#include "DecisionRule.h"
#include "MeasurementUncertainty.h"
#include "base/Clock.h"
#include "base/MessageService.h"
#include "base/Services.h"
#include "base/Util.h"
#include "base/VolumetraError.h"
#include "base/WeighingText.h"
#include "db/CheckSeal.h"
#include "db/DbDate.h"
#include "db/Sql.h"

#include <QLocale>
#include <cmath>

CheckRun::CheckRun(QSqlDatabase db, const CheckSession &session) : m_db(std::move(db)), m_session(session) {}

void CheckRun::Start() {
    finished = false;
    K = m_session.Channels;
    const RecordSet check =
        RecordSet::Load(m_db, QStringLiteral("SELECT * FROM pipette_check WHERE id = ?"), {m_session.CheckId});
    if (check.isEmpty())
        throw VolumetraError(
            QStringLiteral("The check with the database ID %1 no longer exists.").arg(m_session.CheckId));
    m_pipetteId = check.value(0, "fk_pipette").toInt();
    checkNumber = check.value(0, "number").toInt();
    checkStart = DbDate::FromVariant(check.value(0, "timestamp"));
    const RecordSet method = RecordSet::Load(m_db, QStringLiteral("SELECT * FROM method WHERE method.id = ?"),
                                             {check.value(0, "fk_method")});
    if (method.isEmpty())
        throw VolumetraError(QStringLiteral("The checking method of this check no longer exists."));
    N = method.value(0, "no_of_measurements").toInt();
    V = std::clamp(method.value(0, "no_of_volumes").toInt(), 1, 4);
    for (int i = 0; i < V; ++i) {
        volume[i] = method.value(0, QStringLiteral("volume_%1").arg(i + 1)).toDouble();
        accuracyLimit[i] = method.value(0, QStringLiteral("accuracy_%1").arg(i + 1)).toDouble();
        precisionLimit[i] = method.value(0, QStringLiteral("precision_%1").arg(i + 1)).toDouble();
    }
    decisionRule = DecisionRule::FromValue(method.value(0, "decision_rule").toInt());
    const RecordSet balance = RecordSet::Load(
        m_db,
        QStringLiteral("SELECT readability_mg, calibration_uncertainty_mg, evaporation_mg, thermometer_uncertainty_c, "
                       "barometer_uncertainty_hpa, hygrometer_uncertainty_rh FROM balance WHERE id = ?"),
        {check.value(0, "fk_balance")});
    const auto balanceValue = [&](const char *column, double fallback) {
        const QVariant value = balance.isEmpty() ? QVariant() : balance.value(0, column);
        return value.isNull() ? fallback : value.toDouble();
    };
    readability = balanceValue("readability_mg", MeasurementUncertainty::kDefaultReadability);
    calibrationUncertainty = balanceValue("calibration_uncertainty_mg", MeasurementUncertainty::kDefaultCalibration);
    evaporation = balanceValue("evaporation_mg", 0.0);
    temperatureHalfWidth =
        balanceValue("thermometer_uncertainty_c", MeasurementUncertainty::kDefaultTemperatureHalfWidth);
    pressureHalfWidth = balanceValue("barometer_uncertainty_hpa", MeasurementUncertainty::kDefaultPressureHalfWidth);
    humidityHalfWidth = balanceValue("hygrometer_uncertainty_rh", MeasurementUncertainty::kDefaultHumidityHalfWidth);
    const RecordSet sop =
        RecordSet::Load(m_db, QStringLiteral("SELECT * FROM sop WHERE sop.id = ?"), {check.value(0, "fk_sop")});
    sopText = sop.isEmpty()
                  ? QString()
                  : sop.value(0, "name").toString() + QStringLiteral(", ") + sop.value(0, "number").toString() +
                        QStringLiteral(", ") + sop.value(0, "version").toString();

    v = k = m = 0;
    prompt.clear();
    currentResultId = -1;
    if (m_session.Continuing) {
        const RecordSet last = RecordSet::Load(
            m_db,
            QStringLiteral("SELECT id, test_volume_no AS last_test_volume_no, channel AS last_channel, "
                           "(SELECT count(*) FROM raw_data WHERE fk_channel_result = channel_result.id) AS weighings "
                           "FROM channel_result WHERE fk_pipette_check = ? "
                           "ORDER BY test_volume_no DESC, channel DESC, channel_result.id DESC LIMIT 1"),
            {m_session.CheckId});
        if (!last.isEmpty()) {
            const int lastVolume = last.value(0, "last_test_volume_no").toInt();
            const int lastChannel = last.value(0, "last_channel").toInt();
            const int weighings = last.value(0, "weighings").toInt();
            if (weighings < N) {
                // A channel left unfinished (the program ended in the middle of it): go on with its
                // next weighing, so nothing already weighed is lost.
                v = lastVolume - 1;
                k = lastChannel - 1;
                m = weighings;
                currentResultId = last.value(0, "id").toInt();
            } else if (lastChannel < K) {
                v = lastVolume - 1;
                k = lastChannel;
            } else {
                v = lastVolume;
                k = 0;
            }
        }
    }
    if (v >= V) {
        // Every channel is stored already; only the final evaluation is missing.
        QStringList notices;
        Sql::Transaction transaction(m_db);
        EvaluatePipetteCheck(notices);
        transaction.commit();
        finished = true;
        k = K;
        m = N;
        for (const QString &notice : notices)
            Services::messages().ShowMessage(notice);
        return;
    }
    if (currentResultId < 0)
        CreateChannelResultEntry();
}

void CheckRun::CreateChannelResultEntry() {
    m_result.reset();
    currentResultId =
        Sql::Exec(
            m_db,
            QStringLiteral("INSERT INTO channel_result (fk_pipette_check, \"timestamp\", test_volume_no, "
                           "test_volume, channel, raw_mean, volume_mean, volume_sd, accuracy, accuracy_spec, "
                           "\"precision\", precision_spec, passed) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0, ?, 0, ?, 0)"),
            {m_session.CheckId, DbDate::ToText(Services::clock().now()), v + 1, volume[v], k + 1, accuracyLimit[v],
             precisionLimit[v]})
            .lastInsertId()
            .toInt();
}

bool CheckRun::Plausible(const QString &text, double mass) const {
    // Under an unknown balance unit or an environment out of range every weighing is 0 mg or
    // 0 \u00b5l by rule, and the set-up said so already.
    const double factor = m_session.ConversionFactor;
    if (m_session.UnitFactor == 0 || factor == 0)
        return true;
    const double testVolume = volume[v];
    const double volumeUl = mass * factor;
    if (!std::isfinite(volumeUl) || std::fabs(volumeUl) > 1000 * std::max(testVolume, 1.0)) {
        Services::messages().ShowMessage(
            QStringLiteral("'%1' cannot be a weighing of %2 \u00b5l: it is more than a thousand times the test volume. "
                           "It was not stored; check the value and enter the weighing again.")
                .arg(text, NumberText::Plain(testVolume, 0)));
        return false;
    }
    if (volumeUl >= 0.5 * testVolume && volumeUl <= 1.5 * testVolume)
        return true;
    // Storing it is the choice to make on purpose: Enter and Escape store nothing.
    return Services::messages().AskChoice(
               QStringLiteral("The weighing '%1' gives %2 \u00b5l, outside 50 % to 150 % of the test volume of %3 "
                              "\u00b5l. A typing error or a wrong setting of the pipette?\n\nStore it only if it "
                              "really is what was weighed; otherwise nothing is stored and you enter the weighing "
                              "again.")
                   .arg(text, NumberText::Plain(volumeUl, 2), NumberText::Plain(testVolume, 0)),
               {QStringLiteral("Store it as it is"), QStringLiteral("Do not store it")}, 1) == 0;
}

bool CheckRun::SaveMeasurement(const QString &fieldText, const std::function<void()> &showSaved,
                               const QDateTime &arrivedAt) {
    MessageService &messages = Services::messages();
    const QString text = Util::Trim(fieldText);
    if (finished) {
        messages.ShowMessage(QStringLiteral("Check is finished, ignoring weighing value: '") + text + '\'');
        return false;
    }
    if (text.isEmpty()) {
        messages.ShowMessage(QStringLiteral("The weighing value field is empty."));
        return false;
    }
    // A maker's print line says whether the reading may be stored; what is not stable, or not in
    // the balance's unit, is refused and the check stays at the same weighing.
    const WeighingText::BalanceReading reading = WeighingText::ReadBalanceLine(text);
    const QString refusal = WeighingText::RefusalMessage(reading, text, m_session.BalanceUnits);
    if (!refusal.isEmpty()) {
        messages.ShowMessage(refusal);
        return false;
    }
    if (text.size() > kMaxRawLength) {
        messages.ShowMessage(QStringLiteral("The weighing text has %1 characters, more than the %2 a weighing can "
                                            "keep; it was not taken. Check the balance's print format (or the "
                                            "typed value) and enter the weighing again.")
                                 .arg(text.size())
                                 .arg(kMaxRawLength));
        return false;
    }
    double mass = 0;
    try {
        const double value = reading.state == WeighingText::BalanceReading::State::Stable
                                 ? reading.value
                                 : WeighingText::ParseBalanceValue(text);
        mass = value * m_session.UnitFactor;
    } catch (const VolumetraError &error) {
        // What to do first; the reading rule's own words after it.
        messages.ShowMessage(QStringLiteral("'%1' is not a weighing value Volumetra can read, so it was not stored. "
                                            "Enter the number the balance shows, for example 99.71 or 99,71, and "
                                            "save again.\n\nDetails: ")
                                 .arg(text) +
                             QStringLiteral("Failed to parse balance input '") + text + QStringLiteral("'. ") +
                             QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message());
        return false;
    }
    if (!Plausible(text, mass))
        return false;

    if (claimLost) {
        messages.ShowMessage(QStringLiteral("This check is no longer held by this workstation; the weighing was not "
                                            "saved."));
        return false;
    }
    // A weighing whose fate is unknown comes first: the check goes on only from a known state.
    if (m_unconfirmed && !ResolveUnconfirmed(showSaved))
        return false;
    // The weighing, the evaluation it completes and the next channel's row are stored together,
    // and the position moves only once they are; messages wait until then.
    const Position before = position();
    QStringList notices;
    bool newEntry = false, nextVolume = false;
    int rawId = -1, measurement = m + 1, resultId = currentResultId;
    try {
        Sql::Transaction transaction(m_db);
        // The lease is renewed with every weighing; a check taken over elsewhere gets no more.
        if (!ClaimHolds()) {
            transaction.rollback();
            ShowClaimLost();
            return false;
        }
        const double factor = m_session.ConversionFactor;
        rawId = Sql::Exec(m_db,
                          QStringLiteral("INSERT INTO raw_data (fk_channel_result, measurement_no, \"timestamp\", "
                                         "mass_raw, mass_mg, temperature, pressure, humidity, conversion_factor, "
                                         "volume_ul) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {currentResultId, m + 1,
                           DbDate::ToText(arrivedAt.isValid() ? arrivedAt : Services::clock().now()), text, mass,
                           m_session.Temperature, m_session.Pressure, m_session.Humidity, factor, mass * factor})
                    .lastInsertId()
                    .toInt();
        ++m;
        if (m >= N) {
            EvaluateChannelResult(notices);
            ++k;
            m = 0;
            newEntry = true;
        }
        if (k >= K) {
            ++v;
            k = 0;
            nextVolume = true;
            newEntry = true;
        }
        if (v >= V) {
            EvaluatePipetteCheck(notices);
            finished = true;
            k = K;
            m = N;
            newEntry = false;
        }
        if (newEntry)
            CreateChannelResultEntry();
        transaction.commit();
        savedResultId = resultId;
        savedRawId = rawId;
    } catch (const VolumetraError &) {
        // A lost connection may have taken only the commit's reply: the weighing is read back
        // before the operator is asked for it again, so it is never stored twice.
        const Position after = position();
        moveTo(before);
        if (rawId < 0 || !Sql::ConnectionLost(m_db))
            throw;
        const std::optional<bool> stored = WeighingStored(rawId, resultId, measurement);
        if (!stored) {
            m_unconfirmed = Unconfirmed{rawId, resultId, measurement, after};
            messages.ShowMessage(QStringLiteral("The connection to the database server was lost while this weighing "
                                                "was being saved, and the server cannot be reached now. Whether the "
                                                "weighing was stored is checked as soon as the server answers again; "
                                                "until then nothing more is saved."));
            return false;
        }
        if (!*stored)
            throw EDatabaseError(QStringLiteral("The connection to the database server was lost; this weighing was "
                                                "not saved. Please send it again."));
        moveTo(after);
        savedResultId = resultId;
        savedRawId = rawId;
    } catch (...) {
        moveTo(before);
        throw;
    }
    const QString next = finished || !newEntry ? QString()
                         : nextVolume          ? QStringLiteral("Next test volume")
                                               : QStringLiteral("Next channel");
    // With a balance connected the window says it without a box, so the operator weighs on.
    prompt = promptInWindow ? next : QString();
    if (showSaved)
        showSaved();
    for (const QString &notice : notices)
        messages.ShowMessage(notice);
    if (!promptInWindow && !next.isEmpty())
        messages.ShowMessage(next);
    return true;
}

void CheckRun::moveTo(const Position &p) {
    v = p.v;
    k = p.k;
    m = p.m;
    currentResultId = p.currentResultId;
    finished = p.finished;
    m_result.reset();
}

std::optional<bool> CheckRun::WeighingStored(int rawId, int resultId, int measurement) {
    if (!Sql::Reconnect(m_db))
        return std::nullopt;
    try {
        return Sql::Scalar(m_db,
                           QStringLiteral("SELECT count(*) FROM raw_data WHERE id = ? AND fk_channel_result = ? AND "
                                          "measurement_no = ? AND attempt = 1"),
                           {rawId, resultId, measurement})
                   .toInt() == 1;
    } catch (const VolumetraError &) {
        return std::nullopt;
    }
}

bool CheckRun::ResolveUnconfirmed(const std::function<void()> &showSaved) {
    const Unconfirmed u = *m_unconfirmed;
    const std::optional<bool> stored = WeighingStored(u.rawId, u.resultId, u.measurement);
    MessageService &messages = Services::messages();
    if (!stored) {
        messages.ShowMessage(QStringLiteral("The database server still cannot be reached. Whether the last weighing "
                                            "was stored is not known yet; this value was not saved."));
        return false;
    }
    m_unconfirmed.reset();
    if (*stored) {
        moveTo(u.after);
        savedResultId = u.resultId;
        savedRawId = u.rawId;
        if (showSaved)
            showSaved();
    }
    messages.ShowMessage(
        (*stored ? QStringLiteral("The connection to the database server is back: the weighing sent before it was "
                                  "lost had been stored.")
                 : QStringLiteral("The connection to the database server is back: the weighing sent before it was "
                                  "lost had not been stored.")) +
        QStringLiteral(" This value was not saved; please send measurement %1 now.").arg(m + 1));
    return false;
}

UncertaintyInputs CheckRun::WeighingInputs(const QSqlDatabase &db, int resultId) {
    UncertaintyInputs inputs;
    inputs.readability = inputs.calibration = inputs.evaporation = 0;
    double mass = 0, factor = 0, temperature = 0, pressure = 0, humidity = 0;
    QSqlQuery query = Sql::Exec(db,
                                QStringLiteral("SELECT volume_ul, mass_mg, conversion_factor, temperature, pressure, "
                                               "humidity FROM raw_data WHERE fk_channel_result = ? "
                                               "ORDER BY measurement_no"),
                                {resultId});
    while (query.next()) {
        inputs.volumes.append(query.value(0).toDouble());
        mass += query.value(1).toDouble();
        factor += query.value(2).toDouble();
        temperature += query.value(3).toDouble();
        pressure += query.value(4).toDouble();
        humidity += query.value(5).toDouble();
    }
    const int n = int(inputs.volumes.size());
    if (n > 0) {
        inputs.meanMass = mass / n;
        inputs.conversionFactor = factor / n;
        inputs.temperature = temperature / n;
        inputs.pressure = pressure / n;
        inputs.humidity = humidity / n;
    }
    return inputs;
}

void CheckRun::EvaluateChannelResult(QStringList &notices) {
    m_result.reset();
    UncertaintyInputs inputs = WeighingInputs(m_db, currentResultId);
    inputs.readability = readability;
    inputs.calibration = calibrationUncertainty;
    inputs.evaporation = evaporation;
    inputs.temperatureHalfWidth = temperatureHalfWidth;
    inputs.pressureHalfWidth = pressureHalfWidth;
    inputs.humidityHalfWidth = humidityHalfWidth;
    const int n = int(inputs.volumes.size());
    if (n != N) {
        notices << QStringLiteral("Expected %1, found: %2").arg(N).arg(n);
        return;
    }
    const ChannelStatistics s =
        ChannelStatistics::Evaluate(inputs.volumes, volume[v], accuracyLimit[v], precisionLimit[v]);
    const MeasurementUncertainty u = MeasurementUncertainty::Evaluate(inputs);
    const bool passed = DecisionRule::Passes(DecisionRule::FromValue(decisionRule), s, u.valid ? u.expanded : -1.0,
                                             volume[v], accuracyLimit[v]);
    // The result keeps what its uncertainty was evaluated with, so that its budget can be shown
    // and checked later whatever the balance record says by then.
    const QVariant none;
    Sql::Exec(m_db,
              QStringLiteral("UPDATE channel_result SET volume_mean = ?, volume_sd = ?, accuracy = ?, "
                             "\"precision\" = ?, passed = ?, uncertainty = ?, coverage_factor = ?, effective_dof = ?, "
                             "budget_readability_mg = ?, budget_calibration_mg = ?, budget_evaporation_mg = ?, "
                             "budget_temperature_c = ?, budget_pressure_hpa = ?, budget_humidity_rh = ? WHERE id = ?"),
              {s.mean, s.sd, s.accuracy, s.precision, Sql::YesNo(passed), u.valid ? QVariant(u.expanded) : none,
               u.valid ? QVariant(u.coverageFactor) : none,
               u.valid && std::isfinite(u.effectiveDegreesOfFreedom) ? QVariant(u.effectiveDegreesOfFreedom) : none,
               readability, calibrationUncertainty, evaporation, temperatureHalfWidth, pressureHalfWidth,
               humidityHalfWidth, currentResultId});
}

void CheckRun::EvaluatePipetteCheck(QStringList &notices) {
    const RecordSet results = RecordSet::Load(
        m_db, QStringLiteral("SELECT passed FROM channel_result WHERE fk_pipette_check = ?"), {m_session.CheckId});
    if (results.rowCount() != K * V) {
        notices
            << QStringLiteral("Expected number of channel results: %1, found: %2").arg(K * V).arg(results.rowCount());
        return;
    }
    bool passed = true;
    for (int r = 0; r < results.rowCount(); ++r)
        passed = passed && results.value(r, 0).toInt() != 0;
    // A finished check is nobody's to weigh any more: its claim ends with it.
    Sql::Exec(m_db,
              QStringLiteral("UPDATE pipette_check SET fk_check_status = ?, claim_workstation = NULL, claim_token = "
                             "NULL, claim_since = NULL, claim_until = NULL WHERE id = ?"),
              {passed ? 3 : 4, m_session.CheckId});
    CheckSeal::Seal(m_db, m_session.CheckId);
    const int interval =
        Sql::Scalar(m_db, QStringLiteral("SELECT check_interval_days FROM pipette WHERE id = ?"), {m_pipetteId})
            .toInt();
    const QDate today = Services::clock().today();
    // Where and when, so that an administrator's window opened before learns who changed it.
    Sql::Exec(m_db,
              QStringLiteral("UPDATE pipette SET next_check_date = ?, changed_on = ?, changed_at = ? WHERE id = ?"),
              {DbDate::ToText(passed ? today.addDays(interval) : today), Util::ComputerName(),
               DbDate::ToText(Services::clock().now()), m_pipetteId});
}

bool CheckRun::ContinueLater() {
    // Another workstation weighs the check now: its rows are not this window's to touch.
    if (claimLost)
        return true;
    if (m > 0) {
        Services::messages().ShowMessage(QStringLiteral("It is only possible to interrupt a pipette check when the "
                                                        "current test volume and channel is finished"));
        return false;
    }
    Sql::Transaction transaction(m_db);
    if (!ClaimHolds()) {
        transaction.rollback();
        ShowClaimLost();
        return true;
    }
    m_result.reset();
    Sql::Exec(m_db, QStringLiteral("DELETE FROM channel_result WHERE id = ?"), {currentResultId});
    CheckClaim::Release(m_db, m_session.CheckId, m_session.ClaimToken);
    transaction.commit();
    currentResultId = -1;
    return true;
}

bool CheckRun::CancelCheck(const QString &comment) {
    if (Util::IsBlank(comment) && hasProgress()) {
        Services::messages().ShowMessage(QStringLiteral("Please enter a comment."));
        return false;
    }
    if (!Util::ConfirmAction())
        return false;
    Sql::Transaction transaction(m_db);
    if (!ClaimHolds()) {
        transaction.rollback();
        ShowClaimLost();
        return true;
    }
    m_result.reset();
    if (m == 0)
        Sql::Exec(m_db, QStringLiteral("DELETE FROM channel_result WHERE id = ?"), {currentResultId});
    if (hasProgress()) {
        Sql::Exec(m_db,
                  QStringLiteral("UPDATE pipette_check SET fk_check_status = 2, notes = ?, claim_workstation = NULL, "
                                 "claim_token = NULL, claim_since = NULL, claim_until = NULL WHERE id = ?"),
                  {Util::Trim(comment), m_session.CheckId});
        CheckSeal::Seal(m_db, m_session.CheckId);
    } else
        Sql::Exec(m_db, QStringLiteral("DELETE FROM pipette_check WHERE id = ?"), {m_session.CheckId});
    transaction.commit();
    currentResultId = -1;
    return true;
}

void CheckRun::Finish(const QString &comment) {
    Sql::Exec(m_db, QStringLiteral("UPDATE pipette_check SET notes = ? WHERE id = ?"),
              {Util::Trim(comment), m_session.CheckId});
}

bool CheckRun::ClaimHolds() {
    if (CheckClaim::Renew(m_db, m_session.CheckId, m_session.ClaimToken))
        return true;
    claimLost = true;
    return false;
}

void CheckRun::ShowClaimLost() const {
    const std::optional<CheckClaim::Holder> holder = CheckClaim::HeldElsewhere(m_db, m_session.CheckId);
    Services::messages().ShowMessage(
        (holder ? CheckClaim::InProgressText(*holder)
                : QStringLiteral("This check is no longer held by this workstation: its claim ran out while "
                                 "Volumetra could not reach the database.")) +
        QStringLiteral("\nNothing more is saved in this window; please close it."));
}

bool CheckRun::RenewClaim() {
    if (finished || claimLost)
        return !claimLost;
    if (ClaimHolds())
        return true;
    ShowClaimLost();
    return false;
}

void CheckRun::ReleaseClaim() {
    if (!claimLost)
        CheckClaim::Release(m_db, m_session.CheckId, m_session.ClaimToken);
}

QString CheckRun::Instructions(bool automatic) const {
    if (finished)
        return QStringLiteral("This check is finished.");
    const QString start = (prompt.isEmpty() ? QString() : prompt + QStringLiteral(": ")) +
                          QStringLiteral("Pipette %1 \u00b5l with channel %2 (measurement %3")
                              .arg(NumberText::Plain(volume[v], 0))
                              .arg(k + 1)
                              .arg(m + 1);
    if (automatic)
        return start +
               QStringLiteral("). Press the print button on the balance to send the weighing value to Volumetra.");
    return start +
           QStringLiteral("). Enter the weighing value into the field. Then click 'Save value' or press 'Enter'.");
}

CheckRun::Result CheckRun::ResultText() const {
    // Most weighings change nothing it shows: read again only when a channel result was written
    // or the check moved on.
    const int current = finished ? -1 : currentResultId;
    if (m_result && m_result->resultId == current && m_result->finished == finished)
        return m_result->result;
    const Result result = ReadResult();
    m_result = CachedResult{current, finished, result};
    return result;
}

CheckRun::Result CheckRun::ReadResult() const {
    const RecordSet rows = RecordSet::Load(
        m_db,
        QStringLiteral("SELECT accuracy, accuracy_spec, \"precision\", precision_spec, uncertainty, test_volume "
                       "FROM channel_result WHERE fk_pipette_check = ? AND channel_result.id <> ? "
                       "ORDER BY test_volume_no, channel"),
        {m_session.CheckId, finished ? -1 : currentResultId});
    using DecisionRule::Verdict;
    const DecisionRule::Rule rule = DecisionRule::FromValue(decisionRule);
    bool tooLow = false, tooHigh = false, random = false;
    // The first result that cannot be judged, and the one whose uncertainty takes the largest
    // share of the permissible systematic error.
    int notJudgeable = -1, worstRatioRow = -1;
    double worstRatio = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QVariant uncertainty = rows.value(r, 4);
        const double u = uncertainty.isNull() ? -1.0 : uncertainty.toDouble();
        const double testVolume = rows.value(r, 5).toDouble(), accuracyLimit = rows.value(r, 1).toDouble();
        // Imprecision and inaccuracy are judged apart, so that a channel failing both is named for both.
        if (!DecisionRule::WithinLimit(rows.value(r, 2).toDouble(), rows.value(r, 3).toDouble()))
            random = true;
        switch (DecisionRule::Judge(rule, rows.value(r, 0).toDouble(), accuracyLimit, 0.0, rows.value(r, 3).toDouble(),
                                    u, testVolume)) {
        case Verdict::TooRandom:
            random = true;
            break;
        case Verdict::TooLow:
            tooLow = true;
            break;
        case Verdict::TooHigh:
            tooHigh = true;
            break;
        case Verdict::NotJudgeable:
            if (notJudgeable < 0)
                notJudgeable = r;
            break;
        case Verdict::Passed:
            break;
        }
        const double ratio = DecisionRule::UncertaintyRatio(u, testVolume, accuracyLimit);
        if (ratio > worstRatio) {
            worstRatio = ratio;
            worstRatioRow = r;
        }
    }
    // Every criterion that failed is named, each in its own line.
    QStringList failures;
    if (random)
        failures << QStringLiteral("Failed precision (too much random error). The pipette requires service.");
    if (tooLow)
        failures << QStringLiteral("Failed accuracy (volume systematically too low). This can possibly be corrected by "
                                   "calibrating the pipette.");
    if (tooHigh)
        failures << QStringLiteral("Failed accuracy (volume systematically too high). This can possibly be corrected "
                                   "by calibrating the pipette.");
    Result result;
    if (!failures.isEmpty())
        result = {failures.join('\n'), Qt::red};
    else if (notJudgeable >= 0) {
        const QVariant u = rows.value(notJudgeable, 4);
        const double testVolume = rows.value(notJudgeable, 5).toDouble();
        const QString limit = NumberText::Plain(rows.value(notJudgeable, 1).toDouble(), 2);
        const QString volume = NumberText::General(testVolume);
        result = {
            u.isNull()
                ? QStringLiteral("Cannot be judged without a measurement uncertainty: at %1 \u00b5l none is known, and "
                                 "the guard-banded rule needs it. This says nothing about the pipette.")
                      .arg(volume)
                : QStringLiteral("Cannot be judged with this measurement uncertainty: at %1 \u00b5l the expanded "
                                 "uncertainty U = %2 \u00b5l is %3 % of "
                                 "the test volume, more than the inaccuracy limit of +/- %4 %, so the "
                                 "guard-banded rule cannot show conformity whatever the pipette delivers. This "
                                 "says nothing about the pipette; a balance with a finer readability, more "
                                 "weighings or more exact environment readings are needed.")
                      .arg(volume, NumberText::Plain(u.toDouble(), 4),
                           NumberText::Plain(u.toDouble() / testVolume * 100.0, 2), limit),
            Qt::red};
    } else if (finished)
        result = {QStringLiteral("Passed."), QColor(0, 128, 0)};
    else
        result = {QStringLiteral("In progress."), Qt::black};
    if (worstRatio > DecisionRule::kMaxUncertaintyRatio)
        result.note =
            QStringLiteral("Note: at %1 \u00b5l the expanded uncertainty is %2 times the maximum "
                           "permissible systematic error (more than 1/3); the balance, the number of "
                           "weighings or the environment readings limit what this check can show.")
                .arg(NumberText::General(rows.value(worstRatioRow, 5).toDouble()), NumberText::Plain(worstRatio, 2));
    return result;
}

RecordSet CheckRun::ChannelResultRows(int fromResultId) const {
    const int current = finished ? -1 : currentResultId;
    // The row being weighed shows "-" and "In progress" instead of its (still zero) results.
    return RecordSet::Load(
        m_db,
        QStringLiteral(
            "SELECT channel_result.id AS channel_result_id"
            "  , FORMAT(channel_result.\"timestamp\", 'General Date') AS channel_result_timestamp"
            "  , FORMAT(test_volume, '0') AS channel_result_test_volume"
            "  , channel AS channel_result_channel"
            "  , IIF(channel_result.id = ?, '-', FORMAT(volume_mean, '#,##0.000000')) AS channel_result_volume_mean"
            "  , IIF(channel_result.id = ?, '-', FORMAT(accuracy, '0.00')) AS channel_result_accuracy"
            "  , IIF(channel_result.id = ?, '-', FORMAT(accuracy_spec, '0.00')) AS channel_result_accuracy_spec"
            "  , IIF(channel_result.id = ?, '-', FORMAT(\"precision\", '0.00')) AS channel_result_precision"
            "  , IIF(channel_result.id = ?, '-', FORMAT(precision_spec, '0.00')) AS channel_result_precision_spec"
            "  , IIF(channel_result.id = ? OR uncertainty IS NULL, '-', FORMAT(uncertainty, '#,##0.0000') || "
            "IIF(coverage_factor IS NULL OR coverage_factor = 2, '', ' (k = ' || FORMAT(coverage_factor, '0.00') || "
            "')')) AS channel_result_uncertainty"
            "  , IIF(channel_result.id = ?, 'In progress', IIF(passed <> 0, 'Passed', 'Failed')) "
            "AS channel_result_status_display"
            " FROM channel_result WHERE fk_pipette_check = ? AND channel_result.id >= ?"
            " ORDER BY channel_result.test_volume_no, channel_result.channel"),
        {current, current, current, current, current, current, current, m_session.CheckId, fromResultId});
}

RecordSet CheckRun::RawDataRows(int afterRawId) const {
    // The check's weighings are found through the index of its channel results: a join filtered
    // on the check instead makes SQLite sift every channel result of the database.
    return RecordSet::Load(
        m_db,
        QStringLiteral("SELECT raw_data.id AS raw_data_id"
                       "  , FORMAT(raw_data.\"timestamp\", 'General Date') AS raw_data_timestamp"
                       "  , FORMAT(channel_result.test_volume, '0') AS channel_result_test_volume"
                       "  , channel_result.channel AS channel_result_channel"
                       "  , raw_data.measurement_no, raw_data.mass_raw"
                       "  , FORMAT(raw_data.mass_mg, '#,##0.000000') AS mass_mg"
                       "  , FORMAT(raw_data.temperature, '0.0') AS temperature"
                       "  , FORMAT(raw_data.pressure, '0.0') AS pressure"
                       "  , FORMAT(raw_data.humidity, '0.0') AS humidity"
                       "  , FORMAT(raw_data.conversion_factor, '0.000000000000') AS conversion_factor"
                       "  , FORMAT(raw_data.volume_ul, '#,##0.000000') AS volume_ul"
                       " FROM raw_data INNER JOIN channel_result ON channel_result.id = raw_data.fk_channel_result"
                       " WHERE raw_data.fk_channel_result IN"
                       " (SELECT id FROM channel_result WHERE fk_pipette_check = ?) AND raw_data.id > ?"
                       " ORDER BY raw_data.\"timestamp\" ASC, raw_data.id ASC"),
        {m_session.CheckId, afterRawId});
}
