#include "Runtime/Platform/Linux/SystemInfo.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/PlatformUtilities.h"
#include "Runtime/Utilities/StringSplitting.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// The texts this unit can print or answer.
const char kDeviceModel[] = "PC";
const char kOperatingSystemName[] = "Linux";
const char kUnknownDistribution[] = "unknown";
const char kMissingReleasePart[] = "000";
const char kDistributionProgram[] = "/usr/bin/lsb_release";
const char kCpuInfoPath[] = "/proc/cpuinfo";
const char kModelNameKey[] = "model name";
const char kFrequencyKey[] = "cpu MHz";
const char kMachineIdPath[] = "/etc/machine-id";
const char kDbusMachineIdPath[] = "/var/lib/dbus/machine-id";
const char kEth0AddressPath[] = "/sys/class/net/eth0/address";
const char kExecutablePath[] = "/proc/self/exe";
const char kInterfaceListError[] = "Error getting DUID: %s";
const char kInterfaceFlagsError[] = "Error getting flags for interface %s: %s";
const char kHardwareAddressError[] = "Error getting hwaddr for interface %s: %s";
const char kHostNameError[] = "Error getting hostname: %s";

enum
{
    kInterfaceListBytes = 262144,
    kMaxHardwareAddresses = 8192,
    kHostNameBytes = 8192,
    kPipeReadBytes = 256,
    // The address family and the 14 address bytes, as the kernel hands them over. The record has
    // this size on either word size, so a machine keeps its identifier across builds.
    kHardwareAddressRecordBytes = sizeof(struct sockaddr),
};
static_assert(kHardwareAddressRecordBytes == 16, "a hardware-address record is 16 bytes");

bool ReadWholeFile(const char* path, std::string& contents)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    contents.clear();
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        contents.append(buffer, count);
    const bool failed = ferror(file) != 0;
    fclose(file);
    return !failed;
}

int SystemIoctl(int descriptor, unsigned long request, void* argument)
{
    return ioctl(descriptor, request, argument);
}

const SystemInfoSources kSystemSources = {
    &uname, &sysconf, &ReadWholeFile, &gethostname, &socket, &SystemIoctl, &close, kDistributionProgram,
};

constinit const SystemInfoSources* g_Sources = &kSystemSources;

// The kept values. The identifier is shared by the machine id and the digest: whichever produced a
// value first fills it.
constinit std::string* g_DeviceIdentifier = nullptr;
constinit std::string* g_KernelRelease = nullptr;
constinit bool g_HostNameKnown = false;
constinit char g_HostName[kHostNameBytes] = {};

const SystemInfoSources& Sources()
{
    return *g_Sources;
}

void LogError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

const char* KeepIdentifier(const std::string& value)
{
    if (g_DeviceIdentifier == nullptr)
        g_DeviceIdentifier = ZANTH_NEW(std::string, kMemUtility)(value);
    return g_DeviceIdentifier->c_str();
}

std::string FirstValueOfCpuInfo(const char* key)
{
    std::string contents;
    if (!Sources().readFile(kCpuInfoPath, contents))
        return std::string();
    std::istringstream input(contents);
    std::vector<std::pair<std::string, std::string>> pairs;
    ReadKeyValueLines(input, pairs);
    for (const auto& pair : pairs)
        if (pair.first == key)
            return pair.second;
    return std::string();
}

