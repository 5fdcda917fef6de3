// One workstation at a time weighs a check in progress. The workstation that starts or continues
// a check claims it in the database with its computer, user and program instance and a lease; the
// lease is renewed with every weighing and while the check window is open, so a workstation that
// crashed or lost the network blocks the check only until its lease runs out. On the same computer
// a claim whose program instance is gone (the program crashed or was killed) is taken at once;
// two running instances on one computer exclude each other like two computers. Every statement is a single conditional
// UPDATE, which the database carries out atomically: of two workstations asking at once, one gets it.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <optional>

namespace CheckClaim {
// How long a claim holds without renewal, and how often the check window renews it.
constexpr int LeaseSeconds = 120;
constexpr int RenewSeconds = 30;

// The computer's name as the other workstations are shown it.
QString ThisWorkstation();
// A new token for one program run's claim.
QString NewToken();

struct Holder {
    QString workstation;
    QDateTime since;
    QDateTime until;
    QString user;     // empty for a claim made before users were recorded
    QString instance; // ProcessInstance of the program run
    QString token;
};

// The values a claim made now by this program run stores besides workstation and token: user
// and instance.
QVariantList ThisRun();

// The lease end of a claim made or renewed now.
QDateTime LeaseEnd();
// Takes the check in progress for the token unless a live claim of another token holds it; the
// other holder otherwise (nothing when the check is no longer in progress at all).
bool Take(const QSqlDatabase &db, int checkId, const QString &workstation, const QString &token,
          std::optional<Holder> *holder = nullptr);
// Extends the token's lease; false when the claim was lost (another workstation took the check
// after the lease ran out).
bool Renew(const QSqlDatabase &db, int checkId, const QString &token);
// Gives the check free; nothing happens when the token no longer holds it.
void Release(const QSqlDatabase &db, int checkId, const QString &token);
// A live claim on the check by another token than the given one; a claim of a program instance
// of this workstation that is no longer running counts as none.
std::optional<Holder> HeldElsewhere(const QSqlDatabase &db, int checkId, const QString &token = QString(),
                                    const QString &workstation = ThisWorkstation());
// "This check is in progress on <computer> since <time>." and when it may be taken over.
QString InProgressText(const Holder &holder);
} // namespace CheckClaim
