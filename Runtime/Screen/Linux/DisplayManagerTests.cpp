// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "Runtime/Screen/Linux/DisplayManager.h"
#include "Runtime/Screen/DisplayFunctions.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

class DisplayManagerTest : public testing::Test
{
protected:
    void SetUp() override { ResetDisplayTable(); }
    void TearDown() override { ResetDisplayTable(); }
};

TEST_F(DisplayManagerTest, TwoMonitorsSideBySide)
{
    const DisplayScanOutput first[] = {{true, true, "DP-1"}};
    const DisplayScanOutput second[] = {{false, false, "DP-2"}, {true, true, "HDMI-1"}};
    const DisplayScanCrtc crtcs[] = {{1920, 1080, first, 1}, {1280, 1024, second, 2}};
    ConsoleCapture console;
    RecordDisplaysFromCrtcs(crtcs, 2);
    FinishDisplayScan();
    EXPECT_EQ("displaymanager screen (0)(DP-1): 1920 x 1080\ndisplaymanager screen (1)(HDMI-1): 1280 x 1024\n",
              console.Output());
    ASSERT_EQ(2, GetDisplayCount());
    const DisplayRecord* zero = GetDisplayInfo(0);
    const DisplayRecord* one = GetDisplayInfo(1);
    ASSERT_NE(nullptr, zero);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(0, zero->x);
    EXPECT_EQ(1920, one->x);
    EXPECT_EQ(1920, one->x2);
    EXPECT_EQ(0, one->y);
    EXPECT_EQ(1, one->index);
    EXPECT_EQ(1, one->deviceIndex);
    EXPECT_TRUE(zero->primary);
    EXPECT_FALSE(one->primary);
    EXPECT_TRUE(IsDisplayConnected(0));
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_TRUE(IsDisplayConnected(1));
    EXPECT_FALSE(IsDisplayActive(1));
    EXPECT_STREQ("HDMI-1", one->name);
    int width = 0, height = 0;
    GetSystemSize(1, width, height);
    EXPECT_EQ(1280, width);
    EXPECT_EQ(1024, height);
    GetRenderingSize(0, width, height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
}

TEST_F(DisplayManagerTest, MirroredCrtcIsOneDisplay)
{
    const DisplayScanOutput mirrored[] = {{true, true, "eDP-1"}, {true, true, "HDMI-1"}};
    const DisplayScanCrtc crtcs[] = {{2560, 1440, mirrored, 2}};
    QuietConsole quiet;
    RecordDisplaysFromCrtcs(crtcs, 1);
    ASSERT_EQ(1, GetDisplayCount());
    EXPECT_STREQ("eDP-1", GetDisplayInfo(0)->name);
}

TEST_F(DisplayManagerTest, NineOutputsKeepTheFirstEightAndLongNamesAreCut)
{
    const std::string longName(40, 'n');
    const DisplayScanOutput output[] = {{true, true, longName.c_str()}};
    std::vector<DisplayScanCrtc> crtcs(9, DisplayScanCrtc{800, 600, output, 1});
    crtcs[8].width = 1000;
    QuietConsole quiet;
    RecordDisplaysFromCrtcs(crtcs.data(), 9);
    ASSERT_EQ(8, GetDisplayCount());
    EXPECT_EQ(7 * 800, GetDisplayInfo(7)->x);
    EXPECT_EQ(800, GetDisplayInfo(7)->systemWidth);
    EXPECT_EQ(std::string(32, 'n'), GetDisplayInfo(0)->name);
}

TEST_F(DisplayManagerTest, QueriesOutOfRange)
{
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_EQ(0, GetDisplayCount());
    EXPECT_EQ(nullptr, GetDisplayInfo(0));
    EXPECT_EQ(nullptr, GetDisplayInfo(-1));
    EXPECT_FALSE(IsDisplayConnected(0));
    EXPECT_FALSE(IsDisplayActive(1));
    int width = 7, height = 9;
    GetSystemSize(0, width, height);
    GetRenderingSize(-3, width, height);
    EXPECT_EQ(7, width);
    EXPECT_EQ(9, height);
    EXPECT_FALSE(ActivateDisplay(0));
    EXPECT_FALSE(ActivateDisplay(8));
}

TEST_F(DisplayManagerTest, NullDeviceSkipsTheScan)
{
    const int saved = GetForcedGfxDeviceType();
    SetForcedGfxDeviceType(kGfxRendererNull);
    EXPECT_FALSE(InitDisplayManager());
    SetForcedGfxDeviceType(saved);
    EXPECT_EQ(0, GetDisplayCount());
}

// What scripts reach: the installed table is the manager's own, and the requests this platform does
// not support write and change nothing.
TEST_F(DisplayManagerTest, TheScriptsTableIsTheManagersAndItsUnsupportedRequestsAreInert)
{
    const int saved = GetForcedGfxDeviceType();
    SetForcedGfxDeviceType(kGfxRendererNull);
    SetDisplayFunctions(nullptr);
    InitDisplayManager();
    SetForcedGfxDeviceType(saved);
    const DisplayFunctions* functions = GetDisplayFunctions();
    ASSERT_NE(nullptr, functions);
    EXPECT_EQ(&GetSystemSize, functions->getSystemSize);
    EXPECT_EQ(&GetRenderingSize, functions->getRenderingSize);
    EXPECT_EQ(&ActivateDisplay, functions->activate);

    const DisplayScanOutput output[] = {{true, true, "DP-1"}};
    const DisplayScanCrtc crtcs[] = {{1920, 1080, output, 1}};
    QuietConsole quiet;
    RecordDisplaysFromCrtcs(crtcs, 1);
    FinishDisplayScan();
    int color = 0, depth = 0;
    void* colorSurface = &color;
    void* depthSurface = &depth;
    functions->getRenderingBuffers(0, &colorSurface, &depthSurface);
    EXPECT_EQ(&color, colorSurface);
    EXPECT_EQ(&depth, depthSurface);
    functions->setRenderingResolution(0, 640, 480);
    int width = 0, height = 0;
    GetRenderingSize(0, width, height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    EXPECT_EQ(0, functions->setParams(0));
    int relativeX = 5, relativeY = 6;
    EXPECT_EQ(0, functions->relativeMouseAt(3000, -40, relativeX, relativeY));
    EXPECT_EQ(0, relativeX);
    EXPECT_EQ(0, relativeY);
    SetDisplayFunctions(nullptr);
}

namespace
{
// A folder of server sockets as "/tmp/.X11-unix" holds them: each entry a unix socket bound at its
// name, owned by the given user; removed with the fixture.
class ServerSocketFolder
{
public:
    ServerSocketFolder() : m_Folder(MakeTemporaryFolderForTest()) {}
    ~ServerSocketFolder()
    {
        for (const std::string& entry : m_Entries)
            unlink((m_Folder + "/" + entry).c_str());
        rmdir(m_Folder.c_str());
    }

    // False when the socket cannot be made or given to that owner.
    bool Add(const std::string& entry, uid_t owner)
    {
        const std::string path = m_Folder + "/" + entry;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return false;
        memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (socketFd < 0)
            return false;
        const bool bound = bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(socketFd);
        if (!bound)
            return false;
        m_Entries.push_back(entry);
        return owner == getuid() || chown(path.c_str(), owner, static_cast<gid_t>(-1)) == 0;
    }

    const std::string& Path() const { return m_Folder; }

private:
    std::string m_Folder;
    std::vector<std::string> m_Entries;
};

// Another user's id: nobody's.
constexpr uid_t kOtherUser = 65534;

// A scan that waits on a server for good ends here, failed.
constexpr unsigned kScanLimitSeconds = 480;

// The folder scan in a child (it reads DISPLAY, and the user's authority from the file XAUTHORITY
// names: none unless the test gives one): its output, then one line per display recorded,
// "index: width x height".
std::string ScanServerFolder(const std::string& folder, const char* display, const char* authority = nullptr)
{
    const ChildProcessResult result = RunInChildProcess([&] {
        alarm(kScanLimitSeconds);
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        setenv("XAUTHORITY", authority != nullptr ? authority : "/nonexistent/.Xauthority", 1);
        RecordDisplaysFromServerFolder(folder.c_str());
        FinishDisplayScan();
        for (int i = 0; i < GetDisplayCount(); ++i)
        {
            const DisplayRecord* record = GetDisplayInfo(i);
            printf("%d: %d x %d%s\n", record->index, record->systemWidth, record->systemHeight,
                   record->primary ? " primary" : "");
        }
    });
    return result.exited && result.exitStatus == 0 ? result.standardOutput : "failed: " + result.standardError;
}
} // namespace

TEST_F(DisplayManagerTest, ServerFolderListsEachScreenOfEachServer)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string number = SharedXvfbEnvironment::Server().Name().substr(1);
    // Our server, a name that is no server, and a server that refuses (in the folder's order).
    ServerSocketFolder folder;
    for (const std::string& entry : {"X" + number, std::string("Y1"), std::string("X99999")})
        ASSERT_TRUE(folder.Add(entry, getuid()));
    const std::string output = ScanServerFolder(folder.Path(), nullptr);
    EXPECT_EQ(0u, output.find("displaymanager : trying .X11-unix\n")) << output;
    EXPECT_NE(std::string::npos, output.find("\nclient :" + number + " has 1 screens\ndisplaymanager screen (0): 1920 x 1080\n"))
        << output;
    EXPECT_NE(std::string::npos, output.find("\ndisplaymanager : :99999 refused the connection, skipped\n")) << output;
    const size_t records = output.find("0: ");
    ASSERT_NE(std::string::npos, records) << output;
    EXPECT_EQ("0: 1920 x 1080 primary\n", output.substr(records));
}

// The fallback opens only the player's user's servers: a socket of another owner in the folder,
// another session's server, is skipped even though it answers. The server DISPLAY names is the
// player's own: it is display 0, the primary, whatever the folder's order or its socket's owner.
TEST_F(DisplayManagerTest, ServerFolderSkipsOtherUsersServersAndKeepsTheDisplaysServerFirst)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    XvfbServer session("1280x1024x24");
    ASSERT_TRUE(session.Available());
    const std::string ours = SharedXvfbEnvironment::Server().Name();
    const std::string theirs = session.Name();

    struct Case
    {
        const char* what;
        uid_t theirOwner;
        const char* display;
        std::string expected;
    };
    const Case cases[] = {
        {"another user's server", kOtherUser, nullptr, "0: 1920 x 1080 primary\n"},
        {"two of our own, DISPLAY naming the second", getuid(), theirs.c_str(),
         "0: 1280 x 1024 primary\n1: 1920 x 1080\n"},
        {"DISPLAY naming a server the folder gives another owner", kOtherUser, theirs.c_str(),
         "0: 1280 x 1024 primary\n1: 1920 x 1080\n"},
        {"DISPLAY naming our server", kOtherUser, ours.c_str(), "0: 1920 x 1080 primary\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServerSocketFolder folder;
        ASSERT_TRUE(folder.Add("X" + ours.substr(1), getuid()));
        // Giving a file away takes root; as root, only a file system that keeps its owners refuses.
        if (!folder.Add("X" + theirs.substr(1), c.theirOwner))
            GTEST_SKIP() << (geteuid() != 0 ? "a socket cannot be given to another user here (needs root)"
                                            : "the folder's file system gives no socket to another user");
        const std::string output = ScanServerFolder(folder.Path(), c.display);
        const size_t records = output.find("0: ");
        ASSERT_NE(std::string::npos, records) << output;
        EXPECT_EQ(c.expected, output.substr(records)) << output;
        // The skipped server is never opened.
        if (c.theirOwner == kOtherUser && c.display == nullptr)
        {
            EXPECT_EQ(std::string::npos, output.find("client " + theirs + " ")) << output;
        }
    }
}

namespace
{
// A server of our own on the abstract socket the scan tries first for ":number": it answers its
// first connection's 12-byte setup request and the request after it (nothing when silent) and holds
// that connection, or, when it hangs up, sends its answer (all of it, a part or none) and ends the
// connection there; every later connection (Xlib opening the server again) is closed at once, so
// that such an opening fails.
class OneConnectionServer
{
public:
    enum Ending
    {
        kHoldsTheConnection,
        kHangsUpAfterItsAnswer,
    };

    OneConnectionServer(long number, std::string answer, Ending ending = kHoldsTheConnection)
        : m_Answer(std::move(answer)), m_Ending(ending)
    {
        m_Listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        memcpy(address.sun_path + 1, name.c_str(), name.size());
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        m_Listening = m_Listener >= 0 && bind(m_Listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                      listen(m_Listener, 4) == 0;
        if (m_Listening)
            m_Thread = std::thread([this] { Serve(); });
    }
    ~OneConnectionServer()
    {
        // Wakes the accept; the scan's child process has a copy of the listener, so closing ours
        // alone would not end it.
        if (m_Listener >= 0)
            shutdown(m_Listener, SHUT_RDWR);
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_First >= 0)
            close(m_First);
        if (m_Listener >= 0)
            close(m_Listener);
    }
    bool Listening() const { return m_Listening; }

private:
    void Serve()
    {
        for (;;)
        {
            const int connection = accept(m_Listener, nullptr, nullptr);
            if (connection < 0)
                return;
            if (m_First >= 0)
            {
                close(connection);
                continue;
            }
            m_First = connection;
            char request[12];
            size_t got = 0;
            while (got < sizeof(request))
            {
                const ssize_t n = recv(connection, request + got, sizeof(request) - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            if (m_Ending == kHangsUpAfterItsAnswer)
            {
                send(connection, m_Answer.data(), m_Answer.size(), MSG_NOSIGNAL);
                shutdown(connection, SHUT_RDWR);
                continue;
            }
            if (m_Answer.empty())
                continue;
            send(connection, m_Answer.data(), m_Answer.size(), MSG_NOSIGNAL);
            // The one request the scan sends after an accepted setup (4 bytes) gets its 32-byte reply.
            char focus[4];
            got = 0;
            while (got < sizeof(focus))
            {
                const ssize_t n = recv(connection, focus + got, sizeof(focus) - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            std::string reply(32, '\0');
            reply[0] = 1;
            send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    std::string m_Answer;
    Ending m_Ending;
    int m_Listener = -1;
    int m_First = -1;
    bool m_Listening = false;
    std::thread m_Thread;
};

void AppendCard16(std::string& bytes, int value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

// An accepted connection setup in the byte order the scan asks for ('l'): two screens, 800 x 600
// with one depth of one visual and 1024 x 768 with none. Its parts after the 8-byte head: 32 fixed
// bytes, the vendor "Fake" (4), one pixmap format (8), the first screen (40) with its depth (8) and
// visual (24), the second screen (40): 156 bytes, 39 units of four.
std::string TwoScreenSetupAnswer()
{
    std::string body;
    body.append(16, '\0');                       // release, resource id base and mask, motion buffer
    AppendCard16(body, 4);                       // vendor length
    AppendCard16(body, 0xFFFF);                  // maximum request length
    body += '\2';                                // screens
    body += '\1';                                // pixmap formats
    body.append("\0\0\x20\x20\x08\xFF", 6);      // byte orders, scanline unit and pad, keycodes
    body.append(4, '\0');
    body += "Fake";
    body.append("\x18\x20\x20\0\0\0\0\0", 8);    // depth 24, 32 bits per pixel, pad 32
    struct SetupScreen
    {
        int width;
        int height;
        bool withDepth;
    };
    for (const SetupScreen& screen : {SetupScreen{800, 600, true}, SetupScreen{1024, 768, false}})
    {
        body.append(20, '\0');                   // root, colormap, pixels, input masks
        AppendCard16(body, screen.width);
        AppendCard16(body, screen.height);
        body.append(15, '\0');                   // millimetres, maps, root visual, stores, depth
        body += screen.withDepth ? '\1' : '\0';  // depths
        if (screen.withDepth)
        {
            body.append("\x18\0\x01\0\0\0\0\0", 8);
            body.append(24, '\0');
        }
    }
    std::string answer = "\1";
    answer += '\0';
    AppendCard16(answer, 11);
    AppendCard16(answer, 0);
    AppendCard16(answer, static_cast<int>(body.size() / 4));
    return answer + body;
}
} // namespace

// The folder's servers are asked all at once, and a server that accepted the question's connection
// is read from its answer there: it is not opened a second time (these servers take one connection).
// A silent server in the same folder is still reported, and the answering one stays display 0.
TEST_F(DisplayManagerTest, ServerFolderReadsEachScreenFromTheSetupAnswerOfOneConnection)
{
    const long answering = 50000 + getpid() % 5000;
    const long silent = answering + 5000;
    OneConnectionServer answer(answering, TwoScreenSetupAnswer());
    OneConnectionServer quiet(silent, "");
    if (!answer.Listening() || !quiet.Listening())
        GTEST_SKIP() << "the servers' abstract sockets are taken";
    ServerSocketFolder folder;
    ASSERT_TRUE(folder.Add("X" + std::to_string(answering), getuid()));
    ASSERT_TRUE(folder.Add("X" + std::to_string(silent), getuid()));
    const std::string output = ScanServerFolder(folder.Path(), nullptr);
    const std::string a = std::to_string(answering);
    const std::string q = std::to_string(silent);
    EXPECT_EQ(0u, output.find("displaymanager : trying .X11-unix\n")) << output;
    EXPECT_NE(std::string::npos, output.find("client :" + a + " has 2 screens\ndisplaymanager screen (0): 800 x 600\n"
                                                              "displaymanager screen (1): 1024 x 768\n"))
        << output;
    EXPECT_NE(std::string::npos, output.find("displaymanager : :" + q + " did not answer within a second, skipped\n"))
        << output;
    const size_t records = output.find("0: ");
    ASSERT_NE(std::string::npos, records) << output;
    EXPECT_EQ("0: 800 x 600 primary\n1: 1024 x 768\n", output.substr(records));
}

// Each server the scan passes by gets one line that says what it did: refused the connection,
// closed it without a byte, sent the first bytes of its answer and broke off (Xlib's opening would
// fail without a word), never answered, or (a name that is no number) could not be opened at all.
// A server that answers is recorded beside them.
TEST_F(DisplayManagerTest, ServerFolderSaysOnceWhatEachSkippedServerDid)
{
    const long base = 50000 + getpid() % 1000;
    const long answering = base, closing = base + 1000, breaking = base + 2000, silent = base + 3000, refusing = base + 4000;
    OneConnectionServer answer(answering, TwoScreenSetupAnswer());
    OneConnectionServer closes(closing, "", OneConnectionServer::kHangsUpAfterItsAnswer);
    OneConnectionServer breaks(breaking, TwoScreenSetupAnswer().substr(0, 20), OneConnectionServer::kHangsUpAfterItsAnswer);
    OneConnectionServer quiet(silent, "");
    if (!answer.Listening() || !closes.Listening() || !breaks.Listening() || !quiet.Listening())
        GTEST_SKIP() << "the servers' abstract sockets are taken";
    ServerSocketFolder folder;
    for (long number : {answering, closing, breaking, silent, refusing})
        ASSERT_TRUE(folder.Add("X" + std::to_string(number), getuid()));
    ASSERT_TRUE(folder.Add("Xlocal", getuid()));
    const std::string output = ScanServerFolder(folder.Path(), nullptr);
    const auto name = [](long number) { return ":" + std::to_string(number); };
    const std::string skips[] = {
        "displaymanager : " + name(refusing) + " refused the connection, skipped",
        "displaymanager : " + name(closing) + " closed the connection without an answer, skipped",
        "displaymanager : the connection to " + name(breaking) + " broke off, skipped",
        "displaymanager : " + name(silent) + " did not answer within a second, skipped",
        "displaymanager : :local could not be opened, skipped",
    };
    int lines = 0;
    for (size_t at = output.find(", skipped\n"); at != std::string::npos; at = output.find(", skipped\n", at + 1))
        ++lines;
    EXPECT_EQ(static_cast<int>(std::size(skips)), lines) << output;
    for (const std::string& skip : skips)
        EXPECT_NE(std::string::npos, ("\n" + output).find("\n" + skip + "\n")) << skip << " in\n" << output;
    EXPECT_NE(std::string::npos, output.find("client " + name(answering) + " has 2 screens\n")) << output;
    const size_t records = output.find("0: ");
    ASSERT_NE(std::string::npos, records) << output;
    EXPECT_EQ("0: 800 x 600 primary\n1: 1024 x 768\n", output.substr(records));
}

namespace
{
// The abstract socket name the scan tries first for ":number".
socklen_t AbstractServerAddress(long number, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    memcpy(address.sun_path + 1, name.c_str(), name.size());
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

bool ReadExactly(int fd, std::string& into, size_t count)
{
    char buffer[4096];
    while (count > 0)
    {
        const ssize_t got = recv(fd, buffer, count < sizeof(buffer) ? count : sizeof(buffer), 0);
        if (got <= 0)
            return false;
        into.append(buffer, static_cast<size_t>(got));
        count -= static_cast<size_t>(got);
    }
    return true;
}

// A client's connection setup (little-endian, as the scan and Xlib here send it): 12 bytes, then the
// authority's name and data, each padded to four bytes.
bool ReadConnectionSetup(int fd)
{
    std::string setup;
    if (!ReadExactly(fd, setup, 12))
        return false;
    const auto padded = [&setup](size_t at) {
        const size_t length = static_cast<unsigned char>(setup[at]) | (static_cast<unsigned char>(setup[at + 1]) << 8);
        return (length + 3) & ~static_cast<size_t>(3);
    };
    return ReadExactly(fd, setup, padded(6) + padded(8));
}

// A server of our own on the abstract socket the scan tries first for ":number": each connection is
// handed to the script with its place in the order of connections (0 first), on the server's one
// thread, and stays open until the server ends, unless the script closes it.
class ScriptedServer
{
public:
    using Script = std::function<void(int connection, int place)>;

    ScriptedServer(long number, Script script) : m_Script(std::move(script))
    {
        m_Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        const socklen_t size = AbstractServerAddress(number, address);
        m_Listening = m_Listener >= 0 && bind(m_Listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                      listen(m_Listener, 8) == 0;
        if (m_Listening)
            m_Thread = std::thread([this] { Serve(); });
    }
    ~ScriptedServer()
    {
        // Wakes the accept and every script still reading; the scan's child has copies of them.
        if (m_Listener >= 0)
            shutdown(m_Listener, SHUT_RDWR);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (int fd : m_Connections)
                shutdown(fd, SHUT_RDWR);
        }
        if (m_Thread.joinable())
            m_Thread.join();
        for (int fd : m_Connections)
            close(fd);
        if (m_Listener >= 0)
            close(m_Listener);
    }
    bool Listening() const { return m_Listening; }
    int Connections() const { return m_Accepted; }

private:
    void Serve()
    {
        for (;;)
        {
            const int connection = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Connections.push_back(connection);
            }
            m_Script(connection, m_Accepted++);
        }
    }

    Script m_Script;
    int m_Listener = -1;
    bool m_Listening = false;
    std::atomic<int> m_Accepted{0};
    std::mutex m_Mutex;
    std::vector<int> m_Connections;
    std::thread m_Thread;
};

// The setup answer a real server gives a connection without authority (empty when none comes): one
// that Xlib takes, and after which its opening sends requests and waits for their replies.
std::string RealSetupAnswer(long number)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t size = AbstractServerAddress(number, address);
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string answer;
    const bool read = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                      send(fd, setup, sizeof(setup), MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(setup)) &&
                      ReadExactly(fd, answer, 8) &&
                      ReadExactly(fd, answer, 4 * (static_cast<unsigned char>(answer[6]) | (static_cast<unsigned char>(answer[7]) << 8)));
    if (fd >= 0)
        close(fd);
    return read && answer[0] == 1 ? answer : std::string();
}

// A refused setup as a server that wants an authority answers it (and then hangs up).
std::string RefusedSetupAnswer()
{
    const std::string reason = "No protocol specified\n";
    std::string answer(1, '\0');
    answer += static_cast<char>(reason.size());
    AppendCard16(answer, 11);
    AppendCard16(answer, 0);
    AppendCard16(answer, static_cast<int>((reason.size() + 3) / 4));
    answer += reason;
    answer.append((4 - reason.size() % 4) % 4, '\0');
    return answer;
}

// Passes everything between the client and the real server's socket both ways until either ends.
void RelayToServer(int client, long realNumber)
{
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t size = AbstractServerAddress(realNumber, address);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), size) != 0)
    {
        if (server >= 0)
            close(server);
        return;
    }
    for (;;)
    {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(ends, 2, -1) <= 0)
            break;
        bool open = true;
        for (int e = 0; e < 2 && open; ++e)
        {
            if (ends[e].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = recv(ends[e].fd, buffer, sizeof(buffer), 0);
            open = got > 0 && send(ends[1 - e].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
        }
        if (!open)
            break;
    }
    close(server);
}
} // namespace

// A server that begins its answer and then goes silent, never closing (the first bytes of its setup
// answer, the whole setup answer without a reply to the request after it, or a part of that reply)
// is passed by once the scan's one bound is spent, with the line of a server that did not answer:
// it is never opened again through Xlib, whose opening would wait on it for good (the answer is a
// real server's, which Xlib takes). It is passed by as the player's own server too, and the folder's
// answering server is recorded beside it.
TEST_F(DisplayManagerTest, ServerFolderPassesByAServerThatStallsPartwayThroughItsAnswer)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string setup = RealSetupAnswer(atol(SharedXvfbEnvironment::Server().Name().c_str() + 1));
    ASSERT_FALSE(setup.empty());
    struct Case
    {
        const char* what;
        std::string sent;
        // How much of the request after the setup's reply it sends; none when negative.
        int replyBytes;
        bool own;
    };
    const Case cases[] = {
        {"the first 8 setup bytes", setup.substr(0, 8), -1, false},
        {"the whole setup", setup, -1, false},
        {"the whole setup and a part of the reply", setup, 10, false},
        {"the whole setup, as the player's own server", setup, -1, true},
    };
    const long base = 50000 + getpid() % 1000;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const long answering = base + 2 * static_cast<long>(i), stalling = base + 2 * static_cast<long>(i) + 1000;
        OneConnectionServer answer(answering, TwoScreenSetupAnswer());
        ScriptedServer stalls(stalling, [&c](int connection, int) {
            if (!ReadConnectionSetup(connection))
                return;
            send(connection, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
            std::string request;
            if (c.replyBytes >= 0 && ReadExactly(connection, request, 4))
            {
                const std::string reply(static_cast<size_t>(c.replyBytes), '\1');
                send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        });
        if (!answer.Listening() || !stalls.Listening())
            GTEST_SKIP() << "the servers' abstract sockets are taken";
        ServerSocketFolder folder;
        ASSERT_TRUE(folder.Add("X" + std::to_string(answering), getuid()));
        const std::string name = ":" + std::to_string(stalling);
        if (!c.own)
        {
                ASSERT_TRUE(folder.Add("X" + std::to_string(stalling), getuid()));
        }
        const std::string output = ScanServerFolder(folder.Path(), c.own ? name.c_str() : nullptr);
        EXPECT_EQ(1, stalls.Connections()) << output;
        EXPECT_NE(std::string::npos, output.find("\ndisplaymanager : " + name + " did not answer within a second, skipped\n"))
            << output;
        EXPECT_EQ(std::string::npos, output.find("client " + name + " ")) << output;
        EXPECT_NE(std::string::npos, output.find("client :" + std::to_string(answering) + " has 2 screens\n")) << output;
        const size_t records = output.find("0: ");
        EXPECT_EQ("0: 800 x 600 primary\n1: 1024 x 768\n", records != std::string::npos ? output.substr(records) : output);
    }
}

// A server that declines the scan's setup is opened through Xlib only when it is the player's own
// (the player has opened it through Xlib already); one the folder lists is reported and never
// opened. The server here declines its first connection and passes every later one to the real one.
TEST_F(DisplayManagerTest, ServerFolderOpensOnlyThePlayersOwnServerThroughXlibAfterItDeclined)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const long real = atol(SharedXvfbEnvironment::Server().Name().c_str() + 1);
    const long declining = 50000 + getpid() % 5000;
    const std::string name = ":" + std::to_string(declining);
    struct Case
    {
        const char* what;
        bool own;
        int connections;
        std::string expected;
    };
    const Case cases[] = {
        {"the player's own server", true, 2, "client " + name + " has 1 screens\ndisplaymanager screen (0): 1920 x 1080\n"},
        {"a server of the folder", false, 1, "displaymanager : " + name + " could not be opened, skipped\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptedServer declines(declining, [real](int connection, int place) {
            if (place > 0)
                return RelayToServer(connection, real);
            if (!ReadConnectionSetup(connection))
                return;
            const std::string refusal = RefusedSetupAnswer();
            send(connection, refusal.data(), refusal.size(), MSG_NOSIGNAL);
            shutdown(connection, SHUT_RDWR);
        });
        if (!declines.Listening())
            GTEST_SKIP() << "the server's abstract socket is taken";
        ServerSocketFolder folder;
        if (!c.own)
        {
                ASSERT_TRUE(folder.Add("X" + std::to_string(declining), getuid()));
        }
        const std::string output = ScanServerFolder(folder.Path(), c.own ? name.c_str() : nullptr);
        EXPECT_EQ(c.connections, declines.Connections()) << output;
        EXPECT_NE(std::string::npos, output.find(c.expected)) << output;
    }
}

namespace
{
// An authority file entry: family, address, display number, authority name and data, each a
// big-endian 16-bit length before its bytes (the family is the number itself).
std::string AuthorityEntry(int family, const std::string& address, const std::string& number, const std::string& cookie)
{
    std::string entry;
    const auto card16 = [&entry](size_t value) {
        entry += static_cast<char>((value >> 8) & 0xFF);
        entry += static_cast<char>(value & 0xFF);
    };
    card16(static_cast<size_t>(family));
    for (const std::string* field : {&address, &number})
    {
        card16(field->size());
        entry += *field;
    }
    const std::string name = "MIT-MAGIC-COOKIE-1";
    card16(name.size());
    entry += name;
    card16(cookie.size());
    entry += cookie;
    return entry;
}

bool WriteFileForTest(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

// FamilyLocal and FamilyWild of the authority files.
constexpr int kLocalFamily = 256;
constexpr int kWildFamily = 65535;
} // namespace

// A server that asks for an authority is read with the user's cookie for it, found in the authority
// file as for the window's opening: this host's local entry for the server's number, or a wildcard
// entry, whatever the cookie's length. Without a fitting entry the server refuses and is skipped as
// one that cannot be opened.
TEST_F(DisplayManagerTest, ServerFolderBringsTheUsersAuthorityForTheServer)
{
    const std::string files = MakeTemporaryFolderForTest();
    const std::string cookie = "0123456789abcdef";
    // Cookies are any length; the setup pads one to four bytes.
    const std::string oddCookie = "0123456";
    const std::string serverAuthority = files + "/server";
    ASSERT_TRUE(WriteFileForTest(serverAuthority,
                                 AuthorityEntry(kWildFamily, "", "", cookie) + AuthorityEntry(kWildFamily, "", "", oddCookie)));
    XvfbServer server("1280x720x24", XvfbGLX::kWithheld, XvfbReset::kNever, serverAuthority.c_str());
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string number = server.Name().substr(1);
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    const std::string read = "client " + server.Name() + " has 1 screens\ndisplaymanager screen (0): 1280 x 720\n";
    const std::string skipped = "displaymanager : " + server.Name() + " could not be opened, skipped\n";
    struct Case
    {
        const char* what;
        std::string entries;
        std::string expected;
    };
    const Case cases[] = {
        {"this host's entry for the server", AuthorityEntry(kLocalFamily, host, number, cookie), read},
        {"a wildcard entry", AuthorityEntry(kWildFamily, "", "", cookie), read},
        {"a cookie of an odd length", AuthorityEntry(kLocalFamily, host, number, oddCookie), read},
        {"an entry for another of its servers, then the server's",
         AuthorityEntry(kLocalFamily, host, number + "0", "fedcba9876543210") + AuthorityEntry(kLocalFamily, host, number, cookie),
         read},
        {"only an entry for another of its servers", AuthorityEntry(kLocalFamily, host, number + "0", cookie), skipped},
        {"another host's entry", AuthorityEntry(kLocalFamily, std::string(host) + "-elsewhere", number, cookie), skipped},
        {"a wrong cookie", AuthorityEntry(kLocalFamily, host, number, "fedcba9876543210"), skipped},
        {"no entry", "", skipped},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string authority = files + "/client" + std::to_string(i);
        ASSERT_TRUE(WriteFileForTest(authority, c.entries));
        ServerSocketFolder folder;
        ASSERT_TRUE(folder.Add("X" + number, getuid()));
        const std::string output = ScanServerFolder(folder.Path(), nullptr, authority.c_str());
        EXPECT_NE(std::string::npos, output.find(c.expected)) << output;
        unlink(authority.c_str());
    }
    unlink(serverAuthority.c_str());
    rmdir(files.c_str());
}

TEST_F(DisplayManagerTest, XRandRScanOfTheServer)
{
    if (!SharedXvfbEnvironment::Server().Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    // The scan reads XRandR only where a primary output is set, as desktops set it (the shared
    // server has one).
    Display* display = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, display);
    const RROutput primary = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    std::string outputName;
    if (primary != 0)
    {
        XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
        ASSERT_NE(nullptr, resources);
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, primary);
        ASSERT_NE(nullptr, output);
        outputName = output->name;
        XRRFreeOutputInfo(output);
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
    if (primary == 0)
        GTEST_SKIP() << "the server offers no XRandR outputs";
    ASSERT_FALSE(outputName.empty());

    const std::string name = SharedXvfbEnvironment::Server().Name();
    ChildProcessResult result = RunInChildProcess([&name] {
        setenv("DISPLAY", name.c_str(), 1);
        const bool scanned = InitDisplayManager();
        const DisplayRecord* zero = GetDisplayInfo(0);
        printf("scanned %d count %d size %d x %d name %s\n", scanned ? 1 : 0, GetDisplayCount(),
               zero ? zero->systemWidth : -1, zero ? zero->systemHeight : -1, zero ? zero->name : "-");
    });
    ASSERT_TRUE(result.exited);
    EXPECT_NE(std::string::npos, result.standardOutput.find("client has 1 screens\n")) << result.standardOutput;
    // The display is the CRTC's connected output, under that output's name: not the server's
    // screen that the folder scan would find in its place.
    EXPECT_NE(std::string::npos, result.standardOutput.find("displaymanager screen (0)(" + outputName + "): 1920 x 1080\n"))
        << result.standardOutput;
    EXPECT_NE(std::string::npos, result.standardOutput.find("scanned 1 count 1 size 1920 x 1080 name " + outputName + "\n"))
        << result.standardOutput;
}
