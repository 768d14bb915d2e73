#include "Runtime/Screen/Linux/GLXContexts.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Screen/Linux/GfxThreadHandOver.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <GL/glxext.h>

#include <cstring>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its driver when the last display using it closes. The leak check at the end of a
// sanitizer build's process would then see the blocks the driver keeps from frames of no module,
// which its suppressions cannot name; so there the driver, once loaded, stays for the rest of the
// process. Nothing else changes: the driver's blocks were the driver's either way.
constinit bool g_GLDriverKept = false;

void KeepGLDriverLoaded()
{
    if (g_GLDriverKept)
        return;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (strstr(name, "_dri.so") != nullptr || strstr(name, "libgallium") != nullptr))
            {
                // A reference that is never dropped, and the object marked as never unloaded.
                if (dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr)
                    *static_cast<bool*>(found) = true;
            }
            return 0;
        },
        &g_GLDriverKept);
}
#else
void KeepGLDriverLoaded()
{
}
#endif

// Every text the GLX layer prints.
const char kOldGLXMessage[] = "GLX version is <1.3\n";
const char kNoMatchingConfigMessage[] = "No matching FBConfig found\n";
const char kStereoFallbackMessage[] =
    "Suitable stereoscopic framebuffer config not found, falling back to non-stereoscopic\n";
const char kNoValidConfigMessage[] = "No valid fbconfig found\n";
const char kSelectingConfigMessage[] = "\nSelecting FBConfig\n";
const char kExtensionsFormat[] = "GLX Extensions: %s\n";
const char kStereoSwitch[] = "enable-stereoscopic3d";
const char kOffscreenTitle[] = "Offscreen";

