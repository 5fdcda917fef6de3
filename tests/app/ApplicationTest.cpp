#include "Screenshot.h"
#include "TestMessageService.h"
#include "app/DataDirForm.h"
#include "app/SplashForm.h"
#include "base/VolumetraError.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// An object whose event handler fails, as a screen does when the database refuses a statement.
class FailingObject : public QObject {
public:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::User)
            throw EDatabaseError("FOREIGN KEY constraint failed");
        if (e->type() == QEvent::User + 1)
            throw std::runtime_error("out of range");
        return QObject::event(e);
    }
};
} // namespace

TEST(Application, AnEscapedErrorIsShownAndTheProgramGoesOn) {
    FailingObject object;
    QEvent first(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &first));
    QEvent second(QEvent::Type(QEvent::User + 1));
    QCoreApplication::sendEvent(&object, &second);
    EXPECT_EQ(TestMessageService::instance().texts,
              QStringList({"error: This record is still used by other records, so it was not deleted or changed. "
                           "Change or delete those records first.\n\nDetails: FOREIGN KEY constraint failed",
                           "error: Volumetra stopped this action because of an unexpected error; what was saved "
                           "before it stays saved. Try again; if it happens again, tell your administrator what you "
                           "did and the details below.\n\nDetails: out of range"}));
}

TEST(Application, KnownFailuresSayWhatHappenedToTheWorkFirst) {
    const QString locked = "Another workstation is saving to the database just now, so this action was not saved. "
                           "Wait a moment and try again.";
    const QString full = "The disk that holds the database is full, so this action was not saved. Free some space "
                         "on it (or ask your administrator to) and try again.";
    const struct {
        const char *raw;
        QString sentence;
    } cases[] = {
        {"database is locked", locked},
        {"canceling statement due to lock timeout", locked},
        {"database or disk is full", full},
        {"attempt to write a readonly database",
         "The database cannot be written from this workstation, so this action was not saved. Ask your "
         "administrator for write access to the data directory (or the database server), then try again."},
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally",
         "The connection to the database server was lost, so this action was not saved. Check the network; "
         "Volumetra connects again by itself. Then try again."},
        {"FOREIGN KEY constraint failed", "This record is still used by other records, so it was not deleted or "
                                          "changed. Change or delete those records first."},
        {"EComError: TCOMPORT : cannot open COM3\nNo such file or directory",
         "The balance's serial port could not be opened, so weighings cannot come from the balance. Check that the "
         "balance is switched on and its cable plugged in, that no other program uses the port, and that the port "
         "set up for the balance is right; then start the check again."},
        {"EConvertError: '' is not a valid floating point value",
         "A value is not a number Volumetra can read, so it was not taken. Enter it with digits and a comma or "
         "period as the decimal mark (for example 99.71) and try again."},
    };
    for (const auto &c : cases) {
        const QString raw = QString::fromUtf8(c.raw);
        EXPECT_EQ(ErrorText(EDatabaseError(raw)), c.sentence + "\n\nDetails: " + raw) << c.raw;
    }
}

TEST(Application, DataDirectoryWindow) {
    TDataDirFm form;
    form.show();
    SaveScreenshot(&form, "data-directory");
    const struct {
        const char *typed;
        const char *confirmed;
    } cases[] = {{"/srv/lab/data/", "/srv/lab/data"}, {"D:\\lab\\data\\", "D:\\lab\\data"}, {"", ""}};
    for (const auto &c : cases) {
        form.dataDirEdit()->setText(c.typed);
        form.findChild<QPushButton *>("okButton")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.dataDirEdit()->text(), QString::fromUtf8(c.confirmed));
    }
    form.setResult(0);
    form.findChild<QPushButton *>("cancelButton")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(Application, SplashWindow) {
    TSplashFm splash;
    EXPECT_EQ(splash.size(), QSize(512, 512));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    SaveScreenshot(&splash, "splash");
}

TEST(Application, APasteLongerThanTheFieldSaysWhatWasCut) {
    QLineEdit edit;
    edit.setMaxLength(255);
    edit.show();
    edit.setFocus();
    QGuiApplication::clipboard()->setText(QString(300, 'n'));
    TestMessageService::instance().clear();
    QTest::keySequence(&edit, QKeySequence::Paste);
    if (QGuiApplication::clipboard()->text().isEmpty())
        GTEST_SKIP() << "no clipboard on this platform";
    EXPECT_EQ(edit.text().size(), 255);
    EXPECT_EQ(TestMessageService::instance().texts,
              QStringList{"This field holds at most 255 characters: the last 45 characters of the pasted text were not "
                          "taken. Check the field, and shorten the text where it matters."});
    // A paste that fits says nothing.
    edit.clear();
    QGuiApplication::clipboard()->setText("short");
    TestMessageService::instance().clear();
    QTest::keySequence(&edit, QKeySequence::Paste);
    EXPECT_EQ(edit.text(), "short");
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty());
}

TEST(Application, LabelsShowStoredTextAsWritten) {
    QLabel stored(QStringLiteral("<b>SN-1</b> & <i>notes</i>"));
    stored.show();
    EXPECT_EQ(stored.textFormat(), Qt::PlainText);
    QLabel link;
    link.setTextFormat(Qt::RichText);
    link.setText(QStringLiteral("<a href=\"update\">new version</a>"));
    link.show();
    EXPECT_EQ(link.textFormat(), Qt::RichText) << "a label made for markup keeps it";
}
