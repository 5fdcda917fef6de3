#include "SensorPoll.h"

#include "YModule.h"
#include "app/VolumetraError.h"
#include "yocto_api.h"
#include "yocto_humidity.h"
#include "yocto_pressure.h"
#include "yocto_temperature.h"

#include <QLocale>

SensorPoll::SensorPoll(YoctoApi *api, QObject *parent) : QObject(parent), m_api(api) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &SensorPoll::Tick);
}

void SensorPoll::SelectSensor(int envSensorId, const QString &sensorName) {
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

void SensorPoll::Stop() { m_timer.stop(); }

void SensorPoll::Tick() {
    bool success = false;
    TYModule *module = m_api ? m_api->FindFirstModule() : nullptr;
    if (!module || !m_api->CheckOnline(module)) {
        m_state.statusText = QStringLiteral("No sensor connected or sensor is offline.");
    } else {
        try {
            const double t = m_api->ReadCurrentValue(m_api->FindTemperatureFunction(QStringLiteral(".temperature")));
            const double p = m_api->ReadCurrentValue(m_api->FindPressureFunction(QStringLiteral(".pressure")));
            const double h = m_api->ReadCurrentValue(m_api->FindHumidityFunction(QStringLiteral(".humidity")));
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            m_state.temperature = locale.toString(t, 'f', 1);
            m_state.pressure = locale.toString(p, 'f', 1);
            m_state.humidity = locale.toString(h, 'f', 1);
            m_state.statusText = QStringLiteral("Online");
            success = true;
            emit fieldsChanged();
        } catch (const VolumetraError &error) {
            m_state.statusText = QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message();
        }
    }
    m_state.statusColour = success ? QColor(Qt::green) : QColor(Qt::red);
    m_state.lampColour = m_state.statusColour;
    m_state.lampVisible = !m_state.lampVisible;
    emit changed();
}
