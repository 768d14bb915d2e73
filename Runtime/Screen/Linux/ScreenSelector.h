#pragma once
// The launcher dialog before the game window opens: when the project asks for it, the player loads
// the dialog library from the data folder, hands it the callbacks through which the user's choice of
// resolution, windowed mode, quality level and monitor reaches the player preferences, and lets it
// run its window. The process entry then reads those preferences.
//
// Main thread only, before the screen manager is initialised.

#include <X11/Xlib.h>

// Shows the dialog when the player settings ask for it (1 always, 2 only with the switch
// "show-screen-selector"); a missing library or entry point is logged and start-up goes on. True.
bool ShowScreenSelector();
// The same with the data folder given.
bool ShowScreenSelectorInDataFolder(const char* dataFolder);

// The dialog's input half, which the input layer installs: the stored key bindings read into the
// input manager's axes before the dialog loads, one row per direction of every key or joystick axis,
// and the capture prompt. Without them the rows are empty and nothing is captured.
struct ScreenSelectorInputFunctions
{
    void (*loadInputConfiguration)();
    void (*getInputRowText)(int row, char* nameText, char* primaryText, char* secondaryText);
    bool (*configureInputRow)(int row, bool alternative);
};
void SetScreenSelectorInputFunctions(const ScreenSelectorInputFunctions* functions);
// The X display the dialog runs on, null outside its window's run.
Display* GetScreenSelectorDisplay();
