#include "FixtureDatabase.h"
#include "LocalHttpServer.h"
#include "ModalHelper.h"
#include "Screenshot.h"
#include "TestMessageService.h"
#include "base/Globals.h"
#include "main/MainForm.h"
#include "online/AboutForm.h"
#include "online/ProgramUpdateCheck.h"
#include "online/ProgramUpdateForm.h"
#include "online/RemoteSupportDownload.h"
#include "online/RemoteSupportForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The main window of a laboratory whose config.txt points both services at a server on 127.0.0.1,
// with the temporary folder moved into the test's own directory.
class OnlineWindowsTest : public testing::Test {
protected:
    FixtureDatabase f;
    LocalHttpServer server;
    Globals globals;
    QTemporaryDir temp;
    QByteArray savedTmpDir = qgetenv("TMPDIR");
    QList<QUrl> opened;

    OnlineWindowsTest() {
        globals.InstallDir = f.installDir() + "/";
        globals.ConfigFileName = globals.InstallDir + "config.txt";
        globals.DataDir = f.dataDir();
        globals.ProgramVersion = "1.4.9";
        globals.ProgramTitle = "Volumetra 1.4.9";
        globals.UpdateCheckUrl = server.url("/app/UpdateCheck");
        globals.RemoteSupportUrl = server.url("/app/RemoteSupport");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    ~OnlineWindowsTest() override {
        if (savedTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmpDir);
    }

    void Serve(const QString &path, const QByteArray &body, int status = 200) {
        LocalHttpServer::Response response;
        response.status = status;
        response.body = body;
        server.setResponse(path, response);
    }

    std::unique_ptr<TMainFm> Open() {
        auto window = std::make_unique<TMainFm>(f.dp(), globals);
        const UrlOpener record = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        window->programUpdateForm()->setUrlOpener(record);
        window->remoteSupportForm()->setUrlOpener(record);
        window->remoteSupportForm()->setProgramStarter(
            [record](const QString &file) { return record(QUrl::fromLocalFile(file)); });
        window->aboutForm()->setUrlOpener(record);
        window->setUrlOpener(record);
        window->show();
        window->FormActivate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->updateCheck()->isRunning(); }, 5000));
        return window;
    }

    QString VersionStatus(TMainFm *window) { return window->findChild<QLabel *>("versionStatusLabel")->text(); }

    // Opens "Remote support..." from the Help menu and runs the scenario inside the modal window;
    // whatever the scenario leaves open is closed afterwards.
    void WithRemoteSupport(TMainFm *window, std::function<void(TRemoteSupportFm *)> scenario) {
        bool ran = false;
        WhenModal<TRemoteSupportFm>([&](TRemoteSupportFm *form) {
            ran = true;
            scenario(form);
            if (form->isVisible()) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !form->download()->isRunning(); }, 10000));
                form->done(QDialog::Rejected);
            }
        });
        window->findChild<QAction *>("remoteSupportMenuItem")->trigger();
        EXPECT_TRUE(ran);
    }

    static QByteArray FileContents(const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};
} // namespace

TEST_F(OnlineWindowsTest, UpdateNoticeLeadsToTheDownloadPageAndEndsTheProgram) {
    const QString download = server.url("/app/Download?version=latest");
    Serve("/app/UpdateCheck", "latest.version = 1.5.0\r\ndownload.url = " + download.toLatin1() + "\r\n");
    auto window = Open();
    EXPECT_EQ(server.requests("/app/UpdateCheck"), 1);
    auto *status = window->findChild<QLabel *>("versionStatusLabel");
    EXPECT_TRUE(status->text().contains("(new version available: 1.5.0)")) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("color: #0000ff")) << "blue";
    EXPECT_EQ(status->cursor().shape(), Qt::PointingHandCursor);
    SaveScreenshot(window.get(), "main-window-update-notice");

    // Cancel leaves everything as it was.
    WhenModal<TProgramUpdateFm>(
        [](TProgramUpdateFm *form) { form->findChild<QPushButton *>("cancelButton")->click(); });
    emit status->linkActivated("update");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(window->isVisible());

    bool shown = false;
    WhenModal<TProgramUpdateFm>([&](TProgramUpdateFm *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), "Program update");
        EXPECT_EQ(form->installedVersionLabel()->text(), "1.4.9");
        EXPECT_EQ(form->availableVersionLabel()->text(), "1.5.0");
        SaveScreenshot(form, "program-update");
        form->findChild<QPushButton *>("okButton")->click();
    });
    emit status->linkActivated("update");
    EXPECT_TRUE(shown);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(download));
    EXPECT_FALSE(window->isVisible()) << "OK shuts the program down";
    EXPECT_TRUE(FileContents(globals.ConfigFileName).contains("department.id")) << "in order, settings saved";
}

