#include "Runtime/Platform/Linux/SystemInfo.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <net/if.h>
#include <net/if_arp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

TEST(SystemInfo, PhysicalMemoryIsWholeMegabytesAndAtLeast64)
{
    const struct
    {
        long pages;
        long pageSize;
        int megabytes;
    } cases[] = {
        {48 * 256, 4096, 64},                 // 48 MB is reported as 64
        {64 * 256, 4096, 64},
        {65 * 256 + 255, 4096, 65},           // truncated
        {16L * 1024 * 1024, 4096, 65536},     // 64 GB: the product needs 64 bits
        {-1, 4096, 64},                       // the system cannot tell
        {0, 0, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.megabytes, PhysicalMemoryMBFromPages(c.pages, c.pageSize)) << c.pages << " x " << c.pageSize;
    EXPECT_GE(GetPhysicalMemoryMB(), 64);
}

namespace
{
// The fake machine every source of a test reads.
struct FakeInterface
{
    const char* name;
    short flags;
    bool flagsFail;
    bool hardwareAddressFails;
    unsigned short family;
    unsigned char address[6];
};

struct FakeMachine
{
    bool unameFails = false;
    const char* sysname = "Linux";
    const char* release = "4.15.0-20-generic";
    const char* machine = "x86_64";
    std::map<int, long> sysconfValues;
    std::map<std::string, std::string> files;
    bool hostNameFails = false;
    const char* hostName = "zanth-test-host";
    bool socketFails = false;
    int listFailuresLeft = 0;
    std::vector<FakeInterface> interfaces;
    int socketsOpen = 0;
    int listCalls = 0;
    std::string distributionProgram = "/nonexistent/lsb_release";
};

FakeMachine* g_Machine = nullptr;

int FakeUname(struct utsname* name)
{
    if (g_Machine->unameFails)
    {
        errno = EFAULT;
        return -1;
    }
    memset(name, 0, sizeof(*name));
    snprintf(name->sysname, sizeof(name->sysname), "%s", g_Machine->sysname);
    snprintf(name->release, sizeof(name->release), "%s", g_Machine->release);
    snprintf(name->machine, sizeof(name->machine), "%s", g_Machine->machine);
    return 0;
}

long FakeSysconf(int name)
{
    auto found = g_Machine->sysconfValues.find(name);
    return found != g_Machine->sysconfValues.end() ? found->second : -1;
}

bool FakeReadFile(const char* path, std::string& contents)
{
    auto found = g_Machine->files.find(path);
    if (found == g_Machine->files.end())
        return false;
    contents = found->second;
    return true;
}

int FakeGethostname(char* name, size_t length)
{
    if (g_Machine->hostNameFails)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    snprintf(name, length, "%s", g_Machine->hostName);
    return 0;
}

int FakeSocket(int, int, int)
{
    if (g_Machine->socketFails)
    {
        errno = EMFILE;
        return -1;
    }
    ++g_Machine->socketsOpen;
    return 77;
}

int FakeClose(int descriptor)
{
    if (descriptor == 77)
        --g_Machine->socketsOpen;
    return 0;
}

const FakeInterface* FindInterface(const char* name)
{
    for (const FakeInterface& candidate : g_Machine->interfaces)
        if (strcmp(candidate.name, name) == 0)
            return &candidate;
    return nullptr;
}

int FakeIoctl(int descriptor, unsigned long request, void* argument)
{
    if (descriptor != 77)
    {
        errno = EBADF;
        return -1;
    }
    if (request == SIOCGIFCONF)
    {
        ++g_Machine->listCalls;
        if (g_Machine->listFailuresLeft > 0)
        {
            --g_Machine->listFailuresLeft;
            errno = EINVAL;
            return -1;
        }
        struct ifconf* list = static_cast<struct ifconf*>(argument);
        const size_t bytes = g_Machine->interfaces.size() * sizeof(struct ifreq);
        if (bytes > static_cast<size_t>(list->ifc_len))
            return -1;
        struct ifreq* records = reinterpret_cast<struct ifreq*>(list->ifc_buf);
        for (size_t i = 0; i < g_Machine->interfaces.size(); ++i)
        {
            memset(&records[i], 0, sizeof(records[i]));
            snprintf(records[i].ifr_name, IFNAMSIZ, "%s", g_Machine->interfaces[i].name);
        }
        list->ifc_len = static_cast<int>(bytes);
        return 0;
    }
    struct ifreq* record = static_cast<struct ifreq*>(argument);
    const FakeInterface* fake = FindInterface(record->ifr_name);
    if (fake == nullptr)
    {
        errno = ENODEV;
        return -1;
    }
    if (request == SIOCGIFFLAGS)
    {
        if (fake->flagsFail)
        {
            errno = EPERM;
            return -1;
        }
        record->ifr_flags = fake->flags;
        return 0;
    }
    if (request == SIOCGIFHWADDR)
    {
        if (fake->hardwareAddressFails)
        {
            errno = EOPNOTSUPP;
            return -1;
        }
        // The kernel fills the whole address record, family first.
        memset(&record->ifr_hwaddr, 0, sizeof(record->ifr_hwaddr));
        record->ifr_hwaddr.sa_family = fake->family;
        memcpy(record->ifr_hwaddr.sa_data, fake->address, sizeof(fake->address));
        return 0;
    }
    errno = EINVAL;
    return -1;
}

class SystemInfoFromFakeSources : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Machine = &m_Machine;
        Install();
    }

    void TearDown() override
    {
        SetSystemInfoSources(nullptr);
        g_Machine = nullptr;
        for (const std::string& path : m_Written)
            unlink(path.c_str());
    }

    // Installs the sources anew (which forgets every kept value) after the machine changed.
    void Install()
    {
        m_Sources = SystemInfoSources{&FakeUname, &FakeSysconf, &FakeReadFile, &FakeGethostname,
                                      &FakeSocket, &FakeIoctl, &FakeClose, m_Machine.distributionProgram.c_str()};
        SetSystemInfoSources(&m_Sources);
    }

    // A distribution program that prints the text and exits with the status.
    void WriteDistributionProgram(const char* output, int status)
    {
        char path[] = "/tmp/zanth-lsb-XXXXXX";
        const int descriptor = mkstemp(path);
        ASSERT_GE(descriptor, 0);
        const std::string script = std::string("#!/bin/sh\nprintf '") + output + "'\nexit " + std::to_string(status) + "\n";
        ASSERT_EQ(static_cast<ssize_t>(script.size()), write(descriptor, script.data(), script.size()));
        close(descriptor);
        chmod(path, 0700);
        m_Written.push_back(path);
        m_Machine.distributionProgram = path;
        Install();
    }

    FakeMachine m_Machine;
    SystemInfoSources m_Sources{};
    std::vector<std::string> m_Written;
};

