#include "Runtime/Screen/Linux/ScreenManagerLinux.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/Linux/DisplayManager.h"
#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Screen/Linux/GfxThreadHandOver.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// Every text the screen manager prints.
const char kDisplayInvalidMessage[] = "Display is invalid\n";
const char kInvalidInitialResolutionFormat[] = "Invalid initial resolution %d x %d - forcing to %d x %d\n";
const char kDesktopFormat[] = "Desktop is %d x %d @ %d Hz\n";
const char kRequestingResizeFormat[] = "requesting resize %d x %d\n";
const char kUsingNativeDesktopFormat[] = "Using native desktop resolution %d x %d\n";
const char kClampingFormat[] = "Clamping fullscreen resolution to %d x %d\n";
const char kRequestingFullscreenFormat[] = "requesting fullscreen %d x %d at %d Hz\n";
const char kResizingWindowFormat[] = "resizing window to %d x %d\n";
const char kChangingRealSizeFormat[] = "Changing real window size to %d x %d\n";
const char kIgnoringSizeChangeFormat[] = "Ignoring window size change to %dx%d : waiting for fullscreen at %dx%d\n";
const char kSettingUpDownscaledFormat[] = "Setting up downscaled viewport at %d x %d\n";
const char kSetFullscreenModeMessage[] = "ScreenManagerLinux::SetFullscreenMode called\n";

// The preferences the screen keeps current.
const char kPrefWidth[] = "Screenmanager Resolution Width";
const char kPrefHeight[] = "Screenmanager Resolution Height";
const char kPrefFullscreen[] = "Screenmanager Is Fullscreen mode";
const char kIconFile[] = "Resources/ZanthPlayer.png";

const int kMinimumInitialSide = 100;
const int kDesktopRefreshRate = 60;

// The offered sizes, in the order the list offers them.
constexpr int kResolutionTable[][2] = {
    {640, 480},     {720, 480},     {768, 480},     {800, 480},     {854, 480},     {960, 540},
    {1024, 576},    {800, 600},     {1024, 600},    {960, 640},     {1024, 640},    {1136, 640},
    {960, 720},     {1152, 720},    {1280, 720},    {1024, 768},    {1152, 768},    {1280, 768},
    {1366, 768},    {1280, 800},    {1152, 864},    {1280, 864},    {1440, 900},    {1600, 900},
    {1280, 960},    {1440, 960},    {1280, 1024},   {1600, 1024},   {1400, 1050},   {1680, 1050},
    {1920, 1080},   {2560, 1080},   {2048, 1152},   {1600, 1200},   {1920, 1200},   {1792, 1344},
    {1856, 1392},   {1920, 1440},   {2160, 1440},   {2304, 1440},   {2560, 1440},   {3440, 1440},
    {2048, 1536},   {2560, 1600},   {2880, 1800},   {3200, 1800},   {2560, 1920},   {2560, 2048},
    {3200, 2048},   {3840, 2160},   {4096, 2160},   {5120, 2160},   {3200, 2400},   {3840, 2400},
    {3200, 2560},   {4096, 2560},   {5120, 2880},   {4096, 3072},   {5120, 3200},   {5760, 3240},
    {5120, 4096},   {6400, 4096},   {7680, 4320},   {10080, 4320},  {6400, 4800},   {7680, 4800},
    {8192, 5120},   {15360, 8640},  {30720, 17280}, {61440, 34560}, {122880, 69120},
};
static_assert(sizeof(kResolutionTable) / sizeof(kResolutionTable[0]) == 71, "71 offered sizes");

struct ScreenHooks
{
    void (*reinitializeInput)();
    bool (*inputManagerAllowsWindowClose)();
};
constinit ScreenHooks g_ScreenHooks = {nullptr, nullptr};
constinit ScreenManagerLinux* g_ScreenManagerLinux = nullptr;

QualitySettings* Quality()
{
    return GetQualitySettingsOrNull();
}

int CurrentQualityIndex()
{
    QualitySettings* quality = Quality();
    return quality != nullptr ? quality->GetCurrentIndex() : -1;
}

int AntiAliasingOfLevel(int index)
{
    QualitySettings* quality = Quality();
    if (quality == nullptr || quality->GetLevelCount() == 0)
        return 0;
    if (index < 0 || index >= quality->GetLevelCount())
        index = quality->GetCurrentIndex();
    return quality->GetLevel(index).antiAliasing;
}

int CurrentAntiAliasing()
{
    return AntiAliasingOfLevel(-1);
}

bool IsNullDevice(GfxDevice* device)
{
    return device->GetRenderer() == kGfxRendererNull;
}

// The OpenGL device itself (the render thread's when one runs), null for any other device.
GfxDeviceGLES* RealOpenGLDevice()
{
    if (!IsGfxDeviceCreated())
        return nullptr;
    GfxDevice* device = GetRealGfxDeviceOrMain();
    if (device == nullptr)
        return nullptr;
    const int renderer = device->GetRenderer();
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return nullptr;
    return static_cast<GfxDeviceGLES*>(device);
}

