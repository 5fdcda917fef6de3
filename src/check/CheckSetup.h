// Preparing a check: the pipette and the lists to choose from, a new check or the continuation of
// the one in progress, the balance's units, serial settings and calibration state, the
// environment and its conversion factor, and the checks before the check may start.
#pragma once

#include "CheckSession.h"
#include "base/ConfigFile.h"
#include "db/Lookup.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QVector>

class CheckSetup {
public:
    struct Pipette {
        QString manufacturer, nameSerialNo, inventoryNo, methodName;
        QVariant endVolume;
        int methodId = -1;
        bool methodActive = true;
        int defaultSop = -1;
        int checkIntervalDays = 0;
    };
    // The check record being prepared; bound to the window's inputs.
    struct Record {
        int id = -1; // -1 until a new check is stored
        int number = 1;
        int fk_operator = -1;
        int fk_tip = -1;
        QString tip_lot_no;
        int fk_sop = -1;
        int fk_balance = -1;
        int fk_method = -1;
        QDateTime timestamp;
    };

    CheckSetup(QSqlDatabase db, ConfigFile config);

    // Loads everything for the pipette; operators are those of the department.
    void FormShow(int pipetteId, int departmentId);
    // A balance was picked: units and unit factor, serial settings, calibration state.
    void UpdateBalanceInfo(int balanceId);
    // The three environment fields changed; blank or unreadable fields count as -1.
    void UpdateConversionFactor(const QString &temperature, const QString &pressure, const QString &humidity);
    // Checks in order; the first failure is shown and false returned. Otherwise the check is
    // claimed for this workstation (a new one is stored with its claim), the operator and balance
    // are remembered where possible, and true is returned.
    bool StartOrContinueCheck(const QString &password);

    // The name this workstation claims checks with.
    QString workstation;
    // The check in progress is being weighed on another workstation: what to tell the operator.
    QString claimedElsewhere;
    // The last start was refused because another workstation started a check of the pipette
    // after this window was prepared; the window shows that check once prepared again.
    bool startedElsewhere = false;

    CheckSession session;
    Record record;
    Pipette pipette;
    QVector<LookupEntry> operators, tips, sops, balances;
    QString sopText() const;
    // "15 - 30", "800 - 1100", "0 - 80", or "-" without a balance.
    QString temperatureRange, pressureRange, humidityRange;
    // The sensor of the chosen balance: its name, or empty without one.
    QString sensorName;
    // The chosen balance's name and readability [mg]; null when none is entered.
    QString balanceName;
    QVariant balanceReadability;

    // Whether the balance's readability suits the smallest test volume of the method (ISO 8655-6);
    // empty when it does, otherwise the reason, naming both.
    QString BalanceFitProblem() const;

private:
    QSqlDatabase m_db;
    ConfigFile m_config;
};
