#pragma once
// Small Linux services of the player process: the single-instance lock file, libudev loaded at run
// time for the input layer's joystick hot-plugging, the proxy settings of the environment for web
// transfers, opening a URL in the desktop's browser and the system clipboard.
//
// Main thread, except GetProxyFromEnvironment, which only reads the environment and may be called
// from the web transfer threads.

#include <string>

// A lock on the file "Lock" of a folder, held with flock until the object goes away. The file
// itself stays on disk.
class LockFile
{
public:
    // Creates or truncates the file; a failure prints "Error opening %s: %s\n" and leaves no lock.
    explicit LockFile(const std::string& folder);
    virtual ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // True when another process holds the lock (or flock failed otherwise, which prints "Error
    // acquiring lock on %s: %s\n"); false when the file could not be opened or this process now
    // holds the lock.
    bool IsHeldElsewhere();

    const std::string& GetPath() const { return m_Path; }
    int GetDescriptor() const { return m_Descriptor; }

private:
    std::string m_Path;
    int m_Descriptor;
};

struct udev;
struct udev_device;
struct udev_enumerate;
struct udev_list_entry;
struct udev_monitor;

// The libudev functions the input layer calls, in the order they are looked up.
struct UdevFunctions
{
    udev* (*udev_new)();
    udev* (*udev_unref)(udev*);
    udev_enumerate* (*udev_enumerate_new)(udev*);
    int (*udev_enumerate_add_match_subsystem)(udev_enumerate*, const char*);
    int (*udev_enumerate_add_match_property)(udev_enumerate*, const char*, const char*);
    int (*udev_enumerate_scan_devices)(udev_enumerate*);
    udev_list_entry* (*udev_enumerate_get_list_entry)(udev_enumerate*);
    udev_enumerate* (*udev_enumerate_unref)(udev_enumerate*);
    const char* (*udev_list_entry_get_name)(udev_list_entry*);
    udev_list_entry* (*udev_list_entry_get_next)(udev_list_entry*);
    udev_device* (*udev_device_new_from_syspath)(udev*, const char*);
    const char* (*udev_device_get_devnode)(udev_device*);
    const char* (*udev_device_get_devpath)(udev_device*);
    const char* (*udev_device_get_sysname)(udev_device*);
    const char* (*udev_device_get_sysnum)(udev_device*);
    const char* (*udev_device_get_syspath)(udev_device*);
    const char* (*udev_device_get_action)(udev_device*);
    const char* (*udev_device_get_property_value)(udev_device*, const char*);
    const char* (*udev_device_get_sysattr_value)(udev_device*, const char*);
    udev_device* (*udev_device_get_parent)(udev_device*);
    udev_device* (*udev_device_unref)(udev_device*);
    udev_monitor* (*udev_monitor_new_from_netlink)(udev*, const char*);
    int (*udev_monitor_filter_add_match_subsystem_devtype)(udev_monitor*, const char*, const char*);
    int (*udev_monitor_get_fd)(udev_monitor*);
    udev_device* (*udev_monitor_receive_device)(udev_monitor*);
    int (*udev_monitor_enable_receiving)(udev_monitor*);
};

// Loads "libudev.so", else "libudev.so.1", else "libudev.so.0", and looks every function up. A
// missing function prints "udev: function <name> not found\n", then "udev: function lookup
// failed\n" follows, the library is unloaded and the answer is false; a later call tries again.
bool LoadUdevLibrary();
// The same over the given library names, tried in order.
bool LoadUdevLibraryFrom(const char* const* libraryNames, int nameCount);
bool IsUdevLoaded();
// Null entries until LoadUdevLibrary succeeded.
const UdevFunctions& GetUdevFunctions();
// Unloads the library and clears the functions.
void UnloadUdevLibrary();

// The proxy of an "http://" (HTTP_PROXY, else http_proxy) or "https://" (HTTPS_PROXY, else
// https_proxy) URL, split by SplitProxyCredentials. False for other URLs and without a proxy.
bool GetProxyFromEnvironment(const std::string& url, std::string& proxy, std::string& credentials);
// Moves "user:password@" after the scheme's "://" out of the proxy URL. False (outputs unchanged)
// without "://"; true with empty credentials when no '@' follows it.
bool SplitProxyCredentials(const std::string& proxyUrl, std::string& proxy, std::string& credentials);

// Opens the URL with "xdg-open" as its one argument (no shell). Does not wait for the browser; no
// child process is left behind unreaped. A failed fork logs "Error spawning child process: %s".
void OpenURL(const std::string& url);

// The X11 window services' clipboard, installed by the player window; without them (no display or
// no window) the clipboard reads empty and writes nothing.
struct SystemClipboardFunctions
{
    // Answers a buffer of length bytes, or null; the text is copied out, then handed to freeText.
    char* (*getText)(int* length);
    void (*setText)(const char* text, int length);
    void (*freeText)(char* text);
};
void SetSystemClipboardFunctions(const SystemClipboardFunctions* functions);
std::string GetSystemClipboardText();
void SetSystemClipboardText(const std::string& text);
