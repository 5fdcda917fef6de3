#include "online/RemoteSupportDownload.h"
#include "LocalHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(RemoteSupportDownload, DownloadedProgramCanBeStarted) {
    QTemporaryDir temp;
    LocalHttpServer server;
    const QString marker = temp.path() + "/started";
    LocalHttpServer::Response program;
    program.body = "#!/bin/sh\necho started > '" + marker.toLocal8Bit() + "'\n";
    server.setResponse("/app/RemoteSupport", program);

    RemoteSupportDownload download;
    QString error = "<not finished>";
    QObject::connect(&download, &RemoteSupportDownload::finished, [&](const QString &e) { error = e; });
    const QString target = temp.path() + "/volumetra_remote_support";
    download.Start(QUrl(server.url("/app/RemoteSupport")), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return error != "<not finished>"; }, 5000));
    EXPECT_EQ(error, "");
    EXPECT_EQ(download.fileName(), target);

    EXPECT_TRUE(RemoteSupportDownload::StartProgram(target));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000)) << "the program ran";
}

TEST(RemoteSupportDownload, FileThatCannotBeReplacedIsReported) {
    QTemporaryDir temp;
    LocalHttpServer server;
    server.setResponse("/app/RemoteSupport", LocalHttpServer::Response{200, "program"});
    RemoteSupportDownload download;
    QString error;
    QObject::connect(&download, &RemoteSupportDownload::finished, [&](const QString &e) { error = e; });
    // A folder where the file should be: neither removable as a file nor writable.
    const QString target = temp.path() + "/volumetra_remote_support";
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));
    download.Start(QUrl(server.url("/app/RemoteSupport")), target);
    EXPECT_FALSE(download.isRunning());
    EXPECT_TRUE(error.startsWith("Cannot ")) << error.toStdString();
    EXPECT_EQ(server.requests("/app/RemoteSupport"), 0);
}