// Format rows of the OpenGL device's table for the resolve target: sRGB in a linear colour space.
constexpr GLFormatIndex kResolveFormatLinear = 8;
constexpr GLFormatIndex kResolveFormatGamma = 3;
constexpr uint32_t kNoGLName = 0xFFFFFFFF;
constexpr uint32_t kClearAllBuffers = 7;

void PresentDownscaledViewportOfScreen()
{
    if (g_ScreenManagerLinux != nullptr)
        g_ScreenManagerLinux->PresentDownscaledViewport();
}

// The OpenGL device's back-buffer records take the screen's size.
bool ScreenSizeForDevice(int* width, int* height)
{
    if (g_ScreenManagerLinux == nullptr)
        return false;
    *width = g_ScreenManagerLinux->GetWidth();
    *height = g_ScreenManagerLinux->GetHeight();
    return true;
}

std::string IconPath()
{
    FileSystem* files = GetFileSystem();
    if (files == nullptr)
        return std::string();
    std::string folder = files->GetDataFolder();
    if (folder.empty())
        return std::string();
    return folder + "/" + kIconFile;
}
} // namespace

ScreenManagerLinux::ScreenManagerLinux()
{
    m_WindowRecord = static_cast<WindowRecord*>(ZANTH_MALLOC(kMemManager, sizeof(WindowRecord)));
    if (m_WindowRecord != nullptr)
        *m_WindowRecord = WindowRecord{0, nullptr};
}

ScreenManagerLinux::~ScreenManagerLinux()
{
    // The window goes only while the input manager still exists and allows it; engine clean-up has
    // normally destroyed it, so the display stays open for the screen-saver call after the loop.
    GfxDevice* device = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    // The offscreen pair and the kept back-buffer records are the screen's own, whether or not the
    // window goes with it: nothing else frees them.
    if (device != nullptr)
        ReleaseDownscaleResources();
    const bool inputAllows = g_ScreenHooks.inputManagerAllowsWindowClose != nullptr &&
                             g_ScreenHooks.inputManagerAllowsWindowClose();
    if (device != nullptr && !IsNullDevice(device) && inputAllows && m_WindowRecord != nullptr &&
        m_WindowRecord->display != nullptr)
    {
        if (m_WindowRecord->window != 0)
            DestroyXWindow(m_WindowRecord->display, m_WindowRecord->window);
        CloseXDisplay(m_WindowRecord->display);
        m_WindowRecord->display = nullptr;
        SetGLXDisplay(nullptr);
    }
    if (m_Visual != nullptr)
        XFree(m_Visual);
    m_Resolutions.clear();
    m_Resolutions.shrink_to_fit();
    ZANTH_FREE(kMemManager, m_WindowRecord);
}

bool ScreenManagerLinux::Initialize(bool batchmode, int width, int height, bool fullscreen, int qualityLevel,
                                    int monitorIndex, bool popupWindow)
{
    Display* display = OpenXDisplay(nullptr);
    if (display == nullptr)
    {
        ConsolePrintf("%s", kDisplayInvalidMessage);
        return false;
    }
    return InitializeOnDisplay(display, batchmode, width, height, fullscreen, qualityLevel, monitorIndex, popupWindow);
}

bool ScreenManagerLinux::InitializeOnDisplay(Display* display, bool batchmode, int width, int height, bool fullscreen,
                                             int qualityLevel, int monitorIndex, bool popupWindow)
{
    m_PopupWindow = popupWindow;
    SetXDisplay(display);
    InstallXErrorHandler();

    int samples = AntiAliasingOfLevel(qualityLevel);
    m_Visual = ChooseFramebufferConfig(display, samples);
    m_Stereo = IsChosenConfigStereo();
    if (m_Visual == nullptr)
        return false;
    SetCurrentMultisampleCount(samples);

    QueryDesktopMode();
    if (width == -1 && height == -1 && fullscreen)
    {
        width = m_DesktopMode.width;
        height = m_DesktopMode.height;
    }
    else if (height < kMinimumInitialSide || width < kMinimumInitialSide)
    {
        ConsolePrintf(kInvalidInitialResolutionFormat, width, height, kMinimumInitialSide, kMinimumInitialSide);
        width = kMinimumInitialSide;
        height = kMinimumInitialSide;
    }
    if (monitorIndex >= 0)
    {
        int x = 0, y = 0;
        if (GetOutputPosition(display, monitorIndex, x, y))
        {
            m_WindowX = x;
            m_WindowY = y;
        }
    }
    CreatePlayerWindow(batchmode, width, height, fullscreen);
    SetDetectableAutoRepeat(display, false);
    m_Resolutions = BuildResolutionList(m_DesktopMode.width, m_DesktopMode.height);
    return true;
}

