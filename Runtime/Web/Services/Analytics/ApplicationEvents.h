#pragma once
// The events through which the analytics session service reports the life of the application and
// the device it runs on: appStart, appStop, appRunning, appInstall, appUpdate and deviceInfo. Each
// adds its own members after the base's "ts". The device event also carries the hash that decides
// whether the device changed since it was last reported, and DeviceInfoChangeRecord remembers the
// identifying values between checks. Short-lived values built, serialized and dropped on the main
// thread.

#include "Runtime/Web/Services/Cloud/CloudEvent.h"

#include <cstdint>
#include <string>
#include <vector>

class AppStartEvent : public CloudEvent
{
public:
    AppStartEvent() : CloudEvent("appStart", 1) {}
};

class AppStopEvent : public CloudEvent
{
public:
    AppStopEvent() : CloudEvent("appStop", 1) {}
};

class AppRunningEvent : public CloudEvent
{
public:
    // Whole seconds; localTimeOffset (milliseconds) is set by the caller afterwards.
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    void SerializeFields(JsonWriter& writer) override;

    uint32_t duration;
    uint32_t focusDuration;
    uint32_t playDuration;
    uint32_t userDuration;
    int32_t localTimeOffset = 0;
};

class AppInstallEvent : public CloudEvent
{
public:
    AppInstallEvent() : CloudEvent("appInstall", 1) {}
    AppInstallEvent(const char* name, uint32_t flags) : CloudEvent(name, flags) {}
    // Each version only when not empty.
    void SerializeFields(JsonWriter& writer) override;

    std::string zanthVersion;
    std::string appVersion;
};

class AppUpdateEvent : public AppInstallEvent
{
public:
    AppUpdateEvent() : AppInstallEvent("appUpdate", 1) {}
};

class DeviceInfoEvent : public CloudEvent
{
public:
    // The identifying values and their hash; the rest waits for CollectDetails.
    DeviceInfoEvent();
    // The short form that carries only the advertising identifier.
    DeviceInfoEvent(const std::string& advertisingId, bool trackingEnabled);

    void CollectDetails();
    void SerializeFields(JsonWriter& writer) override;

    // SpookyHash V2 128 of "%s%s%s%d%d%s%s" over the identifying values, seeds 0x12345678: the low
    // 32 bits of its first half.
    static uint32_t ComputeDeviceInfoHash(const std::string& osVersion, const std::string& appVersion,
                                          const std::string& engineVersion, bool rootedJailbroken, bool debugBuild,
                                          const std::string& vrDeviceName, const std::string& vrDeviceModel);

    // The identifying values.
    std::string osVersion;
    std::string appVersion;
    std::string engineVersion;
    bool rootedJailbroken = false;
    bool debugBuild = false;
    uint32_t deviceInfoHash = 0;
    std::string vrDeviceName;
    std::string vrDeviceModel;

    // The details.
    std::vector<std::string> vrDevices;
    std::string make;
    std::string model;
    std::string cpu;
    uint32_t cpuCount = 0;
    uint32_t cpuFreq = 0;
    uint32_t ram = 0;
    uint32_t vram = 0;
    std::string screen;
    uint32_t dpi = 0;
    uint32_t platformId = 0;
    std::string lang;
    uint32_t sensors = 0;
    uint32_t flags = 0;
    std::string deviceId;
    std::string appName;
    std::string appInstallMode;
    std::string appInstallStore;
    std::string appBuildVersion;
    std::string gfxName;
    std::string gfxVendor;
    std::string gfxVersion;
    std::string gfxDriver;
    uint32_t gfxShader = 0;
    uint32_t gfxApi = 0;
    uint32_t gfxTex = 0;
    uint32_t gfxRt = 0;
    uint32_t gfxFlags = 0;

    // The short form.
    std::string adsId;
    bool adsTracking = false;
};

// The identifying values last compared, empty in every new process.
class DeviceInfoChangeRecord
{
public:
    // The hash to store: the stored one when nothing changed or the hash agrees, else the event's,
    // after its details were collected.
    uint32_t Update(DeviceInfoEvent& event, uint32_t storedHash);

    std::string osVersion;
    std::string appVersion;
    std::string engineVersion;
    bool rootedJailbroken = false;
    bool debugBuild = false;
};
