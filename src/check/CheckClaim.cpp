#include "CheckClaim.h"

#include "base/Clock.h"
#include "base/ProcessInstance.h"
#include "base/Services.h"
#include "base/Util.h"
#include "db/Database.h"
#include "db/DbDate.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QLocale>
#include <QUuid>

namespace CheckClaim {

namespace {
// A null text would travel as NULL, and a comparison with NULL is never true.
QString NotNull(const QString &token) { return token.isNull() ? QStringLiteral("") : token; }
} // namespace

QString ThisWorkstation() { return Util::ComputerName(); }

QVariantList ThisRun() { return {ProcessInstance::UserName(), ProcessInstance::Current()}; }

namespace {
// The claim's holder whatever its lease, or nothing when the check is not claimed.
std::optional<Holder> ReadHolder(const QSqlDatabase &db, int checkId) {
    const RecordSet row = RecordSet::Load(
        db,
        QStringLiteral("SELECT claim_workstation, claim_since, claim_until, claim_user, claim_instance, claim_token "
                       "FROM pipette_check WHERE id = ? AND fk_check_status = 1 AND claim_token IS NOT NULL"),
        {checkId});
    if (row.isEmpty())
        return std::nullopt;
    return Holder{row.value(0, 0).toString(),           DbDate::FromVariant(row.value(0, 1)),
                  DbDate::FromVariant(row.value(0, 2)), row.value(0, 3).toString(),
                  row.value(0, 4).toString(),           row.value(0, 5).toString()};
}

// A claim of this computer whose program is no longer running: the program crashed or was ended.
bool Abandoned(const Holder &holder, const QString &workstation) {
    return holder.workstation == workstation && !holder.instance.isEmpty() &&
           !ProcessInstance::IsRunning(holder.instance);
}
} // namespace

QString NewToken() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QDateTime LeaseEnd() { return Services::clock().now().addSecs(LeaseSeconds); }

namespace {
// The holder as a line of the check's history names it.
QString HolderName(const QString &workstation, const QVariantList &run) {
    return QStringLiteral("%1 (user %2, program %3)").arg(workstation, run.at(0).toString(), run.at(1).toString());
}

// Claims the check for this run where the condition holds. A check that another run held before
// gets a line in its history: when, from which workstation to which.
bool Claim(const QSqlDatabase &db, int checkId, const QString &workstation, const QString &token,
           const QString &condition, const QVariantList &conditionValues) {
    const QDateTime now = Services::clock().now();
    const QVariantList run = ThisRun();
    const QString at = QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return Sql::Exec(db,
                     QStringLiteral("UPDATE pipette_check SET claim_history = COALESCE(claim_history, '') || CASE "
                                    "WHEN claim_workstation IS NOT NULL AND (claim_workstation <> ? OR "
                                    "COALESCE(claim_instance, '') <> ?) THEN ? || claim_workstation || COALESCE(' "
                                    "(user ' || claim_user || ', program ' || claim_instance || ')', '') || ? ELSE '' "
                                    "END, claim_workstation = ?, claim_token = ?, claim_since = ?, claim_until = ?, "
                                    "claim_user = ?, claim_instance = ? WHERE id = ? AND fk_check_status = 1 AND ") +
                         condition,
                     QVariantList{workstation, run.at(1), at + QStringLiteral(" from "),
                                  QStringLiteral(" to ") + HolderName(workstation, run) + '\n', workstation, token,
                                  DbDate::ToText(now), DbDate::ToText(LeaseEnd()), run.at(0), run.at(1), checkId} +
                         conditionValues)
               .numRowsAffected() == 1;
}
} // namespace

bool Take(const QSqlDatabase &db, int checkId, const QString &workstation, const QString &token,
          std::optional<Holder> *holder) {
    // A claim is decided by the server's clock, not by a workstation clock that may run fast.
    Database::MeasureServerClock(db);
    if (Claim(db, checkId, workstation, token,
              QStringLiteral("(claim_token IS NULL OR claim_token = ? OR claim_until < ?)"),
              {NotNull(token), DbDate::ToText(Services::clock().now())}))
        return true;
    // This computer's own claim, left by a program run that has ended: taken at once, provided
    // nobody else took it meanwhile (the holder's token is part of the condition).
    if (const std::optional<Holder> own = ReadHolder(db, checkId); own && Abandoned(*own, workstation)) {
        if (Claim(db, checkId, workstation, token, QStringLiteral("claim_token = ?"), {own->token}))
            return true;
    }
    if (holder)
        *holder = HeldElsewhere(db, checkId, token, workstation);
    return false;
}

bool Renew(const QSqlDatabase &db, int checkId, const QString &token) {
    return Sql::Exec(db, QStringLiteral("UPDATE pipette_check SET claim_until = ? WHERE id = ? AND claim_token = ?"),
                     {DbDate::ToText(LeaseEnd()), checkId, token})
               .numRowsAffected() == 1;
}

void Release(const QSqlDatabase &db, int checkId, const QString &token) {
    Sql::Exec(db,
              // The last holder stays named, so that the next one's taking over is recorded.
              QStringLiteral("UPDATE pipette_check SET claim_token = NULL, claim_since = NULL, claim_until = NULL "
                             "WHERE id = ? AND claim_token = ?"),
              {checkId, token});
}

std::optional<Holder> HeldElsewhere(const QSqlDatabase &db, int checkId, const QString &token,
                                    const QString &workstation) {
    const std::optional<Holder> holder = ReadHolder(db, checkId);
    if (!holder || holder->token == NotNull(token) || holder->until < Services::clock().now() ||
        Abandoned(*holder, workstation))
        return std::nullopt;
    return holder;
}

QString InProgressText(const Holder &holder) {
    const QLocale locale;
    // The computer, and who runs which instance of the program there.
    QString where = holder.workstation;
    if (!holder.user.isEmpty())
        where += QStringLiteral(" (user %1, program %2)").arg(holder.user, holder.instance.section('@', 0, 0));
    return QStringLiteral("This check is in progress on %1 since %2.\nIt can be continued here when it is closed "
                          "there, or from %3 if Volumetra has ended there without closing it.")
        .arg(where, locale.toString(holder.since, QLocale::ShortFormat),
             locale.toString(holder.until, QLocale::ShortFormat));
}

} // namespace CheckClaim
