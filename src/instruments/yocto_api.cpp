#include "yocto_api.h"

#include "YDevice.h"
#include "YModule.h"
#include "yocto_humidity.h"
#include "yocto_pressure.h"
#include "yocto_temperature.h"

#include <cmath>

YoctoApi::YoctoApi(std::unique_ptr<YHubBackend> backend) : m_backend(std::move(backend)) {}

YoctoApi::~YoctoApi() = default;

int YoctoApi::RegisterSensorHub(const QString &url, QString &error) {
    if (!m_initialized) {
        const int result = m_backend->InitAPI(error);
        if (result < 0)
            return result;
        m_initialized = true;
    }
    return m_backend->RegisterHub(url, error);
}

template <typename T> T *YoctoApi::Find(QMap<QString, T *> &cache, const QString &name) {
    // Names are looked up without regard to case.
    const QString key = name.toLower();
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();
    auto object = std::make_unique<T>(*this, name);
    T *raw = object.get();
    m_functions.push_back(std::move(object));
    cache.insert(key, raw);
    return raw;
}

TYModule *YoctoApi::FindModule(const QString &name) { return Find(m_modules, name); }
TYTemperature *YoctoApi::FindTemperatureFunction(const QString &name) { return Find(m_temperatures, name); }
TYPressure *YoctoApi::FindPressureFunction(const QString &name) { return Find(m_pressures, name); }
TYHumidity *YoctoApi::FindHumidityFunction(const QString &name) { return Find(m_humidities, name); }

TYModule *YoctoApi::FindFirstModule() {
    if (!m_initialized)
        return nullptr;
    QVector<int> descriptors;
    QString error;
    if (m_backend->GetFunctionsByClass(QStringLiteral("Module"), descriptors, error) < 0 || descriptors.isEmpty())
        return nullptr;
    YFunctionInfo info;
    if (m_backend->GetFunctionInfo(descriptors.first(), info, error) < 0)
        return nullptr;
    return FindModule(info.serial + '.' + info.functionId);
}

bool YoctoApi::CheckOnline(TYModule *module) {
    if (!module)
        return false;
    if (m_backend->GetTickCount() < module->cacheExpiration())
        return true;
    QString error;
    TYDevice *device = nullptr;
    if (module->ResolveDevice(device, error) < 0)
        return false;
    const YJsonNode *root = nullptr;
    return device->RequestAPI(root, error) >= 0;
}

double YoctoApi::ReadCurrentValue(TYSensor *sensor) {
    if (m_backend->GetTickCount() >= sensor->cacheExpiration())
        sensor->Load(5);
    const double calibrated = sensor->CalibratedValue();
    return std::isinf(calibrated) && calibrated < 0 ? sensor->currentValue : calibrated;
}

TYDevice &YoctoApi::Device(int deviceDescriptor) {
    auto it = m_devices.find(deviceDescriptor);
    if (it != m_devices.end())
        return *it.value();
    m_deviceObjects.push_back(std::make_unique<TYDevice>(*m_backend, deviceDescriptor));
    m_devices.insert(deviceDescriptor, m_deviceObjects.back().get());
    return *m_deviceObjects.back();
}