TEST_F(SystemInfoFromFakeSources, OperatingSystemTextNamesKernelReleaseDistributionAndWordSize)
{
    m_Machine.release = "4.15.0-20-generic";
    WriteDistributionProgram("Distributor ID:\\tUbuntu\\nDescription:\\tUbuntu 18.04 LTS\\nRelease:\\t18.04\\n", 0);
    EXPECT_EQ("Linux 4.15 Ubuntu 18.04 64bit", GetOperatingSystemText());

    // A dotless release gets "000" for the minor part; another machine word says 32 bits.
    m_Machine.release = "5";
    m_Machine.machine = "i686";
    EXPECT_EQ("Linux 5.000 Ubuntu 18.04 32bit", GetOperatingSystemText());
    // Empty parts of the release are dropped before the first two are taken.
    m_Machine.release = "..6..2";
    m_Machine.machine = "x86_64";
    EXPECT_EQ("Linux 6.2 Ubuntu 18.04 64bit", GetOperatingSystemText());

    // The last line of each key wins; a missing key leaves its half empty.
    WriteDistributionProgram("Distributor ID: Old\\nDistributor ID:\\tDebian\\n", 0);
    EXPECT_EQ("Linux 6.2 Debian  64bit", GetOperatingSystemText());
}

TEST_F(SystemInfoFromFakeSources, DistributionIsUnknownWhenItsProgramIsMissingOrFails)
{
    EXPECT_EQ("Linux 4.15 unknown 64bit", GetOperatingSystemText());
    WriteDistributionProgram("Distributor ID:\\tUbuntu\\nRelease:\\t18.04\\n", 1);
    EXPECT_EQ("Linux 4.15 unknown 64bit", GetOperatingSystemText());
    // A program that exits at once without output still ran well: both halves are empty.
    WriteDistributionProgram("", 0);
    EXPECT_EQ("Linux 4.15   64bit", GetOperatingSystemText());

    m_Machine.unameFails = true;
    EXPECT_EQ("", GetOperatingSystemText());
}

