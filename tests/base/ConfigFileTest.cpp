#include "base/ConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class ConfigFileTest : public testing::Test {
protected:
    QTemporaryDir dir;
    ConfigFile config{dir.path() + "/config.txt"};

    void Write(const QByteArray &content) {
        QFile file(config.fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray Content() const {
        QFile file(config.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
} // namespace

TEST_F(ConfigFileTest, MissingFileGivesTheDefaultAndWritingCreatesOneLine) {
    EXPECT_EQ(config.ReadConfigFileValue("data.dir", "/opt/volumetra/data"), "/opt/volumetra/data");
    config.WriteConfigFileValue("data.dir", "/srv/lab/data");
    EXPECT_EQ(Content(), "data.dir = /srv/lab/data\r\n");
}

TEST_F(ConfigFileTest, Lookup) {
    Write("\xEF\xBB\xBFoperator.id = 4\r\n"
          "# comment\r\n"
          " department.id = 7\r\n"
          "main.window.maximized = true\r\n"
          "main.window.xtra = keep me\r\n"
          "data.dir.old = /old/data\r\n"
          "data.dir = first \t\r\n"
          "data.dir = second\r\n"
          "update.check.url\r\n"
          "sensor.hub\t= 10.0.0.5:4444\r\n"
          "key.with.equals = a=b\n");
    const struct {
        const char *key;
        const char *expected;
    } cases[] = {
        {"operator.id", "4"},                 // a byte order mark before the first key is no part of it
        {"data.dir", "first"},                // the first line of the whole key, trimmed
        {"department.id", "default"},         // a leading blank hides the line
        {"main.window.maximize", "default"},  // a key is matched whole, never by its beginning
        {"main.window.maximized", "true"},
        {"main.window.x", "default"},
        {"Data.dir", "default"},              // case matters
        {"update.check.url", "default"},      // no "=": no setting
        {"sensor.hub", "10.0.0.5:4444"},      // blanks (also tabs) before "="
        {"key.with.equals", "a=b"},           // after the first "="
    };
    for (const auto &c : cases)
        EXPECT_EQ(config.ReadConfigFileValue(c.key, "default"), QString::fromUtf8(c.expected)) << c.key;
    EXPECT_EQ(config.Where("data.dir"), config.fileName() + ", line 7 (data.dir = first)");
    EXPECT_EQ(config.Where("operator.id"), config.fileName() + ", line 1 (operator.id = 4)");
    EXPECT_EQ(config.Where("main.window.x"), config.fileName() + " (main.window.x not set)");

    // Rewriting touches only the whole key's lines; the mark stays in front.
    config.WriteConfigFileValue("operator.id", "5");
    config.WriteConfigFileValue("data.dir", "third");
    const QByteArray content = Content();
    EXPECT_TRUE(content.startsWith("\xEF\xBB\xBFoperator.id = 5\r\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("main.window.xtra = keep me\r\ndata.dir.old = /old/data\r\ndata.dir = third\r\n"
                                 "data.dir = third\r\n"))
        << content.toStdString();
}

TEST_F(ConfigFileTest, ARewriteKeepsTheFilesOwnLineEnds) {
    Write("data.dir = a\nmain.window.x = 5\nlast line without end");
    config.WriteConfigFileValue("data.dir", "b");
    config.WriteConfigFileValue("operator.id", "2");
    EXPECT_EQ(Content(), "data.dir = b\nmain.window.x = 5\nlast line without end\noperator.id = 2\n");
}

TEST_F(ConfigFileTest, WritingReplacesEveryMatchingLineAndKeepsForeignLines) {
    Write("# kept\r\ndata.dir = a\r\nforeign line\ndata.dir = b\r\nmain.window.x = 5\r\n");
    config.WriteConfigFileValue("data.dir", "c");
    EXPECT_EQ(Content(), "# kept\r\ndata.dir = c\r\nforeign line\ndata.dir = c\r\nmain.window.x = 5\r\n");
    config.WriteConfigFileValue("department.id", "3");
    EXPECT_TRUE(Content().endsWith("main.window.x = 5\r\ndepartment.id = 3\r\n"));
}

TEST_F(ConfigFileTest, AnUnwritableFileRaisesAndKeepsTheOldContent) {
    Write("data.dir = a\r\n");
    ConfigFile inMissingFolder(dir.path() + "/missing/config.txt");
    EXPECT_ANY_THROW(inMissingFolder.WriteConfigFileValue("data.dir", "b"));
    EXPECT_EQ(Content(), "data.dir = a\r\n");
}

TEST_F(ConfigFileTest, ForeignLinesKeepTheirBytes) {
    // Latin-1 and broken UTF-8 bytes, a NUL and a lone CR inside a line: none of it is the program's.
    static const char raw[] = "# Gr\xfc\xdf"
                              "e \xc3\x28 caf\xe9\r\n"
                              "x\0y = \xff\r\n"
                              "mid\rline\r\n";
    const QByteArray foreign(raw, sizeof raw - 1);
    Write(QByteArray(foreign).append("operator.id = 1\r\n"));
    config.WriteConfigFileValue("operator.id", "2");
    EXPECT_EQ(Content(), QByteArray(foreign).append("operator.id = 2\r\n"));
}

TEST_F(ConfigFileTest, ValuesThatCannotBeWrittenAreRememberedForTheUser) {
    Write("data.dir = /srv/lab\r\noperator.id = 1\r\n");
    // An installation the user cannot write: the file is in a folder that cannot take a new file.
    ConfigFile readOnly(dir.path() + "/missing/config.txt", dir.path() + "/user/config.txt");
    EXPECT_TRUE(readOnly.RememberConfigFileValue("operator.id", "7"));
    EXPECT_EQ(readOnly.ReadConfigFileValue("operator.id", "-1"), "7");
    EXPECT_EQ(readOnly.ReadConfigFileValue("balance.id", "-1"), "-1");
    QFile user(dir.path() + "/user/config.txt");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), "operator.id = 7\r\n");
    user.close();

    // Once the installation's file can be written again, it holds the value and the user's copy goes.
    ConfigFile writable(config.fileName(), dir.path() + "/user/config.txt");
    EXPECT_EQ(writable.ReadConfigFileValue("operator.id", "-1"), "7");
    EXPECT_TRUE(writable.RememberConfigFileValue("operator.id", "8"));
    EXPECT_EQ(Content(), "data.dir = /srv/lab\r\noperator.id = 8\r\n");
    EXPECT_EQ(writable.ReadConfigFileValue("operator.id", "-1"), "8");

    // Neither file writable: nothing is remembered, and nothing is thrown.
    ConfigFile nowhere(dir.path() + "/missing/config.txt", config.fileName() + "/user/config.txt");
    EXPECT_FALSE(nowhere.RememberConfigFileValue("balance.id", "3"));
}
