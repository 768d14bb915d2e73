#pragma once
// GLX for the OpenGL device: the framebuffer configuration (and with it the X visual of every window
// the player makes), core-profile contexts for windows and offscreen drawing, the multisample state
// of a new context, the swap interval, and the small platform queries the OpenGL device asks. The
// context records and the master/current bookkeeping are the OpenGL device's (GLContext.h); this
// layer fills and uses them.
//
// Main thread. Functions that issue GLX calls on a context bracket them with the device's thread
// ownership when the caller is not the thread that owns the real device.

#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"

#include <GL/glx.h>

// The GLX entry points looked up by name (once, on first use). A table of them is the seam through
// which tests stand in for a driver's answers; the defaults are the GL library's.
struct GLXEntryPoints
{
    GLXFBConfig* (*chooseFBConfig)(Display*, int, const int*, int*);
    int (*getFBConfigAttrib)(Display*, GLXFBConfig, int, int*);
    XVisualInfo* (*getVisualFromFBConfig)(Display*, GLXFBConfig);
    GLXContext (*createContextAttribs)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    int (*swapIntervalSGI)(int);
};
// The table in use, looked up on first use.
const GLXEntryPoints& GetGLXEntryPoints();
// Replaces the table (tests); null entries are looked up again from the GL library.
void SetGLXEntryPoints(const GLXEntryPoints& entryPoints);
// The GL library's own entry points.
GLXEntryPoints LookUpGLXEntryPoints();

// The attributes the configuration choice ranks by.
struct FramebufferConfigAttributes
{
    int caveat;
    int sampleBuffers;
    int samples;
    int depthSize;
    int stencilSize;
    int doubleBuffer;
};
// The index of the configuration to use: the first one, replaced by each later one that ranks
// better (slow ones and, without multisampling wanted, multisampled ones never do).
int RankFramebufferConfigs(const FramebufferConfigAttributes* configs, int count, int wantedSamples,
                           bool multisampleAllowed);

// The visual of the chosen configuration (freed with XFree by the caller), null when GLX is older
// than 1.3 or nothing matches. samples: wanted on entry, granted on return.
XVisualInfo* ChooseFramebufferConfig(Display* display, int& samples);
// Whether the last choice ended with a stereo configuration.
bool IsChosenConfigStereo();
// The chosen configuration's GLX_SAMPLE_BUFFERS, 0 without configuration or display.
int GetChosenConfigSamples();

// Core-profile context for the chosen configuration, from `level` down to 5 (OpenGL 3.2); the level
// that succeeded becomes the OpenGL device's current level. Null when every level is refused.
GLXContext CreateContextAttribs(int level, Display* display, GLXContext shareContext);
// On success the record becomes the master context (test HasMasterGraphicsContext afterwards).
void CreateMainContext(int level, Display* display, Window window);
// A record for the window, sharing objects with the master context when asked; null when contexts
// are disabled or creation fails.
GLContext* CreateWindowContext(int level, Display* display, Window window, bool shareWithMaster);
// An unmapped width x height window titled "Offscreen" with a context sharing the master, made
// current; all zero when there is no display, configuration, window or context.
GLContext CreateOffscreenContext(int width, int height, int depthBits);
void ApplyContextMultisample(GLContext* context, int ignored, int samples);
// Does nothing on this platform: start-up makes the master context with CreateMainContext.
void CreateMasterContextHook(int level);

// While set (batch mode), no context is created.
void SetGraphicsContextsDisabled(bool disabled);
// The connection GLX works on and the main window, shared with the screen manager.
void SetGLXDisplay(Display* display);
Display* GetGLXDisplay();
void SetGLXMainWindow(Window window);
// The multisample count of the game window's configuration.
void SetCurrentMultisampleCount(int samples);
int GetCurrentMultisampleCount();

// The queries of the OpenGL device.
bool MakeCurrentContextCurrent();
bool ReleaseCurrentContext();
void PresentCurrentContext();
bool HasMasterContext();
void DestroyMasterContext();
// Answers true with lost false: a GLX context is never reported lost.
bool QueryContextLost(bool& lost);
// Logs the whole extension string of the screen manager's display.
bool HasGLXExtension(const char* name);

// Sets the swap interval of the current context (at most the capabilities' maximum).
void SetSwapInterval(GLContext* context, int count);

// Forgets the chosen configuration and the module state (tests; the player keeps both to its end).
void ResetGLXState();
