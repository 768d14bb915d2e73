#include "Runtime/Screen/Linux/ScreenSelector.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/Linux/DisplayManager.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Screen/Linux/ScreenSelectorCallbacks.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

namespace
{
// Every text and name the screen selector uses.
const char kErrorLoadingFormat[] = "Error loading %s: %s\n";
const char kErrorLookingUpFormat[] = "Error looking up %s: %s\n";
const char kTitleSuffix[] = " Configuration";
const char kShowSwitch[] = "show-screen-selector";
const char kLibraryPath[] = "Plugins/x86/ScreenSelector.so";
const char kBannerPath[] = "Plugins/x86/ScreenSelector.png";
const char kSelectorIconPath[] = "Resources/ZanthPlayer.png";
const char kSetupSymbol[] = "SetupZanthCallbacks";
const char kWindowSymbol[] = "LoadScreenSelectorWindow";
const char kSelectorPrefWidth[] = "Screenmanager Resolution Width";
const char kSelectorPrefHeight[] = "Screenmanager Resolution Height";
const char kSelectorPrefFullscreen[] = "Screenmanager Is Fullscreen mode";
const char kPrefQuality[] = "ZanthGraphicsQuality";
const char kPrefMonitor[] = "ZanthSelectMonitor";

// The lists handed to the dialog, rebuilt on each request and kept until the next one.
struct SelectorState
{
    ResolutionList offered;
    std::vector<ScreenSelectorResolution> pairs;
    std::vector<std::string> qualityNames;
    std::vector<std::string> displayNames;
};
constinit SelectorState* g_Selector = nullptr;

constinit const ScreenSelectorInputFunctions* g_InputFunctions = nullptr;
constinit Display* g_SelectorDisplay = nullptr;

void GetInputRowText(int row, char* nameText, char* primaryText, char* secondaryText)
{
    nameText[0] = '\0';
    primaryText[0] = '\0';
    secondaryText[0] = '\0';
    if (g_InputFunctions != nullptr && g_InputFunctions->getInputRowText != nullptr)
        g_InputFunctions->getInputRowText(row, nameText, primaryText, secondaryText);
}

bool ConfigureInputRow(int row, bool alternative)
{
    return g_InputFunctions != nullptr && g_InputFunctions->configureInputRow != nullptr &&
           g_InputFunctions->configureInputRow(row, alternative);
}

const std::vector<ScreenSelectorResolution>* GetResolutionList()
{
    return &g_Selector->pairs;
}

void GetResolutionSettings(int* width, int* height, bool* windowed)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    *width = PlayerPrefs::GetInt(kSelectorPrefWidth, settings != nullptr ? settings->defaultScreenWidth : 0);
    *height = PlayerPrefs::GetInt(kSelectorPrefHeight, settings != nullptr ? settings->defaultScreenHeight : 0);
    *windowed = PlayerPrefs::GetInt(kSelectorPrefFullscreen, settings != nullptr && settings->defaultIsFullScreen ? 1 : 0) == 0;
    int listedWidth = 0, listedHeight = 0;
    if (ScreenManager::FindClosestResolution(g_Selector->offered, *width, *height, listedWidth, listedHeight) >= 0)
    {
        *width = listedWidth;
        *height = listedHeight;
    }
}

void SetResolutionSettings(int width, int height, bool windowed)
{
    PlayerPrefs::SetInt(kSelectorPrefWidth, width);
    PlayerPrefs::SetInt(kSelectorPrefHeight, height);
    PlayerPrefs::SetInt(kSelectorPrefFullscreen, windowed ? 0 : 1);
}

const std::vector<std::string>* GetQualityNames()
{
    g_Selector->qualityNames.clear();
    if (QualitySettings* quality = GetQualitySettingsOrNull())
        for (int32_t i = 0; i < quality->GetLevelCount(); ++i)
            g_Selector->qualityNames.push_back(quality->GetLevel(i).name.c_str());
    return &g_Selector->qualityNames;
}

int GetQualityLevel()
{
    QualitySettings* quality = GetQualitySettingsOrNull();
    return PlayerPrefs::GetInt(kPrefQuality, quality != nullptr ? quality->GetCurrentIndex() : 0);
}

void SetQualityLevel(int level)
{
    PlayerPrefs::SetInt(kPrefQuality, level);
}

