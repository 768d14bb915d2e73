// The natives of area 83: ZanthEngine.CrashReportHandler.CrashReportHandler. The switch is the
// running reporter's; without one it reads false and setting it does nothing. Main thread.
#include "Runtime/Web/Services/Reports/CrashReporter.h"

#include <cstdint>

namespace
{
CrashReporter* RunningReporter()
{
    CrashReportManager* manager = GetCrashReportManagerPtr();
    return manager != nullptr ? manager->GetReporter() : nullptr;
}
} // namespace

bool CrashReportHandler_Get_Custom_PropEnableCaptureExceptions()
{
    CrashReporter* reporter = RunningReporter();
    return reporter != nullptr && reporter->GetCaptureExceptions();
}

void CrashReportHandler_Set_Custom_PropEnableCaptureExceptions(uint8_t value)
{
    if (CrashReporter* reporter = RunningReporter())
        reporter->SetCaptureExceptions(value != 0);
}