bool ScreenManagerLinux::InitializeWithoutGraphics()
{
    m_IsFullscreen = false;
    m_LogicalWidth = 640;
    m_LogicalHeight = 480;
    if (IsGfxDeviceCreated())
        GetGfxDevice()->GetFrameStats().SetScreenParams(640, 480, 4, 4, 4, 0);
    RunResolutionChangedCallback();
    return true;
}

void ScreenManagerLinux::CreatePlayerWindow(bool hidden, int width, int height, bool fullscreen)
{
    Display* display = GetXDisplay();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    const char* title = settings != nullptr ? settings->productName.c_str() : "";
    const std::string icon = IconPath();
    const Window window = CreateMainWindow(display, m_Visual, title, m_WindowX, m_WindowY, width, height, fullscreen,
                                           hidden, icon.c_str(), m_PopupWindow);
    GfxThreadHandOver handOver;
    SetXWindow(window);
}

void ScreenManagerLinux::QueryDesktopMode()
{
    Display* display = GetXDisplay();
    Display* temporary = nullptr;
    if (display == nullptr)
        display = temporary = OpenXDisplay(nullptr);
    if (display != nullptr)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, GetRootWindow(display), &attributes) != 0)
            m_DesktopMode = Resolution{attributes.width, attributes.height, kDesktopRefreshRate};
    }
    if (temporary != nullptr)
        CloseXDisplay(temporary);
    ConsolePrintf(kDesktopFormat, m_DesktopMode.width, m_DesktopMode.height, m_DesktopMode.refreshRate);
}

ResolutionList ScreenManagerLinux::BuildResolutionList(int maxWidth, int maxHeight)
{
    ResolutionList list;
    PlayerSettings* settings = GetPlayerSettingsPtr();
    for (const auto& size : kResolutionTable)
    {
        if (size[0] > maxWidth || size[1] > maxHeight)
            continue;
        if (settings != nullptr && !settings->IsAspectRatioSupported(size[0], size[1]))
            continue;
        list.push_back(Resolution{size[0], size[1], kDesktopRefreshRate});
    }
    return list;
}

bool ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    GfxThreadHandOver handOver;
    ConsolePrintf(kRequestingResizeFormat, width, height);
    if (IsBatchmode())
        return false;
    // A side of 0 or below is refused before anything changes, unless a fullscreen request turns
    // into the desktop's size: X refuses a window of 0 and takes a negative side as a huge one, and
    // either way the game would go on without a usable window while its caller, the start-up's
    // stored preferences among them, heard of success and kept no fallback.
    const bool nativeFullscreen = fullscreen && ((width < 0 && height < 0) || height >= m_DesktopMode.height ||
                                                 width >= m_DesktopMode.width);
    if (!nativeFullscreen && (width <= 0 || height <= 0))
        return false;
    if (m_QualityLevel < 0)
        m_QualityLevel = CurrentQualityIndex();
    GLContext* rememberedContext = GetCurrentGraphicsContext();
    const bool wasDownscaled = m_IsFullscreen && (m_RealWidth > m_LogicalWidth || m_RealHeight > m_LogicalHeight);

    bool downscale = false;
    if (fullscreen)
    {
        if (nativeFullscreen)
        {
            m_UsingNativeDesktopSize = true;
            ConsolePrintf(kUsingNativeDesktopFormat, m_DesktopMode.width, m_DesktopMode.height);
            ReleaseDownscaleResources();
            width = m_DesktopMode.width;
            height = m_DesktopMode.height;
        }
        else
        {
            m_UsingNativeDesktopSize = false;
            ReleaseDownscaleResources();
        }
        if (m_IsFullscreen)
        {
            if (m_RealWidth < width || m_RealHeight < height)
                ConsolePrintf(kClampingFormat, m_RealWidth, m_RealHeight);
            if (width > m_RealWidth)
                width = m_RealWidth;
            if (height > m_RealHeight)
                height = m_RealHeight;
        }
        downscale = m_RealWidth > width || m_RealHeight > height;
    }
    else
    {
        m_UsingNativeDesktopSize = false;
        ReleaseDownscaleResources();
    }

    const int samples = GetAntiAliasingSamplesForMemory(width, height, 4, 4, 4, CurrentAntiAliasing());
    const Window oldWindow = GetXWindow();
    bool recreated = false;
    if (samples != GetCurrentMultisampleCount() && !downscale)
    {
        ChooseConfig(samples);
        CreatePlayerWindow(false, width, height, fullscreen);
        recreated = true;
    }
    else if (downscale != wasDownscaled && samples > 1)
    {
        RecreateWindow(width, height, samples, fullscreen, downscale);
        recreated = true;
    }

    RestoreBackBuffer();
    Display* display = GetXDisplay();
    RestoreWindowSizeHints(display, GetXWindow());
    if (fullscreen)
    {
        ConsolePrintf(kRequestingFullscreenFormat, width, height, refreshRate);
        m_LogicalWidth = width;
        m_LogicalHeight = height;
        ::SetWindowFullscreenState(display, GetXWindow(), true);
        if (m_IsFullscreen && (m_RealWidth > width || m_RealHeight > height))
            SetupDownscaledViewport(width, height);
        m_IsFullscreen = true;
    }
    else
    {
        if (m_IsFullscreen)
            ::SetWindowFullscreenState(display, GetXWindow(), false);
        ConsolePrintf(kResizingWindowFormat, width, height);
        UnmaximizeAndResize(display, GetXWindow(), width, height);
        m_LogicalWidth = m_RealWidth = width;
        m_LogicalHeight = m_RealHeight = height;
        m_IsFullscreen = false;
    }
    m_QualityLevel = CurrentQualityIndex();
    QueryDesktopMode();

    GLContext* context = recreated ? RecreateContextForWindow(oldWindow) : rememberedContext;
    FinishResolutionChange(context);
    return true;
}

