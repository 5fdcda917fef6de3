#include "CheckClaim.h"

#include "base/Clock.h"
#include "base/Services.h"
#include "db/DbDate.h"
#include "db/RecordSet.h"
#include "db/Sql.h"

#include <QLocale>
#include <QSysInfo>
#include <QUuid>

namespace CheckClaim {

namespace {
// A null text would travel as NULL, and a comparison with NULL is never true.
QString NotNull(const QString &token) { return token.isNull() ? QStringLiteral("") : token; }
} // namespace

QString ThisWorkstation() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("an unnamed computer") : name;
}

QString NewToken() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QDateTime LeaseEnd() { return Services::clock().now().addSecs(LeaseSeconds); }

bool Take(const QSqlDatabase &db, int checkId, const QString &workstation, const QString &token,
          std::optional<Holder> *holder) {
    const QDateTime now = Services::clock().now();
    const QSqlQuery taken =
        Sql::Exec(db,
                  QStringLiteral("UPDATE pipette_check SET claim_workstation = ?, claim_token = ?, claim_since = ?, "
                                 "claim_until = ? WHERE id = ? AND fk_check_status = 1 AND (claim_token IS NULL OR "
                                 "claim_token = ? OR claim_until < ?)"),
                  {workstation, token, DbDate::ToText(now), DbDate::ToText(LeaseEnd()), checkId, NotNull(token),
                   DbDate::ToText(now)});
    if (taken.numRowsAffected() == 1)
        return true;
    if (holder)
        *holder = HeldElsewhere(db, checkId, token);
    return false;
}

bool Renew(const QSqlDatabase &db, int checkId, const QString &token) {
    return Sql::Exec(db, QStringLiteral("UPDATE pipette_check SET claim_until = ? WHERE id = ? AND claim_token = ?"),
                     {DbDate::ToText(LeaseEnd()), checkId, token})
               .numRowsAffected() == 1;
}

void Release(const QSqlDatabase &db, int checkId, const QString &token) {
    Sql::Exec(db,
              QStringLiteral("UPDATE pipette_check SET claim_workstation = NULL, claim_token = NULL, claim_since = "
                             "NULL, claim_until = NULL WHERE id = ? AND claim_token = ?"),
              {checkId, token});
}

std::optional<Holder> HeldElsewhere(const QSqlDatabase &db, int checkId, const QString &token) {
    const RecordSet row = RecordSet::Load(
        db,
        QStringLiteral("SELECT claim_workstation, claim_since, claim_until FROM pipette_check WHERE id = ? AND "
                       "fk_check_status = 1 AND claim_token IS NOT NULL AND claim_token <> ? AND claim_until >= ?"),
        {checkId, NotNull(token), DbDate::ToText(Services::clock().now())});
    if (row.isEmpty())
        return std::nullopt;
    return Holder{row.value(0, 0).toString(), DbDate::FromVariant(row.value(0, 1)),
                  DbDate::FromVariant(row.value(0, 2))};
}

QString InProgressText(const Holder &holder) {
    const QLocale locale;
    return QStringLiteral("This check is in progress on %1 since %2.\nIt can be continued here when it is closed "
                          "there, or from %3 if Volumetra has ended there without closing it.")
        .arg(holder.workstation, locale.toString(holder.since, QLocale::ShortFormat),
             locale.toString(holder.until, QLocale::ShortFormat));
}

} // namespace CheckClaim