TEST_F(OnlineWindowsTest, VersionLineSaysUpToDateOrNotConfigured) {
    Serve("/app/UpdateCheck", "latest.version = 1.4.9\n");
    {
        auto window = Open();
        EXPECT_EQ(VersionStatus(window.get()), "(up to date)");
        EXPECT_EQ(window->findChild<QLabel *>("versionLabel")->text(), "1.4.9");
        // A click on "(up to date)" opens nothing.
        emit window->findChild<QLabel *>("versionStatusLabel")->linkActivated("update");
        EXPECT_EQ(window->programUpdateForm()->isVisible(), false);
    }
    globals.UpdateCheckUrl.clear();
    f.clock().set(FixtureDatabase::Now().addDays(1));
    auto window = Open();
    EXPECT_EQ(VersionStatus(window.get()), "(update check not configured)");
    EXPECT_EQ(server.requests("/app/UpdateCheck"), 1);
}

TEST_F(OnlineWindowsTest, NoticeFollowsTheAnswerThatArrivesAfterTheWindowIsUp) {
    // The answer of yesterday said "up to date"; today's arrives while the window is already shown.
    f.dp().WriteConfigString("latest.available.version", "1.4.9");
    f.dp().WriteConfigString("last.update.check", "2026-03-09");
    LocalHttpServer::Response held;
    held.body = "latest.version = 1.5.0\n";
    held.holdAfter = 0;
    server.setResponse("/app/UpdateCheck", held);
    TMainFm window(f.dp(), globals);
    window.show();
    EXPECT_TRUE(window.updateCheck()->isRunning());
    EXPECT_EQ(VersionStatus(&window), "(up to date)");
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.updateCheck()->isRunning(); }, 5000));
    EXPECT_TRUE(VersionStatus(&window).contains("(new version available: 1.5.0)"));
}

TEST_F(OnlineWindowsTest, RemoteSupportDownloadsStartsAndReplacesTheLeftover) {
    const QString target = temp.path() + "/volumetra_remote_support";
    EXPECT_EQ(RemoteSupportDownload::TargetFileName(), target) << "no .exe where programs have none";
    {
        QFile leftover(target);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("an older and much longer leftover of an earlier download");
    }
    LocalHttpServer::Response held;
    held.body = "#!/bin/sh\necho remote support\n";
    held.holdAfter = 10;
    server.setResponse("/app/RemoteSupport", held);
    auto window = Open();
    bool closed = false;
    WithRemoteSupport(window.get(), [&](TRemoteSupportFm *form) {
        EXPECT_EQ(form->windowTitle(), "Remote support");
        EXPECT_FALSE(form->downloadingLabel()->isVisible());
        form->downloadButton()->click();
        EXPECT_FALSE(form->downloadButton()->isEnabled());
        EXPECT_FALSE(form->cancelButton()->isEnabled());
        EXPECT_TRUE(form->downloadingLabel()->isVisible());
        EXPECT_FALSE(QFile::exists(target) && FileContents(target).startsWith("an older")) << "never reused";
        SaveScreenshot(form, "remote-support-downloading");
        // Neither a second click nor Escape gets through while the download runs.
        form->DownloadButtonClick();
        QTest::keyClick(form, Qt::Key_Escape);
        EXPECT_TRUE(form->isVisible());
        server.release();
        closed = QTest::qWaitFor([&] { return !form->isVisible(); }, 5000);
        EXPECT_TRUE(form->downloadButton()->isEnabled());
        EXPECT_FALSE(form->downloadingLabel()->isVisibleTo(form));
    });
    EXPECT_TRUE(closed) << "the window closes once the program is started";
    EXPECT_EQ(server.requests("/app/RemoteSupport"), 1);
    EXPECT_EQ(FileContents(target), "#!/bin/sh\necho remote support\n");
    EXPECT_TRUE(QFile::permissions(target) & QFileDevice::ExeOwner);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(target));
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty());
}

