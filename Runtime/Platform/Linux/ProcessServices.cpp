#include "Runtime/Platform/Linux/ProcessServices.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const kLockFileName = "Lock";
const char* const kOpenLockErrorFormat = "Error opening %s: %s\n";
const char* const kAcquireLockErrorFormat = "Error acquiring lock on %s: %s\n";
const char* const kUdevFunctionMissingFormat = "udev: function %s not found\n";
const char* const kUdevLookupFailedMessage = "udev: function lookup failed\n";
const char* const kSpawnErrorPrefix = "Error spawning child process: ";
const char* const kUrlOpener = "xdg-open";

const char* const kUdevLibraryNames[] = {"libudev.so", "libudev.so.1", "libudev.so.0"};

// The names in the order of the members of UdevFunctions.
const char* const kUdevFunctionNames[] = {
    "udev_new",
    "udev_unref",
    "udev_enumerate_new",
    "udev_enumerate_add_match_subsystem",
    "udev_enumerate_add_match_property",
    "udev_enumerate_scan_devices",
    "udev_enumerate_get_list_entry",
    "udev_enumerate_unref",
    "udev_list_entry_get_name",
    "udev_list_entry_get_next",
    "udev_device_new_from_syspath",
    "udev_device_get_devnode",
    "udev_device_get_devpath",
    "udev_device_get_sysname",
    "udev_device_get_sysnum",
    "udev_device_get_syspath",
    "udev_device_get_action",
    "udev_device_get_property_value",
    "udev_device_get_sysattr_value",
    "udev_device_get_parent",
    "udev_device_unref",
    "udev_monitor_new_from_netlink",
    "udev_monitor_filter_add_match_subsystem_devtype",
    "udev_monitor_get_fd",
    "udev_monitor_receive_device",
    "udev_monitor_enable_receiving",
};
constexpr int kUdevFunctionCount = sizeof(kUdevFunctionNames) / sizeof(kUdevFunctionNames[0]);
static_assert(sizeof(UdevFunctions) == kUdevFunctionCount * sizeof(void*), "one name per udev function");

constinit void* g_UdevLibrary = nullptr;
constinit UdevFunctions g_UdevFunctions = {};
constinit const SystemClipboardFunctions* g_ClipboardFunctions = nullptr;

void** UdevFunctionSlots()
{
    return reinterpret_cast<void**>(&g_UdevFunctions);
}
}

LockFile::LockFile(const std::string& folder) : m_Path(JoinPath(folder, kLockFileName)), m_Descriptor(-1)
{
    m_Descriptor = creat(m_Path.c_str(), 0700);
    if (m_Descriptor == -1)
        ConsolePrintf(kOpenLockErrorFormat, m_Path.c_str(), strerror(errno));
}

LockFile::~LockFile()
{
    if (m_Descriptor != -1)
    {
        flock(m_Descriptor, LOCK_UN | LOCK_NB);
        close(m_Descriptor);
    }
}

bool LockFile::IsHeldElsewhere()
{
    if (m_Descriptor == -1)
        return false;
    if (flock(m_Descriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    const int error = errno;
    if (error != EWOULDBLOCK)
        ConsolePrintf(kAcquireLockErrorFormat, m_Path.c_str(), strerror(error));
    return true;
}

bool LoadUdevLibrary()
{
    return LoadUdevLibraryFrom(kUdevLibraryNames, sizeof(kUdevLibraryNames) / sizeof(kUdevLibraryNames[0]));
}

bool LoadUdevLibraryFrom(const char* const* libraryNames, int nameCount)
{
    if (g_UdevLibrary != nullptr)
        return true;
    for (int i = 0; i < nameCount && g_UdevLibrary == nullptr; ++i)
        g_UdevLibrary = dlopen(libraryNames[i], RTLD_LAZY);
    if (g_UdevLibrary == nullptr)
        return false;

    bool allFound = true;
    void** slots = UdevFunctionSlots();
    for (int i = 0; i < kUdevFunctionCount; ++i)
    {
        slots[i] = dlsym(g_UdevLibrary, kUdevFunctionNames[i]);
        if (slots[i] == nullptr)
        {
            ConsolePrintf(kUdevFunctionMissingFormat, kUdevFunctionNames[i]);
            allFound = false;
        }
    }
    if (!allFound)
    {
        ConsolePrintf("%s", kUdevLookupFailedMessage);
        UnloadUdevLibrary();
        return false;
    }
    return true;
}

bool IsUdevLoaded()
{
    return g_UdevLibrary != nullptr;
}

const UdevFunctions& GetUdevFunctions()
{
    return g_UdevFunctions;
}

void UnloadUdevLibrary()
{
    if (g_UdevLibrary != nullptr)
        dlclose(g_UdevLibrary);
    g_UdevLibrary = nullptr;
    g_UdevFunctions = UdevFunctions{};
}

bool GetProxyFromEnvironment(const std::string& url, std::string& proxy, std::string& credentials)
{
    const char* value = nullptr;
    if (url.compare(0, 7, "http://") == 0)
    {
        value = getenv("HTTP_PROXY");
        if (value == nullptr)
            value = getenv("http_proxy");
    }
    else if (url.compare(0, 8, "https://") == 0)
    {
        value = getenv("HTTPS_PROXY");
        if (value == nullptr)
            value = getenv("https_proxy");
    }
    if (value == nullptr)
        return false;
    return SplitProxyCredentials(value, proxy, credentials);
}

bool SplitProxyCredentials(const std::string& proxyUrl, std::string& proxy, std::string& credentials)
{
    const size_t scheme = proxyUrl.find("://");
    if (scheme == std::string::npos)
        return false;
    proxy = proxyUrl;
    const size_t userStart = scheme + 3;
    const size_t at = proxyUrl.find('@', userStart);
    if (at == std::string::npos)
        return true;
    credentials = proxyUrl.substr(userStart, at - userStart);
    proxy = proxyUrl.substr(0, userStart) + proxyUrl.substr(at + 1);
    return true;
}

void OpenURL(const std::string& url)
{
    // The browser runs in a grandchild: the child exits at once and is reaped here, so the opener
    // (which may run as long as the browser) is adopted and reaped by the system, never left as a
    // zombie of the player.
    const char* argument = url.c_str();
    const pid_t child = fork();
    if (child < 0)
    {
        std::string message = std::string(kSpawnErrorPrefix) + strerror(errno);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    if (child == 0)
    {
        const pid_t opener = fork();
        if (opener == 0)
        {
            execlp(kUrlOpener, kUrlOpener, argument, static_cast<char*>(nullptr));
            _exit(255);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
}

void SetSystemClipboardFunctions(const SystemClipboardFunctions* functions)
{
    g_ClipboardFunctions = functions;
}

std::string GetSystemClipboardText()
{
    std::string text;
    if (g_ClipboardFunctions == nullptr || g_ClipboardFunctions->getText == nullptr)
        return text;
    int length = 0;
    char* bytes = g_ClipboardFunctions->getText(&length);
    if (bytes != nullptr)
    {
        if (length > 0)
            text.assign(bytes, static_cast<size_t>(length));
        g_ClipboardFunctions->freeText(bytes);
    }
    return text;
}

void SetSystemClipboardText(const std::string& text)
{
    if (g_ClipboardFunctions != nullptr && g_ClipboardFunctions->setText != nullptr)
        g_ClipboardFunctions->setText(text.c_str(), static_cast<int>(text.size()));
}
