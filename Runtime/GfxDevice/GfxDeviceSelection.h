#pragma once
// Which graphics API the player drives and whether its render work runs on a thread of its own.
// The choice comes from command-line switches, from the graphics APIs the game was built with
// (the build settings) and from a fixed fallback (OpenGL Core). The null device serves batch and
// no-graphics runs; the OpenGL device (types 8, 11 and 17) is made by the factory its library
// installs. Main thread, during start-up.

#include <cstdint>

class GfxDevice;

// The device type's name; "Unknown device type" outside 0 to 21 (types without a name give "").
const char* GetDeviceTypeName(int type);
// Whether a device of the type may run on a render thread; never outside 0 to 21.
bool IsThreadedRenderingAllowed(int type);

// Creation flags of CreateGfxDevice and the client creation.
enum
{
    kGfxCreateThreaded = 0x1,   // the client runs a render thread
    kGfxCreateNoClient = 0x4,   // the real device is the main device
    kGfxCreateJobClient = 0x20, // an extra client on the existing render thread (graphics jobs)
};

// Requested threading of ParseGfxDeviceSwitches.
enum
{
    kGfxThreadingDirect = 0,
    kGfxThreadingThreaded = 1,
    kGfxThreadingSingleThreadedClient = 2,
    kGfxThreadingAutomatic = 3,
};

// What device creation asks of the project settings, which install it when their classes are
// registered (the device layer lies below them). Null members, or no table, answer as a game
// without settings: no API list, graphics jobs off.
struct GfxDeviceSettingsQueries
{
    // The build settings' graphics API list; returns the count and points *outTypes at it.
    int (*getGraphicsAPIs)(const int32_t** outTypes);
    bool (*getGraphicsJobs)();
    void (*setGraphicsJobs)(bool enabled);
    void (*setGraphicsJobMode)(int mode);
};
// Not copied: the table must outlive its use. Null removes it.
void SetGfxDeviceSettingsQueries(const GfxDeviceSettingsQueries* queries);

// The player setting graphicsJobs through the installed queries; false without them.
bool GetGraphicsJobsSetting();

// What device creation and teardown ask of the texture library, which lies above the device layer
// and installs the table: its render-texture id map, made after the device and freed with it, and
// making the back buffer the active render target; and for resource reloading, re-uploading every
// texture and releasing the surfaces of every render texture. Without a table (or a member) the
// maps step is skipped, the device binds its back-buffer surfaces itself and reloading skips that
// part.
struct GfxDeviceTextureHooks
{
    void (*createRenderTextureIdMap)();
    void (*destroyRenderTextureIdMap)();
    void (*activateBackBuffer)();
    void (*reloadAllTextures)();
    void (*releaseAllRenderTextures)();
};

// Device resources again after the device lost them: bit 2 re-uploads every texture, bit 1 asks for
// shaders (which this platform cannot reload: an error), bit 0 releases every render texture's
// surfaces so that they are made again on use.
enum
{
    kReloadRenderTextures = 1 << 0,
    kReloadShaders = 1 << 1,
    kReloadTextures = 1 << 2,
};
void ReloadResources(int flags);
// Not copied: the table must outlive its use. Null removes it.
void SetGfxDeviceTextureHooks(const GfxDeviceTextureHooks* hooks);
const GfxDeviceTextureHooks* GetGfxDeviceTextureHooks();

// Makes the OpenGL device of a type (8, 11 or 17), or null when it cannot.
typedef GfxDevice* (*OpenGLDeviceFactory)(int type);
// Installed by the OpenGL device's library; null removes it (those types then answer null).
void SetOpenGLDeviceFactory(OpenGLDeviceFactory factory);

// Reads the threading and OpenGL version switches; once, after the command line is parsed.
void ParseGfxDeviceSwitches();
// The selection state: requested threading (3 automatic at start), forced device type (-1 none;
// the process entry forces 4 when graphics are off), requested OpenGL context level (0 none).
int GetRequestedGfxThreading();
int GetForcedGfxDeviceType();
void SetForcedGfxDeviceType(int type);
int GetRequestedOpenGLLevel();
// Back to the start values, for a second start-up in one process.
void ResetGfxDeviceSelection();

// Chooses, creates and installs the main device (flags 0), or another job device (0x20). Null
// when every attempt failed; the caller reports the start-up failure.
GfxDevice* CreateGfxDevice(uint32_t flags);
// The same with the online processor count given (the automatic threading choice reads it).
GfxDevice* CreateGfxDevice(uint32_t flags, int processorCount);
// 4: a new null device; 8, 11, 17: the OpenGL device's factory; any other type null.
GfxDevice* CreateRealGfxDevice(int type);
// The device that wraps the real one. Flag 0x4, or no client factory installed: the real device
// itself (without a factory also threading mode 0); otherwise the installed factory's client.
GfxDevice* CreateGfxDeviceClient(int type, uint32_t flags);
// Installed by the threaded device client's library (InstallGfxDeviceClientFactory); null removes it.
typedef GfxDevice* (*GfxDeviceClientFactory)(int type, uint32_t flags);
void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory);
// The flags the last successful CreateGfxDevice passed to the client creation.
uint32_t GetGfxDeviceCreationFlags();
