#include "SensorPoll.h"

#include "YModule.h"
#include "base/VolumetraError.h"
#include "yocto_api.h"
#include "yocto_humidity.h"
#include "yocto_pressure.h"
#include "yocto_temperature.h"

#include <QLocale>

SensorPoll::SensorPoll(YoctoApi *api, QObject *parent) : QObject(parent), m_api(api) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &SensorPoll::TimerTick);
}

SensorPoll::~SensorPoll() {
    // A reading under way ends within the hub client's time-out.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void SensorPoll::SelectSensor(int envSensorId, const QString &sensorName) {
    ++m_generation;
    m_state.temperature.clear();
    m_state.pressure.clear();
    m_state.humidity.clear();
    if (envSensorId > 0) {
        m_state.sensorName = sensorName;
        m_state.statusText = QStringLiteral("Connecting...");
        m_state.statusColour = Qt::black;
        m_state.lampColour = Qt::yellow;
        m_state.lampVisible = true;
        m_state.fieldsEditable = false;
        m_timer.start();
    } else {
        m_state.sensorName =
            QStringLiteral("No environment sensor configured for this balance. Manual entry of parameters.");
        m_state.statusText = QStringLiteral("-");
        m_state.statusColour = Qt::black;
        m_state.lampVisible = false;
        m_state.fieldsEditable = true;
        m_timer.stop();
    }
    emit changed();
    emit fieldsChanged();
}

void SensorPoll::Stop() {
    ++m_generation;
    m_timer.stop();
}

SensorPoll::Reading SensorPoll::Read(YoctoApi *api) {
    Reading reading;
    TYModule *module = api ? api->FindFirstModule() : nullptr;
    if (!module || !api->CheckOnline(module)) {
        reading.statusText = QStringLiteral("No sensor connected or sensor is offline.");
        return reading;
    }
    try {
        const double t = api->ReadCurrentValue(api->FindTemperatureFunction(QStringLiteral(".temperature")));
        const double p = api->ReadCurrentValue(api->FindPressureFunction(QStringLiteral(".pressure")));
        const double h = api->ReadCurrentValue(api->FindHumidityFunction(QStringLiteral(".humidity")));
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        reading.temperature = locale.toString(t, 'f', 1);
        reading.pressure = locale.toString(p, 'f', 1);
        reading.humidity = locale.toString(h, 'f', 1);
        reading.statusText = QStringLiteral("Online");
        reading.success = true;
    } catch (const VolumetraError &error) {
        reading.statusText = QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message();
    } catch (const std::exception &error) {
        reading.statusText = QString::fromLocal8Bit(error.what());
    }
    return reading;
}

void SensorPoll::Apply(const Reading &reading) {
    m_state.statusText = reading.statusText;
    if (reading.success) {
        m_state.temperature = reading.temperature;
        m_state.pressure = reading.pressure;
        m_state.humidity = reading.humidity;
        emit fieldsChanged();
    }
    m_state.statusColour = reading.success ? QColor(Qt::green) : QColor(Qt::red);
    m_state.lampColour = m_state.statusColour;
}

void SensorPoll::Tick() {
    Apply(Read(m_api));
    m_state.lampVisible = !m_state.lampVisible;
    emit changed();
}

void SensorPoll::TimerTick() {
    if (!m_reading) {
        if (!m_worker) {
            m_worker = new QObject;
            m_worker->moveToThread(&m_thread);
            m_thread.start();
        }
        m_reading = true;
        const int generation = m_generation;
        YoctoApi *api = m_api;
        QMetaObject::invokeMethod(m_worker, [this, api, generation] {
            const Reading reading = Read(api);
            // Back on the window's thread; dropped if the poll object is gone by then.
            QMetaObject::invokeMethod(this, [this, reading, generation] {
                m_reading = false;
                if (generation != m_generation)
                    return;
                Apply(reading);
                emit changed();
            });
        });
    }
    m_state.lampVisible = !m_state.lampVisible;
    emit changed();
}
