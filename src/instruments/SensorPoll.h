// The once-a-second reading of the climate sensor for the check set-up window: status text and
// colour, the blinking lamp, and the three values with one decimal. The window shows the state.
// The timer's readings run on a thread of their own, so a sensor or hub that is slow to answer
// never holds up the window: its lamp keeps blinking and the result is shown when it comes.
#pragma once

#include <QColor>
#include <QObject>
#include <QThread>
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
    ~SensorPoll() override;

    // A balance was chosen: with a sensor (id > 0) the fields are locked and polling starts;
    // without, manual entry and no polling.
    void SelectSensor(int envSensorId, const QString &sensorName);
    void Stop();
    // One poll, waiting for its answer (a test, or a caller that wants the values now).
    void Tick();
    // One poll as the timer runs it: the reading is started on the polling thread unless one is
    // still on its way; the lamp blinks at once.
    void TimerTick();

    const State &state() const { return m_state; }
    bool isPolling() const { return m_timer.isActive(); }
    bool isReading() const { return m_reading; }

signals:
    // The state changed; fieldsChanged when the three values were written.
    void changed();
    void fieldsChanged();

private:
    struct Reading {
        bool success = false;
        QString statusText;
        QString temperature, pressure, humidity;
    };
    static Reading Read(YoctoApi *api);
    void Apply(const Reading &reading);

    YoctoApi *m_api;
    QTimer m_timer;
    State m_state;
    QThread m_thread;
    QObject *m_worker = nullptr;
    bool m_reading = false;
    // A reading still on its way when polling stops or restarts is not shown.
    int m_generation = 0;
};
