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
    // per-context state for this context (whether or not the GLX call succeeded).
    bool MakeCurrent(bool skipDeviceNotify);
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

// The master context; when none exists the installed creation hook is asked first, with the forced
// level when one is set, else the current level. Null when there is still none.
GLContext* GetMasterGraphicsContext();
bool HasMasterGLContext();
// Not copied: the registry owns the record from now on.
void SetMasterGLContext(GLContext* context);
void SetMasterGLContextLevel(int level);
int GetMasterGLContextLevel();
GLContext* GetCurrentGLContext();
void SetCurrentGLContext(GLContext* context);

// The forced level when set (-1: none), else the current level (12 at start).
int GetGLContextLevel();
int GetCurrentGLContextLevel();
void SetCurrentGLContextLevel(int level);
int GetForcedGLContextLevel();
void SetForcedGLContextLevel(int level);

// Makes the record current when it is not (or always with force); logs "GLContext: failed to
// activate %p\n" and answers false when the GLX call fails.
bool ActivateGLContext(GLContext* context, bool force);
// Makes the master current, destroying the previous current context when it was another one.
void MakeMasterGLContextCurrent();
// Releases and frees a record; the master is never destroyed here.
void DestroyGLContext(GLContext* context);
void DestroyMasterGLContext();
// Presents the current context: the platform's present hook (the screen manager's downscaled
// viewport), then the buffer swap.
void PresentGLContext();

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