struct ContextVersion
{
    int major;
    int minor;
};
// Levels 5 to 12, all core profile.
constexpr ContextVersion kContextVersions[] = {{3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
constexpr int kCoreProfileMask = GLX_CONTEXT_CORE_PROFILE_BIT_ARB;

// The attributes printed for the chosen configuration, in order.
struct NamedAttribute
{
    const char* name;
    int attribute;
};
constexpr NamedAttribute kDumpedAttributes[] = {
    {"GLX_FBCONFIG_ID", GLX_FBCONFIG_ID},   {"GLX_BUFFER_SIZE", GLX_BUFFER_SIZE},
    {"GLX_DOUBLEBUFFER", GLX_DOUBLEBUFFER}, {"GLX_RED_SIZE", GLX_RED_SIZE},
    {"GLX_GREEN_SIZE", GLX_GREEN_SIZE},     {"GLX_BLUE_SIZE", GLX_BLUE_SIZE},
    {"GLX_ALPHA_SIZE", GLX_ALPHA_SIZE},     {"GLX_DEPTH_SIZE", GLX_DEPTH_SIZE},
    {"GLX_STENCIL_SIZE", GLX_STENCIL_SIZE}, {"GLX_SAMPLES_ARB", GLX_SAMPLES_ARB},
    {"GLX_SAMPLE_BUFFERS_ARB", GLX_SAMPLE_BUFFERS_ARB}, {"GLX_STEREO", GLX_STEREO},
};

struct GLXModuleState
{
    Display* display;
    GLXFBConfig chosenConfig;
    Window mainWindow;
    int multisampleCount;
    bool contextsDisabled;
    bool stereo;
    bool entryPointsKnown;
    GLXEntryPoints entryPoints;
};
constinit GLXModuleState g_GLX = {};

template<class T>
T LookUp(const char* name)
{
    return reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void FillMissingEntryPoints(GLXEntryPoints& table)
{
    const GLXEntryPoints library = LookUpGLXEntryPoints();
    if (table.chooseFBConfig == nullptr)
        table.chooseFBConfig = library.chooseFBConfig;
    if (table.getFBConfigAttrib == nullptr)
        table.getFBConfigAttrib = library.getFBConfigAttrib;
    if (table.getVisualFromFBConfig == nullptr)
        table.getVisualFromFBConfig = library.getVisualFromFBConfig;
    if (table.createContextAttribs == nullptr)
        table.createContextAttribs = library.createContextAttribs;
    if (table.swapIntervalSGI == nullptr)
        table.swapIntervalSGI = library.swapIntervalSGI;
}

int ConfigAttribute(Display* display, GLXFBConfig config, int attribute)
{
    int value = 0;
    GetGLXEntryPoints().getFBConfigAttrib(display, config, attribute, &value);
    return value;
}

bool MultisampleAllowed()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasMultiSample;
}

int CurrentQualityAntiAliasing()
{
    QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

void DumpChosenConfig(Display* display, GLXFBConfig config)
{
    ConsolePrintf("%s", kSelectingConfigMessage);
    for (const NamedAttribute& named : kDumpedAttributes)
        ConsolePrintf("%s=%d\n", named.name, ConfigAttribute(display, config, named.attribute));
    const int caveat = ConfigAttribute(display, config, GLX_CONFIG_CAVEAT);
    if (caveat == GLX_SLOW_CONFIG)
        ConsolePrintf("GLX_CONFIG_CAVEAT=SLOW\n");
    else if (caveat == GLX_NON_CONFORMANT_CONFIG)
        ConsolePrintf("GLX_CONFIG_CAVEAT=NON-CONFORMANT\n");
    else if (caveat == GLX_NONE)
        ConsolePrintf("GLX_CONFIG_CAVEAT=NONE\n");
    ConsolePrintf("\n");
}

GLContext* NewContextRecord(Display* display, Window window, GLXContext context)
{
    GLContext* record = static_cast<GLContext*>(ZANTH_MALLOC(kMemGfxDevice, sizeof(GLContext)));
    if (record == nullptr)
        return nullptr;
    record->display = display;
    record->drawable = window;
    record->context = context;
    record->deviceWord = 0;
    return record;
}
} // namespace

GLXEntryPoints LookUpGLXEntryPoints()
{
    GLXEntryPoints table;
    table.chooseFBConfig = LookUp<decltype(table.chooseFBConfig)>("glXChooseFBConfig");
    table.getFBConfigAttrib = LookUp<decltype(table.getFBConfigAttrib)>("glXGetFBConfigAttrib");
    table.getVisualFromFBConfig = LookUp<decltype(table.getVisualFromFBConfig)>("glXGetVisualFromFBConfig");
    table.createContextAttribs = LookUp<decltype(table.createContextAttribs)>("glXCreateContextAttribsARB");
    table.swapIntervalSGI = reinterpret_cast<decltype(table.swapIntervalSGI)>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
    return table;
}

const GLXEntryPoints& GetGLXEntryPoints()
{
    if (!g_GLX.entryPointsKnown)
    {
        g_GLX.entryPoints = LookUpGLXEntryPoints();
        g_GLX.entryPointsKnown = true;
    }
    return g_GLX.entryPoints;
}

void SetGLXEntryPoints(const GLXEntryPoints& entryPoints)
{
    g_GLX.entryPoints = entryPoints;
    FillMissingEntryPoints(g_GLX.entryPoints);
    g_GLX.entryPointsKnown = true;
}

int RankFramebufferConfigs(const FramebufferConfigAttributes* configs, int count, int wantedSamples,
                           bool multisampleAllowed)
{
    if (count <= 0)
        return -1;
    // The first configuration is taken without tests.
    int best = 0;
    for (int i = 1; i < count; ++i)
    {
        const FramebufferConfigAttributes& c = configs[i];
        const FramebufferConfigAttributes& b = configs[best];
        if (c.caveat == GLX_SLOW_CONFIG)
            continue;
        if (wantedSamples <= 1 && c.sampleBuffers > 0)
            continue;
        if (b.depthSize <= 23 && b.depthSize < c.depthSize)
            best = i;
        else if (b.stencilSize <= 7 && b.stencilSize < c.stencilSize)
            best = i;
        else if (b.doubleBuffer != 1 && c.doubleBuffer == 1)
            best = i;
        else if (wantedSamples > 0 && multisampleAllowed)
        {
            if (c.samples > wantedSamples)
                continue;
            if (c.samples > b.samples)
                best = i;
        }
    }
    return best;
}

XVisualInfo* ChooseFramebufferConfig(Display* display, int& samples)
{
    VRDeviceInterface* vr = GetVRInterface();
    bool stereo = vr != nullptr ? vr->RequestsStereoOutput() : false;
    if (!stereo)
        stereo = HasARGV(kStereoSwitch);

    int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                        GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_ALPHA_SIZE, 8, GLX_SAMPLES, static_cast<int>(GLX_DONT_CARE), GLX_SAMPLE_BUFFERS,
                        static_cast<int>(GLX_DONT_CARE), GLX_DOUBLEBUFFER, True, GLX_STEREO, stereo ? True : False,
                        None};
    const int stereoValueIndex = 23;

    int major = 0, minor = 0;
    if (!glXQueryVersion(display, &major, &minor) || major == 0 || (major == 1 && minor <= 2))
    {
        ConsolePrintf("%s", kOldGLXMessage);
        return nullptr;
    }

    const GLXEntryPoints& glx = GetGLXEntryPoints();
    int count = 0;
    GLXFBConfig* configs = glx.chooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == nullptr || count == 0)
    {
        if (configs != nullptr)
            XFree(configs);
        configs = nullptr;
        if (!stereo)
        {
            ConsolePrintf("%s", kNoMatchingConfigMessage);
            return nullptr;
        }
        ConsolePrintf("%s", kStereoFallbackMessage);
        attributes[stereoValueIndex] = False;
        stereo = false;
        count = 0;
        configs = glx.chooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (configs == nullptr || count == 0)
        {
            if (configs != nullptr)
                XFree(configs);
            ConsolePrintf("%s", kNoMatchingConfigMessage);
            return nullptr;
        }
    }
    g_GLX.stereo = stereo;

    const bool multisampleAllowed = MultisampleAllowed();
    FramebufferConfigAttributes* ranked = static_cast<FramebufferConfigAttributes*>(
        ZANTH_MALLOC(kMemGfxDevice, sizeof(FramebufferConfigAttributes) * static_cast<size_t>(count)));
    if (ranked == nullptr)
    {
        XFree(configs);
        ConsolePrintf("%s", kNoValidConfigMessage);
        return nullptr;
    }
    for (int i = 0; i < count; ++i)
    {
        ranked[i].caveat = ConfigAttribute(display, configs[i], GLX_CONFIG_CAVEAT);
        ranked[i].sampleBuffers = ConfigAttribute(display, configs[i], GLX_SAMPLE_BUFFERS);
        ranked[i].samples = ConfigAttribute(display, configs[i], GLX_SAMPLES);
        ranked[i].depthSize = ConfigAttribute(display, configs[i], GLX_DEPTH_SIZE);
        ranked[i].stencilSize = ConfigAttribute(display, configs[i], GLX_STENCIL_SIZE);
        ranked[i].doubleBuffer = ConfigAttribute(display, configs[i], GLX_DOUBLEBUFFER);
    }
    const int bestIndex = RankFramebufferConfigs(ranked, count, samples, multisampleAllowed);
    const GLXFBConfig best = configs[bestIndex];
    const int bestSamples = ranked[bestIndex].samples;
    ZANTH_FREE(kMemGfxDevice, ranked);
    XFree(configs);
    // Choosing a configuration loaded the driver.
    KeepGLDriverLoaded();

    DumpChosenConfig(display, best);
    XVisualInfo* visual = glx.getVisualFromFBConfig(display, best);
    samples = multisampleAllowed ? bestSamples : 0;
    g_GLX.chosenConfig = best;
    return visual;
}

