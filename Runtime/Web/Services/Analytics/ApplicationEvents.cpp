#include "Runtime/Web/Services/Analytics/ApplicationEvents.h"

#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"

namespace
{
const uint64_t kDeviceInfoHashSeed = 0x12345678;

// Values from signed queries keep their bits.
uint32_t AsUnsigned(int value)
{
    return static_cast<uint32_t>(value);
}
void WriteTextArray(JsonWriter& writer, const std::vector<std::string>& texts, const char* name)
{
    JsonValue array(rapidjson::kArrayType);
    for (const std::string& text : texts)
    {
        JsonValue item;
        item.SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), writer.GetAllocator());
        array.PushBack(item, writer.GetAllocator());
    }
    writer.JsonWriteAppendValue(*writer.GetCurrentNode(), name, array);
}
} // namespace

AppRunningEvent::AppRunningEvent(uint32_t duration_, uint32_t focusDuration_, uint32_t playDuration_,
                                 uint32_t userDuration_)
    : CloudEvent("appRunning", 0), duration(duration_), focusDuration(focusDuration_), playDuration(playDuration_),
      userDuration(userDuration_)
{
}

void AppRunningEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    writer.TransferValue(duration, "duration");
    if (focusDuration != 0)
        writer.TransferValue(focusDuration, "focus_duration");
    if (playDuration != 0)
        writer.TransferValue(playDuration, "play_duration");
    if (userDuration != 0)
        writer.TransferValue(userDuration, "user_duration");
    writer.TransferValue(localTimeOffset, "local_time_offset");
}

void AppInstallEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    if (!zanthVersion.empty())
        writer.TransferValue(zanthVersion, "zanth_ver");
    if (!appVersion.empty())
        writer.TransferValue(appVersion, "app_ver");
}

DeviceInfoEvent::DeviceInfoEvent()
    : CloudEvent("deviceInfo", 2), osVersion(GetOperatingSystemDescriptionText()), appVersion(GetAppVersionText()),
      engineVersion(GetEngineVersionText()), rootedJailbroken(IsRootedOrJailbroken()), debugBuild(IsDebugBuild()),
      vrDeviceName(GetVRDeviceNameText()), vrDeviceModel(GetVRDeviceModelText())
{
    deviceInfoHash = ComputeDeviceInfoHash(osVersion, appVersion, engineVersion, rootedJailbroken, debugBuild,
                                           vrDeviceName, vrDeviceModel);
}

DeviceInfoEvent::DeviceInfoEvent(const std::string& advertisingId, bool trackingEnabled)
    : CloudEvent("deviceInfo", 2), adsId(advertisingId), adsTracking(trackingEnabled)
{
}

uint32_t DeviceInfoEvent::ComputeDeviceInfoHash(const std::string& osVersion, const std::string& appVersion,
                                                const std::string& engineVersion, bool rootedJailbroken,
                                                bool debugBuild, const std::string& vrDeviceName,
                                                const std::string& vrDeviceModel)
{
    const std::string text = FormatString("%s%s%s%d%d%s%s", osVersion.c_str(), appVersion.c_str(),
                                          engineVersion.c_str(), rootedJailbroken ? 1 : 0, debugBuild ? 1 : 0,
                                          vrDeviceName.c_str(), vrDeviceModel.c_str());
    uint64_t first = kDeviceInfoHashSeed;
    uint64_t second = kDeviceInfoHashSeed;
    SpookyHash128(text.data(), text.size(), first, second);
    return static_cast<uint32_t>(first);
}

