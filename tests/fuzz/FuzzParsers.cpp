// fuzz_parsers TARGET [RUNS]: one parser of the program under mutated input. Targets: weighing_text,
// sensor_json, hub_reply, config_file, terminator. fuzz_parsers TARGET --input HEX runs one input
// again, as a finding printed it.
#include "FuzzDriver.h"
#include "base/ConfigFile.h"
#include "base/VolumetraError.h"
#include "base/WeighingText.h"
#include "instruments/ComPort.h"
#include "instruments/YAPIException.h"
#include "instruments/YHttpHubClient.h"
#include "instruments/yjson.h"
#include "instruments/yocto_api.h"
#include "instruments/yocto_humidity.h"
#include "instruments/yocto_pressure.h"
#include "instruments/yocto_temperature.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {
void Require(bool condition, const char *what) {
    if (!condition)
        throw FuzzFinding{QString::fromUtf8(what)};
}

// Bytes as a balance or a person may send them: UTF-8 or 8-bit.
QString Text(const QByteArray &input) {
    return !input.isEmpty() && (uchar(input[0]) & 1) ? QString::fromLatin1(input) : QString::fromUtf8(input);
}

void FuzzWeighingText(const QByteArray &input) {
    const QString text = Text(input);
    try {
        const double value = WeighingText::ParseBalanceValue(text);
        Require(!std::isnan(value), "ParseBalanceValue gave NaN");
    } catch (const EConvertError &) {
    }
    const QString unit = WeighingText::ExtractMassUnit(text);
    Require(unit.isEmpty() || unit == "mg" || unit == "g" || unit == "kg", "ExtractMassUnit gave another unit");
    bool digit = false;
    for (const QChar c : text)
        digit = digit || (c >= '0' && c <= '9');
    Require(WeighingText::ContainsDigit(text) == digit, "ContainsDigit disagrees with the text");
    // A line without a digit reaches the check only as a maker's status line (unstable, overload,
    // error), to be refused with a message; never as a stable reading.
    const WeighingText::BalanceReading reading = WeighingText::ReadBalanceLine(text);
    using State = WeighingText::BalanceReading::State;
    Require(!WeighingText::IsReceivedWeighing(text) || digit || reading.state != State::Unknown,
            "a line without a digit taken as a weighing");
    Require(reading.state != State::Stable || (digit && std::isfinite(reading.value)),
            "a stable reading without a finite number");
    for (const QString &units : {QStringLiteral("mg"), QStringLiteral("g"), QStringLiteral("kg")})
        Require(reading.state == State::Stable || reading.state == State::Unknown ||
                    !WeighingText::RefusalMessage(reading, text, units).isEmpty(),
                "a reading that is not stable was accepted");
    bool known = false;
    const double factor = WeighingText::UnitFactor(text, &known);
    Require(known == (factor != 0), "UnitFactor known flag");
}

void Walk(const YJsonNode &node, int depth) {
    Require(depth <= TJsonParser::MaxDepth + 1, "a tree deeper than the parser allows");
    Require(node.name.size() <= 64, "a name longer than 64 characters");
    for (const YJsonNode &item : node.items)
        Walk(item, depth + 1);
    if (node.type == JSON_ARRAY) {
        try {
            node.GetChildNode(QString::number(node.items.size()));
            Require(false, "an index beyond the end was accepted");
        } catch (const YJsonError &) {
        }
    }
}

void SensorJson(const QByteArray &input) {
    // Most seeds are bodies only, as the tests write them; the parser also gets them as a reply.
    const bool reply = input.startsWith("HTTP/1.1 ") || input.startsWith("OK\r\n");
    for (const QByteArray &document : {input, reply ? QByteArray() : "HTTP/1.1 200 OK\r\n\r\n" + input}) {
        try {
            const TJsonParser parser(document);
            Walk(parser.root, 0);
        } catch (const YJsonError &) {
        }
    }
}

