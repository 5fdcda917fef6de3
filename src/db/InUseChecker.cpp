/*
 * Answers whether a master record is referenced. Each check counts the rows that point at the
 * record, through the shared Counted helper.
 */
#include "InUseChecker.h"

#include "Sql.h"

namespace InUseChecker {

namespace {
bool Counted(const QSqlDatabase &db, int id, const char *query) {
    if (id <= 0)
        return false;
    // The id is bound as the only parameter of each statement, and any count above zero means in
    // use.
    return Sql::Scalar(db, QString::fromUtf8(query), {id}).toInt() > 0;
}
} // namespace

bool IsPipetteInUse(const QSqlDatabase &db, int id) {
    return Counted(db, id, "SELECT count(*) FROM pipette_check\n WHERE fk_pipette = ?");
}

bool IsManufacturerInUse(const QSqlDatabase &db, int id) {
    // Only checks count: a manufacturer whose pipettes have never been checked is not in use.
    return Counted(db, id,
                   "SELECT count(*) FROM pipette_check\nINNER JOIN pipette ON pipette.id = pipette_check.fk_pipette\n"
                   "WHERE pipette.fk_manufacturer = ?");
}

bool IsLabInUse(const QSqlDatabase &db, int id) {
    // A lab is in use as soon as a pipette belongs to it, whether or not that pipette was checked.
    return Counted(db, id, "SELECT count(*) FROM pipette\nWHERE pipette.fk_lab = ?");
}

bool IsTipInUse(const QSqlDatabase &db, int id) {
    return Counted(db, id, "SELECT count(*) FROM pipette_check\nWHERE pipette_check.fk_tip = ?");
}

bool IsMethodInUse(const QSqlDatabase &db, int id) {
    return Counted(db, id, "SELECT count(*) FROM pipette_check\nWHERE pipette_check.fk_method = ?");
}

bool IsSopInUse(const QSqlDatabase &db, int id) {
    // A SOP is in use when a check or a pipette refers to it; the pipette query runs only when no
    // check refers to it.
    return Counted(db, id, "SELECT count(*) FROM pipette_check\nWHERE pipette_check.fk_sop = ?") ||
           Counted(db, id, "SELECT count(*) FROM pipette\nWHERE pipette.fk_sop = ?");
}

bool IsOperatorInUse(const QSqlDatabase &db, int id) {
    return Counted(db, id, "SELECT count(*) FROM pipette_check\nWHERE pipette_check.fk_operator = ?");
}

bool IsBalanceInUse(const QSqlDatabase &db, int id) {
    return Counted(db, id, "SELECT count(*) FROM pipette_check\nWHERE pipette_check.fk_balance = ?");
}

} // namespace InUseChecker
