#include "Runtime/Web/Services/Session/SystemInformation.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Platform/Linux/SystemLanguage.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PlatformIdentity.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"

#include <cinttypes>
#include <cpuid.h>
#include <cstdio>
#include <cstdlib>

namespace
{
const char kEngineVersion[] = "5.5.2xf1Linux";
const int kAndroidPlatformId = 11;

template<size_t N>
uint32_t BitsFromFlags(const bool (&flags)[N])
{
    uint32_t bits = 0;
    for (size_t i = 0; i < N; ++i)
        bits |= flags[i] ? (1u << i) : 0u;
    return bits;
}

bool TextureFormatSupported(const GraphicsCaps* caps, int format)
{
    return caps != nullptr && format < kTextureFormatCount && caps->supportsTextureFormat[format] != 0;
}

bool RenderTextureFormatSupported(const GraphicsCaps* caps, int format)
{
    return caps != nullptr && format < kRenderTextureFormatCount && caps->supportsRenderTextureFormat[format] != 0;
}

std::string CapsText(const LabelledString GraphicsCaps::*field)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? std::string((caps->*field).c_str()) : std::string();
}
} // namespace

int GetPlatformIdNumber()
{
    return GetPlatformId();
}

std::string GetPlatformNameText()
{
    return GetPlatformName();
}

bool IsAndroidPlayer()
{
    return GetPlatformId() == kAndroidPlatformId;
}

bool IsOtherAdvertisingIdPlatform()
{
    return false;
}

bool IsAnalyticsPlatform()
{
    return true;
}

std::string GetOperatingSystemDescriptionText()
{
    return GetOperatingSystemText();
}

std::string GetProcessorText()
{
    return GetProcessorTypeText();
}

int GetCpuCount()
{
    return GetProcessorCount();
}

int GetProcessorFrequencyMHzValue()
{
    return GetProcessorFrequencyMHz();
}

int GetSystemMemoryMB()
{
    return GetPhysicalMemoryMB();
}

int GetGraphicsMemoryMB()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? static_cast<int>(caps->videoMemoryMB) : 0;
}

std::string GetSystemLanguageText()
{
    return SystemLanguageToCode(GetSystemLanguage());
}

std::string GetDeviceUniqueIdText()
{
    const char* identifier = GetMachineId();
    return identifier != nullptr ? identifier : "";
}

std::string GetDeviceModelText()
{
    return GetDeviceModel();
}

bool IsRootedOrJailbroken()
{
    return false;
}

bool IsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->isDebugBuild;
}

std::string GetBuildVersionText()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->m_Version.c_str() : "";
}

std::string GetEngineVersionText()
{
    return kEngineVersion;
}

std::string GetAppVersionText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->bundleVersion.c_str() : "";
}

std::string GetAppIdentifierText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->bundleIdentifier.c_str() : "";
}

std::string GetAppIdText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return ".";
    return std::string(settings->companyName.c_str()) + "." + settings->productName.c_str();
}

std::string GetAppInstallModeText()
{
    return GetAppInstallModeText(0);
}

std::string GetAppInstallModeText(int installMode)
{
    static const char* const kModes[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor"};
    return installMode >= 1 && installMode <= 5 ? kModes[installMode] : "";
}

std::string GetAppInstallStoreText()
{
    return std::string();
}

std::string GetCloudProjectIdText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->cloudProjectId.c_str() : "";
}

std::string GetLocalProjectIdText()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? GUIDToString(settings->productGUID) : std::string();
}

std::string GetCloudUserIdText()
{
    ZanthConnectSettings* settings = GetZanthConnectSettingsPtr();
    return settings != nullptr ? settings->GetCloudUserId() : std::string();
}

std::vector<std::string> GetEnabledVRDevices()
{
    std::vector<std::string> devices;
    if (const BuildSettings* settings = GetBuildSettingsPtr())
    {
        for (const InlineString& device : settings->enabledVRDevices)
            devices.emplace_back(device.c_str());
    }
    return devices;
}

std::string GetVRDeviceNameText()
{
    return std::string();
}

std::string GetVRDeviceModelText()
{
    return std::string();
}

std::string GetGraphicsDeviceNameText()
{
    return CapsText(&GraphicsCaps::rendererString);
}

std::string GetGraphicsDeviceVendorText()
{
    return CapsText(&GraphicsCaps::vendorString);
}

std::string GetGraphicsDeviceVersionText()
{
    return CapsText(&GraphicsCaps::driverVersionString);
}

std::string GetGraphicsDriverText()
{
    return CapsText(&GraphicsCaps::fixedVersionString);
}

int GetScreenDpi()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? static_cast<int>(screen->GetDPI()) : 0;
}

std::string GetGraphicsVersionWithoutDriver()
{
    return GraphicsVersionWithoutDriver(GetGraphicsDeviceVersionText(), GetGraphicsDriverText());
}

std::string GraphicsVersionWithoutDriver(const std::string& version, const std::string& driver)
{
    if (driver.empty() || driver.size() > version.size())
        return version;
    const size_t position = version.find(driver);
    if (position == std::string::npos || position < 2)
        return version;
    std::string result = version;
    result.erase(position - 1, driver.size() + 1);
    return result;
}

int GetGraphicsShaderLevel()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? caps->shaderCaps : 0;
}

