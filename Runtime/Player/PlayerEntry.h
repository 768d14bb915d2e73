#pragma once
// The player's process entry: brings the process-wide services up, reads the command line, finds
// the executable's and the data folder, loads the scripting runtime, runs the two start-up stages
// around the player window, loads the first scene and runs the main loop until the player quits.
// Main thread; once per process.

#include <string>

// The exit code: 0 after a normal quit and when another instance holds the single-instance lock,
// 1 when a start-up step fails, -1 when the screen manager cannot be initialised.
int PlayerMain(int argc, char** argv);

// The main loop: window events, then (unless quitting or paused) the input pump and one PlayerLoop
// per pass; a quit request found at the start of a pass ends the loop without the quit handshake,
// one made during the pass runs PlayerCleanup, whose cancel keeps the loop going. Answers 0.
int RunPlayerMainLoop(bool batchMode);

// Adds the registration functions of the optional modules this player links (the immediate-mode
// GUI, JsonUtility) to the ones the scripting runtime's start runs.
void AddPlayerModuleRegistrations();

// Once per process: the main thread, the file system and the runtime initialisation table.
void InitializeCoreServices();
// Nothing unless InitializeCoreServices ran: the runtime cleanups (last entry first), the file
// system, every allocator's final maintenance and the extra log files.
void ShutdownCoreServices();

// "fastest" 0 ... "fantastic" 5 in any letter case, else the text as a number; -1 for anything
// negative.
int ParseQualitySwitch(const std::string& text);

// The window size and mode the player starts with.
struct ScreenSettingsInput
{
    // Stored preferences; hasWidth/hasHeight say whether the keys exist.
    bool hasFullscreen;
    int fullscreen;
    bool hasWidth;
    int width;
    bool hasHeight;
    int height;
    bool hasMonitor;
    int monitor;
    // PlayerSettings.
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    int defaultScreenWidth;
    int defaultScreenHeight;
    // Switches, negative when not given.
    int fullscreenSwitch;
    int widthSwitch;
    int heightSwitch;
    int monitorSwitch;
};
struct ScreenSettings
{
    int width;
    int height;
    bool fullscreen;
    int monitor;
};
// The preferences over the settings' defaults, the switches over both; a native fullscreen start
// without stored sizes or size switches asks for -1 x -1 (the display's own resolution).
ScreenSettings ComputeScreenSettings(const ScreenSettingsInput& input);

// What one pass of the window events asks of the main loop.
enum PlayerWindowPass
{
    kPlayerWindowRunFrame = 0,
    // Start the next pass at once, without a frame.
    kPlayerWindowNextPass = 1,
    // The window asked to close: the quit check runs.
    kPlayerWindowQuit = 2,
};

// The player window's services, installed by the X11 screen layer (InstallLinuxPlayerWindow);
// without them only the road without graphics ("-nographics") starts. Entries may be null.
struct PlayerWindowFunctions
{
    // Opens the display and the input method.
    void (*initializeInputMethod)();
    void (*showScreenSelector)();
    // The window and the master context for the settings; false when the screen manager cannot be
    // initialised. Without a valid context the process ends at once with status 1.
    bool (*initializeScreen)(bool batchMode, const ScreenSettings& settings, int qualitySwitch, bool popupWindow);
    // After stage 2: in batch mode the screen without a window, else the window's own context and
    // its swap interval.
    void (*finishScreenAfterGraphics)(bool batchMode);
    // Before the loop: the window raised, the event buffer made.
    void (*beginMainLoop)();
    // One pass of the window events (a PlayerWindowPass).
    int (*processWindowEvents)();
    // Drains the window's input queue before the frame.
    void (*pumpInput)();
    // Forces the screen saver on (a pause, and after the loop).
    void (*activateScreenSaver)();
    // After the loop: the event buffer freed, the screen saver forced on.
    void (*endMainLoop)();
};
void SetPlayerWindowFunctions(const PlayerWindowFunctions* functions);
// The installed services (null: none).
const PlayerWindowFunctions* GetPlayerWindowFunctions();
