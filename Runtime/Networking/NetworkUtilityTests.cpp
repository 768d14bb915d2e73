// Local addresses and their classification, service host names, the Internet checksum, and pings
// through a ping program the tests write (and the system's own where it can ping 127.0.0.1).
#include "Runtime/Networking/NetworkUtility.h"

#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
uint32_t NetworkOrder(const char* dotted)
{
    in_addr address;
    inet_pton(AF_INET, dotted, &address);
    return address.s_addr;
}

TEST(NetworkAddresses, PrivateLinkLocalAndLoopbackAddressesAreNotPublic)
{
    struct Case
    {
        const char* address;
        bool isPublic;
    };
    const Case cases[] = {
        {"172.16.0.1", false},     {"172.31.255.254", false}, {"172.32.0.1", true},  {"192.169.0.1", true},
        {"192.168.1.10", false},   {"10.0.0.1", false},       {"10.255.255.254", false}, {"10.0.0.0", true},
        {"169.254.0.1", false},    {"169.254.255.255", true}, {"127.0.0.1", false},  {"127.0.0.2", true},
        {"8.8.8.8", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.isPublic, IsPublicIPv4Address(NetworkOrder(c.address))) << c.address;
}

// An interface list the tests make: name, dotted IPv4 address (or null for an IPv6 entry), up.
struct FakeInterface
{
    const char* name;
    const char* address;
    bool up;
};

std::vector<FakeInterface> g_FakeInterfaces;

int MakeFakeInterfaceList(ifaddrs** list)
{
    ifaddrs* head = nullptr;
    ifaddrs** tail = &head;
    for (const FakeInterface& fake : g_FakeInterfaces)
    {
        ifaddrs* entry = new ifaddrs();
        entry->ifa_name = const_cast<char*>(fake.name);
        entry->ifa_flags = fake.up ? IFF_UP : 0;
        sockaddr_in* address = new sockaddr_in();
        memset(address, 0, sizeof(*address));
        address->sin_family = fake.address != nullptr ? AF_INET : AF_INET6;
        if (fake.address != nullptr)
            inet_pton(AF_INET, fake.address, &address->sin_addr);
        entry->ifa_addr = reinterpret_cast<sockaddr*>(address);
        *tail = entry;
        tail = &entry->ifa_next;
    }
    *list = head;
    return 0;
}

void FreeFakeInterfaceList(ifaddrs* list)
{
    while (list != nullptr)
    {
        ifaddrs* next = list->ifa_next;
        delete reinterpret_cast<sockaddr_in*>(list->ifa_addr);
        delete list;
        list = next;
    }
}

class FakeInterfacesTest : public testing::Test
{
protected:
    void SetUp() override { SetInterfaceListSource(&MakeFakeInterfaceList, &FreeFakeInterfaceList); }
    void TearDown() override
    {
        SetInterfaceListSource(nullptr, nullptr);
        g_FakeInterfaces.clear();
    }
};

TEST_F(FakeInterfacesTest, LocalAddressesAreTheUpIPv4InterfacesBesidesLoopbackInListOrder)
{
    char addresses[kLocalAddressCount][kLocalAddressLength];
    g_FakeInterfaces = {{"lo", "127.0.0.1", true}};
    EXPECT_EQ(0, GetLocalIPAddresses(addresses));
    EXPECT_STREQ("", addresses[0]);

    g_FakeInterfaces = {{"lo", "127.0.0.1", true},
                        {"eth0", "192.168.1.10", true},
                        {"eth1", "10.0.0.5", false},
                        {"eth2", nullptr, true},
                        {"eth3", "8.8.4.4", true}};
    ASSERT_EQ(2, GetLocalIPAddresses(addresses));
    EXPECT_STREQ("192.168.1.10", addresses[0]);
    EXPECT_STREQ("8.8.4.4", addresses[1]);
    EXPECT_STREQ("", addresses[2]);

    // At most ten.
    g_FakeInterfaces.clear();
    static const char* const kMany[] = {"1.0.0.1", "1.0.0.2", "1.0.0.3", "1.0.0.4", "1.0.0.5", "1.0.0.6",
                                        "1.0.0.7", "1.0.0.8", "1.0.0.9", "1.0.0.10", "1.0.0.11", "1.0.0.12"};
    for (const char* address : kMany)
        g_FakeInterfaces.push_back({"eth", address, true});
    ASSERT_EQ(10, GetLocalIPAddresses(addresses));
    EXPECT_STREQ("1.0.0.10", addresses[9]);
}

TEST_F(FakeInterfacesTest, APublicAddressIsHadWhenTheLastLocalAddressIsPublic)
{
    g_FakeInterfaces = {{"eth0", "8.8.8.8", true}, {"eth1", "192.168.1.10", true}};
    EXPECT_FALSE(HavePublicAddress());
    g_FakeInterfaces = {{"eth0", "192.168.1.10", true}, {"eth1", "8.8.8.8", true}};
    EXPECT_TRUE(HavePublicAddress());
    g_FakeInterfaces = {{"lo", "127.0.0.1", true}};
    EXPECT_FALSE(HavePublicAddress());
}

TEST(NetworkAddresses, TheLocalAddressIsDottedIPv4Text)
{
    char address[kLocalAddressLength];
    GetLocalIP(address);
    in_addr parsed;
    EXPECT_EQ(1, inet_pton(AF_INET, address, &parsed)) << address;
}

TEST(NetworkAddresses, ServiceAddressesAreResolvedOnlyWhileTheirIPIsZero)
{
    LogCapture log;
    RakNetKit::SystemAddress address = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    address.address = 0;
    address.port = 50005;
    ResolveServiceAddress(address, "127.0.0.1", "cannot");
    EXPECT_EQ(Address("127.0.0.1", 50005), address);
    RakNetKit::SystemAddress set = Address("127.0.0.2", 4);
    ResolveServiceAddress(set, "127.0.0.1", "cannot");
    EXPECT_EQ(Address("127.0.0.2", 4), set);
    RakNetKit::SystemAddress unresolved = RakNetKit::UNASSIGNED_SYSTEM_ADDRESS;
    unresolved.address = 0;
    ResolveServiceAddress(unresolved, nullptr, NetworkMessages::kCannotResolveProxy);
    EXPECT_EQ(0u, unresolved.address);
    EXPECT_EQ(1, log.Count(NetworkMessages::kCannotResolveProxy));
    EXPECT_STREQ("127.0.0.1", ResolveHostName("127.0.0.1"));
}

TEST(NetworkAddresses, TheInternetChecksumFoldsNativeWordsAndComplements)
{
    // The RFC's example bytes, as 16-bit words in this machine's (little-endian) order: 0x0100,
    // 0x03F2, 0xF5F4, 0xF7F6 sum to 0x1F2DC, folded 0xF2DD.
    const uint8_t even[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(~0xF2DDu, InternetChecksum(even, sizeof(even)));
    // An odd last byte is added as it is: 0x0201 + 0x03.
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(~0x0204u, InternetChecksum(odd, sizeof(odd)));
    EXPECT_EQ(~0u, InternetChecksum(nullptr, 0));
}

// Pings: a ping program the test writes, run by the manager's ping thread.
class PingTest : public testing::Test
{
protected:
    void SetUp() override { m_Folder = MakeTemporaryFolderForTest(); }
    void TearDown() override
    {
        SetPingProgramPath(nullptr);
        for (const std::string& path : m_Files)
            unlink(path.c_str());
        rmdir(m_Folder.c_str());
    }
    // A shell script standing in for the ping program; its path stays valid for the whole test.
    const char* WriteProgram(const char* name, const std::string& body)
    {
        m_Files.push_back(m_Folder + "/" + name);
        const std::string& path = m_Files.back();
        FILE* file = fopen(path.c_str(), "w");
        fputs(("#!/bin/sh\n" + body).c_str(), file);
        fclose(file);
        chmod(path.c_str(), 0755);
        return path.c_str();
    }
    // Measures the address with the manager's thread, within the answer time.
    void Measure(Ping& ping)
    {
        m_Scope.manager->StartPing(&ping);
        StepUntil([this] { m_Scope.manager->NetworkUpdate(); }, [&ping] { return ping.GetIsDone(); });
    }

    ManagerScope m_Scope;
    LogCapture m_Log;
    std::string m_Folder;
    std::deque<std::string> m_Files;
};

TEST_F(PingTest, TheFirstFigureOfTheSummaryIsTheTimeInWholeMilliseconds)
{
    struct Case
    {
        const char* output;
        int time;
    };
    const Case cases[] = {
        {"--- 127.0.0.1 ping statistics ---\nrtt min/avg/max/mdev = 0.4/0.4/0.4/0.000 ms\n", 0},
        {"round-trip min/avg/max = 23.7/30.1/40.0 ms\n", 23},
        {"a = b\nrtt min/avg/max/mdev = 5.0/6.0/7.0/0.1 ms\n", 5},
    };
    for (const Case& c : cases)
    {
        SetPingProgramPath(WriteProgram("ping-summary", std::string("cat <<'END'\n") + c.output + "END\n"));
        Ping* ping = Ping::Create("127.0.0.1");
        Measure(*ping);
        EXPECT_TRUE(ping->GetIsDone()) << c.output;
        EXPECT_EQ(c.time, ping->GetTime()) << c.output;
        ping->Release();
    }
}

TEST_F(PingTest, FailuresEndTheMeasurementWithoutATimeAndLogTheirReason)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::string logged;
    };
    const Case cases[] = {
        {"no summary", "echo 'no reply here'\n", "Error parsing ping output!\nno reply here\n"},
        {"a failing program", "echo '100% packet loss'\nexit 1\n", "100% packet loss\n"},
        // Reads take 256 bytes at a time: a last read of a single byte still counts.
        {"one byte of output", "printf x\nexit 1\n", "x"},
        {"a full read and one byte", "printf '%0257d' 0\nexit 1\n", std::string(257, '0')},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        SetPingProgramPath(WriteProgram("ping-failing", c.body));
        Ping* ping = Ping::Create("127.0.0.1");
        Measure(*ping);
        EXPECT_TRUE(ping->GetIsDone()) << c.what;
        EXPECT_EQ(-1, ping->GetTime()) << c.what;
        EXPECT_EQ(1, m_Log.Count(c.logged)) << c.what;
        ping->Release();
    }

    m_Log.Clear();
    m_Files.push_back(m_Folder + "/no-such-program");
    const std::string missing = m_Files.back();
    SetPingProgramPath(m_Files.back().c_str());
    Ping* ping = Ping::Create("127.0.0.1");
    Measure(*ping);
    EXPECT_EQ(-1, ping->GetTime());
    EXPECT_EQ(1, m_Log.Count("Error spawning child process '" + missing + "'! (No such file or directory, 2)"));
    ping->Release();
}

