// Whether the running session's exception reporter captures exceptions (enableCaptureExceptions,
// bound in area 83). The switch lives in the reporter: without a session it reads false and setting
// it does nothing.
namespace ZanthEngine.CrashReportHandler
{
    public sealed partial class CrashReportHandler
    {
        CrashReportHandler() {}
    }
}