// "<id> <release>" from the distribution program's output, or "unknown" when it cannot run or
// does not exit with status 0.
std::string ReadDistribution()
{
    const char* program = Sources().distributionProgram;
    struct stat status;
    if (program == nullptr || stat(program, &status) != 0)
        return kUnknownDistribution;
    int ends[2];
    if (pipe(ends) != 0)
        return kUnknownDistribution;
    const pid_t child = fork();
    if (child < 0)
    {
        close(ends[0]);
        close(ends[1]);
        return kUnknownDistribution;
    }
    if (child == 0)
    {
        // Only calls that are safe between fork and exec in a process that may have threads.
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        execl(program, program, "--id", "--release", static_cast<char*>(nullptr));
        _exit(1);
    }
    close(ends[1]);
    std::string output;
    char buffer[kPipeReadBytes];
    for (;;)
    {
        const ssize_t count = read(ends[0], buffer, sizeof(buffer));
        if (count > 0)
            output.append(buffer, static_cast<size_t>(count));
        else if (count < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(ends[0]);
    int exitStatus = 0;
    while (waitpid(child, &exitStatus, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return kUnknownDistribution;

    std::istringstream input(output);
    std::vector<std::pair<std::string, std::string>> pairs;
    ReadKeyValueLines(input, pairs);
    std::string id;
    std::string release;
    for (const auto& pair : pairs)
    {
        if (pair.first == "Distributor ID")
            id = pair.second;
        else if (pair.first == "Release")
            release = pair.second;
    }
    return id + " " + release;
}

long ParseVersionPart(const std::string& text)
{
    return strtol(text.c_str(), nullptr, 10);
}
} // namespace

int GetProcessorCount()
{
    long count = Sources().sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
        return 1;
    return static_cast<int>(count);
}

int GetPhysicalMemoryMB()
{
    return PhysicalMemoryMBFromPages(Sources().sysconf(_SC_PHYS_PAGES), Sources().sysconf(_SC_PAGESIZE));
}

int PhysicalMemoryMBFromPages(long pages, long pageSize)
{
    // Both counts are -1 when the system cannot tell; the product is computed in 64 bits.
    const int64_t bytes = static_cast<int64_t>(pages) * static_cast<int64_t>(pageSize);
    const int64_t megabytes = bytes / (int64_t(1) << 20);
    if (megabytes < 64)
        return 64;
    return static_cast<int>(megabytes);
}

int GetUsedMemoryMB()
{
    const long physical = Sources().sysconf(_SC_PHYS_PAGES);
    const long available = Sources().sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = Sources().sysconf(_SC_PAGESIZE);
    if (available <= 0)
        return 0;
    if (available >= physical)
        return GetPhysicalMemoryMB();
    const int64_t bytes = (static_cast<int64_t>(physical) - available) * static_cast<int64_t>(pageSize);
    return static_cast<int>(bytes / (int64_t(1) << 20));
}

std::string GetOperatingSystemText()
{
    struct utsname name;
    if (Sources().uname(&name) != 0)
        return std::string();
    const char* bits = strcmp(name.machine, "x86_64") == 0 ? "64bit" : "32bit";
    std::vector<std::string> release;
    SplitString(name.release, '.', release);
    while (release.size() < 2)
        release.push_back(kMissingReleasePart);
    const std::string distribution = ReadDistribution();
    return FormatString("%s %s.%s %s %s", name.sysname, release[0].c_str(), release[1].c_str(), distribution.c_str(),
                        bits);
}

std::string GetProcessorTypeText()
{
    return FirstValueOfCpuInfo(kModelNameKey);
}

int GetProcessorFrequencyMHz()
{
    return StringToInt(FirstValueOfCpuInfo(kFrequencyKey).c_str());
}

const char* GetDeviceModel()
{
    return kDeviceModel;
}

const char* GetOperatingSystemName()
{
    return kOperatingSystemName;
}

const char* GetHostName()
{
    if (g_HostNameKnown)
        return g_HostName;
    if (Sources().gethostname(g_HostName, sizeof(g_HostName)) != 0)
    {
        LogError(FormatString(kHostNameError, strerror(errno)));
        g_HostName[0] = '\0';
        return g_HostName;
    }
    // The system does not terminate a name that fills the buffer.
    g_HostName[sizeof(g_HostName) - 1] = '\0';
    g_HostNameKnown = true;
    return g_HostName;
}

const char* GetMachineId()
{
    if (g_DeviceIdentifier != nullptr)
        return g_DeviceIdentifier->c_str();
    std::string contents;
    if (Sources().readFile(kMachineIdPath, contents) || Sources().readFile(kDbusMachineIdPath, contents))
        return KeepIdentifier(TrimString(contents, " \t\r\n"));
    return GetHardwareAddressDigest();
}

const char* GetHardwareAddressDigest()
{
    if (g_DeviceIdentifier != nullptr)
        return g_DeviceIdentifier->c_str();

    const SystemInfoSources& sources = Sources();
    const int descriptor = sources.socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor < 0)
    {
        LogError(FormatString(kInterfaceListError, strerror(errno)));
        return "";
    }
    char* listBuffer = static_cast<char*>(ZANTH_MALLOC(kMemTempAlloc, kInterfaceListBytes));
    uint8_t* records = static_cast<uint8_t*>(ZANTH_MALLOC(kMemTempAlloc, kMaxHardwareAddresses * kHardwareAddressRecordBytes));
    struct ifconf list;
    memset(&list, 0, sizeof(list));
    list.ifc_len = kInterfaceListBytes;
    list.ifc_buf = listBuffer;
    if (listBuffer == nullptr || records == nullptr || sources.ioctl(descriptor, SIOCGIFCONF, &list) < 0)
    {
        LogError(FormatString(kInterfaceListError, strerror(errno)));
        sources.close(descriptor);
        ZANTH_FREE(kMemTempAlloc, listBuffer);
        ZANTH_FREE(kMemTempAlloc, records);
        return "";
    }

    // The kernel lists whole interface records; a short tail is no record.
    const size_t listed = list.ifc_len > 0 ? static_cast<size_t>(list.ifc_len) / sizeof(struct ifreq) : 0;
    size_t collected = 0;
    for (size_t i = 0; i < listed && collected < kMaxHardwareAddresses; ++i)
    {
        struct ifreq request;
        memcpy(&request, listBuffer + i * sizeof(struct ifreq), sizeof(request));
        request.ifr_name[IFNAMSIZ - 1] = '\0';
        char interfaceName[IFNAMSIZ];
        memcpy(interfaceName, request.ifr_name, IFNAMSIZ);

        if (sources.ioctl(descriptor, SIOCGIFFLAGS, &request) < 0)
        {
            LogError(FormatString(kInterfaceFlagsError, interfaceName, strerror(errno)));
            continue;
        }
        // Only an interface that is nothing but a loopback is left out: an active loopback has UP
        // and RUNNING too and counts, which keeps the identifier of machines that have no other.
        const unsigned flags = static_cast<unsigned short>(request.ifr_flags);
        if ((flags & ~static_cast<unsigned>(IFF_LOOPBACK)) == 0)
            continue;

        if (sources.ioctl(descriptor, SIOCGIFHWADDR, &request) < 0)
        {
            LogError(FormatString(kHardwareAddressError, interfaceName, strerror(errno)));
            continue;
        }
        memcpy(records + collected * kHardwareAddressRecordBytes, &request.ifr_hwaddr, kHardwareAddressRecordBytes);
        ++collected;
    }
    sources.close(descriptor);

    uint8_t digest[16];
    ComputeMD5(records, collected * kHardwareAddressRecordBytes, digest);
    ZANTH_FREE(kMemTempAlloc, listBuffer);
    ZANTH_FREE(kMemTempAlloc, records);
    return KeepIdentifier(DigestToHexString(digest));
}

const char* GetKernelRelease()
{
    if (g_KernelRelease != nullptr)
        return g_KernelRelease->c_str();
    struct utsname name;
    if (Sources().uname(&name) != 0)
        return nullptr;
    g_KernelRelease = ZANTH_NEW(std::string, kMemUtility)(name.release);
    return g_KernelRelease->c_str();
}

int GetKernelVersionNumber()
{
    const char* release = GetKernelRelease();
    if (release == nullptr)
        return -1;
    const std::string text = release;
    const size_t firstDot = text.find('.');
    const std::string major = text.substr(0, firstDot);
    std::string minor;
    if (firstDot != std::string::npos)
    {
        const size_t secondDot = text.find('.', firstDot + 1);
        minor = text.substr(firstDot + 1, secondDot == std::string::npos ? std::string::npos : secondDot - firstDot - 1);
    }
    return static_cast<int>(ParseVersionPart(major) * 100 + ParseVersionPart(minor));
}

std::string GetEth0AddressText()
{
    std::string contents;
    if (!Sources().readFile(kEth0AddressPath, contents))
        return std::string();
    return contents.substr(0, contents.find('\n'));
}

int GetExecutableFileSize()
{
    struct stat status;
    if (stat(kExecutablePath, &status) != 0)
        return 0;
    return static_cast<int>(status.st_size);
}

const SystemInfoSources& GetSystemInfoSystemSources()
{
    return kSystemSources;
}

void SetSystemInfoSources(const SystemInfoSources* sources)
{
    g_Sources = sources != nullptr ? sources : &kSystemSources;
    ZANTH_DELETE(g_DeviceIdentifier, kMemUtility);
    g_DeviceIdentifier = nullptr;
    ZANTH_DELETE(g_KernelRelease, kMemUtility);
    g_KernelRelease = nullptr;
    g_HostNameKnown = false;
    g_HostName[0] = '\0';
}