TEST_F(SystemInfoFromFakeSources, KernelReleaseAndVersionNumber)
{
    const struct
    {
        const char* release;
        int number;
    } cases[] = {
        {"4.15.0-20", 415}, {"5", 500}, {"6.1", 601}, {"3.2-rc1.9", 302}, {".7", 7}, {"10.04.3", 1004},
    };
    for (const auto& c : cases)
    {
        m_Machine.release = c.release;
        Install();
        EXPECT_STREQ(c.release, GetKernelRelease());
        EXPECT_EQ(c.number, GetKernelVersionNumber()) << c.release;
    }
    // The release is kept: a later answer of the kernel is not asked for.
    m_Machine.release = "9.9";
    EXPECT_STREQ("10.04.3", GetKernelRelease());

    m_Machine.unameFails = true;
    Install();
    EXPECT_EQ(nullptr, GetKernelRelease());
    EXPECT_EQ(-1, GetKernelVersionNumber());
}

TEST_F(SystemInfoFromFakeSources, MemoryAndProcessorCountFromTheSystemCounts)
{
    m_Machine.sysconfValues = {{_SC_PHYS_PAGES, 48 * 256}, {_SC_PAGESIZE, 4096}, {_SC_AVPHYS_PAGES, 16 * 256},
                               {_SC_NPROCESSORS_ONLN, -1}};
    EXPECT_EQ(64, GetPhysicalMemoryMB());
    EXPECT_EQ(32, GetUsedMemoryMB());
    EXPECT_EQ(1, GetProcessorCount());

    m_Machine.sysconfValues = {{_SC_PHYS_PAGES, 2048 * 256}, {_SC_PAGESIZE, 4096}, {_SC_AVPHYS_PAGES, 0},
                               {_SC_NPROCESSORS_ONLN, 12}};
    EXPECT_EQ(2048, GetPhysicalMemoryMB());
    EXPECT_EQ(0, GetUsedMemoryMB());
    EXPECT_EQ(12, GetProcessorCount());
    // As many available pages as physical ones: the physical size.
    m_Machine.sysconfValues[_SC_AVPHYS_PAGES] = 2048 * 256;
    EXPECT_EQ(2048, GetUsedMemoryMB());
    m_Machine.sysconfValues[_SC_AVPHYS_PAGES] = 2048 * 256 - 256 * 3 - 1;
    EXPECT_EQ(3, GetUsedMemoryMB());
    m_Machine.sysconfValues[_SC_NPROCESSORS_ONLN] = 0;
    EXPECT_EQ(1, GetProcessorCount());
}

TEST_F(SystemInfoFromFakeSources, ProcessorDescriptionTakesTheFirstValueOfEachKey)
{
    m_Machine.files["/proc/cpuinfo"] = "processor\t: 0\nmodel name\t: Fake Core @ 2.40GHz\ncpu MHz\t\t: 2394.458\n\n"
                                       "processor\t: 1\nmodel name\t: Second Core\ncpu MHz\t\t: 800.000\n";
    EXPECT_EQ("Fake Core @ 2.40GHz", GetProcessorTypeText());
    EXPECT_EQ(2394, GetProcessorFrequencyMHz());

    // Keys compare exactly.
    m_Machine.files["/proc/cpuinfo"] = "Model Name: Upper\nmodel names: Plural\ncpu MHz:\n";
    EXPECT_EQ("", GetProcessorTypeText());
    EXPECT_EQ(0, GetProcessorFrequencyMHz());

    m_Machine.files.clear();
    EXPECT_EQ("", GetProcessorTypeText());
    EXPECT_EQ(0, GetProcessorFrequencyMHz());
    EXPECT_STREQ("PC", GetDeviceModel());
    EXPECT_STREQ("Linux", GetOperatingSystemName());
}

TEST_F(SystemInfoFromFakeSources, MachineIdIsTheTrimmedFileTextAndIsKept)
{
    m_Machine.files["/etc/machine-id"] = "0123456789abcdef0123456789abcdef\n";
    m_Machine.files["/var/lib/dbus/machine-id"] = "ffffffffffffffffffffffffffffffff\n";
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", GetMachineId());
    m_Machine.files["/etc/machine-id"] = "changed";
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", GetMachineId());
    // The digest shares the kept identifier.
    EXPECT_STREQ("0123456789abcdef0123456789abcdef", GetHardwareAddressDigest());
    EXPECT_EQ(0, m_Machine.listCalls);

    m_Machine.files.erase("/etc/machine-id");
    m_Machine.files["/var/lib/dbus/machine-id"] = " \t\r\nfedcba9876543210fedcba9876543210\r\n\t ";
    Install();
    EXPECT_STREQ("fedcba9876543210fedcba9876543210", GetMachineId());
}

// The records the kernel hands over for the two interfaces that count below: an active loopback
// (family 772, no address) and an ethernet card 02:42:ac:11:00:02 (family 1); the digest was
// computed with another MD5 over those 32 bytes.
const char kTwoInterfacesDigest[] = "5d66162241681387de7da48e97f1c8b0";
const char kEmptyInputDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