bool IsChosenConfigStereo()
{
    return g_GLX.stereo;
}

int GetChosenConfigSamples()
{
    if (g_GLX.chosenConfig == nullptr || g_GLX.display == nullptr)
        return 0;
    return ConfigAttribute(g_GLX.display, g_GLX.chosenConfig, GLX_SAMPLE_BUFFERS);
}

GLXContext CreateContextAttribs(int level, Display* display, GLXContext shareContext)
{
    if (level > kGLContextLevelMaximum)
        level = kGLContextLevelMaximum;
    const GLXEntryPoints& glx = GetGLXEntryPoints();
    if (glx.createContextAttribs == nullptr || g_GLX.chosenConfig == nullptr)
        return nullptr;
    for (; level >= kGLContextLevelMinimum; --level)
    {
        const ContextVersion& version = kContextVersions[level - kGLContextLevelMinimum];
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, version.major, GLX_CONTEXT_MINOR_VERSION_ARB,
                                  version.minor, GLX_CONTEXT_FLAGS_ARB, GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                  GLX_CONTEXT_PROFILE_MASK_ARB, kCoreProfileMask, None};
        GLXContext context = glx.createContextAttribs(display, g_GLX.chosenConfig, shareContext, True, attributes);
        if (context != nullptr)
        {
            SetCurrentGLContextLevel(level);
            return context;
        }
    }
    return nullptr;
}

