// The once-a-second reading of the climate sensor for the check set-up window: status text and
// colour, the blinking lamp, and the three values with one decimal. The window shows the state.
#pragma once

#include <QColor>
#include <QObject>
#include <QTimer>

class YoctoApi;

class SensorPoll : public QObject {
    Q_OBJECT
public:
    struct State {
        QString sensorName;
        QString statusText = QStringLiteral("-");
        QColor statusColour = Qt::black;
        bool lampVisible = false;
        QColor lampColour = Qt::yellow;
        bool fieldsEditable = true; // manual entry
        QString temperature, pressure, humidity;
    };

    // A null api polls nothing: every tick reports the sensor offline.
    explicit SensorPoll(YoctoApi *api, QObject *parent = nullptr);

    // A balance was chosen: with a sensor (id > 0) the fields are locked and polling starts;
    // without, manual entry and no polling.
    void SelectSensor(int envSensorId, const QString &sensorName);
    void Stop();
    // One poll, as the timer runs it.
    void Tick();

    const State &state() const { return m_state; }
    bool isPolling() const { return m_timer.isActive(); }

signals:
    // The state changed; fieldsChanged when the three values were written.
    void changed();
    void fieldsChanged();

private:
    YoctoApi *m_api;
    QTimer m_timer;
    State m_state;
};
