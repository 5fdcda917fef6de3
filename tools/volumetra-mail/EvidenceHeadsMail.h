// The weekly message to the department administrators with the heads of the database's two
// chains (the newest audit entry and the newest check seal, number and hash). Kept in their
// mailboxes, outside the database, the heads show when records were later cut off or the chains
// recomputed: a later message, or "volumetra-db verify --anchor", with lower numbers or other
// hashes for the same numbers. Sent by the reminder run once a week, whether or not anything is due.
#pragma once

#include "MailMessage.h"
#include "db/EvidenceAnchor.h"

#include <QDate>
#include <QSqlDatabase>

namespace EvidenceHeadsMail {
// The interval between two messages, in days.
constexpr int kIntervalDays = 7;

// reportLanguage: 2 German, anything else English.
MailMessage Compose(const MailAddress &from, const MailAddress &to, int reportLanguage,
                    const EvidenceAnchor::Heads &heads, const QString &databaseName);

// The administrators of the active departments with a usable address, each once.
QList<MailAddress> Recipients(const QSqlDatabase &db);

// Whether a week has passed since the last message (none sent yet counts as due).
bool Due(const QSqlDatabase &db, const QDate &today);
// Records the day the heads went out.
void RecordSent(const QSqlDatabase &db, const QDate &today);
} // namespace EvidenceHeadsMail
