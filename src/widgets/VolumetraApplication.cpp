#include "VolumetraApplication.h"

#include "base/MessageService.h"
#include "base/Services.h"
#include "base/VolumetraError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

VolumetraApplication::VolumetraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

QString VolumetraApplication::ErrorText(const std::exception &error) { return ::ErrorText(error); }

namespace {
// The characters of the clipboard a paste into the field cannot take: a field cuts a pasted text
// at its length without a word, so the user is told.
qsizetype PasteOverflow(QObject *receiver, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
        return 0;
    const auto *edit = qobject_cast<const QLineEdit *>(receiver);
    if (!edit || edit->isReadOnly() || !edit->isEnabled() || !QGuiApplication::clipboard())
        return 0;
    const qsizetype pasted = QGuiApplication::clipboard()->text().size();
    const qsizetype length = edit->text().size() - edit->selectedText().size() + pasted;
    return length > edit->maxLength() ? length - edit->maxLength() : 0;
}
} // namespace

QString VolumetraApplication::PasteCutText(qsizetype cut, int maxLength) {
    return QStringLiteral("This field holds at most %1 characters: the last %2 characters of the pasted text were "
                          "not taken. Check the field, and shorten the text where it matters.")
        .arg(maxLength)
        .arg(cut);
}

bool VolumetraApplication::notify(QObject *receiver, QEvent *event) {
    // A label shows its text as written: stored names and notes are never read as markup. The
    // few labels meant as markup (a link) say so.
    if (event->type() == QEvent::Polish)
        if (auto *label = qobject_cast<QLabel *>(receiver); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    try {
        const qsizetype cut = PasteOverflow(receiver, event);
        const bool handled = QApplication::notify(receiver, event);
        if (cut > 0)
            Services::messages().ShowMessage(PasteCutText(cut, static_cast<QLineEdit *>(receiver)->maxLength()));
        return handled;
    } catch (const std::exception &error) {
        Services::handleError(error);
    }
    return false;
}
