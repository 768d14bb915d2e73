#pragma once
// The hardware statistics report: once for each global preferences file, right after the graphics
// start-up, one URL-encoded form describing the system, the graphics device and the build is posted
// to the statistics endpoint, with a hash that lets the receiver know this program made it. The
// "StandaloneStatsDone" flag in "global.prefs" is set before anything is sent, so a report is never
// retried. The answer is never read. Main thread.

#include <string>

class WWW;

struct HardwareStatisticsHolder
{
    // The posted report's download, kept until the runtime's clean-up.
    WWW* request = nullptr;
};

// The runtime initialisation pair (order 0): makes the holder and puts SendHardwareStatistics at
// the end of the graphics start-up; the clean-up takes it out again and releases the download.
void RegisterHardwareStatistics(void* userData);
void UnregisterHardwareStatistics(void* userData);
// Registers the pair above with the runtime initialisation table.
void RegisterHardwareStatisticsModule();

// The gate, the form and the request; nothing when the gate fails.
void SendHardwareStatistics();
// The holder while it exists (tests read the posted download from it).
HardwareStatisticsHolder* GetHardwareStatisticsHolder();

// The form body in field order, and the hash it carries.
std::string BuildHardwareStatisticsForm();
// SHA-256 over the salt and the system and graphics texts: its first 16 bytes as 32 lower-case hex digits.
std::string ComputeHardwareStatisticsHash(const std::string& operatingSystem, const std::string& processor,
                                          const std::string& graphicsName, const std::string& graphicsVendor,
                                          const std::string& graphicsVersion);
// The form encoding of one value: blanks become "+", reserved and non-printing bytes "%xx".
std::string UrlEncodeFormValue(const std::string& value);
