#include "Runtime/Screen/Linux/DisplayManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Screen/Linux/GfxThreadHandOver.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"
#include "Runtime/Screen/DisplayFunctions.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <X11/Xauth.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <string>
#include <time.h>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Every text the display manager prints.
const char kRandrVersionWarningFormat[] = "displaymanager : xrandr version warning. %u.%u\n";
const char kClientScreensFormat[] = "client has %d screens\n";
const char kRandrScreenFormat[] = "displaymanager screen (%u)(%s): %d x %d\n";
const char kTryingServerFolderMessage[] = "displaymanager : trying .X11-unix\n";
const char kServerScreensFormat[] = "client %s has %d screens\n";
const char kServerScreenFormat[] = "displaymanager screen (%d): %d x %d\n";
const char kServerSilentFormat[] = "displaymanager : %s did not answer within a second, skipped\n";
const char kServerBrokeOffFormat[] = "displaymanager : the connection to %s broke off, skipped\n";
const char kServerRefusedFormat[] = "displaymanager : %s refused the connection, skipped\n";
const char kServerClosedFormat[] = "displaymanager : %s closed the connection without an answer, skipped\n";
const char kServerNotOpenedFormat[] = "displaymanager : %s could not be opened, skipped\n";
const char kServerFolder[] = "/tmp/.X11-unix";
// How long a listed server may take to answer a connection's setup before the scan passes it by:
// one that accepts and never answers (stopped, or something else on its socket) would otherwise
// hold the start-up for good.
constexpr int kServerAnswerMilliseconds = 1000;

struct DisplayTable
{
    DisplayRecord records[kMaxDisplays];
    int count;
};
constinit DisplayTable g_Displays = {};

// Zeroed scratch of the scan, freed with FreeScratch.
void* AllocScratch(size_t count, size_t size)
{
    void* block = ZANTH_MALLOC(kMemManager, count * size);
    if (block != nullptr)
        memset(block, 0, count * size);
    return block;
}

void FreeScratch(const void* block)
{
    ZANTH_FREE(kMemManager, const_cast<void*>(block));
}

int NextDisplayX()
{
    int x = 0;
    for (int i = 0; i < g_Displays.count; ++i)
        x += g_Displays.records[i].systemWidth;
    return x;
}

DisplayRecord& AddDisplay(int width, int height)
{
    const int n = g_Displays.count;
    DisplayRecord& record = g_Displays.records[n];
    const int x = NextDisplayX();
    memset(&record, 0, sizeof(record));
    record.index = record.deviceIndex = n;
    record.systemWidth = record.renderingWidth = width;
    record.systemHeight = record.renderingHeight = height;
    record.x = record.x2 = x;
    record.connected = true;
    record.primary = n == 0;
    ++g_Displays.count;
    return record;
}

