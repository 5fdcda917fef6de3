// A database of the first program generation (schema version 1): its tables and the columns the
// upgrade reads, with helpers that add rows as the old program stored them, and a realistic
// laboratory of any size.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <array>

class LegacyDatabase {
public:
    // Creates dataDir/database/Volumetra.db at version 1 with the old settings rows; the
    // connection stays open until Close() or destruction.
    explicit LegacyDatabase(const QString &dataDir);
    ~LegacyDatabase();
    LegacyDatabase(const LegacyDatabase &) = delete;
    LegacyDatabase &operator=(const LegacyDatabase &) = delete;

    QSqlDatabase db() const;
    QString fileName() const { return m_fileName; }
    void Close();

    // Inserts one row (column -> value) and returns the row's key.
    int Insert(const QString &table, const QVariantMap &row);

    // Master data of the old kind; the returned key is the table's.
    int AddDepartment(const QString &name);
    int AddOperator(const QString &initials, int department, bool administrator, const QString &password = {});
    int AddSop(const QString &name);
    int AddTip(const QString &maker, const QString &type, const QString &catalogueNo);
    int AddBalance(const QString &type);
    // A method and its test volumes as rows: (volume, channel, accuracy, precision).
    int AddMethod(const QString &name, int measurements, const QVector<std::array<double, 4>> &volumeRows);
    // A pipette of the old kind code 1 to 12 whose manufacturer, operator and laboratory are texts.
    int AddPipette(const QString &name, int kind, int method, int department, const QString &manufacturer,
                   const QString &operatorInitials, const QString &location, int sop);
    // One old per-channel result and its weighing texts; returns the result's Nr.
    int AddResult(int pipette, int checkNumber, int channel, int testVolumeNo, double testVolume, bool passed,
                  int method, int balance, int tip, int sop, const QString &initials, double factor,
                  const QDateTime &at, const QStringList &weighings);

    // A laboratory as a database of the first generation would hold it: three departments with
    // their operators, pipettes of all twelve kind codes, methods with volumes in rows, results
    // with failed channels, weighing texts in g, kg and without unit, balance services with every
    // service code. Adds checks until at least `weighings` weighings are stored.
    void FillRealistic(int weighings);

    // Keys of the realistic laboratory.
    struct Realistic {
        int department = 0, admin = 0, pipette = 0, method = 0, balance = 0, tip = 0, sop = 0;
        int pipettes = 0, results = 0, weighings = 0, checks = 0, failedChecks = 0;
    };
    const Realistic &realistic() const { return m_realistic; }

private:
    QString m_fileName;
    QString m_connection;
    int m_nextResult = 1;
    int m_nextWeighing = 1;
    Realistic m_realistic;
};
