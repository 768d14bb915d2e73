#pragma once
// The launcher dialog before the game window opens: when the project asks for it, the player loads
// the dialog library from the data folder, hands it the callbacks through which the user's choice of
// resolution, windowed mode, quality level and monitor reaches the player preferences, and lets it
// run its window. The process entry then reads those preferences.
//
// Main thread only, before the screen manager is initialised.

// Shows the dialog when the player settings ask for it (1 always, 2 only with the switch
// "show-screen-selector"); a missing library or entry point is logged and start-up goes on. True.
bool ShowScreenSelector();
// The same with the data folder given.
bool ShowScreenSelectorInDataFolder(const char* dataFolder);
