// What the check set-up holds for one check and the check window reads while it runs: the
// pipette, the check record, the balance with its serial settings, and the environment with its
// conversion factor (these two change with every sensor reading).
#pragma once

#include <QString>

struct CheckSession {
    int PipetteId = -1;
    int Channels = 1;
    bool Continuing = false;
    int CheckId = -1;
    // The claim on the check while this program run weighs it (empty when it holds none).
    QString ClaimToken;
    int BalanceId = -1;
    bool BalanceConnected = false;
    QString BalanceUnits = QStringLiteral("-");
    double UnitFactor = 0;
    QString Port;
    int Baud = 0;
    int Databits = 0;
    QString Parity, Stopbit, Receive, Protocol;
    bool ServiceDue = false;
    int EnvSensorId = -1;
    double Temperature = -1;
    double Pressure = -1;
    double Humidity = -1;
    double ConversionFactor = 0;
};
