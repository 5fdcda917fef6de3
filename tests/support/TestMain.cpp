// Test entry: an offscreen application, the recording message service, a fixed clock and a fixed
// locale, so texts and dates are the same on every machine.
#include "TestMessageService.h"
#include "app/Clock.h"
#include "app/PasswordStore.h"
#include "app/Services.h"
#include "app/VolumetraApplication.h"

#include <QApplication>
#include <QLocale>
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
    VolumetraApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    testing::UnitTest::GetInstance()->listeners().Append(new ServicesReset);
    // Fixtures store many passwords; the strength of the hash is not what the tests look at.
    PasswordStore::SetCost(PasswordStore::Cost::Minimal);
    return RUN_ALL_TESTS();
}
