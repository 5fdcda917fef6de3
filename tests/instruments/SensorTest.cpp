#include "FakeSensorHub.h"
#include "PseudoTerminal.h"
#include "instruments/SensorPoll.h"
#include "instruments/YAPIException.h"
#include "instruments/YHttpHubClient.h"
#include "instruments/YModule.h"
#include "instruments/yjson.h"
#include "instruments/yocto_api.h"
#include "instruments/yocto_humidity.h"
#include "instruments/yocto_pressure.h"
#include "instruments/yocto_temperature.h"

#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {
std::unique_ptr<YoctoApi> Api(const QString &hub) {
    // A time-out that a loaded test machine does not reach; a missing hub is refused at once.
    auto api = std::make_unique<YoctoApi>(std::make_unique<YHttpHubClient>(hub, 1500));
    QString error;
    EXPECT_EQ(api->RegisterSensorHub("usb", error), 0) << error.toStdString();
    return api;
}

// A reply around a body, as a device sends it.
QByteArray Reply(const QByteArray &body) { return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body; }

std::string ParseError(const QByteArray &reply) {
    try {
        TJsonParser parser(reply);
        return "";
    } catch (const YJsonError &e) {
        return e.message().toStdString();
    }
}
} // namespace

TEST(SensorJson, AcceptedSyntax) {
    const TJsonParser p(Reply("{\"a\": {\"n\":-42, \"s\":\"x y\"},\r\n \"list\":[ 1,\"two\",TRUE,false,{}],\"e\":[]}"));
    EXPECT_EQ(p.httpcode, 200);
    EXPECT_EQ(p.httpmessage, "OK");
    const YJsonNode *a = p.root.GetChildNode("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetChildNode("n")->ivalue, -42);
    EXPECT_EQ(a->GetChildNode("s")->svalue, "x y");
    const YJsonNode *list = p.root.GetChildNode("list");
    ASSERT_EQ(list->type, JSON_ARRAY);
    EXPECT_EQ(list->GetChildNode("1")->svalue, "two");
    EXPECT_TRUE(list->GetChildNode("2")->bvalue);
    EXPECT_FALSE(list->GetChildNode("3")->bvalue);
    EXPECT_EQ(list->GetChildNode("4")->type, JSON_STRUCT);
    try {
        list->GetChildNode("5");
        ADD_FAILURE();
    } catch (const YJsonError &e) {
        EXPECT_EQ(e.message(), "index out of bounds 5>=5");
    }
    EXPECT_EQ(p.root.GetChildNode("missing"), nullptr);

    const TJsonParser ok(QByteArray("OK\r\n\r\n[1]"));
    EXPECT_EQ(ok.httpcode, 200);
    EXPECT_EQ(ok.root.items.size(), 1);
    const TJsonParser notFound(QByteArray("HTTP/1.1 404 Not Found\r\n\r\n"));
    EXPECT_EQ(notFound.httpcode, 404);
    EXPECT_EQ(notFound.httpmessage, "Not Found");
    EXPECT_TRUE(notFound.root.items.isEmpty());
    const TJsonParser longName(Reply("{\"" + QByteArray(80, 'n') + "\":1}"));
    EXPECT_EQ(longName.root.items[0].name.size(), 64);
}

TEST(SensorJson, ErrorMessages) {
    const struct {
        QByteArray reply;
        const char *message;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n{}", "data should start with HTTP/1.1 "},
        {"HTTP/1.1 200 OK\r\n\r\nnothing", "data  does not contain JSON data "},
        {Reply("{\"a\":1"), "expected end of near \r\n\r\n{\"a\":1*"},
        {Reply("{\"a\":1.5}"), "invalid char: var expecting , or } near \r\n\r\n{\"a\":1*.5}"},
        {Reply("{\"a\":\t1}"), "invalid char: var expecting  \",0..9,t or f near n\r\n\r\n{\"a\":*\t1}"},
        {Reply("{a:1}"), "invalid char: var expecting \" near /json\r\n\r\n{*a:1}"},
        {Reply("{\"a\" :1}"), "invalid char: var expecting : near on\r\n\r\n{\"a\"* :1}"},
        {Reply("{\"a\":yes}"), "invalid char: var expecting  \",0..9,t or f near n\r\n\r\n{\"a\":*yes}"},
        {Reply("{\"a\":truth}"), "unexpected value, was expecting \"true\" or \"false\" near n\r\n\r\n{\"a\":*truth}"},
        {Reply("{\"a\":\"x\ny\"}"), "invalid char: was expecting string value near \n\r\n{\"a\":\"x*\ny\"}"},
        {Reply("{\"a\nb\":1}"),
         "invalid char: was expecting an identifier compliant char near son\r\n\r\n{\"a*\nb\":1}"},
        {Reply("[1 ,2]"), "invalid char: var expecting , or ] near json\r\n\r\n[1* ,2]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseError(c.reply), c.message) << c.reply.toStdString();
}

// A hostile or broken device must not take the program down: nesting is bounded (the parser
// recurses), and integers beyond 64 bits are held at the nearest limit instead of overflowing.
TEST(SensorJson, HostileReplies) {
    const auto nested = [](int depth, char open, char close) {
        QByteArray body;
        for (int i = 0; i < depth; ++i)
            body += open == '{' ? QByteArray("{\"a\":") : QByteArray(1, open);
        body += '1';
        for (int i = 0; i < depth; ++i)
            body += close;
        return Reply(body);
    };
    EXPECT_EQ(ParseError(nested(TJsonParser::MaxDepth, '[', ']')), "");
    EXPECT_EQ(ParseError(nested(TJsonParser::MaxDepth, '{', '}')), "");
    for (const int depth : {TJsonParser::MaxDepth + 1, 50000}) {
        EXPECT_EQ(ParseError(nested(depth, '[', ']')).substr(0, 30), "nesting too deep near [[[[[[[[") << depth;
        EXPECT_EQ(ParseError(nested(depth, '{', '}')).substr(0, 30), "nesting too deep near {\"a\":{\"a") << depth;
    }
    // Unclosed, as a reply cut short would be.
    EXPECT_EQ(ParseError(Reply(QByteArray(50000, '['))).substr(0, 16), "nesting too deep");

    const struct {
        const char *digits;
        qint64 value;
    } integers[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::numeric_limits<qint64>::max()},
        {"123456789012345678901234567890", std::numeric_limits<qint64>::max()},
        {"-9223372036854775807", -std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-99999999999999999999999", std::numeric_limits<qint64>::min()},
        {"00000000000000000000000000042", 42},
        {"-0", 0},
    };
    for (const auto &i : integers) {
        const TJsonParser p(Reply(QByteArray("[") + i.digits + "]"));
        EXPECT_EQ(p.root.items.at(0).ivalue, i.value) << i.digits;
    }
}

TEST(SensorValues, DecodingAndCalibration) {
    EXPECT_DOUBLE_EQ(TYSensor::DecodeValue(qint64(21.3 * 65536)), 21.3);
    EXPECT_DOUBLE_EQ(TYSensor::DecodeValue(-qint64(5.25 * 65536)), -5.2) << "halves go to the even neighbour";
    EXPECT_DOUBLE_EQ(TYSensor::DecodeResolution(6554), 0.1);
    const struct {
        int v;
        double value;
    } decimals[] = {{0, 0}, {1, 1e-6}, {(6 << 11) | 10, 10}, {(8 << 11) | 5, 500}, {65536 - ((6 << 11) | 10), -10}};
    for (const auto &d : decimals)
        EXPECT_DOUBLE_EQ(TYSensor::Decimal16(d.v), d.value) << d.v;

    YoctoApi api(std::make_unique<YHttpHubClient>());
    TYTemperature sensor(api, "x.temperature");
    sensor.resolution = 0.01;
    sensor.currentRawValue = 21.2345;
    sensor.calibrationParam = "";
    EXPECT_EQ(sensor.CalibratedValue(), 21.2345);
    // Two points by the 16-bit decimal rule: raw 10 -> 11, raw 20 -> 22.
    sensor.calibrationParam =
        QString("12,%1,%2,%3,%4").arg((6 << 11) | 10).arg((6 << 11) | 11).arg((6 << 11) | 20).arg((6 << 11) | 22);
    const double expected[][2] = {{15, 16.5}, {5, 6}, {25, 27}, {10, 11}, {20, 22}};
    for (const auto &e : expected) {
        sensor.currentRawValue = e[0];
        EXPECT_DOUBLE_EQ(sensor.CalibratedValue(), e[1]) << e[0];
    }
    // Below type 11 the points are (offset + v) x resolution.
    sensor.calibrationParam =
        QString("2,%1,%2,%3,%4").arg(32767 + 1000).arg(32767 + 1100).arg(32767 + 2000).arg(32767 + 2000);
    sensor.currentRawValue = 15;
    EXPECT_DOUBLE_EQ(sensor.CalibratedValue(), 15 + 0.5);
    sensor.calibrationParam = "33,1,2";
    EXPECT_TRUE(std::isinf(sensor.CalibratedValue()));
}

TEST(SensorLayer, FindingByNameGivesTheSameObject) {
    YoctoApi api(std::make_unique<YHttpHubClient>());
    EXPECT_EQ(api.FindTemperatureFunction(".temperature"), api.FindTemperatureFunction(".Temperature"));
    EXPECT_NE(static_cast<void *>(api.FindTemperatureFunction(".temperature")),
              static_cast<void *>(api.FindHumidityFunction(".temperature")));
    EXPECT_EQ(api.FindFirstModule(), nullptr) << "no hub registered";
}

TEST(SensorLayer, ReadsTheSensorThroughTheHub) {
    FakeSensorHub hub;
    for (bool chunked : {false, true}) {
        hub.setChunked(chunked);
        auto api = Api(hub.address());
        TYModule *module = api->FindFirstModule();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->functionName(), FakeSensorHub::Serial + QString(".module"));
        EXPECT_TRUE(api->CheckOnline(module));
        // Without calibration the value is the raw value, to the device's 1/65536.
        EXPECT_NEAR(api->ReadCurrentValue(api->FindTemperatureFunction(".temperature")), 21.3, 1e-4);
        EXPECT_NEAR(api->ReadCurrentValue(api->FindPressureFunction(".pressure")), 965.2, 1e-4);
        EXPECT_NEAR(api->ReadCurrentValue(api->FindHumidityFunction(FakeSensorHub::Serial + QString(".humidity"))),
                    44.8, 1e-4);
    }
}

TEST(SensorLayer, AReadFailureIsRaisedWithTheLayersText) {
    FakeSensorHub hub;
    auto api = Api(hub.address());
    TYModule *module = api->FindFirstModule();
    ASSERT_TRUE(api->CheckOnline(module));
    hub.setDeviceDocument("{\"module\":{},\"temperature\":{\"currentRawValue\":1.5}}");
    QThread::msleep(10); // past the document's 5 ms
    try {
        api->ReadCurrentValue(api->FindTemperatureFunction(".temperature"));
        FAIL() << "read";
    } catch (const YAPI_Exception &e) {
        EXPECT_TRUE(
            e.message().startsWith("YoctoApi error : unexpected JSON structure: invalid char: var expecting , or }"))
            << e.message().toStdString();
    }
}

TEST(SensorLayer, MissingFunctionAndMissingHub) {
    FakeSensorHub hub;
    hub.setDeviceDocument("{\"module\":{},\"temperature\":{\"currentRawValue\":65536,\"resolution\":6554}}");
    auto api = Api(hub.address());
    try {
        api->ReadCurrentValue(api->FindHumidityFunction(".humidity"));
        FAIL() << "read";
    } catch (const YAPI_Exception &e) {
        EXPECT_EQ(e.message(), "YoctoApi error : unexpected JSON structure: missing function humidity");
        EXPECT_EQ(api->FindHumidityFunction(".humidity")->lastErrorType(), YAPI::IO_ERROR);
    }
    EXPECT_DOUBLE_EQ(api->ReadCurrentValue(api->FindTemperatureFunction(".temperature")), 1.0);
    // The poll shows the error and keeps the fields as they were.
    SensorPoll poll(api.get());
    poll.Tick();
    EXPECT_EQ(poll.state().statusText,
              "YAPI_Exception: YoctoApi error : unexpected JSON structure: missing function pressure");
    EXPECT_EQ(poll.state().statusColour, QColor(Qt::red));
    EXPECT_EQ(poll.state().temperature, "");

    // Nothing listens: registering is fine, every reading fails quickly.
    quint16 port = 0;
    {
        FakeSensorHub closed;
        port = quint16(closed.address().section(':', 1).toUInt());
    }
    auto none = Api(QString("127.0.0.1:%1").arg(port));
    EXPECT_EQ(none->FindFirstModule(), nullptr);
    EXPECT_THROW(none->ReadCurrentValue(none->FindTemperatureFunction(".temperature")), YAPI_Exception);
}

TEST(SensorPoll, ManualEntryWithoutSensor) {
    SensorPoll poll(nullptr);
    poll.SelectSensor(0, "No environment sensor");
    EXPECT_FALSE(poll.isPolling());
    EXPECT_TRUE(poll.state().fieldsEditable);
    EXPECT_FALSE(poll.state().lampVisible);
    EXPECT_EQ(poll.state().statusText, "-");
    EXPECT_EQ(poll.state().sensorName,
              "No environment sensor configured for this balance. Manual entry of parameters.");
}

TEST(SensorPoll, OnlineOfflineAndBack) {
    FakeSensorHub hub;
    auto api = Api(hub.address());
    SensorPoll poll(api.get());
    poll.SelectSensor(1, "Yocto-Meteo");
    EXPECT_TRUE(poll.isPolling());
    EXPECT_EQ(poll.state().statusText, "Connecting...");
    EXPECT_EQ(poll.state().lampColour, QColor(Qt::yellow));
    EXPECT_TRUE(poll.state().lampVisible);
    EXPECT_FALSE(poll.state().fieldsEditable);
    poll.Stop();

    hub.setValues(22.04, 1013.25, 51.96);
    poll.Tick();
    EXPECT_EQ(poll.state().statusText, "Online");
    EXPECT_EQ(poll.state().statusColour, QColor(Qt::green));
    EXPECT_EQ(poll.state().temperature, "22.0");
    EXPECT_EQ(poll.state().pressure, "1013.3");
    EXPECT_EQ(poll.state().humidity, "52.0");
    EXPECT_FALSE(poll.state().lampVisible) << "the lamp blinks";

    // Unplugged: no module any more.
    hub.setPlugged(false);
    QThread::msleep(600); // the hub's device list is read again after half a second
    poll.Tick();
    EXPECT_EQ(poll.state().statusColour, QColor(Qt::red));
    EXPECT_EQ(poll.state().statusText, "No sensor connected or sensor is offline.");
    EXPECT_EQ(poll.state().temperature, "22.0") << "old values stay";
    EXPECT_TRUE(poll.state().lampVisible);

    hub.setPlugged(true);
    hub.setValues(23.5, 990, 40);
    QThread::msleep(600);
    poll.Tick();
    EXPECT_EQ(poll.state().statusText, "Online");
    EXPECT_EQ(poll.state().temperature, "23.5");
}

TEST(SensorPoll, NoHubMeansOffline) {
    quint16 port = 0;
    {
        FakeSensorHub closed;
        port = quint16(closed.address().section(':', 1).toUInt());
    }
    auto api = Api(QString("127.0.0.1:%1").arg(port));
    SensorPoll poll(api.get());
    poll.Tick();
    EXPECT_EQ(poll.state().statusText, "No sensor connected or sensor is offline.");
    EXPECT_EQ(poll.state().statusColour, QColor(Qt::red));
}

TEST(SensorPoll, AHubThatDoesNotAnswerDoesNotHoldUpTheWindow) {
    FakeSensorHub hub;
    auto api = Api(hub.address());
    SensorPoll poll(api.get());
    poll.SelectSensor(1, "Yocto-Meteo");
    poll.Stop();
    hub.setSilent(true);
    // The timer's tick starts the reading and returns; the lamp blinks meanwhile.
    poll.TimerTick();
    EXPECT_TRUE(poll.isReading());
    EXPECT_EQ(poll.state().statusText, "Connecting...");
    EXPECT_FALSE(poll.state().lampVisible);
    poll.TimerTick();
    EXPECT_TRUE(poll.state().lampVisible) << "the lamp blinks while the hub is silent";
    ASSERT_TRUE(WaitFor([&] { return !poll.isReading(); }, 5000));
    EXPECT_EQ(poll.state().statusText, "No sensor connected or sensor is offline.");
    EXPECT_EQ(poll.state().statusColour, QColor(Qt::red));

    // The hub answers again: the next ticks bring the values. The hub's device list is read again
    // after half a second, and on a busy machine the first tick after that may still find it
    // offline; the window's timer ticks on, as here, until the values come.
    hub.setSilent(false);
    QThread::msleep(600);
    int ticks = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (poll.isReading())
                return false;
            if (poll.state().statusText == "Online")
                return true;
            ++ticks;
            poll.TimerTick();
            return false;
        },
        10000))
        << poll.state().statusText.toStdString() << " after " << ticks << " ticks";
    EXPECT_EQ(poll.state().statusText, "Online");
    EXPECT_EQ(poll.state().temperature, "21.3");
}
