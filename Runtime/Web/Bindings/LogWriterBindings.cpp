// The natives of the managed classes ZanthLogWriter and ZanthEventQueueSystem: a script's line to
// the player log, printed as it is (no log entry, no stack trace), and the global event queue, which
// this player does not have.
//
// Main thread, like every script.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <string>

void ZanthLogWriter_CUSTOM_WriteStringToZanthLog(ScriptingObject* s)
{
    if (s == nullptr)
        return;
    const std::string text = ScriptingStringToUtf8(s);
    // The text is data, never a format.
    ConsolePrintf("%s", text.c_str());
}

void ZanthEventQueueSystem_CUSTOM_INTERNAL_CALL_GetGlobalEventQueue(void** value)
{
    *value = nullptr;
}
