#include "Screenshot.h"
#include "TestMessageService.h"
#include "app/DataDirForm.h"
#include "app/SplashForm.h"
#include "base/VolumetraError.h"

#include <QApplication>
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
              QStringList({"error: FOREIGN KEY constraint failed", "error: out of range"}));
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