// Reads the CRTCs and outputs of the default display's root window; false when the server offers
// no primary output or no resources.
bool ScanRandr()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int major = 0, minor = 0;
    if (!XRRQueryVersion(display, &major, &minor) || (major == 1 && minor > 2))
        ConsolePrintf(kRandrVersionWarningFormat, static_cast<unsigned>(major), static_cast<unsigned>(minor));
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr || XRRGetOutputPrimary(display, root) == None)
    {
        if (resources != nullptr)
            XRRFreeScreenResources(resources);
        XCloseDisplay(display);
        return false;
    }
    ConsolePrintf(kClientScreensFormat, resources->ncrtc);
    if (resources->ncrtc > 0)
    {
        DisplayScanCrtc* crtcs = static_cast<DisplayScanCrtc*>(AllocScratch(static_cast<size_t>(resources->ncrtc), sizeof(DisplayScanCrtc)));
        if (crtcs != nullptr)
        {
            // Output names live in the output records, which stay until the scan has copied them.
            XRROutputInfo** outputInfos = static_cast<XRROutputInfo**>(AllocScratch(static_cast<size_t>(resources->noutput) + 1, sizeof(XRROutputInfo*)));
            int used = 0;
            for (int c = 0; c < resources->ncrtc; ++c)
            {
                XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
                if (crtc == nullptr)
                    continue;
                DisplayScanOutput* outputs =
                    static_cast<DisplayScanOutput*>(AllocScratch(static_cast<size_t>(crtc->noutput) + 1, sizeof(DisplayScanOutput)));
                int outputCount = 0;
                for (int o = 0; outputs != nullptr && outputInfos != nullptr && o < crtc->noutput; ++o)
                {
                    XRROutputInfo* output = XRRGetOutputInfo(display, resources, crtc->outputs[o]);
                    if (output == nullptr)
                        continue;
                    if (used < resources->noutput)
                        outputInfos[used++] = output;
                    else
                    {
                        XRRFreeOutputInfo(output);
                        continue;
                    }
                    outputs[outputCount++] =
                        DisplayScanOutput{output->connection == RR_Connected, output->crtc != None, output->name};
                }
                crtcs[c] = DisplayScanCrtc{static_cast<int>(crtc->width), static_cast<int>(crtc->height), outputs,
                                           outputCount};
                XRRFreeCrtcInfo(crtc);
            }
            RecordDisplaysFromCrtcs(crtcs, resources->ncrtc);
            for (int c = 0; c < resources->ncrtc; ++c)
                FreeScratch(crtcs[c].outputs);
            for (int i = 0; outputInfos != nullptr && i < used; ++i)
                XRRFreeOutputInfo(outputInfos[i]);
            FreeScratch(outputInfos);
            FreeScratch(crtcs);
        }
    }
    XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return g_Displays.count > 0;
}
} // namespace

void RecordDisplaysFromCrtcs(const DisplayScanCrtc* crtcs, int crtcCount)
{
    for (int c = 0; c < crtcCount; ++c)
    {
        const DisplayScanCrtc& crtc = crtcs[c];
        for (int o = 0; o < crtc.outputCount; ++o)
        {
            const DisplayScanOutput& output = crtc.outputs[o];
            if (!output.connected || !output.hasCrtc)
                continue;
            if (g_Displays.count >= kMaxDisplays)
                return;
            DisplayRecord& record = AddDisplay(crtc.width, crtc.height);
            if (output.name != nullptr)
            {
                strncpy(record.name, output.name, kDisplayNameLength);
                record.name[kDisplayNameLength] = '\0';
            }
            ConsolePrintf(kRandrScreenFormat, static_cast<unsigned>(record.index), record.name, crtc.width, crtc.height);
            // A mirrored CRTC is one display.
            break;
        }
    }
}

namespace
{
enum ServerAnswer
{
    // No listener, or a full backlog.
    kServerRefused,
    // No whole answer in time: not a byte, or an answer begun and left unfinished (a part of the
    // setup answer, or the setup answer and no reply to the request after it).
    kServerSilent,
    // Accepted, then closed before a byte of the answer.
    kServerClosed,
    // Closed after the answer's first byte and before the reply to the request after the setup.
    kServerAnswerBrokeOff,
    // The whole setup answer came and is no acceptance the scan can read: a refusal (of the
    // authority, for one), or screens that do not fit the answer's length.
    kServerDeclined,
    // The setup was accepted and the request after it answered: the screens are read.
    kServerAnswered,
};

// Connects to the server's socket as Xlib does (the abstract name first, then the folder's), without
// waiting: a full backlog or no listener refuses.
int ConnectToServerSocket(long number)
{
    char path[108];
    snprintf(path, sizeof(path), "%s/X%ld", kServerFolder, number);
    for (bool abstract : {true, false})
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const size_t length = strlen(path);
        memcpy(address.sun_path + (abstract ? 1 : 0), path, length);
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (abstract ? 1 : 0));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0)
            return fd;
        close(fd);
    }
    return -1;
}

struct ServerScreens
{
    int count;
    int width[kMaxDisplays];
    int height[kMaxDisplays];
};

// A server's answer to the scan's setup request, asked of every listed server at once: a loaded
// machine's servers each take a while to be scheduled, and one after another their waits added up
// to most of the player's start-up. The scan reads every local server itself, within one bound for
// all of them, and never hands one to Xlib: Xlib's opening waits as long as a server keeps it
// waiting, and a server that has begun its answer and goes silent (or answers its setup and none of
// the requests Xlib sends after it) would hold the player's start for as long as it likes.
struct ServerQuestion
{
    long number;
    ServerAnswer answer;
    // When the answer is kServerAnswered.
    ServerScreens screens;
    int fd;
    // A byte of the answer came.
    bool begun;
    bool awaitingReply;
    std::string bytes;
};