void ScreenManagerLinux::WindowSizeChanged(int width, int height, unsigned long serial)
{
    if (IsDisplayActivated() || serial < m_LastSizeSerial)
        return;
    m_LastSizeSerial = serial;

    bool downscale = false;
    if (!m_IsFullscreen)
    {
        m_LogicalWidth = m_RealWidth = width;
        m_LogicalHeight = m_RealHeight = height;
        PlayerSettings* settings = GetPlayerSettingsPtr();
        if (settings == nullptr || !settings->resizableWindow)
            FixWindowSize(GetXDisplay(), GetXWindow(), width, height);
    }
    else
    {
        ConsolePrintf(kChangingRealSizeFormat, width, height);
        if (width == m_RealWidth && height == m_RealHeight)
            return;
        m_RealWidth = width;
        m_RealHeight = height;
        if (m_UsingNativeDesktopSize)
        {
            m_LogicalWidth = width;
            m_LogicalHeight = height;
        }
        else if (width > m_LogicalWidth || height > m_LogicalHeight)
        {
            downscale = true;
        }
        else
        {
            ConsolePrintf(kIgnoringSizeChangeFormat, width, height, m_LogicalWidth, m_LogicalHeight);
            return;
        }
    }

    GLContext* context = GetCurrentGraphicsContext();
    if (m_IsFullscreen && GetCurrentMultisampleCount() > 1)
    {
        if (downscale == (GetChosenConfigSamples() == 0))
        {
            ReleaseDownscaleResources();
        }
        else
        {
            ReleaseDownscaleResources();
            const Window oldWindow = GetXWindow();
            RecreateWindow(m_RealWidth, m_RealHeight, GetCurrentMultisampleCount(), true, downscale);
            context = RecreateContextForWindow(oldWindow);
        }
    }
    else if (m_IsFullscreen)
    {
        ReleaseDownscaleResources();
    }

    FinishResolutionChange(context);
    if (downscale)
    {
        ConsolePrintf(kSettingUpDownscaledFormat, m_LogicalWidth, m_LogicalHeight);
        SetupDownscaledViewport(m_LogicalWidth, m_LogicalHeight);
    }
}

void ScreenManagerLinux::FinishResolutionChange(GLContext* context)
{
    PlayerPrefs::SetInt(kPrefWidth, m_LogicalWidth);
    PlayerPrefs::SetInt(kPrefHeight, m_LogicalHeight);
    PlayerPrefs::SetInt(kPrefFullscreen, m_IsFullscreen ? 1 : 0);
    const QualitySetting* level = StoredQualityLevel();
    SetSwapInterval(context, level != nullptr ? level->vSyncCount : 0);
    ApplyResolutionToDevice(m_LogicalWidth, m_LogicalHeight, m_IsFullscreen, context);
    if (g_ScreenHooks.reinitializeInput != nullptr)
        g_ScreenHooks.reinitializeInput();
    SetShowCursor(m_CursorVisibleWish);
    SetLockCursor(m_LockMode);
    Display* display = GetXDisplay();
    if (display != nullptr && GetXWindow() != 0)
        MapXWindow(display, GetXWindow());
}

GLContext* ScreenManagerLinux::RecreateContextForWindow(Window oldWindow)
{
    GfxThreadHandOver handOver;
    ReturnToMasterGraphicsContext();
    GLContext* context = CreateWindowContext(GetCurrentGLContextLevel(), GetXDisplay(), GetXWindow(), true);
    if (oldWindow != 0)
        DestroyXWindow(GetXDisplay(), oldWindow);
    return context;
}