const std::vector<std::string>* GetDisplayNames()
{
    g_Selector->displayNames.clear();
    for (int i = 0; i < GetDisplayCount(); ++i)
        g_Selector->displayNames.push_back(GetDisplayInfo(i)->name);
    return &g_Selector->displayNames;
}

int GetSelectedMonitor()
{
    return PlayerPrefs::GetInt(kPrefMonitor, 0);
}

void SetSelectedMonitor(int monitor)
{
    PlayerPrefs::SetInt(kPrefMonitor, monitor);
}

bool ShouldShow(const PlayerSettings* settings)
{
    if (settings == nullptr)
        return false;
    if (settings->displayResolutionDialog == 1)
        return true;
    return settings->displayResolutionDialog == 2 && HasARGV(kShowSwitch);
}

// The offered list for the screen the dialog opens on; the connection stays open while the dialog
// runs (null without a display, and then the list is empty).
Display* BuildOfferedList()
{
    g_Selector->offered.clear();
    g_Selector->pairs.clear();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    const int screen = DefaultScreen(display);
    const int rootWidth = DisplayWidth(display, screen);
    const int rootHeight = DisplayHeight(display, screen);
    g_Selector->offered = ScreenManagerLinux::BuildResolutionList(rootWidth, rootHeight);
    for (const Resolution& r : g_Selector->offered)
        if (r.width <= rootWidth && r.height <= rootHeight)
            g_Selector->pairs.push_back(ScreenSelectorResolution{r.width, r.height});
    return display;
}
} // namespace

bool ShowScreenSelector()
{
    FileSystem* files = GetFileSystem();
    const std::string folder = files != nullptr ? files->GetDataFolder() : std::string();
    return ShowScreenSelectorInDataFolder(folder.c_str());
}

bool ShowScreenSelectorInDataFolder(const char* dataFolder)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string title = std::string(settings != nullptr ? settings->productName.c_str() : "") + kTitleSuffix;
    if (!ShouldShow(settings))
        return true;

    if (g_InputFunctions != nullptr && g_InputFunctions->loadInputConfiguration != nullptr)
        g_InputFunctions->loadInputConfiguration();
    const std::string folder = std::string(dataFolder != nullptr ? dataFolder : "") + "/";
    const std::string library = folder + kLibraryPath;
    const std::string banner = folder + kBannerPath;
    const std::string icon = folder + kSelectorIconPath;

    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        ConsolePrintf(kErrorLoadingFormat, library.c_str(), error != nullptr ? error : "");
        return true;
    }
    SetupZanthCallbacksFunction setup = reinterpret_cast<SetupZanthCallbacksFunction>(dlsym(handle, kSetupSymbol));
    if (setup == nullptr)
    {
        const char* error = dlerror();
        ConsolePrintf(kErrorLookingUpFormat, kSetupSymbol, error != nullptr ? error : "");
        return true;
    }
    if (g_Selector == nullptr)
        g_Selector = ZANTH_NEW(SelectorState, kMemManager)();
    setup(&GetInputRowText, &ConfigureInputRow, &GetResolutionList, &GetResolutionSettings, &SetResolutionSettings,
          &GetQualityNames, &GetQualityLevel, &SetQualityLevel, &GetDisplayNames, &GetSelectedMonitor,
          &SetSelectedMonitor);
    LoadScreenSelectorWindowFunction window =
        reinterpret_cast<LoadScreenSelectorWindowFunction>(dlsym(handle, kWindowSymbol));
    if (window == nullptr)
    {
        const char* error = dlerror();
        ConsolePrintf(kErrorLookingUpFormat, kWindowSymbol, error != nullptr ? error : "");
        ZANTH_DELETE(g_Selector, kMemManager);
        g_Selector = nullptr;
        return true;
    }
    Display* display = BuildOfferedList();
    g_SelectorDisplay = display;
    // The library stays loaded: the dialog may leave threads or handlers behind.
    window(handle, title, icon, banner);
    g_SelectorDisplay = nullptr;
    if (display != nullptr)
        XCloseDisplay(display);
    ZANTH_DELETE(g_Selector, kMemManager);
    g_Selector = nullptr;
    return true;
}

void SetScreenSelectorInputFunctions(const ScreenSelectorInputFunctions* functions)
{
    g_InputFunctions = functions;
}

Display* GetScreenSelectorDisplay()
{
    return g_SelectorDisplay;
}
