#include "PseudoTerminal.h"
#include "TestMessageService.h"
#include "WeighingFormat.h"
#include "base/WeighingText.h"
#include "instruments/ComPort.h"

#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
class ComPortTest : public testing::Test {
protected:
    PseudoTerminal pty;
    TComPort port;
    QStringList received;

    ComPortTest() {
        port.Port = pty.devicePath();
        port.ReceiveCallBack = [this](const QString &data) { received << data; };
    }
    // Sends bytes and waits until the port has handled them.
    void Send(const QByteArray &bytes, int expectedCallbacks) {
        pty.send(bytes);
        WaitFor([&] { return received.size() >= expectedCallbacks; }, 1000);
    }
};
} // namespace

TEST_F(ComPortTest, TerminatedLinesArriveWholeAndNoneWaitsForTheNextEvent) {
    port.Open();
    Send("+     10", 0);
    EXPECT_TRUE(received.isEmpty());
    Send("0.34 mg\r\n", 1);
    EXPECT_EQ(received, QStringList{"+     100.34 mg\r\n"});

    // A burst of lines in one chunk: every one is delivered, in order, without waiting for the
    // balance to print again; the unfinished rest stays until its terminator arrives.
    received.clear();
    Send("+ 1.00 mg\r\n+ 2.00 mg\r\n+ 3.00 mg\r\n+ 4", 3);
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(received, QStringList({"+ 1.00 mg\r\n", "+ 2.00 mg\r\n", "+ 3.00 mg\r\n"}));
    Send(".00 mg\r\n", 4);
    EXPECT_EQ(received.value(3), "+ 4.00 mg\r\n");
}

TEST_F(ComPortTest, LinesArrivingWhileTheOwnerShowsAMessageFollowOneByOneAfterIt) {
    // The owner's handler runs a nested event loop (as a modal message box does) on the first
    // line; the balance prints two more meanwhile.
    QStringList order;
    port.ReceiveCallBack = [&](const QString &data) {
        order << "begin " + data.trimmed();
        if (order.size() == 1) {
            pty.send("+ 2.00 mg\r\n+ 3.00 mg\r\n");
            WaitFor([] { return false; }, 150);
        }
        order << "end " + data.trimmed();
    };
    port.Open();
    pty.send("+ 1.00 mg\r\n");
    WaitFor([&] { return order.size() >= 6; }, 1000);
    EXPECT_EQ(order, QStringList({"begin + 1.00 mg", "end + 1.00 mg", "begin + 2.00 mg", "end + 2.00 mg",
                                  "begin + 3.00 mg", "end + 3.00 mg"}));
}

TEST_F(ComPortTest, AnErrorInTheOwnersHandlerIsReportedAndThePortKeepsDelivering) {
    auto &messages = TestMessageService::instance();
    port.ReceiveCallBack = [&](const QString &data) {
        if (data.startsWith("fail"))
            throw EDatabaseError("database is locked");
        received << data;
    };
    port.Open();
    pty.send("fail 1\r\n");
    ASSERT_TRUE(WaitFor([&] { return !messages.texts.isEmpty(); }, 1000));
    EXPECT_EQ(messages.texts, QStringList{"error: Another workstation is saving to the database just now, so this "
                                          "action was not saved. Wait a moment and try again.\n\nDetails: database "
                                          "is locked"});
    Send("+ 1.00 mg\r\n", 1);
    EXPECT_EQ(received, QStringList{"+ 1.00 mg\r\n"}) << "the port goes on delivering";

    // Also after closing and reopening, and for a burst whose first line fails.
    port.Close();
    port.Open();
    Send("fail 2\r\n+ 2.00 mg\r\n", 2);
    EXPECT_EQ(received, QStringList({"+ 1.00 mg\r\n", "+ 2.00 mg\r\n"}));
    EXPECT_EQ(messages.texts.size(), 2);
}

TEST_F(ComPortTest, RawChunksArriveAsRead) {
    port.ReceiveMode = rmRAW;
    port.Open();
    Send("+     10", 1);
    Send("0.34 mg", 2);
    Send("\r\n", 3);
    EXPECT_EQ(received, QStringList({"+     10", "0.34 mg", "\r\n"}));
    // The owner takes the two halves as weighings and drops the bare line end.
    QStringList weighings;
    for (const QString &text : received)
        if (WeighingText::IsReceivedWeighing(text))
            weighings << text;
    EXPECT_EQ(weighings, QStringList({"+     10", "0.34 mg"}));
}

TEST_F(ComPortTest, Terminators) {
    EXPECT_EQ(port.Terminator(), "#13#10");
    port.SetTerminator("#13");
    EXPECT_EQ(port.Terminator(), "#13");
    port.Open();
    Send("1.5 mg\r2.5", 1);
    EXPECT_EQ(received, QStringList{"1.5 mg\r"});

    const struct {
        const char *text;
        const char *message;
    } errors[] = {
        {"#13#x", "Illegal terminator string.\nformat : #<asciicode>#<asciicode>#<...>\nexample: #13#10"},
        {"#", "Terminator string cannot be empty!"},
        {"", "Terminator string cannot be empty!"},
    };
    for (const auto &e : errors) {
        port.SetTerminator("#3");
        try {
            port.SetTerminator(e.text);
            ADD_FAILURE() << e.text;
        } catch (const EComError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(e.message)) << e.text;
        }
    }
    EXPECT_ANY_THROW(port.SetTerminator("#13#x"));
    EXPECT_EQ(port.Terminator(), "#13#10") << "an illegal terminator falls back to CR LF";
    port.SetTerminator("13"); // the first character is taken for the '#'
    EXPECT_EQ(port.Terminator(), "#3");
}

