#include "Runtime/Startup/CallbackList.h"

#include "Runtime/Logging/Core/LogCore.h"

void ReportCallbackListFull()
{
    // The file is left empty and the line is the one the console line has always shown.
    EmitLogMessage("Callback registration failed. Increase kMaxCallback.", 0, "", 99, 0x11, 0, 0, 0);
}
