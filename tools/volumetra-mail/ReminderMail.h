// The reminder e-mail of one person: the pipettes they must have checked, one table per
// department with the columns of the due-list printout, as plain text and as HTML, in the report
// language.
#pragma once

#include "MailMessage.h"
#include "reports/DueList.h"

#include <QList>

namespace ReminderMail {

struct Section {
    QString departmentName;
    bool wholeDepartment = false; // the administrator's view: every due pipette of the department
    QList<DueList::Row> rows;
};

// reportLanguage: 2 German, anything else English. days: the reminder limit.
MailMessage Compose(const MailAddress &from, const MailAddress &to, int reportLanguage, int days,
                    const QList<Section> &sections);

// The column titles of the due list in the report language.
QStringList ColumnTitles(int reportLanguage);

} // namespace ReminderMail
