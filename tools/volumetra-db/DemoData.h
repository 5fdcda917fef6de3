// A small, realistic laboratory for a new database: two departments with operators, master data,
// balances with services, pipettes and finished checks, so the overview shows valid, due-soon and
// invalid rows at once. Dates are laid out around the given day.
#pragma once

#include <QDate>
#include <QSqlDatabase>

namespace DemoData {
// Fills a database that holds only what Schema::CreateNewDatabase wrote.
void Insert(const QSqlDatabase &db, const QDate &today);
} // namespace DemoData
