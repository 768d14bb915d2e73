#pragma once
// The OpenGL device's context registry: the master context (the one every other context shares
// objects with), the context the device currently draws with, and the core-profile level they were
// made at. The platform layer (GLX) creates the records and fills them; the device activates,
// presents and destroys them here.
//
// Main thread, or the render thread while it owns the device; nothing here takes a lock.

#include <cstdint>

typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;

// Heap record (label GfxDevice): connection, X drawable, GLX context and a word the device keeps
// (0 when the platform layer makes the record).
struct GLContext
{
    Display* display;
    unsigned long drawable;
    GLXContext context;
    int32_t deviceWord;

    // glXMakeCurrent of the record; logs "GLContext: failed to activate %p\n" and answers false when
    // it fails. No thread hand-over, no device notification.
    bool Activate();
    // Activate bracketed by the device's thread hand-over when the main thread calls it while a
    // device exists; then, unless skipDeviceNotify, the OpenGL device re-establishes its
    // per-context state for this context (whether or not the GLX call succeeded), on its own
    // thread when a device client stands in front of it.
    bool MakeCurrent(bool skipDeviceNotify);
    // Fills the record from the GLX context and drawable current on this thread and their display;
    // all null when none is current.
    void CaptureCurrent();
};

// Context levels: 0 none, 1-4 OpenGL ES 2.0, 3.0, 3.1, 3.1 with the Android extension pack, 5-12
// core profile 3.2 up to 4.5. Capability rules test level ranges.
enum GLContextLevel
{
    kGLContextLevelNone = 0,
    kGLContextLevelES20 = 1,
    kGLContextLevelES30 = 2,
    kGLContextLevelES31 = 3,
    kGLContextLevelES31AEP = 4,
    kGLContextLevelGL32 = 5,
    kGLContextLevelGL33 = 6,
    kGLContextLevelGL40 = 7,
    kGLContextLevelGL41 = 8,
    kGLContextLevelGL42 = 9,
    kGLContextLevelGL43 = 10,
    kGLContextLevelGL44 = 11,
    kGLContextLevelGL45 = 12,
};

// Context levels of the core profile: 5 = OpenGL 3.2 up to 12 = OpenGL 4.5.
enum
{
    kGLContextLevelMinimum = 5,
    kGLContextLevelMaximum = 12,
};

// The master context; when none exists the installed creation hook is asked first, with the
// requested level. Null when there is still none.
GLContext* GetMasterGraphicsContext();
bool HasMasterGraphicsContext();
// Not copied: the registry owns the record from now on.
void SetMasterGraphicsContext(GLContext* context);
// The master context level := the context level (after the master was made at it).
void SetMasterContextLevel();
int GetMasterContextLevel();
GLContext* GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GLContext* context);

// The forced level when one is set, else the context level (12 at start, then the level the
// last context creation or device initialisation reached).
int GetRequestedContextLevel();
int GetCurrentGLContextLevel();
void SetCurrentGLContextLevel(int level);
// The forced level (0: none): the one set here, else the level the command line's OpenGL
// switches ask for.
int GetForcedGLContextLevel();
void SetForcedGLContextLevel(int level);

// Makes the master current with device notification. Without a master the error
// "!ctx.IsValid()" is logged and the answer is false.
bool ActivateMasterGraphicsContext();
// Makes the current context current with device notification; false, without any GLX call, when
// there is none.
bool ActivateCurrentGraphicsContext();
// When another context is current: the device finishes its GPU work, the master becomes current
// (with notification) and the previous context is destroyed. The master is current afterwards.
void ReturnToMasterGraphicsContext();
// Destroys a context that is not the master and nulls the caller's handle; when it was the current
// context the master becomes current in the registry first. The master is refused with the error
// "GetMasterGraphicsContext () == contextHandle" and stays.
void DestroyGraphicsContext(GLContext*& context);
void DestroyMasterGraphicsContext();
// Presents the context: the platform's present hook (the screen manager's downscaled viewport),
// then the buffer swap. Nothing for null.
void SwapGraphicsContextBuffers(GLContext* context);

// GLX contexts kept as integers (handles of objects GL does not share, the state cache's owner).
// kGLNoContext stands for "no context"; a deleted handle's context is kGLDeletedContext.
constexpr uintptr_t kGLNoContext = 0xDEADDEAD;
constexpr uintptr_t kGLDeletedContext = ~static_cast<uintptr_t>(0);
// The GLX context current on this thread as an integer, kGLNoContext when none. Tests that stand
// in for the driver install their own answer (null restores glXGetCurrentContext).
uintptr_t GetCurrentGLXContextHandle();
typedef uintptr_t (*GLXContextHandleQuery)();
void SetGLXContextHandleQuery(GLXContextHandleQuery query);

// Installed by the platform layer.
typedef void (*CreateMasterContextFunction)(int level);
void SetCreateMasterContextHook(CreateMasterContextFunction hook);
typedef void (*BeforeSwapFunction)();
void SetBeforeSwapHook(BeforeSwapFunction hook);

// The device lies above the registry: while one exists it installs what forgets its records of a
// context that is destroyed (the context's framebuffers and default vertex array). Null removes it.
typedef void (*GLContextReleaseFunction)(GLContext* context);
void SetGLContextReleaseFunction(GLContextReleaseFunction function);

// The window and context of a display other than the main one, as the screen layer opens them for
// the device (all zero while the display is not open).
struct GLDisplayWindow
{
    int32_t displayIndex;
    int32_t width;
    int32_t height;
    GLContext* context;
    unsigned long window;
    int32_t screen;
    Display* connection;
};

// What the device reaches of the display manager, which lies above it: the number of displays, and
// opening (only a connected display that is not active yet; false otherwise), presenting and
// closing a display's window and context. Installed by the screen layer; not copied, null removes
// it (then there is one display and no other can be opened).
struct GLDisplayFunctions
{
    int (*getDisplayCount)();
    bool (*openDisplay)(GLDisplayWindow& window, int displayIndex);
    bool (*presentDisplay)(GLDisplayWindow& window);
    void (*closeDisplay)(GLDisplayWindow& window);
};
void SetGLDisplayFunctions(const GLDisplayFunctions* functions);
const GLDisplayFunctions* GetGLDisplayFunctions();