void ScreenManagerLinux::ApplyResolutionToDevice(int width, int height, bool, GLContext* context)
{
    GfxThreadHandOver handOver;
    if (context != nullptr)
    {
        SetCurrentGraphicsContext(context);
        ActivateCurrentGraphicsContext();
    }
    m_LogicalWidth = width;
    m_LogicalHeight = height;
    if (IsGfxDeviceCreated())
    {
        const QualitySetting* level = StoredQualityLevel();
        const int samples =
            GetAntiAliasingSamplesForMemory(width, height, 4, 4, 4, level != nullptr ? level->antiAliasing : 0);
        GetGfxDevice()->GetFrameStats().SetScreenParams(width, height, 4, 4, 4, samples);
    }
    RunResolutionChangedCallback();
}

void ScreenManagerLinux::SetSwapInterval(GLContext* context, int count)
{
    ::SetSwapInterval(context, count);
}

void ScreenManagerLinux::RestoreBackBuffer()
{
    GfxThreadHandOver handOver;
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice* device = GetGfxDevice();
    if (m_SavedBackBufferColor != nullptr && m_SavedBackBufferDepth != nullptr)
    {
        device->SetBackBufferColorDepthSurface(m_SavedBackBufferColor, m_SavedBackBufferDepth);
        device->DeallocRenderSurface(m_SavedBackBufferColor);
        device->DeallocRenderSurface(m_SavedBackBufferDepth);
        m_SavedBackBufferColor = nullptr;
        m_SavedBackBufferDepth = nullptr;
    }
    // Binding the default framebuffer when nothing was saved is the OpenGL device's own state.
}

void ScreenManagerLinux::SetupDownscaledViewport(int width, int height)
{
    GfxThreadHandOver handOver;
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice* device = GetGfxDevice();
    const int samples = GetAntiAliasingSamplesForMemory(width, height, 4, 4, 1, CurrentAntiAliasing());
    const bool linear = GetActiveColorSpace() == 1;
    m_OffscreenColor = device->CreateRenderColorSurface(0, width, height, samples, 0, kTexDim2D, 0,
                                                        linear ? 0x804u : 0x800u);
    m_OffscreenDepth = device->CreateRenderDepthSurface(0, width, height, samples, kTexDim2D, 2, 0x800u);

    // The real back buffer is kept in copies while the offscreen pair stands in for it. A copy
    // takes the description only: the records stay the ones allocated here, with whatever the
    // device ties to them (a device client's record names the render thread's own), so that
    // freeing them later frees these and never the device's back buffer.
    RenderSurfaceHandle color = device->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = device->GetBackBufferDepthSurface();
    if (color != nullptr && depth != nullptr && m_SavedBackBufferColor == nullptr)
    {
        m_SavedBackBufferColor = device->AllocRenderSurface(true);
        m_SavedBackBufferDepth = device->AllocRenderSurface(false);
        device->CopyRenderSurfaceDesc(m_SavedBackBufferColor, color);
        device->CopyRenderSurfaceDesc(m_SavedBackBufferDepth, depth);
    }
    device->SetBackBufferColorDepthSurface(m_OffscreenColor, m_OffscreenDepth);

    // A multisampled image cannot be scaled and resolved in one blit everywhere: it resolves into a
    // single-sample copy of its size first.
    GfxDeviceGLES* glDevice = RealOpenGLDevice();
    if (samples > 1 && glDevice != nullptr && m_ResolveTarget.renderbuffer == 0)
    {
        const GLFormatIndex format = linear ? kResolveFormatLinear : kResolveFormatGamma;
        m_ResolveFormat = format;
        m_ResolveCount = 1;
        m_ResolveTarget = GLRenderSurface{};
        m_ResolveTarget.width = width;
        m_ResolveTarget.height = height;
        m_ResolveTarget.samples = 1;
        m_ResolveTarget.dim = kTexDim2D;
        m_ResolveTarget.colorSurface = 1;
        m_ResolveTarget.renderbuffer = glDevice->GetStateCache().CreateRenderbuffer(1, format, width, height);
        m_ResolveTarget.formatIndex = format;
        m_ResolveTarget.sharedCount = &m_ResolveCount;
        m_ResolveTarget.stencilRenderbuffer = kNoGLName;
    }
}