void CreateMainContext(int level, Display* display, Window window)
{
    GfxThreadHandOver handOver;
    if (g_GLX.contextsDisabled)
        return;
    GLXContext context = CreateContextAttribs(level, display, nullptr);
    if (context == nullptr)
        return;
    GLContext* record = NewContextRecord(display, window, context);
    if (record == nullptr)
    {
        glXDestroyContext(display, context);
        return;
    }
    ApplyContextMultisample(record, 1, CurrentQualityAntiAliasing());
    SetMasterContextLevel();
    SetMasterGraphicsContext(record);
}

GLContext* CreateWindowContext(int level, Display* display, Window window, bool shareWithMaster)
{
    GfxThreadHandOver handOver;
    if (g_GLX.contextsDisabled)
        return nullptr;
    GLXContext share = nullptr;
    if (shareWithMaster)
    {
        GLContext* master = GetMasterGraphicsContext();
        share = master != nullptr ? master->context : nullptr;
    }
    GLXContext context = CreateContextAttribs(level, display, share);
    if (context == nullptr)
        return nullptr;
    GLContext* record = NewContextRecord(display, window, context);
    if (record == nullptr)
    {
        glXDestroyContext(display, context);
        return nullptr;
    }
    ApplyContextMultisample(record, 1, CurrentQualityAntiAliasing());
    return record;
}

GLContext CreateOffscreenContext(int width, int height, int depthBits)
{
    GfxThreadHandOver handOver;
    GLContext record = {nullptr, 0, nullptr, 0};
    Display* display = g_GLX.display;
    if (display == nullptr || g_GLX.chosenConfig == nullptr || g_GLX.contextsDisabled)
        return record;
    const int samples =
        GetAntiAliasingSamplesForMemory(width, height, 4, 4, depthBits / 8, g_GLX.multisampleCount);
    GLContext* master = GetMasterGraphicsContext();

    XVisualInfo* visual = GetGLXEntryPoints().getVisualFromFBConfig(display, g_GLX.chosenConfig);
    if (visual == nullptr)
        return record;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.backing_store = Always;
    attributes.event_mask = StructureNotifyMask | VisibilityChangeMask | FocusChangeMask;
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(
        display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, visual->depth,
        InputOutput, visual->visual, CWBackPixel | CWBorderPixel | CWBackingStore | CWEventMask | CWColormap,
        &attributes);
    XFree(visual);
    if (window == 0)
        return record;
    XWMHints* wmHints = XAllocWMHints();
    if (wmHints != nullptr)
    {
        wmHints->flags = InputHint | StateHint;
        wmHints->input = True;
        wmHints->initial_state = NormalState;
        XSetWMHints(display, window, wmHints);
        XFree(wmHints);
    }
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints != nullptr)
    {
        sizeHints->flags = USPosition;
        XSetWMNormalHints(display, window, sizeHints);
        XFree(sizeHints);
    }
    XStoreName(display, window, kOffscreenTitle);

    const int level = GetRequestedContextLevel();
    GLXContext context = CreateContextAttribs(level, display, master != nullptr ? master->context : nullptr);
    if (context == nullptr)
    {
        XDestroyWindow(display, window);
        return record;
    }
    record = GLContext{display, window, context, 0};
    ApplyContextMultisample(&record, 1, g_GLX.multisampleCount);
    record.Activate();
    ApplyContextMultisample(&record, 1, samples);
    glXWaitGL();
    return record;
}

