#pragma once
// The services behind the SplashScreen bindings: the splash screen belongs to the player shell,
// which sits above this library and installs them at start-up. Without them Begin and Draw do
// nothing and isFinished answers true. Main thread.

struct SplashScreenServiceFunctions
{
    void (*begin)();
    void (*draw)(bool clearBackground);
    bool (*hasLogosEnded)();
    bool (*isFinished)();
};

// The table stays the caller's; null uninstalls it.
void SetSplashScreenServiceFunctions(const SplashScreenServiceFunctions* functions);
