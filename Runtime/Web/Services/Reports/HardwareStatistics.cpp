#include "Runtime/Web/Services/Reports/HardwareStatistics.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Platform/Linux/GlobalPreferences.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Web/Services/Connect/ConnectConfig.h"
#include "Runtime/Web/Services/Connect/ZanthConnectSettings.h"
#include "Runtime/Web/Services/Session/SystemInformation.h"
#include "Runtime/Web/WWW.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstring>

namespace
{
const char kStatsDoneKey[] = "StandaloneStatsDone";
// The receiver expects exactly this text in front of the hashed values.
const char kHashSalt[] = "ZanthHardwareStatisticsSalt-";
static_assert(sizeof(kHashSalt) - 1 == 28, "the salt is 27 letters and a hyphen");
constexpr int kHardwareStatisticsInitOrder = 0;

constinit HardwareStatisticsHolder* g_Holder = nullptr;
constinit bool g_HardwareStatisticsRegistered = false;

bool IsReservedFormByte(unsigned char byte)
{
    return strchr("@&;:<>=?\"'/\\!#%+", byte) != nullptr;
}

void AppendInt(std::string& form, const char* literal, int value)
{
    char number[16];
    snprintf(number, sizeof(number), "%i", value);
    form += literal;
    form += number;
}

void AppendUInt(std::string& form, const char* literal, uint32_t value)
{
    char number[16];
    snprintf(number, sizeof(number), "%u", value);
    form += literal;
    form += number;
}

void AppendEncoded(std::string& form, const char* literal, const std::string& value)
{
    form += literal;
    form += UrlEncodeFormValue(value);
}
} // namespace

void RegisterHardwareStatistics(void* userData)
{
    (void)userData;
    if (g_Holder != nullptr)
        return;
    g_Holder = ZANTH_NEW(HardwareStatisticsHolder, kMemDefault)();
    GetEngineCallbackLists().initializedPlayerGraphics.Register(&SendHardwareStatistics);
}

void UnregisterHardwareStatistics(void* userData)
{
    (void)userData;
    GetEngineCallbackLists().initializedPlayerGraphics.Unregister(&SendHardwareStatistics);
    if (g_Holder == nullptr)
        return;
    if (g_Holder->request != nullptr)
        g_Holder->request->Release();
    ZANTH_DELETE(g_Holder, kMemDefault);
    g_Holder = nullptr;
}

void RegisterHardwareStatisticsModule()
{
    if (g_HardwareStatisticsRegistered)
        return;
    g_HardwareStatisticsRegistered = true;
    RegisterRuntimeInitCleanup(&RegisterHardwareStatistics, &UnregisterHardwareStatistics,
                               kHardwareStatisticsInitOrder, nullptr);
}

HardwareStatisticsHolder* GetHardwareStatisticsHolder()
{
    return g_Holder;
}

void SendHardwareStatistics()
{
    if (!IsHumanControllingUs())
        return;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->GetSubmitAnalytics())
        return;
    if (ReadGlobalPrefYesNo(kStatsDoneKey, false))
        return;
    // Marked before anything is sent: a report that fails is never tried again.
    WriteGlobalPrefYesNo(kStatsDoneKey, true);

    const std::string form = BuildHardwareStatisticsForm();
    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    WWW* request = CreateWWW(GetServiceEndpoints().hardwareStatisticsEndPoint.c_str(), form.data(),
                             static_cast<int32_t>(form.size()), headers);
    if (g_Holder == nullptr)
    {
        if (request != nullptr)
            request->Release();
        return;
    }
    if (g_Holder->request != nullptr)
        g_Holder->request->Release();
    g_Holder->request = request;
}

std::string BuildHardwareStatisticsForm()
{
    const std::string operatingSystem = GetOperatingSystemDescriptionText();
    const std::string processor = GetProcessorText();
    const std::string graphicsName = GetGraphicsDeviceNameText();
    const std::string graphicsVendor = GetGraphicsDeviceVendorText();
    const std::string graphicsVersion = GetGraphicsDeviceVersionText();

    std::string form;
    AppendEncoded(form, "os=", operatingSystem);
    AppendEncoded(form, "&cpu=", processor);
    AppendEncoded(form, "&gfxname=", graphicsName);
    AppendEncoded(form, "&gfxvendor=", graphicsVendor);
    AppendEncoded(form, "&gfxversion=", graphicsVersion);
    AppendEncoded(form, "&gfxdriver=", GetGraphicsDriverText());
    AppendInt(form, "&gfxshader=", GetGraphicsShaderLevel());
    if (IsGfxDeviceCreated())
        AppendInt(form, "&gfxapi=", GetGraphicsDeviceTypeValue());
    AppendUInt(form, "&gfxtex=", GetTextureFormatBits());
    AppendUInt(form, "&gfxrt=", GetRenderTextureFormatBits());
    AppendUInt(form, "&gfxflags=", GetGraphicsFeatureBits());
    AppendInt(form, "&cpucount=", GetCpuCount());
    AppendInt(form, "&cpufreq=", GetProcessorFrequencyMHzValue());
    AppendInt(form, "&ram=", GetSystemMemoryMB());
    AppendInt(form, "&vram=", GetGraphicsMemoryMB());
    AppendEncoded(form, "&screen=", GetScreenSizeText());
    AppendInt(form, "&dpi=", GetScreenDpi());
    AppendInt(form, "&platform=", GetPlatformIdNumber());
    AppendEncoded(form, "&lang=", GetSystemLanguageText());
    AppendUInt(form, "&sensors=", GetSensorBits());
    AppendUInt(form, "&flags=", GetSystemFeatureBits());
    form += "&hash=";
    form += ComputeHardwareStatisticsHash(operatingSystem, processor, graphicsName, graphicsVendor, graphicsVersion);
    AppendEncoded(form, "&appId=", GetAppIdText());
    AppendInt(form, "&debug=", IsDebugBuild() ? 1 : 0);
    form += "&zanth=" + GetEngineVersionText();
    form += "&build=" + GetBuildVersionText();
    const std::string projectId = GetCloudProjectIdText();
    if (!projectId.empty())
        form += "&projectId=" + projectId;
    form += "&localProjectId=" + GetLocalProjectIdText();
    if (GetZanthConnectSettingsPtr() != nullptr)
        form += "&zanthId=" + GetCloudUserIdText();
    form += "&vrDeviceName=" + GetVRDeviceNameText();
    form += "&vrDeviceModel=" + GetVRDeviceModelText();
    return form;
}

std::string ComputeHardwareStatisticsHash(const std::string& operatingSystem, const std::string& processor,
                                          const std::string& graphicsName, const std::string& graphicsVendor,
                                          const std::string& graphicsVersion)
{
    const std::string input = kHashSalt + operatingSystem + processor + graphicsName + graphicsVendor + graphicsVersion;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    static const char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (int i = 0; i < 16; ++i)
    {
        text += kHexDigits[digest[i] >> 4];
        text += kHexDigits[digest[i] & 15];
    }
    return text;
}

std::string UrlEncodeFormValue(const std::string& value)
{
    static const char kHexDigits[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(value.size());
    for (char character : value)
    {
        const unsigned char byte = static_cast<unsigned char>(character);
        if (byte == 0x20)
            encoded += '+';
        else if (byte >= 0x21 && byte <= 0x7E && !IsReservedFormByte(byte))
            encoded += character;
        else
        {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 15];
        }
    }
    return encoded;
}