void ApplyContextMultisample(GLContext*, int, int)
{
    GfxThreadHandOver handOver;
    // The multisample switch and the clear of the new context go through the OpenGL device's state
    // cache; until that device exists only the wait and the restore of the current context remain.
    Display* currentDisplay = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext context = glXGetCurrentContext();
    glXWaitGL();
    Display* display = g_GLX.display != nullptr ? g_GLX.display : currentDisplay;
    if (display != nullptr)
        glXMakeCurrent(display, drawable, context);
}

void CreateMasterContextHook(int) {}

void SetGraphicsContextsDisabled(bool disabled)
{
    g_GLX.contextsDisabled = disabled;
}

void SetGLXDisplay(Display* display)
{
    g_GLX.display = display;
}

Display* GetGLXDisplay()
{
    return g_GLX.display;
}

void SetGLXMainWindow(Window window)
{
    g_GLX.mainWindow = window;
}

void SetCurrentMultisampleCount(int samples)
{
    g_GLX.multisampleCount = samples;
}

int GetCurrentMultisampleCount()
{
    return g_GLX.multisampleCount;
}

bool MakeCurrentContextCurrent()
{
    if (GetGfxThreadingMode() == 0)
        return true;
    GLContext* context = GetCurrentGraphicsContext();
    if (context == nullptr || context->display == nullptr || context->context == nullptr)
        return false;
    return glXMakeCurrent(context->display, context->drawable, context->context) != 0;
}

bool ReleaseCurrentContext()
{
    if (GetGfxThreadingMode() == 0 || g_GLX.display == nullptr)
        return false;
    return glXMakeCurrent(g_GLX.display, None, nullptr) != 0;
}

void PresentCurrentContext()
{
    SwapGraphicsContextBuffers(GetCurrentGraphicsContext());
}

bool HasMasterContext()
{
    return HasMasterGraphicsContext();
}

void DestroyMasterContext()
{
    DestroyMasterGraphicsContext();
}

bool QueryContextLost(bool& lost)
{
    lost = false;
    return true;
}

bool HasGLXExtension(const char* name)
{
    if (g_GLX.display == nullptr || name == nullptr)
        return false;
    const char* extensions = glXQueryExtensionsString(g_GLX.display, 0);
    if (extensions == nullptr)
        return false;
    ConsolePrintf(kExtensionsFormat, extensions);
    return strstr(extensions, name) != nullptr;
}

void SetSwapInterval(GLContext* context, int count)
{
    GfxThreadHandOver handOver;
    if (context == nullptr)
        return;
    const GLXEntryPoints& glx = GetGLXEntryPoints();
    if (glx.swapIntervalSGI == nullptr)
        return;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int maximum = caps != nullptr ? caps->maxVSyncCount : 0;
    glx.swapIntervalSGI(count < maximum ? count : maximum);
}

void ResetGLXState()
{
    g_GLX = GLXModuleState{};
}