// GetInputFocus, the smallest request with a reply (32 bytes), asked once the setup is accepted:
// a server that breaks off right after its handshake is told from one that serves.
const unsigned char kFocusRequest[4] = {43, 0, 1, 0};
constexpr size_t kReplySize = 32;

// The answer's length once its 8-byte head is in: a setup answer gives its remainder in 4-byte units
// (at most 65535 of them, so an answer is read whole whatever its number of visuals).
constexpr size_t kSetupHeadSize = 8;
// The one authority the scan brings, as the user's authority file holds it for local servers.
const char kCookieAuthorityName[] = "MIT-MAGIC-COOKIE-1";

uint16_t ReadCard16(const std::string& bytes, size_t at)
{
    const unsigned low = static_cast<unsigned char>(bytes[at]);
    const unsigned high = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<uint16_t>(low | (high << 8));
}

size_t SetupAnswerSize(const std::string& bytes)
{
    return bytes.size() < kSetupHeadSize ? 0 : kSetupHeadSize + 4 * static_cast<size_t>(ReadCard16(bytes, 6));
}

// The screen count and the sizes of the first kMaxDisplays screens of an accepted setup (little-endian,
// as asked): the fixed 32 bytes after the head, the padded vendor name, the pixmap formats (8 bytes
// each), then each screen: 40 bytes with its width and height in pixels at 20 and 22, then its
// depths (8 bytes and 24 per visual). False when the server refused or the layout does not fit.
bool ParseSetupScreens(const std::string& bytes, ServerScreens& screens)
{
    screens.count = 0;
    const size_t size = SetupAnswerSize(bytes);
    if (size == 0 || bytes.size() < size || bytes[0] != 1 || size < kSetupHeadSize + 32)
        return false;
    const size_t vendorLength = ReadCard16(bytes, kSetupHeadSize + 16);
    const int screenCount = static_cast<unsigned char>(bytes[kSetupHeadSize + 20]);
    const size_t formatCount = static_cast<unsigned char>(bytes[kSetupHeadSize + 21]);
    size_t at = kSetupHeadSize + 32 + ((vendorLength + 3) & ~static_cast<size_t>(3)) + 8 * formatCount;
    for (int s = 0; s < screenCount; ++s)
    {
        if (at + 40 > size)
            return false;
        if (s < kMaxDisplays)
        {
            screens.width[s] = ReadCard16(bytes, at + 20);
            screens.height[s] = ReadCard16(bytes, at + 22);
        }
        const int depthCount = static_cast<unsigned char>(bytes[at + 39]);
        at += 40;
        for (int d = 0; d < depthCount; ++d)
        {
            if (at + 8 > size)
                return false;
            at += 8 + 24 * static_cast<size_t>(ReadCard16(bytes, at + 2));
        }
    }
    if (at > size)
        return false;
    screens.count = screenCount;
    return true;
}

void AppendCard16(std::string& bytes, size_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

void AppendPadded(std::string& bytes, const char* data, size_t length)
{
    bytes.append(data, length);
    bytes.append((4 - length % 4) % 4, '\0');
}

// The setup request for server `number`: byte order 'l', protocol 11.0, and the user's authority for
// that server found as Xlib finds it (the authority file's entry for this host's local connections
// to that display number, or a wildcard one), so that a server which asks for it answers the scan as
// it answers the window's opening; no authority when the file has none.
std::string SetupRequest(long number)
{
    std::string request = {'l', '\0', 11, '\0', '\0', '\0'};
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0)
        host[0] = '\0';
    char display[32];
    snprintf(display, sizeof(display), "%ld", number);
    char* names[] = {const_cast<char*>(kCookieAuthorityName)};
    const int nameLengths[] = {static_cast<int>(sizeof(kCookieAuthorityName) - 1)};
    Xauth* authority = XauGetBestAuthByAddr(FamilyLocal, static_cast<unsigned short>(strlen(host)), host,
                                            static_cast<unsigned short>(strlen(display)), display, 1, names, nameLengths);
    const size_t nameLength = authority != nullptr ? authority->name_length : 0;
    const size_t dataLength = authority != nullptr ? authority->data_length : 0;
    AppendCard16(request, nameLength);
    AppendCard16(request, dataLength);
    request.append(2, '\0');
    if (authority != nullptr)
    {
        AppendPadded(request, authority->name, nameLength);
        AppendPadded(request, authority->data, dataLength);
        XauDisposeAuth(authority);
    }
    return request;
}