void ScreenManagerLinux::PresentDownscaledViewport()
{
    if (m_OffscreenColor == nullptr)
        return;
    GfxThreadHandOver handOver;
    GfxDeviceGLES* device = RealOpenGLDevice();
    GLFramebufferManager* framebuffers = device != nullptr ? device->GetFramebufferManager() : nullptr;
    if (framebuffers == nullptr || m_LogicalWidth <= 0 || m_LogicalHeight <= 0 || m_RealWidth <= 0 || m_RealHeight <= 0)
        return;
    GLStateCache& cache = device->GetStateCache();
    // The offscreen pair is the device's back buffer while it stands in for the window: the frame
    // was drawn into its framebuffer, and the window's own framebuffer has seen nothing yet.
    const GLFramebufferHandle image = framebuffers->GetBackBufferHandle();
    const GLFramebufferHandle resolve = m_ResolveTarget.renderbuffer != 0 && m_ResolveTarget.renderbuffer != kNoGLName
                                            ? framebuffers->GetColorFramebuffer(&m_ResolveTarget)
                                            : kGLDefaultFramebuffer;
    // A camera's viewport may leave the scissor on; it would cut the copy and the clear.
    const bool scissor = (cache.GetEnableBits() & (1u << kGLCapScissorTest)) != 0;
    if (scissor)
        cache.Disable(kGLCapScissorTest);
    cache.BlitFramebuffer(image, 1, kGLDefaultFramebuffer, resolve, GLBlitRect{0, 0, m_LogicalWidth, m_LogicalHeight},
                          GLBlitRect{0, 0, m_RealWidth, m_RealHeight}, 0);
    // The offscreen image starts the next frame black, as a swapped window would.
    const GLFramebufferHandle bound = cache.GetFramebufferBinding(kGLFramebufferSlotDraw);
    cache.BindFramebuffer(kGLFramebufferSlotDraw, image);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device->ClearBoundTargets(kClearAllBuffers, black, 0.0f, 0);
    cache.BindFramebuffer(kGLFramebufferSlotDraw, bound);
    if (scissor)
        cache.Enable(kGLCapScissorTest);
}

void ScreenManagerLinux::ReleaseDownscaleResources()
{
    if (!IsGfxDeviceCreated())
        return;
    RestoreBackBuffer();
    GfxDevice* device = GetGfxDevice();
    // A device client flags the records it was given as the back buffer, and a back buffer is
    // never destroyed: the pair stands in for it no more, and goes.
    for (RenderSurfaceHandle surface : {m_OffscreenColor, m_OffscreenDepth})
    {
        if (surface != nullptr)
            surface->backBuffer = 0;
    }
    device->DestroyRenderSurface(m_OffscreenColor);
    device->DestroyRenderSurface(m_OffscreenDepth);
    m_OffscreenColor = nullptr;
    m_OffscreenDepth = nullptr;
    ReleaseResolveTarget();
}

void ScreenManagerLinux::ReleaseResolveTarget()
{
    if (m_ResolveTarget.renderbuffer == 0 || m_ResolveTarget.renderbuffer == kNoGLName)
        return;
    GfxThreadHandOver handOver;
    GfxDeviceGLES* device = RealOpenGLDevice();
    GLFramebufferManager* framebuffers = device != nullptr ? device->GetFramebufferManager() : nullptr;
    // Its framebuffers go with it, so that a later renderbuffer of the same name gets its own.
    if (framebuffers != nullptr && device->GetContextDataMap() != nullptr)
        framebuffers->DestroySurface(&m_ResolveTarget, *device->GetContextDataMap());
    else if (device != nullptr)
        device->GetStateCache().DeleteRenderbuffer(m_ResolveTarget.renderbuffer);
    m_ResolveTarget = GLRenderSurface{};
    m_ResolveCount = 0;
}

bool ScreenManagerLinux::ActivateMainDisplay()
{
    if (m_DisplayActivated)
        return m_DisplayActivated;
    // Without a scanned display 0 there is nothing to go fullscreen on.
    const DisplayRecord* main = GetDisplayInfo(0);
    if (main == nullptr)
        return false;
    const bool activated = SetResolutionImmediate(main->systemWidth, main->systemHeight, true, 0);
    if (activated)
        WindowSizeChanged(main->systemWidth, main->systemHeight, m_LastSizeSerial + 1);
    m_DisplayActivated = activated;
    return activated;
}

ResolutionList ScreenManagerLinux::GetResolutions(int, int) const
{
    return m_Resolutions;
}

Resolution ScreenManagerLinux::GetCurrentResolution() const
{
    return m_DesktopMode;
}

bool ScreenManagerLinux::GetShowCursor() const
{
    return m_CursorVisibleWish;
}

void ScreenManagerLinux::SetShowCursor(bool visible)
{
    m_CursorVisibleWish = visible;
    bool shown = visible;
    if (!visible)
    {
        shown = !m_AllowCursorHide;
        // In a window a hidden cursor shows again outside it.
        if (!m_IsFullscreen && !m_CursorInsideWindow)
            shown = true;
    }
    if (shown != m_CursorShown)
    {
        ApplyCursorShown(shown);
        m_CursorShown = shown;
    }
}

void ScreenManagerLinux::ApplyCursorShown(bool shown)
{
    if (shown == m_CursorApplied)
        return;
    Display* display = GetXDisplay();
    const Window window = GetXWindow();
    if (display != nullptr && window != 0)
    {
        if (shown)
        {
            ShowDefaultCursor(display, window, true);
            if (m_SavedXCursor != 0)
                DefineCursor(display, window, m_SavedXCursor);
            else
                SetCursorFromInstanceID(m_SavedCursorTexture, m_SavedCursorHotspot, kCursorModeHardware);
        }
        else
        {
            // What the window showed comes back when the cursor is shown again.
            m_SavedXCursor = GetCurrentXCursor();
            m_SavedCursorTexture = GetCursorTextureInstanceID();
            m_SavedCursorHotspot = GetCursorHotspot();
            ShowDefaultCursor(display, window, false);
        }
    }
    m_CursorApplied = shown;
}