TEST_F(OnlineWindowsTest, FailedDownloadLeavesTheWindowUsable) {
    const QString target = temp.path() + "/volumetra_remote_support";
    const struct {
        const char *name;
        std::function<void()> arrange;
        const char *message;
    } cases[] = {
        {"server error", [&] { Serve("/app/RemoteSupport", "no such program", 500); }, "The download failed: "},
        {"empty answer", [&] { Serve("/app/RemoteSupport", ""); }, "is empty"},
        {"nobody listening", [&] { globals.RemoteSupportUrl = LocalHttpServer::UnusedUrl("/app/RemoteSupport"); },
         "The download failed: "},
        {"server silent",
         [&] {
             LocalHttpServer::Response silent;
             silent.silent = true;
             server.setResponse("/app/RemoteSupport", silent);
             globals.RemoteSupportUrl = server.url("/app/RemoteSupport");
         },
         "timed out"},
    };
    auto window = Open();
    for (const auto &c : cases) {
        TestMessageService::instance().clear();
        c.arrange();
        WithRemoteSupport(window.get(), [&](TRemoteSupportFm *form) {
            form->download()->setTimeout(300);
            form->downloadButton()->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return form->downloadButton()->isEnabled(); }, 5000)) << c.name;
            EXPECT_TRUE(form->isVisible()) << c.name;
            EXPECT_TRUE(form->cancelButton()->isEnabled()) << c.name;
            EXPECT_FALSE(form->downloadingLabel()->isVisibleTo(form)) << c.name;
            form->cancelButton()->click();
            EXPECT_FALSE(form->isVisible()) << c.name;
        });
        const QStringList texts = TestMessageService::instance().texts;
        ASSERT_EQ(texts.size(), 1) << c.name;
        EXPECT_TRUE(texts[0].startsWith("error: ")) << c.name;
        EXPECT_TRUE(texts[0].contains(c.message)) << c.name << ": " << texts[0].toStdString();
        EXPECT_FALSE(QFile::exists(target)) << c.name << ": no half program left behind";
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OnlineWindowsTest, LargeProgramIsWrittenToTheFileAsItArrives) {
    const qint64 size = 8 * 1024 * 1024;
    LocalHttpServer::Response big;
    big.generatedSize = size;
    big.holdAfter = size / 2;
    server.setResponse("/app/RemoteSupport", big);
    const QString target = temp.path() + "/volumetra_remote_support";
    auto window = Open();
    WithRemoteSupport(window.get(), [&](TRemoteSupportFm *form) {
        form->downloadButton()->click();
        // Half the body is sent and the server waits: the file already holds nearly all of it,
        // which a download collected in memory would not.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(target).size() >= size / 2 - 512 * 1024; }, 10000))
            << QFileInfo(target).size();
        EXPECT_TRUE(form->download()->isRunning());
        server.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 20000));
    });
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.size(), size);
    qint64 offset = 0;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1024 * 1024);
        for (qint64 i = 0; i < piece.size(); i += 4099)
            ASSERT_EQ(piece[i], LocalHttpServer::GeneratedByte(offset + i)) << offset + i;
        offset += piece.size();
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(OnlineWindowsTest, RemoteSupportWithoutAddressExplainsAndSendsNothing) {
    globals.RemoteSupportUrl.clear();
    auto window = Open();
    WithRemoteSupport(window.get(), [&](TRemoteSupportFm *form) {
        EXPECT_TRUE(form->downloadButton()->toolTip().contains("config.txt"));
        form->downloadButton()->click();
        EXPECT_TRUE(form->downloadButton()->isEnabled());
        EXPECT_TRUE(form->isVisible());
        // The web-site link still helps.
        emit form->findChild<QLabel *>("webSiteLabel")->linkActivated(TRemoteSupportFm::QuickSupportWebSite);
    });
    EXPECT_EQ(TestMessageService::instance().texts,
              QStringList{"Remote support is not available: no download address is set in config.txt "
                          "(remote.support.url)."});
    EXPECT_EQ(server.requests("/app/RemoteSupport"), 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(TRemoteSupportFm::QuickSupportWebSite));
}

