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

// Installed by the platform layer.
typedef void (*CreateMasterContextFunction)(int level);
void SetCreateMasterContextHook(CreateMasterContextFunction hook);
typedef void (*BeforeSwapFunction)();
void SetBeforeSwapHook(BeforeSwapFunction hook);