TEST_F(SystemInfoFromFakeSources, DigestSkipsBareLoopbacksAndInterfacesThatCannotBeAsked)
{
    const short up = IFF_UP | IFF_RUNNING;
    m_Machine.interfaces = {
        {"lo0", IFF_LOOPBACK, false, false, ARPHRD_LOOPBACK, {9, 9, 9, 9, 9, 9}},
        {"lo1", static_cast<short>(IFF_LOOPBACK | up), false, false, ARPHRD_LOOPBACK, {0, 0, 0, 0, 0, 0}},
        {"down0", 0, false, false, ARPHRD_ETHER, {7, 7, 7, 7, 7, 7}},
        {"locked0", up, true, false, ARPHRD_ETHER, {6, 6, 6, 6, 6, 6}},
        {"tun0", up, false, true, ARPHRD_ETHER, {5, 5, 5, 5, 5, 5}},
        {"eth0", static_cast<short>(up | IFF_BROADCAST), false, false, ARPHRD_ETHER, {0x02, 0x42, 0xac, 0x11, 0x00, 0x02}},
    };
    LogCapture log;
    // No machine-id file: the identifier is the digest.
    EXPECT_STREQ(kTwoInterfacesDigest, GetMachineId());
    EXPECT_TRUE(log.Contains("Error getting flags for interface locked0: Operation not permitted")) << log.Entries().size();
    EXPECT_TRUE(log.Contains("Error getting hwaddr for interface tun0: Operation not supported"));
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_EQ(0, m_Machine.socketsOpen);

    // Kept: another listing is not made.
    m_Machine.interfaces.clear();
    EXPECT_STREQ(kTwoInterfacesDigest, GetHardwareAddressDigest());
    EXPECT_EQ(1, m_Machine.listCalls);

    // Nothing collected: MD5 of no bytes.
    Install();
    EXPECT_STREQ(kEmptyInputDigest, GetHardwareAddressDigest());
}

TEST_F(SystemInfoFromFakeSources, FailedInterfaceListingGivesEmptyIdentifierAndIsAskedAgain)
{
    m_Machine.interfaces = {
        {"eth0", IFF_UP, false, false, ARPHRD_ETHER, {0x02, 0x42, 0xac, 0x11, 0x00, 0x02}},
    };
    m_Machine.listFailuresLeft = 1;
    LogCapture log;
    EXPECT_STREQ("", GetMachineId());
    EXPECT_TRUE(log.Contains("Error getting DUID: Invalid argument"));
    EXPECT_EQ(0, m_Machine.socketsOpen);
    // Only eth0 counts now; computed with another MD5 over its 16 bytes.
    EXPECT_STREQ("0b5aeaa83f1073750ed6c61aa9208415", GetMachineId());

    m_Machine.socketFails = true;
    Install();
    log.Clear();
    EXPECT_STREQ("", GetHardwareAddressDigest());
    EXPECT_TRUE(log.Contains("Error getting DUID: Too many open files"));
}

TEST_F(SystemInfoFromFakeSources, HostNameIsKeptAndItsFailureLogged)
{
    EXPECT_STREQ("zanth-test-host", GetHostName());
    m_Machine.hostName = "renamed";
    EXPECT_STREQ("zanth-test-host", GetHostName());

    m_Machine.hostNameFails = true;
    Install();
    LogCapture log;
    EXPECT_STREQ("", GetHostName());
    EXPECT_TRUE(log.Contains("Error getting hostname: File name too long"));
    // A failure is not kept: the next call asks again.
    m_Machine.hostNameFails = false;
    EXPECT_STREQ("renamed", GetHostName());
}

TEST_F(SystemInfoFromFakeSources, Eth0AddressIsTheFirstLineOfItsFile)
{
    EXPECT_EQ("", GetEth0AddressText());
    m_Machine.files["/sys/class/net/eth0/address"] = "02:42:ac:11:00:02\nrest\n";
    EXPECT_EQ("02:42:ac:11:00:02", GetEth0AddressText());
}

TEST(SystemInfo, TheRunningMachineAnswersEveryQuestion)
{
    // Without fakes: the test program itself has a size, the kernel a release.
    struct stat status;
    ASSERT_EQ(0, stat("/proc/self/exe", &status));
    EXPECT_EQ(static_cast<int>(status.st_size), GetExecutableFileSize());
    ASSERT_NE(nullptr, GetKernelRelease());
    struct utsname name;
    ASSERT_EQ(0, uname(&name));
    EXPECT_STREQ(name.release, GetKernelRelease());
    EXPECT_EQ(0u, GetOperatingSystemText().find(std::string(name.sysname) + " "));
    EXPECT_GE(GetProcessorCount(), 1);
}
} // namespace