int GetGraphicsDeviceTypeValue()
{
    if (!IsGfxDeviceCreated())
        return 0;
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetRenderer() : 0;
}

uint32_t GetTextureFormatBits()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool flags[] = {true,
                          TextureFormatSupported(caps, 12),
                          TextureFormatSupported(caps, 33),
                          TextureFormatSupported(caps, 34),
                          TextureFormatSupported(caps, 36),
                          TextureFormatSupported(caps, 47),
                          TextureFormatSupported(caps, 57),
                          TextureFormatSupported(caps, 20),
                          TextureFormatSupported(caps, 17),
                          TextureFormatSupported(caps, 18)};
    return BitsFromFlags(flags);
}

uint32_t GetRenderTextureFormatBits()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool flags[] = {true,
                          RenderTextureFormatSupported(caps, 1),
                          RenderTextureFormatSupported(caps, 3),
                          RenderTextureFormatSupported(caps, 2),
                          RenderTextureFormatSupported(caps, 11),
                          RenderTextureFormatSupported(caps, 8),
                          RenderTextureFormatSupported(caps, 14),
                          RenderTextureFormatSupported(caps, 13)};
    return BitsFromFlags(flags);
}

uint32_t GetGraphicsFeatureBits()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return (1u << 0) | (1u << 14);
    // The unnamed capabilities are device facts no script property reports: multisampling,
    // sRGB read and write, timer queries, indirect draws, mip-map rendering, GPU skinning and
    // native depth textures.
    const bool flags[] = {true,
                          caps->npotSupport == 2,
                          caps->hasComputeShaders,
                          caps->hasInstancing,
                          caps->hasRenderToCubemap,
                          caps->hasMultiSample,
                          caps->hasSparseTextures != 0,
                          caps->hasSRGBReadWrite,
                          caps->hasTimerQuery,
                          caps->hasIndirectDraw,
                          caps->hasRenderToMipmaps,
                          caps->hasGPUSkinning,
                          caps->hasNativeDepthTexture,
                          caps->has3DTextures,
                          true,
                          GetGfxThreadingMode() == 1};
    return BitsFromFlags(flags);
}

uint32_t GetSensorBits()
{
    const bool flags[] = {false, SupportsAccelerometer(), SupportsLocationService(), false, false,
                          SupportsVibration(), false};
    return BitsFromFlags(flags);
}

uint32_t GetSystemFeatureBits()
{
    __builtin_cpu_init();
    uint32_t bits = 1u << 6;
    if (const BuildSettings* settings = GetBuildSettingsPtr())
    {
        // The build facts a report can use: a development build, shadows, cluster rendering.
        bits |= settings->isDebugBuild ? (1u << 0) : 0u;
        bits |= settings->hasShadows ? (1u << 1) : 0u;
        bits |= settings->hasClusterRendering ? (1u << 3) : 0u;
    }
    bits |= __builtin_cpu_supports("sse2") ? (1u << 7) : 0u;
    bits |= __builtin_cpu_supports("sse4.1") ? (1u << 8) : 0u;
    bits |= __builtin_cpu_supports("sse4.2") ? (1u << 9) : 0u;
    bits |= __builtin_cpu_supports("avx") ? (1u << 10) : 0u;
    bits |= __builtin_cpu_supports("sse3") ? (1u << 12) : 0u;
    bits |= __builtin_cpu_supports("ssse3") ? (1u << 13) : 0u;
    bits |= __builtin_cpu_supports("avx2") ? (1u << 14) : 0u;
    bits |= __builtin_cpu_supports("avx512f") ? (1u << 15) : 0u;
    // Not a feature name every compiler's built-in knows: CPUID leaf 1, ECX bit 29.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 29)) != 0;
    bits |= f16c ? (1u << 16) : 0u;
    bits |= __builtin_cpu_supports("fma") ? (1u << 17) : 0u;
    if (const GraphicsCaps* caps = GetGraphicsCaps())
    {
        bits |= caps->hasStereoscopic3D ? (1u << 24) : 0u;
        bits |= caps->hasSeparateMRTBlend ? (1u << 25) : 0u;
    }
    return bits;
}

void SetPrefString(const std::string& key, const std::string& text)
{
    PlayerPrefs::SetString(key, text);
}

std::string GetPrefString(const std::string& key, const std::string& defaultText)
{
    return PlayerPrefs::GetString(key, defaultText);
}

void SetPrefInt(const std::string& key, int32_t value)
{
    PlayerPrefs::SetInt(key, value);
}

int32_t GetPrefInt(const std::string& key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(key, defaultValue);
}

void SetPrefUInt64(const std::string& key, uint64_t value)
{
    char text[24];
    snprintf(text, sizeof(text), "%" PRIu64, value);
    PlayerPrefs::SetString(key, text);
}

uint64_t GetPrefUInt64(const std::string& key, uint64_t defaultValue)
{
    char defaultText[24];
    snprintf(defaultText, sizeof(defaultText), "%" PRIu64, defaultValue);
    const std::string text = PlayerPrefs::GetString(key, defaultText);
    // strtoull would accept a sign or white space; a stored value is digits or nothing.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return 0;
    return strtoull(text.c_str(), nullptr, 10);
}
