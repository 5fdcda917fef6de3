// Test entry: an offscreen application, the recording message service, a fixed clock and a fixed
// locale, so texts and dates are the same on every machine.
#include "TestMessageService.h"
#include "base/Clock.h"
#include "base/Services.h"
#include "db/PasswordStore.h"
#include "widgets/VolumetraApplication.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class ServicesReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override {
        TestMessageService::instance().clear();
        Services::setMessages(&TestMessageService::instance());
        Services::setClock(nullptr);
    }
};
} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen screen is a 1280 x 720 laptop screen, the smallest every window must fit.
    QTemporaryDir screenConfig;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screenConfig.isValid()) {
        QFile file(screenConfig.filePath(QStringLiteral("screen.json")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 720,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.fileName().toLocal8Bit());
        }
    }
    VolumetraApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::UnitTest::GetInstance()->listeners().Append(new ServicesReset);
    // Fixtures store many passwords; the strength of the hash is not what the tests look at.
    PasswordStore::SetCost(PasswordStore::Cost::Minimal);
    return RUN_ALL_TESTS();
}