// The hub's device lists and a device's document, split by this mark; parts the input lacks are
// taken from the real replies.
const QByteArray kPartMark = "\n--part--\n";
const QByteArray kWhitePages =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
    "[{\"serialNumber\":\"VIRTHUB0-1\",\"logicalName\":\"\",\"productName\":\"VirtualHub\",\"networkUrl\":\"/api\"},"
    "{\"serialNumber\":\"METEOMK1-1\",\"logicalName\":\"\",\"productName\":\"Yocto-Meteo\","
    "\"networkUrl\":\"/bySerial/METEOMK1-1/api\"}]";
const QByteArray kYellowPages =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
    "{\"Module\":[{\"hardwareId\":\"VIRTHUB0-1.module\",\"logicalName\":\"\"},{\"hardwareId\":\"METEOMK1-1.module\","
    "\"logicalName\":\"\"}],\"Temperature\":[{\"hardwareId\":\"METEOMK1-1.temperature\",\"logicalName\":\"\","
    "\"advertisedValue\":\"21.3\"}],\"Pressure\":[{\"hardwareId\":\"METEOMK1-1.pressure\",\"logicalName\":\"\","
    "\"advertisedValue\":\"965.2\"}],\"Humidity\":[{\"hardwareId\":\"METEOMK1-1.humidity\",\"logicalName\":\"\","
    "\"advertisedValue\":\"44.8\"}]}";
const QByteArray kDevice =
    "OK\r\n\r\n{\"module\":{\"productName\":\"Yocto-Meteo\",\"serialNumber\":\"METEOMK1-1\",\"logicalName\":\"\","
    "\"productId\":24},\r\n\"temperature\":{\"logicalName\":\"\",\"advertisedValue\":\"21.3\",\"unit\":\"'C\","
    "\"currentValue\":1395917,\"lowestValue\":1395917,\"highestValue\":1395917,\"currentRawValue\":1395917,"
    "\"resolution\":6554,\"calibrationParam\":\"12,12298,12299,12308,12310\"},\r\n\"pressure\":{\"logicalName\":\"\","
    "\"currentRawValue\":63255347,\"resolution\":6554,\"calibrationParam\":\"\"},\r\n\"humidity\":{"
    "\"currentRawValue\":2936012,\"resolution\":6554,\"calibrationParam\":\"2,33767,33867,34767,34767\"}}";

class ScriptedHub : public YHttpHubClient {
public:
    explicit ScriptedHub(const QByteArray &input) {
        const qsizetype first = input.indexOf(kPartMark);
        const qsizetype second = first < 0 ? -1 : input.indexOf(kPartMark, first + kPartMark.size());
        if (first < 0) {
            m_device = input;
        } else {
            m_white = input.left(first);
            m_yellow = second < 0 ? input.mid(first + kPartMark.size())
                                  : input.mid(first + kPartMark.size(), second - first - kPartMark.size());
            m_device = second < 0 ? kDevice : input.mid(second + kPartMark.size());
        }
    }
    int HTTPRequestSync(const QString &, const QByteArray &request, QByteArray &reply, QString &) override {
        reply = request.contains("whitePages") ? m_white : request.contains("yellowPages") ? m_yellow : m_device;
        return YAPI::SUCCESS;
    }

private:
    QByteArray m_white = kWhitePages;
    QByteArray m_yellow = kYellowPages;
    QByteArray m_device = kDevice;
};

void HubReply(const QByteArray &input) {
    YoctoApi api(std::make_unique<ScriptedHub>(input));
    QString error;
    api.RegisterSensorHub(QStringLiteral("usb"), error);
    if (TYModule *module = api.FindFirstModule())
        api.CheckOnline(module);
    TYSensor *const sensors[] = {api.FindTemperatureFunction(QStringLiteral(".temperature")),
                                 api.FindPressureFunction(QStringLiteral(".pressure")),
                                 api.FindHumidityFunction(QStringLiteral(".humidity"))};
    for (TYSensor *sensor : sensors) {
        try {
            api.ReadCurrentValue(sensor);
        } catch (const YAPI_Exception &) {
        }
    }
}

QTemporaryDir &ScratchDir() {
    static QTemporaryDir dir;
    return dir;
}

