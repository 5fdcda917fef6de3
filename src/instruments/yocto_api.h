// The climate sensor layer: hub registration, function objects found by name and kept for the
// whole run, devices and their documents, and reading calibrated values.
#pragma once

#include "YHubBackend.h"

#include <QMap>
#include <memory>
#include <vector>

class TYDevice;
class TYFunction;
class TYModule;
class TYSensor;
class TYTemperature;
class TYPressure;
class TYHumidity;

class YoctoApi {
public:
    explicit YoctoApi(std::unique_ptr<YHubBackend> backend);
    ~YoctoApi();

    YHubBackend &backend() { return *m_backend; }

    // 0 on success; otherwise an error code with its text. An unreachable hub is no failure.
    int RegisterSensorHub(const QString &url, QString &error);
    // The first module the hub lists, or nullptr.
    TYModule *FindFirstModule();
    // True when the module's device answers; never raises.
    bool CheckOnline(TYModule *module);
    // The object for a name, created on first use; the same name gives the same object.
    TYTemperature *FindTemperatureFunction(const QString &name);
    TYPressure *FindPressureFunction(const QString &name);
    TYHumidity *FindHumidityFunction(const QString &name);
    TYModule *FindModule(const QString &name);
    // The calibrated current value, loading the attributes when they are older than 5 ms.
    // Raises YAPI_Exception.
    double ReadCurrentValue(TYSensor *sensor);

    TYDevice &Device(int deviceDescriptor);

private:
    template <typename T> T *Find(QMap<QString, T *> &cache, const QString &name);

    std::unique_ptr<YHubBackend> m_backend;
    bool m_initialized = false;
    std::vector<std::unique_ptr<TYFunction>> m_functions;
    QMap<QString, TYModule *> m_modules;
    QMap<QString, TYTemperature *> m_temperatures;
    QMap<QString, TYPressure *> m_pressures;
    QMap<QString, TYHumidity *> m_humidities;
    QMap<int, TYDevice *> m_devices;
    std::vector<std::unique_ptr<TYDevice>> m_deviceObjects;
};