int ScreenManagerLinux::GetLockCursor() const
{
    return m_LockMode;
}

void ScreenManagerLinux::SetLockCursor(int mode)
{
    Display* display = GetXDisplay();
    const Window window = GetXWindow();
    Window focus = 0;
    int revert = 0;
    if (display != nullptr)
        XGetInputFocus(display, &focus, &revert);
    if (!m_AllowCursorLock || display == nullptr || window == 0 || focus != window)
    {
        m_LockMode = kCursorLockNone;
        if (display != nullptr)
            UngrabPointer(display);
        return;
    }
    m_LockMode = mode;
    if (mode == kCursorLockLocked)
        WarpPointerToCentre(display, window, m_RealWidth, m_RealHeight);
    else if (mode == kCursorLockConfined)
        GrabPointerConfined(display, window);
    else if (mode == kCursorLockNone)
        UngrabPointer(display);
}

int ScreenManagerLinux::GetWidth() const
{
    return m_LogicalWidth;
}

int ScreenManagerLinux::GetHeight() const
{
    return m_LogicalHeight;
}

bool ScreenManagerLinux::IsStereoscopic() const
{
    return m_Stereo;
}

bool ScreenManagerLinux::IsDisplayActivated() const
{
    return m_DisplayActivated;
}

Vector2f ScreenManagerLinux::WindowToScreenPoint(Vector2f point) const
{
    if (m_RealWidth == 0 || m_RealHeight == 0)
        return point;
    return Vector2f(point.x * static_cast<float>(m_LogicalWidth) / static_cast<float>(m_RealWidth),
                    point.y * static_cast<float>(m_LogicalHeight) / static_cast<float>(m_RealHeight));
}

Vector2f ScreenManagerLinux::ScreenToWindowPoint(Vector2f point) const
{
    if (m_LogicalWidth == 0 || m_LogicalHeight == 0)
        return point;
    return Vector2f(point.x * static_cast<float>(m_RealWidth) / static_cast<float>(m_LogicalWidth),
                    point.y * static_cast<float>(m_RealHeight) / static_cast<float>(m_LogicalHeight));
}

void ScreenManagerLinux::WarpCursorToCenter()
{
    Display* display = GetXDisplay();
    if (display != nullptr && GetXWindow() != 0)
        WarpPointer(display, GetXWindow(), m_RealWidth / 2, m_RealHeight / 2);
}

Display* ScreenManagerLinux::GetXDisplay() const
{
    return m_WindowRecord != nullptr ? m_WindowRecord->display : nullptr;
}

Window ScreenManagerLinux::GetXWindow() const
{
    return m_WindowRecord != nullptr ? m_WindowRecord->window : 0;
}

void ScreenManagerLinux::SetXDisplay(Display* display)
{
    if (m_WindowRecord != nullptr)
        m_WindowRecord->display = display;
    SetGLXDisplay(display);
}

void ScreenManagerLinux::SetXWindow(Window window)
{
    if (m_WindowRecord != nullptr)
        m_WindowRecord->window = window;
    if (GLContext* master = HasMasterGraphicsContext() ? GetMasterGraphicsContext() : nullptr)
        master->drawable = window;
    SetGLXMainWindow(window);
}

bool ScreenManagerLinux::SetFullscreenMode()
{
    ConsolePrintf("%s", kSetFullscreenModeMessage);
    return true;
}

bool ScreenManagerLinux::SnapToListedResolution(int& width, int& height, int a, int b)
{
    int listedWidth = 0, listedHeight = 0;
    if (FindClosestResolution(GetResolutions(a, b), width, height, listedWidth, listedHeight) < 0)
        return false;
    SetFullscreenMode();
    width = listedWidth;
    height = listedHeight;
    return true;
}

void ScreenManagerLinux::SetWindowFullscreenState(bool fullscreen)
{
    ::SetWindowFullscreenState(GetXDisplay(), GetXWindow(), fullscreen);
}

void ScreenManagerLinux::SetPointerGrab(bool grab)
{
    if (grab == m_PointerGrabbed)
        return;
    SetPointerGrabbed(GetXDisplay(), GetXWindow(), grab);
    m_PointerGrabbed = grab;
}