TEST_F(PingTest, AnAddressThatLooksLikeAnOptionIsRefused)
{
    const std::string marker = m_Folder + "/ran";
    SetPingProgramPath(WriteProgram("ping-marker", "touch '" + marker + "'\n"));
    Ping* ping = Ping::Create("-f127.0.0.1");
    Measure(*ping);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_EQ(-1, ping->GetTime());
    EXPECT_FALSE(FileExistsForTest(marker));
    EXPECT_EQ(1, m_Log.Count("Ping address '-f127.0.0.1' starts with '-' and is refused"));
    ping->Release();
}

// The pauses between the ping thread's checks, counted instead of slept: a test's count of the
// thread's steps.
std::atomic<int> g_CheckPauses{0};
std::atomic<uint32_t> g_PausedMs{0};
void CountCheckPause(uint32_t milliseconds)
{
    g_CheckPauses.fetch_add(1);
    g_PausedMs.fetch_add(milliseconds);
}

// A program that never ends is killed once the thread has checked it twelve times, 500 ms apart:
// after six seconds of pauses, which the test counts rather than sleeps.
TEST_F(PingTest, APingThatNeverEndsIsKilledAfterAboutSixSeconds)
{
    SetPingProgramPath(WriteProgram("ping-forever", "exec sleep 3600\n"));
    g_CheckPauses = 0;
    g_PausedMs = 0;
    SetPingCheckPause(&CountCheckPause);
    Ping* ping = Ping::Create("127.0.0.1");
    Measure(*ping);
    SetPingCheckPause(nullptr);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_EQ(-1, ping->GetTime());
    EXPECT_EQ(12, g_CheckPauses.load());
    EXPECT_EQ(6000u, g_PausedMs.load());
    ping->Release();
}

