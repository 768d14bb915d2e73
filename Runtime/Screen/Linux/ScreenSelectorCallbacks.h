#pragma once
// The table the player hands to the optional launcher dialog library ("ScreenSelector.so" in the
// data folder's "Plugins/x86") through its entry point SetupZanthCallbacks, in this order, and the
// dialog's own entry point LoadScreenSelectorWindow. The library is built with the player's
// compiler: lists and strings cross as the standard library's types.

#include <string>
#include <vector>

struct ScreenSelectorResolution
{
    int width;
    int height;
};

typedef void (*GetInputRowTextFunction)(int row, char* nameText, char* primaryText, char* secondaryText);
typedef bool (*ConfigureInputRowFunction)(int row, bool alternative);
typedef const std::vector<ScreenSelectorResolution>* (*GetResolutionListFunction)();
typedef void (*GetResolutionSettingsFunction)(int* width, int* height, bool* windowed);
typedef void (*SetResolutionSettingsFunction)(int width, int height, bool windowed);
typedef const std::vector<std::string>* (*GetQualityNamesFunction)();
typedef int (*GetQualityLevelFunction)();
typedef void (*SetQualityLevelFunction)(int level);
typedef const std::vector<std::string>* (*GetDisplayNamesFunction)();
typedef int (*GetSelectedMonitorFunction)();
typedef void (*SetSelectedMonitorFunction)(int monitor);

// The library's entry points.
typedef void (*SetupZanthCallbacksFunction)(GetInputRowTextFunction, ConfigureInputRowFunction,
                                            GetResolutionListFunction, GetResolutionSettingsFunction,
                                            SetResolutionSettingsFunction, GetQualityNamesFunction,
                                            GetQualityLevelFunction, SetQualityLevelFunction, GetDisplayNamesFunction,
                                            GetSelectedMonitorFunction, SetSelectedMonitorFunction);
typedef void (*LoadScreenSelectorWindowFunction)(void* libraryHandle, std::string title, std::string iconPath,
                                                 std::string bannerPath);

// Each text the row callback fills holds at most this many characters and its terminator.
enum { kScreenSelectorTextCapacity = 8192 };