void ScreenManagerLinux::RecreateWindow(int width, int height, int samples, bool fullscreen, bool singleSample)
{
    if (singleSample)
    {
        int one = 1;
        XVisualInfo* visual = ChooseFramebufferConfig(GetXDisplay(), one);
        if (visual != nullptr)
        {
            if (m_Visual != nullptr)
                XFree(m_Visual);
            m_Visual = visual;
        }
        SetCurrentMultisampleCount(samples);
    }
    else
    {
        ChooseConfig(samples);
    }
    CreatePlayerWindow(false, width, height, fullscreen);
}

void ScreenManagerLinux::ChooseConfig(int samples)
{
    XVisualInfo* visual = ChooseFramebufferConfig(GetXDisplay(), samples);
    if (visual != nullptr)
    {
        if (m_Visual != nullptr)
            XFree(m_Visual);
        m_Visual = visual;
    }
    SetCurrentMultisampleCount(samples);
}

const QualitySetting* ScreenManagerLinux::StoredQualityLevel() const
{
    QualitySettings* quality = Quality();
    if (quality == nullptr || quality->GetLevelCount() == 0)
        return nullptr;
    const int index = m_QualityLevel >= 0 && m_QualityLevel < quality->GetLevelCount() ? m_QualityLevel
                                                                                         : quality->GetCurrentIndex();
    return &quality->GetLevel(index);
}

void ApplyAllowedOrientationsFromPlayerSettings(ScreenManager& screen)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    const bool autorotation[4] = {settings->GetAutorotation(0), settings->GetAutorotation(1),
                                  settings->GetAutorotation(2), settings->GetAutorotation(3)};
    screen.ApplyAllowedOrientationsFromSettings(autorotation);
}

namespace
{
// The cursors of textures are X cursors of the game window's display.
uint32_t MakeWindowCursor(const CursorImage& image, uint32_t hotspotX, uint32_t hotspotY)
{
    Display* display = g_ScreenManagerLinux != nullptr ? g_ScreenManagerLinux->GetXDisplay() : nullptr;
    return static_cast<uint32_t>(MakeImageCursor(display, image.width, image.height, image.bgra.data(), hotspotX, hotspotY));
}

void FreeWindowCursors(const uint32_t* cursors, int count)
{
    Display* display = g_ScreenManagerLinux != nullptr ? g_ScreenManagerLinux->GetXDisplay() : nullptr;
    std::vector<Cursor> list(cursors, cursors + count);
    FreeImageCursors(display, list.data(), count);
}

void DefineWindowCursor(uint32_t cursor)
{
    Display* display = g_ScreenManagerLinux != nullptr ? g_ScreenManagerLinux->GetXDisplay() : nullptr;
    const Window window = g_ScreenManagerLinux != nullptr ? g_ScreenManagerLinux->GetXWindow() : 0;
    if (display != nullptr && window != 0)
        DefineCursor(display, window, cursor);
}

void HideWindowCursor()
{
    Display* display = g_ScreenManagerLinux != nullptr ? g_ScreenManagerLinux->GetXDisplay() : nullptr;
    const Window window = g_ScreenManagerLinux != nullptr ? g_ScreenManagerLinux->GetXWindow() : 0;
    if (display != nullptr && window != 0)
        ShowDefaultCursor(display, window, false);
}

const CursorWindowHooks kWindowCursorHooks = {&MakeWindowCursor, &FreeWindowCursors, &DefineWindowCursor,
                                              &HideWindowCursor};
} // namespace

void InitScreenManager()
{
    if (g_ScreenManagerLinux != nullptr)
        return;
    g_ScreenManagerLinux = ZANTH_NEW(ScreenManagerLinux, kMemManager)();
    SetScreenManager(g_ScreenManagerLinux);
    // The OpenGL device's present scales a downscaled viewport up before its swap.
    SetBeforeSwapHook(&PresentDownscaledViewportOfScreen);
    SetCreateMasterContextHook(&CreateMasterContextHook);
    SetGLScreenSizeFunction(&ScreenSizeForDevice);
    SetGLDisplayFunctions(GetDeviceDisplayFunctions());
    SetCursorWindowHooks(&kWindowCursorHooks);
}

void ReleaseScreenManager()
{
    if (g_ScreenManagerLinux == nullptr)
        return;
    SetCursorWindowHooks(nullptr);
    SetBeforeSwapHook(nullptr);
    SetCreateMasterContextHook(nullptr);
    SetGLScreenSizeFunction(nullptr);
    SetGLDisplayFunctions(nullptr);
    SetScreenManager(nullptr);
    ZANTH_DELETE(g_ScreenManagerLinux, kMemManager);
    g_ScreenManagerLinux = nullptr;
}

ScreenManagerLinux* GetScreenManagerLinux()
{
    return g_ScreenManagerLinux;
}

void SetXInputReinitializer(void (*reinitialize)())
{
    g_ScreenHooks.reinitializeInput = reinitialize;
}

void SetInputManagerWindowQuery(bool (*inputManagerAllowsWindowClose)())
{
    g_ScreenHooks.inputManagerAllowsWindowClose = inputManagerAllowsWindowClose;
}