TEST_F(PingTest, QueuedPingsRunOneAtATime)
{
    SetPingProgramPath(WriteProgram("ping-quick", "echo 'rtt min/avg/max/mdev = 1.9/2/2/0 ms'\n"));
    Ping* first = Ping::Create("127.0.0.1");
    Ping* second = Ping::Create("127.0.0.2");
    m_Scope.manager->StartPing(first);
    m_Scope.manager->StartPing(second);
    // The second waits for the update to start it once the first is done.
    EXPECT_FALSE(second->GetIsDone());
    StepUntil([this] { m_Scope.manager->NetworkUpdate(); },
              [&] { return first->GetIsDone() && second->GetIsDone(); });
    EXPECT_EQ(1, first->GetTime());
    EXPECT_EQ(1, second->GetTime());
    first->Release();
    second->Release();
}

TEST_F(PingTest, AManagerGoingAwayWaitsForItsPingAndReleasesTheQueuedOnes)
{
    SetPingProgramPath(WriteProgram("ping-quick", "echo 'rtt min/avg/max/mdev = 3/3/3/0 ms'\n"));
    Ping* measured = Ping::Create("127.0.0.1");
    Ping* queued = Ping::Create("127.0.0.2");
    {
        ManagerScope doomed;
        doomed.manager->StartPing(measured);
        doomed.manager->StartPing(queued);
    }
    // The running ping ended before its thread went; the queued one never started.
    EXPECT_TRUE(measured->GetIsDone());
    EXPECT_EQ(3, measured->GetTime());
    EXPECT_FALSE(queued->GetIsDone());
    measured->Release();
    queued->Release();
}

// The system's own program, where it may ping 127.0.0.1 here.
TEST_F(PingTest, TheSystemsPingProgramMeasuresTheLoopback)
{
    pid_t child = 0;
    char program[] = "/bin/ping";
    char options[] = "-qnc";
    char count[] = "1";
    char target[] = "127.0.0.1";
    char* arguments[] = {program, options, count, target, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    int status = -1;
    const bool installed = access(program, X_OK) == 0;
    const bool spawned = installed && posix_spawn(&child, program, &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned)
        waitpid(child, &status, 0);
    // Tools/install-dependencies.sh installs it: a machine without it is not set up for the tests, and
    // the skip says so rather than blame the machine's rights.
    if (!installed)
        GTEST_SKIP() << "/bin/ping is not installed here (the iputils-ping package)";
    if (!spawned || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "/bin/ping cannot ping 127.0.0.1 here ("
                     << (!spawned              ? std::string("it could not be started")
                         : WIFEXITED(status) ? "its exit status " + std::to_string(WEXITSTATUS(status))
                                             : std::string("it was ended by a signal"))
                     << ")";

    Ping* ping = Ping::Create("127.0.0.1");
    Measure(*ping);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_GE(ping->GetTime(), 0);
    ping->Release();
}
} // namespace