TEST_F(ComPortTest, OpenAndCloseAreIdempotentAndCloseSilencesThePort) {
    int opened = 0, closed = 0;
    port.OnPortOpen = [&] { ++opened; };
    port.OnPortClose = [&] { ++closed; };
    port.Close();
    EXPECT_EQ(closed, 0);
    port.Open();
    port.Open();
    EXPECT_EQ(opened, 1);
    // A device that refuses modem lines (a pseudo-terminal) does not stop anything.
    EXPECT_NO_THROW(port.SetRTS(true));
    EXPECT_NO_THROW(port.SetDTR(true));
    port.SendText("P\r\n");
    EXPECT_EQ(pty.received(), "P\r\n");

    pty.send("+ 4.0");
    WaitFor([] { return false; }, 100);
    port.Close();
    port.Close();
    EXPECT_EQ(closed, 1);
    pty.send(" mg\r\n");
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(received.isEmpty()) << "nothing is delivered after Close";
    port.SendText("ignored");
    EXPECT_EQ(pty.received(100), "");

    // Nothing received before the port opened becomes a message: neither the unfinished part
    // received before closing nor what the balance printed while the port was closed.
    pty.send("+ 9.0 mg\r\n");
    WaitFor([] { return false; }, 50);
    port.Open();
    Send("+ 5.0 mg\r\n", 1);
    EXPECT_EQ(received, QStringList{"+ 5.0 mg\r\n"});
}

namespace {
// Line-error counts as a test sets them; unreadable counts stand for a driver that cannot tell.
class InjectedLineErrors : public LineErrorCounter {
public:
    std::shared_ptr<quint64> count = std::make_shared<quint64>(7);
    std::shared_ptr<bool> readable = std::make_shared<bool>(true);
    bool Read(qintptr, quint64 &errors) override {
        errors = *count;
        return *readable;
    }
};
} // namespace

TEST_F(ComPortTest, LineErrorsCountedByTheDriverReachOnError) {
    int errors = 0;
    port.OnError = [&] { ++errors; };
    auto counter = std::make_unique<InjectedLineErrors>();
    const std::shared_ptr<quint64> count = counter->count;
    const std::shared_ptr<bool> readable = counter->readable;
    port.SetLineErrorCounter(std::move(counter));
    port.Open();
    WaitFor([] { return false; }, 250);
    EXPECT_EQ(errors, 0) << "errors counted before the opening are not reported";
    *count = 9; // a framing and a parity error, say
    EXPECT_TRUE(WaitFor([&] { return errors == 1; }, 1000));
    WaitFor([] { return false; }, 250);
    EXPECT_EQ(errors, 1) << "one notification per change of the count";
    *readable = false;
    *count = 12;
    WaitFor([] { return false; }, 250);
    EXPECT_EQ(errors, 1) << "a count the driver cannot read is no error";

    // Reopening starts from the driver's count at that moment.
    port.Close();
    *readable = true;
    port.Open();
    WaitFor([] { return false; }, 250);
    EXPECT_EQ(errors, 1);
    *count = 13;
    EXPECT_TRUE(WaitFor([&] { return errors == 2; }, 1000));
}

TEST(ComPort, PseudoTerminalsCountNoLineErrors) {
    // The native counter on a device whose driver keeps no counts: nothing to read, no error.
    PseudoTerminal pty;
    const int fd = ::open(QFile::encodeName(pty.devicePath()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    quint64 errors = 0;
    EXPECT_FALSE(LineErrorCounter::Native()->Read(fd, errors));
    ::close(fd);
}

TEST_F(ComPortTest, NonStandardBaudRatesArePassedOn) {
    port.Baud = 911600;
    port.DataBits = 7;
    port.Parity = ptEVEN;
    EXPECT_NO_THROW(port.Open());
    Send("1 mg\r\n", 1);
    EXPECT_EQ(received.size(), 1);
}

TEST(ComPort, OpenFailureNamesThePortAndTheSystemsReason) {
    TComPort port;
    port.Port = "/dev/volumetra-no-such-port";
    try {
        port.Open();
        FAIL() << "opened";
    } catch (const EComError &error) {
        EXPECT_TRUE(error.message().startsWith("TCOMPORT : cannot open /dev/volumetra-no-such-port\n"))
            << error.message().toStdString();
        EXPECT_GT(error.message().size(), QString("TCOMPORT : cannot open /dev/volumetra-no-such-port\n").size());
    }
    EXPECT_FALSE(port.IsOpen());
}

TEST(ComPort, ExclusiveOpen) {
    PseudoTerminal pty;
    TComPort first, second;
    first.Port = second.Port = pty.devicePath();
    first.Open();
    EXPECT_THROW(second.Open(), EComError);
    first.Close();
    EXPECT_NO_THROW(second.Open());
}

TEST(ComPort, WeighingsFromTheBalanceSimulator) {
    QProcess sim;
    sim.start(QStringLiteral(VOLUMETRA_BUILD_DIR "/volumetra-balance-sim"), {"--format", "sics"});
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith("/dev/pts/")) << device.toStdString();
    TComPort port;
    port.Port = device;
    QStringList received;
    port.ReceiveCallBack = [&](const QString &data) { received << data; };
    port.Open();
    sim.write("100.34\n");
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }, 3000));
    EXPECT_EQ(received[0], "S S     100.34 mg\r\n");
    port.Close();
    sim.closeWriteChannel();
    EXPECT_TRUE(sim.waitForFinished(3000));
}
