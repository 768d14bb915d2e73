#pragma once
// Small stateless queries that describe the machine, the platform, the application and the
// graphics device as the online services report them (texts, whole numbers, bit words), and the
// typed helpers over the player preferences that the session tracking uses. Every query reads the
// current state; an absent source gives the empty or zero answer. Main thread, after the global
// managers exist.

#include <cstdint>
#include <string>
#include <vector>

int GetPlatformIdNumber();
std::string GetPlatformNameText();
bool IsAndroidPlayer();
bool IsOtherAdvertisingIdPlatform();
bool IsAnalyticsPlatform();
std::string GetOperatingSystemDescriptionText();
std::string GetProcessorText();
int GetCpuCount();
int GetProcessorFrequencyMHzValue();
int GetSystemMemoryMB();
int GetGraphicsMemoryMB();
std::string GetSystemLanguageText();
std::string GetDeviceUniqueIdText();
std::string GetDeviceModelText();
bool IsRootedOrJailbroken();
bool IsDebugBuild();
std::string GetBuildVersionText();
std::string GetEngineVersionText();
std::string GetAppVersionText();
std::string GetAppIdentifierText();
// companyName "." productName.
std::string GetAppIdText();
// Empty on this platform (install mode 0).
std::string GetAppInstallModeText();
std::string GetAppInstallModeText(int installMode);
std::string GetAppInstallStoreText();
std::string GetCloudProjectIdText();
// productGUID as 32 hexadecimal digits; empty without player settings.
std::string GetLocalProjectIdText();
// The connect settings' cloud user id; empty without connect settings.
std::string GetCloudUserIdText();
std::vector<std::string> GetEnabledVRDevices();
std::string GetVRDeviceNameText();
std::string GetVRDeviceModelText();
std::string GetGraphicsDeviceNameText();
std::string GetGraphicsDeviceVendorText();
std::string GetGraphicsDeviceVersionText();
std::string GetGraphicsDriverText();
// The version text without the driver text and the one separator before it, when the driver
// text occurs at position 2 or later; otherwise the version unchanged.
std::string GetGraphicsVersionWithoutDriver();
std::string GraphicsVersionWithoutDriver(const std::string& version, const std::string& driver);
int GetGraphicsShaderLevel();
// The screen manager's DPI truncated toward zero; 0 without a screen manager.
int GetScreenDpi();
// The default X11 screen's root window size as "W x H" (a connection of its own, closed again);
// empty when no display opens.
std::string GetScreenSizeText();
// The current device's renderer; 0 without a device.
int GetGraphicsDeviceTypeValue();

uint32_t GetTextureFormatBits();
uint32_t GetRenderTextureFormatBits();
uint32_t GetGraphicsFeatureBits();
// 0 here: the platform has none of the sensors.
uint32_t GetSensorBits();
uint32_t GetSystemFeatureBits();

void SetPrefString(const std::string& key, const std::string& text);
std::string GetPrefString(const std::string& key, const std::string& defaultText);
void SetPrefInt(const std::string& key, int32_t value);
int32_t GetPrefInt(const std::string& key, int32_t defaultValue);
// Stored as decimal text, so that all 64 bits survive; a text that does not start with digits
// reads as 0.
void SetPrefUInt64(const std::string& key, uint64_t value);
uint64_t GetPrefUInt64(const std::string& key, uint64_t defaultValue);
