#include "QtMessageService.h"

#include "Globals.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
QString Title() {
    const QString title = AppGlobals().ProgramTitle;
    return title.isEmpty() ? QStringLiteral("Volumetra") : title;
}
} // namespace

void QtMessageService::ShowMessage(const QString &text) {
    QMessageBox::information(QApplication::activeWindow(), Title(), text, QMessageBox::Ok);
}

bool QtMessageService::AskYesCancel(const QString &question) {
    QMessageBox box(QMessageBox::Question, Title(), question, QMessageBox::Yes | QMessageBox::Cancel,
                    QApplication::activeWindow());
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
    QMessageBox::critical(QApplication::activeWindow(), Title(), text, QMessageBox::Ok);
}
