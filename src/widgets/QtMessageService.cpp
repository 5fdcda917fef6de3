#include "QtMessageService.h"

#include "base/Globals.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
QString Title() {
    const QString title = AppGlobals().ProgramTitle;
    return title.isEmpty() ? QStringLiteral("Volumetra") : title;
}
} // namespace

// Texts may quote stored or received text: shown as typed, never read as markup.
void QtMessageService::ShowMessage(const QString &text) {
    QMessageBox box(QMessageBox::Information, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtMessageService::AskYesCancel(const QString &question) {
    QMessageBox box(QMessageBox::Question, Title(), question, QMessageBox::Yes | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

bool QtMessageService::AskText(const QString &question, QString &text) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), Title(), question, QLineEdit::Normal, QString(), &ok);
    if (ok)
        text = answer;
    return ok;
}

void QtMessageService::ShowError(const QString &text) {
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int QtMessageService::AskChoice(const QString &question, const QStringList &buttons, int defaultButton) {
    QMessageBox box(QMessageBox::Question, Title(), question, QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> added;
    for (const QString &text : buttons)
        added << box.addButton(text, QMessageBox::ActionRole);
    if (defaultButton >= 0 && defaultButton < added.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(added[defaultButton]));
    // Escape closes the box without a choice.
    QAbstractButton *none = box.addButton(QMessageBox::Cancel);
    none->hide();
    box.setEscapeButton(none);
    box.exec();
    return int(added.indexOf(box.clickedButton()));
}
