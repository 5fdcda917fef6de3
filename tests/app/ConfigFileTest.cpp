#include "app/ConfigFile.h"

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
    Write("# comment\r\n"
          " department.id = 7\r\n"
          "main.window.maximized = true\r\n"
          "data.dir = first \t\r\n"
          "data.dir = second\r\n"
          "update.check.url\r\n"
          "key.with.equals = a=b\n");
    const struct {
        const char *key;
        const char *expected;
    } cases[] = {
        {"data.dir", "first"},                    // the first matching line, trimmed
        {"department.id", "default"},             // a leading blank hides the line
        {"main.window.maximize", "true"},         // a prefix finds the longer key
        {"Data.dir", "default"},                  // case matters
        {"update.check.url", "update.check.url"}, // no "=": the whole line
        {"key.with.equals", "a=b"},               // after the first "="
    };
    for (const auto &c : cases)
        EXPECT_EQ(config.ReadConfigFileValue(c.key, "default"), QString::fromUtf8(c.expected)) << c.key;
}

TEST_F(ConfigFileTest, WritingReplacesEveryMatchingLineAndKeepsForeignLines) {
    Write("# kept\r\ndata.dir = a\r\nforeign line\ndata.dir = b\r\nmain.window.x = 5\r\n");
    config.WriteConfigFileValue("data.dir", "c");
    EXPECT_EQ(Content(), "# kept\r\ndata.dir = c\r\nforeign line\r\ndata.dir = c\r\nmain.window.x = 5\r\n");
    config.WriteConfigFileValue("department.id", "3");
    EXPECT_TRUE(Content().endsWith("main.window.x = 5\r\ndepartment.id = 3\r\n"));
}

TEST_F(ConfigFileTest, AnUnwritableFileRaisesAndKeepsTheOldContent) {
    Write("data.dir = a\r\n");
    ConfigFile inMissingFolder(dir.path() + "/missing/config.txt");
    EXPECT_ANY_THROW(inMissingFolder.WriteConfigFileValue("data.dir", "b"));
    EXPECT_EQ(Content(), "data.dir = a\r\n");
}