// Asks every server at once and waits for their answers together, all within the bound from the
// questions: refused (no listener, full backlog), silent (no whole answer in time), closed unanswered,
// broken off, declined or answered. What a server sends cannot stretch the bound: the sockets never
// block, and each wait is what remains of the one bound.
void AskServersToAnswer(ServerQuestion* questions, int count)
{
    pollfd* waiting = static_cast<pollfd*>(AllocScratch(static_cast<size_t>(count) + 1, sizeof(pollfd)));
    int* waitingQuestion = static_cast<int*>(AllocScratch(static_cast<size_t>(count) + 1, sizeof(int)));
    for (int i = 0; i < count; ++i)
    {
        ServerQuestion& question = questions[i];
        question.answer = kServerRefused;
        question.begun = false;
        question.awaitingReply = false;
        question.screens.count = 0;
        question.fd = question.number >= 0 ? ConnectToServerSocket(question.number) : -1;
        if (question.fd < 0)
            continue;
        question.answer = kServerSilent;
        const std::string setup = SetupRequest(question.number);
        if (send(question.fd, setup.data(), setup.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(setup.size()))
        {
            question.answer = kServerClosed;
            close(question.fd);
            question.fd = -1;
        }
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        int pending = 0;
        for (int i = 0; waiting != nullptr && waitingQuestion != nullptr && i < count; ++i)
        {
            if (questions[i].fd < 0)
                continue;
            waiting[pending] = {questions[i].fd, POLLIN, 0};
            waitingQuestion[pending++] = i;
        }
        if (pending == 0)
            break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        const int ready = elapsed >= kServerAnswerMilliseconds
                              ? 0
                              : poll(waiting, pending, static_cast<int>(kServerAnswerMilliseconds - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        for (int w = 0; w < pending; ++w)
        {
            if (waiting[w].revents == 0)
                continue;
            ServerQuestion& question = questions[waitingQuestion[w]];
            char chunk[4096];
            const ssize_t got = (waiting[w].revents & POLLIN) != 0 ? recv(question.fd, chunk, sizeof(chunk), 0) : 0;
            if (got > 0)
            {
                question.begun = true;
                question.bytes.append(chunk, static_cast<size_t>(got));
                if (question.awaitingReply)
                {
                    if (question.bytes.size() < kReplySize)
                        continue;
                    question.answer = kServerAnswered;
                }
                else
                {
                    const size_t size = SetupAnswerSize(question.bytes);
                    if (size == 0 || question.bytes.size() < size)
                        continue;
                    if (!ParseSetupScreens(question.bytes, question.screens))
                    {
                        question.answer = kServerDeclined;
                    }
                    else
                    {
                        question.bytes.clear();
                        question.awaitingReply = true;
                        const ssize_t sent = send(question.fd, kFocusRequest, sizeof(kFocusRequest), MSG_NOSIGNAL);
                        if (sent == static_cast<ssize_t>(sizeof(kFocusRequest)))
                            continue;
                        question.answer = kServerAnswerBrokeOff;
                    }
                }
            }
            else if (got < 0 && (errno == EINTR || errno == EAGAIN))
            {
                continue;
            }
            else
            {
                question.answer = question.begun ? kServerAnswerBrokeOff : kServerClosed;
            }
            close(question.fd);
            question.fd = -1;
        }
    }
    // What is still open has not finished its answer in time, whatever it sent: it stays silent.
    for (int i = 0; i < count; ++i)
    {
        if (questions[i].fd >= 0)
            close(questions[i].fd);
        questions[i].fd = -1;
        questions[i].bytes.clear();
    }
    FreeScratch(waitingQuestion);
    FreeScratch(waiting);
}

// Xlib ends the process on a connection's I/O error unless its handler never returns. While the scan
// reads a server, the handler jumps back into the scan instead, which abandons the connection.
constinit bool g_ReadingScannedServer = false;
constinit XIOErrorHandler g_OtherIOErrorHandler = nullptr;
sigjmp_buf g_ScannedServerBrokeOff;

int ScanIOErrorHandler(Display* display)
{
    if (g_ReadingScannedServer)
        siglongjmp(g_ScannedServerBrokeOff, 1);
    return g_OtherIOErrorHandler != nullptr ? g_OtherIOErrorHandler(display) : 0;
}

enum ServerReading
{
    kServerNotOpened,
    kServerRead,
    kServerBrokeOff,
};

// Opens the server, reads its screen count (all of it) and the sizes of the first kMaxDisplays
// screens, and closes it. Nothing here may hold a resource across a jump back from the handler:
// what the jump abandons (the display record, the socket) stays abandoned.
ServerReading ReadServerScreens(const char* name, ServerScreens& screens)
{
    screens.count = 0;
    const XIOErrorHandler previous = XSetIOErrorHandler(&ScanIOErrorHandler);
    g_OtherIOErrorHandler = previous;
    // Set on both sides of the jump.
    volatile ServerReading reading = kServerBrokeOff;
    g_ReadingScannedServer = true;
    if (sigsetjmp(g_ScannedServerBrokeOff, 0) == 0)
    {
        Display* display = XOpenDisplay(name);
        if (display == nullptr)
        {
            reading = kServerNotOpened;
        }
        else
        {
            screens.count = ScreenCount(display);
            for (int s = 0; s < screens.count && s < kMaxDisplays; ++s)
            {
                screens.width[s] = XDisplayWidth(display, s);
                screens.height[s] = XDisplayHeight(display, s);
            }
            XCloseDisplay(display);
            reading = kServerRead;
        }
    }
    g_ReadingScannedServer = false;
    XSetIOErrorHandler(previous);
    return reading;
}

// Records every screen of the server; false, with one line that says why, when it refuses, does
// not answer in time, closes unanswered, breaks off, declines or does not open. A local server is
// read from its question's answer alone. Xlib opens only a server that is no local one (DISPLAY
// naming another host) and the player's own server when it declined the question (it may ask for an
// authority the scan does not bring): the player has opened its own server through Xlib already,
// before the scan, so that opening waits on nothing the start has not waited on.
bool RecordServerScreens(const char* name, long number, bool own, const ServerQuestion& asked)
{
    ServerScreens screens = asked.screens;
    const bool throughXlib = number < 0 || (own && asked.answer == kServerDeclined);
    if (!throughXlib)
    {
        if (asked.answer == kServerRefused)
            ConsolePrintf(kServerRefusedFormat, name);
        else if (asked.answer == kServerSilent)
            ConsolePrintf(kServerSilentFormat, name);
        else if (asked.answer == kServerClosed)
            ConsolePrintf(kServerClosedFormat, name);
        else if (asked.answer == kServerAnswerBrokeOff)
            ConsolePrintf(kServerBrokeOffFormat, name);
        else if (asked.answer == kServerDeclined)
            ConsolePrintf(kServerNotOpenedFormat, name);
        if (asked.answer != kServerAnswered)
            return false;
    }
    else
    {
        const ServerReading reading = ReadServerScreens(name, screens);
        if (reading == kServerBrokeOff)
            ConsolePrintf(kServerBrokeOffFormat, name);
        else if (reading == kServerNotOpened)
            ConsolePrintf(kServerNotOpenedFormat, name);
        if (reading != kServerRead)
            return false;
    }
    ConsolePrintf(kServerScreensFormat, name, screens.count);
    for (int s = 0; s < screens.count && s < kMaxDisplays && g_Displays.count < kMaxDisplays; ++s)
    {
        DisplayRecord& record = AddDisplay(screens.width[s], screens.height[s]);
        ConsolePrintf(kServerScreenFormat, record.index, screens.width[s], screens.height[s]);
    }
    return true;
}

// The server number of a display name that goes through the local socket folder (":N", ":N.S",
// "unix:N"), -1 for any other.
long LocalServerNumber(const char* displayName)
{
    if (displayName == nullptr)
        return -1;
    const char* colon = strrchr(displayName, ':');
    if (colon == nullptr || (colon != displayName && strncmp(displayName, "unix:", 5) != 0))
        return -1;
    char* end = nullptr;
    const long number = strtol(colon + 1, &end, 10);
    return end != colon + 1 && number >= 0 ? number : -1;
}

// The owner of a folder entry, the entry itself and not what a link names; false when it cannot be
// read.
bool ServerSocketOwner(const char* path, uid_t& owner)
{
    struct stat status;
    if (lstat(path, &status) != 0)
        return false;
    owner = status.st_uid;
    return true;
}
} // namespace

void RecordDisplaysFromServerFolder(const char* folder)
{
    ConsolePrintf("%s", kTryingServerFolderMessage);
    // The servers to open, in the order they are recorded: the player's own server, the one DISPLAY
    // names, comes first and stays display 0 (the primary), whatever order the folder lists its
    // servers in; then the folder's, in its order.
    struct Listed
    {
        std::string name;
        long number;
        long entryNumber;
    };
    std::vector<Listed> listed;
    const char* own = getenv("DISPLAY");
    const bool hasOwn = own != nullptr && own[0] != '\0';
    if (hasOwn)
        listed.push_back({own, LocalServerNumber(own), -1});
    if (DIR* directory = opendir(folder))
    {
        const uid_t user = getuid();
        while (dirent* entry = readdir(directory))
        {
            if (entry->d_name[0] != 'X')
                continue;
            char* end = nullptr;
            const long number = strtol(entry->d_name + 1, &end, 10);
            const bool numbered = end != entry->d_name + 1 && *end == '\0';
            // Other users' sessions have their servers here too: a player opens only its user's own.
            const std::string path = std::string(folder) + "/" + entry->d_name;
            uid_t owner = 0;
            if (!ServerSocketOwner(path.c_str(), owner) || owner != user)
                continue;
            listed.push_back({":" + std::string(entry->d_name + 1), numbered ? number : -1, numbered ? number : -1});
        }
        closedir(directory);
    }
    // Every listed server is asked at once; the answers are then read in the recording order.
    std::vector<ServerQuestion> questions(listed.size());
    for (size_t i = 0; i < listed.size(); ++i)
        questions[i] = {listed[i].number, kServerRefused, {}, -1, false, false, {}};
    AskServersToAnswer(questions.data(), static_cast<int>(questions.size()));
    long ownNumber = -1;
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const bool isOwn = hasOwn && i == 0;
        // The folder's entry of the own server is skipped once that server was recorded.
        if (!isOwn && listed[i].entryNumber >= 0 && listed[i].entryNumber == ownNumber)
            continue;
        const bool recorded = RecordServerScreens(listed[i].name.c_str(), listed[i].number, isOwn, questions[i]);
        if (isOwn && recorded)
            ownNumber = listed[i].number;
    }
}

void FinishDisplayScan()
{
    g_Displays.records[0].connected = true;
    g_Displays.records[0].active = true;
}

void ResetDisplayTable()
{
    memset(&g_Displays, 0, sizeof(g_Displays));
}

bool InitDisplayManager()
{
    // Scripts reach the table from now on; without a scan it holds no display.
    InstallDisplayFunctions();
    if (GetForcedGfxDeviceType() == kGfxRendererNull)
        return false;
    ResetDisplayTable();
    if (!ScanRandr())
        RecordDisplaysFromServerFolder(kServerFolder);
    FinishDisplayScan();
    return true;
}

int GetDisplayCount()
{
    return g_Displays.count;
}

const DisplayRecord* GetDisplayInfo(int index)
{
    if (index < 0 || index >= g_Displays.count)
        return nullptr;
    return &g_Displays.records[index];
}

bool IsDisplayConnected(int index)
{
    const DisplayRecord* record = GetDisplayInfo(index);
    return record != nullptr && record->connected;
}

bool IsDisplayActive(int index)
{
    if (index == 0)
        return true;
    const DisplayRecord* record = GetDisplayInfo(index);
    return record != nullptr && record->active;
}

void GetSystemSize(int index, int& width, int& height)
{
    if (const DisplayRecord* record = GetDisplayInfo(index))
    {
        width = record->systemWidth;
        height = record->systemHeight;
    }
}

void GetRenderingSize(int index, int& width, int& height)
{
    if (const DisplayRecord* record = GetDisplayInfo(index))
    {
        width = record->renderingWidth;
        height = record->renderingHeight;
    }
}

bool ActivateDisplay(int index)
{
    if (!IsDisplayConnected(index))
        return false;
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    const bool main = screen != nullptr && screen->ActivateMainDisplay();
    if (main && index > 0)
    {
        GfxThreadHandOver handOver;
        GfxDevice* device = GetRealGfxDeviceOrMain();
        if (device != nullptr)
            g_Displays.records[index].active = device->ActivateDisplay(g_Displays.records[index].index);
    }
    return main;
}

void GetDisplayRenderingBuffers(int index, void** colorSurface, void** depthSurface)
{
    (void)index;
    (void)colorSurface;
    (void)depthSurface;
}

void SetDisplayRenderingResolution(int index, int width, int height)
{
    (void)index;
    (void)width;
    (void)height;
}

int SetDisplayParams(int index)
{
    (void)index;
    return 0;
}

int DisplayRelativeMouseAt(int x, int y, int& relativeX, int& relativeY)
{
    (void)x;
    (void)y;
    relativeX = 0;
    relativeY = 0;
    return 0;
}

void InstallDisplayFunctions()
{
    static constexpr DisplayFunctions kFunctions = {&GetSystemSize,
                                                    &GetRenderingSize,
                                                    &GetDisplayRenderingBuffers,
                                                    &SetDisplayRenderingResolution,
                                                    &ActivateDisplay,
                                                    &SetDisplayParams,
                                                    &DisplayRelativeMouseAt};
    SetDisplayFunctions(&kFunctions);
}

bool OpenDisplayWindow(DisplayWindow& object, DisplayRecord& record, int index)
{
    if (object.window != 0)
        return true;
    object.displayIndex = index;
    object.width = record.renderingWidth;
    object.height = record.renderingHeight;
    // Every display goes through the screen manager's connection: no device asks for one of its own.
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    Display* connection = screen != nullptr ? screen->GetXDisplay() : nullptr;
    if (connection == nullptr)
        return false;
    QualitySettings* quality = GetQualitySettingsOrNull();
    int samples = quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().antiAliasing : 0;
    XVisualInfo* visual = ChooseFramebufferConfig(connection, samples);
    if (visual == nullptr)
        return false;
    object.connection = connection;
    object.window = CreateDisplayWindow(connection, visual, object.screen, record.x, record.y, object.width,
                                        object.height);
    XFree(visual);
    if (object.window == 0)
        return false;
    object.context = CreateWindowContext(GetCurrentGLContextLevel(), connection, object.window, true);
    if (object.context == nullptr)
        return false;
    record.connection = connection;
    return true;
}

bool PresentDisplayWindow(DisplayWindow& object)
{
    if (object.window == 0)
        return false;
    const bool current = object.context != nullptr && object.context->Activate();
    glXSwapBuffers(object.connection, object.window);
    return current;
}

void CloseDisplayWindow(DisplayWindow& object)
{
    if (object.context != nullptr && object.window != 0)
    {
        DestroyGraphicsContext(object.context);
    }
}

namespace
{
bool OpenDisplayForDevice(GLDisplayWindow& window, int index)
{
    if (index < 0 || index >= g_Displays.count)
        return false;
    DisplayRecord& record = g_Displays.records[index];
    if (!record.connected || record.active)
        return false;
    return OpenDisplayWindow(window, record, index);
}

constexpr GLDisplayFunctions kDeviceDisplayFunctions = {&GetDisplayCount, &OpenDisplayForDevice,
                                                        &PresentDisplayWindow, &CloseDisplayWindow};
} // namespace

const GLDisplayFunctions* GetDeviceDisplayFunctions()
{
    return &kDeviceDisplayFunctions;
}