TEST_F(OnlineWindowsTest, AboutShowsTitleMakerAndDataDirectory) {
    globals.ProgramTitle = "Volumetra 1.4.9 R&D <b>";
    Serve("/app/UpdateCheck", "latest.version = 1.4.9\n");
    auto window = Open();
    bool shown = false;
    WhenModal<TAboutFm>([&](TAboutFm *form) {
        shown = true;
        EXPECT_EQ(form->windowTitle(), "About Volumetra");
        EXPECT_EQ(form->titleLabel()->text(), "Volumetra 1.4.9 R&D <b>");
        EXPECT_EQ(form->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(form->dataDirLabel()->text(), "Data directory: " + QDir::toNativeSeparators(f.dataDir()));
        EXPECT_TRUE(form->webSiteLabel()->text().contains(TAboutFm::MakerWebSite));
        EXPECT_TRUE(form->emailLabel()->text().contains(TAboutFm::MakerEmail));
        SaveScreenshot(form, "about");
        emit form->webSiteLabel()->linkActivated(TAboutFm::MakerWebSite);
        emit form->emailLabel()->linkActivated(QStringLiteral("mailto:") + TAboutFm::MakerEmail);
        form->findChild<QPushButton *>("okButton")->click();
    });
    window->findChild<QAction *>("aboutMenuItem")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened,
              (QList<QUrl>{QUrl(TAboutFm::MakerWebSite), QUrl(QStringLiteral("mailto:") + TAboutFm::MakerEmail)}));
}

// F1 and Help > User manual open the manual beside the program in the desktop's browser: the
// build folder's copy here, as laid out in an installation.
TEST_F(OnlineWindowsTest, F1OpensTheUserManual) {
    globals.InstallDir = QStringLiteral(VOLUMETRA_BUILD_DIR "/");
    Serve("/app/UpdateCheck", "latest.version = 1.4.9\n");
    auto window = Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QUrl index = QUrl::fromLocalFile(QStringLiteral(VOLUMETRA_BUILD_DIR "/manual/index.html"));

    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(opened, QList<QUrl>{index});
    window->findChild<QAction *>("userManualMenuItem")->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{index, index}));
    EXPECT_TRUE(TestMessageService::instance().texts.isEmpty());

    // Every link of the manual leads to a page of it, and each window has its page.
    const QDir manual(QStringLiteral(VOLUMETRA_BUILD_DIR "/manual"));
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
    for (const QString &page : manual.entryList({"*.html"})) {
        QFile file(manual.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(manual.exists(target)) << page.toStdString() << " links to " << target.toStdString();
        }
    }
    for (const char *page : {"main-window.html", "check-setup.html", "check-window.html", "check-reports.html",
                             "history.html", "administration.html", "master-data.html", "preferences.html",
                             "audit-trail.html", "start-up.html", "check-figures.html", "printouts.html"})
        EXPECT_TRUE(manual.exists(QLatin1String(page))) << page;
}

TEST_F(OnlineWindowsTest, AMissingManualIsNamed) {
    Serve("/app/UpdateCheck", "latest.version = 1.4.9\n");
    auto window = Open();
    window->findChild<QAction *>("userManualMenuItem")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(TestMessageService::instance().texts,
              QStringList{"The user manual is not installed: " +
                          QDir::toNativeSeparators(f.installDir() + "/manual/index.html")});
}