void ConfigText(const QByteArray &input) {
    const QString fileName = ScratchDir().path() + QStringLiteral("/config.txt");
    {
        QFile file(fileName);
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file");
        file.write(input);
    }
    const ConfigFile config(fileName);
    for (const char *key : {"data.dir", "operator.id", "main.window.maximized", "d", ""})
        config.ReadConfigFileValue(QString::fromUtf8(key), QStringLiteral("default"));
    // Writing a key and reading it back gives the value, whatever else the file holds.
    const QString key = QStringLiteral("balance.id");
    const QString value = QString::number(qHash(input) % 100000);
    config.WriteConfigFileValue(key, value);
    Require(config.ReadConfigFileValue(key, QString()) == value, "a written value does not read back");
}

void FuzzTerminator(const QByteArray &input) {
    TComPort port;
    try {
        port.SetTerminator(Text(input));
    } catch (const EComError &) {
        Require(port.Terminator() == QLatin1String("#13#10"), "a refused terminator leaves another than CR LF");
        return;
    }
    const QString text = port.Terminator();
    port.SetTerminator(text);
    Require(port.Terminator() == text, "the terminator does not survive its own text");
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QVector<FuzzTarget> targets = {
        {"weighing_text",
         {"tests/base/WeighingTextTest.cpp", "tests/check/CheckRunTest.cpp", "tests/check/CheckWindowTest.cpp"},
         {"+     100.34 mg\r\n", "S S     100.34 mg\r\n", "ST,GS    12.3 g\r\n"},
         {"mg", "g", "kg", "MG", ",", ".", "E", "e+308", "1e-400", "\xc2\xa0", "\xd9\xa3"},
         FuzzWeighingText},
        {"sensor_json",
         {"tests/instruments/SensorTest.cpp"},
         {kWhitePages, kYellowPages, kDevice},
         {"{", "}", "[", "]", "\"", ":", ",", "true", "FALSE", "-", "9223372036854775808", "\r\n\r\n{", "OK\r\n"},
         SensorJson},
        {"hub_reply",
         {"tests/support/FakeSensorHub.cpp", "tests/instruments/SensorTest.cpp"},
         {kWhitePages + kPartMark + kYellowPages + kPartMark + kDevice, kDevice,
          kWhitePages + kPartMark + kYellowPages + kPartMark + "HTTP/1.1 404 Not Found\r\n\r\n"},
         {"{", "}", "[", "]", "\"", ":", ",", kPartMark, "\"calibrationParam\":\"", "12,", "99,", "/api",
          "\"currentRawValue\":", "\"resolution\":0", "-2147483648"},
         HubReply},
        {"config_file",
         {"tests/base/ConfigFileTest.cpp", "tests/app/StartupTest.cpp", "tests/db/SettingsStoreTest.cpp"},
         {"# comment\r\ndata.dir = /srv/lab/data\r\nbalance.id = 3\r\nforeign \xff\xfe line\n"},
         {" = ", "\r\n", "\n", "\r", "balance.id", "balance", "data.dir", "=", "\xef\xbb\xbf", "\xff"},
         ConfigText},
        {"terminator",
         {"tests/instruments/ComPortTest.cpp"},
         {"#13#10", "#3", "#13", "#"},
         {"#", "13", "-1", "256", "99999999999", "#0", "+", " "},
         FuzzTerminator},
    };
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_parsers TARGET [RUNS]\n       fuzz_parsers TARGET --input HEX\n");
        return 2;
    }
    const bool replay = argc > 3 && QLatin1String(argv[2]) == QLatin1String("--input");
    const int runs = argc > 2 && !replay ? std::atoi(argv[2]) : 20000;
    for (const FuzzTarget &target : targets) {
        if (QLatin1String(target.name) != QLatin1String(argv[1]))
            continue;
        if (replay) {
            FuzzTarget one = target;
            one.seedFiles.clear();
            one.seeds = {QByteArray::fromHex(argv[3])};
            return RunFuzzTarget(one, 1, 10);
        }
        return RunFuzzTarget(target, runs, 10);
    }
    std::fprintf(stderr, "unknown target %s\n", argv[1]);
    return 2;
}
