#pragma once
// What the Application natives do beyond forwarding, reachable without a managed caller.

#include "Runtime/Logging/Core/LogCore.h"

#include <string>

// Opens the URL in the desktop's browser, unless it starts with "-": the opener would take such a
// text as one of its own options. False when refused.
bool OpenURLFromScript(const std::string& url);

// The log-message listener that hands every entry to the managed Application.CallLogCallback. It
// calls nothing while no MonoManager exists or the logging thread has no current domain.
void LogCallbackForwarder(const char* message, const char* stackTrace, LogType type, bool onMainThread);