void DeviceInfoEvent::CollectDetails()
{
    vrDevices = GetEnabledVRDevices();
    make = GetPlatformNameText();
    model = GetDeviceModelText();
    cpu = GetProcessorText();
    cpuCount = AsUnsigned(GetCpuCount());
    cpuFreq = AsUnsigned(GetProcessorFrequencyMHzValue());
    ram = AsUnsigned(GetSystemMemoryMB());
    vram = AsUnsigned(GetGraphicsMemoryMB());
    screen = GetScreenSizeText();
    dpi = AsUnsigned(GetScreenDpi());
    platformId = AsUnsigned(GetPlatformIdNumber());
    lang = GetSystemLanguageText();
    sensors = GetSensorBits();
    flags = GetSystemFeatureBits();
    deviceId = GetDeviceUniqueIdText();
    appName = GetAppIdentifierText();
    appInstallMode = GetAppInstallModeText();
    appInstallStore = GetAppInstallStoreText();
    appBuildVersion = GetBuildVersionText();
    gfxName = GetGraphicsDeviceNameText();
    gfxVendor = GetGraphicsDeviceVendorText();
    gfxVersion = GetGraphicsVersionWithoutDriver();
    gfxDriver = GetGraphicsDriverText();
    gfxShader = AsUnsigned(GetGraphicsShaderLevel());
    gfxApi = AsUnsigned(GetGraphicsDeviceTypeValue());
    gfxTex = GetTextureFormatBits();
    gfxRt = GetRenderTextureFormatBits();
    gfxFlags = GetGraphicsFeatureBits();
}

void DeviceInfoEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    if (!adsId.empty())
    {
        writer.TransferValue(adsId, "adsid");
        writer.TransferValue(adsTracking, "ads_tracking");
        return;
    }
    writer.TransferValue(osVersion, "os_ver");
    writer.TransferValue(appVersion, "app_ver");
    writer.TransferValue(engineVersion, "engine_ver");
    writer.TransferValue(rootedJailbroken, "rooted_jailbroken");
    writer.TransferValue(debugBuild, "debug_build");
    if (!vrDeviceName.empty())
        writer.TransferValue(vrDeviceName, "vr_device_name");
    if (!vrDeviceModel.empty())
        writer.TransferValue(vrDeviceModel, "vr_device_model");
    if (!vrDevices.empty())
        WriteTextArray(writer, vrDevices, "vr_devices");
    writer.TransferValue(deviceInfoHash, "device_info_hash");
    writer.TransferValue(make, "make");
    writer.TransferValue(model, "model");
    writer.TransferValue(cpu, "cpu");
    writer.TransferValue(cpuCount, "cpu_count");
    writer.TransferValue(cpuFreq, "cpu_freq");
    writer.TransferValue(ram, "ram");
    writer.TransferValue(vram, "vram");
    writer.TransferValue(screen, "screen");
    writer.TransferValue(dpi, "dpi");
    writer.TransferValue(platformId, "platformid");
    writer.TransferValue(lang, "lang");
    writer.TransferValue(sensors, "sensors");
    writer.TransferValue(flags, "flags");
    writer.TransferValue(deviceId, "deviceid");
    writer.TransferValue(appName, "app_name");
    writer.TransferValue(appInstallMode, "app_install_mode");
    writer.TransferValue(appInstallStore, "app_install_store");
    writer.TransferValue(appBuildVersion, "app_build_ver");
    writer.TransferValue(gfxName, "gfx_name");
    writer.TransferValue(gfxVendor, "gfx_vendor");
    writer.TransferValue(gfxVersion, "gfx_ver");
    writer.TransferValue(gfxDriver, "gfx_driver");
    writer.TransferValue(gfxShader, "gfx_shader");
    writer.TransferValue(gfxApi, "gfx_api");
    writer.TransferValue(gfxTex, "gfx_tex");
    writer.TransferValue(gfxRt, "gfx_rt");
    writer.TransferValue(gfxFlags, "gfx_flags");
}

uint32_t DeviceInfoChangeRecord::Update(DeviceInfoEvent& event, uint32_t storedHash)
{
    const bool changed = osVersion != event.osVersion || appVersion != event.appVersion ||
                         engineVersion != event.engineVersion || rootedJailbroken != event.rootedJailbroken ||
                         debugBuild != event.debugBuild;
    osVersion = event.osVersion;
    appVersion = event.appVersion;
    engineVersion = event.engineVersion;
    rootedJailbroken = event.rootedJailbroken;
    debugBuild = event.debugBuild;
    if (!changed || storedHash == event.deviceInfoHash)
        return storedHash;
    event.CollectDetails();
    return event.deviceInfoHash;
}
