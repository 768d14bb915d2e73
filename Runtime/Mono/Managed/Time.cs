// The game clock as scripts read it: the bound members (frame and fixed-step times, the time scale,
// the maximum steps, frame counts, real time) come from the binding manifest of area 32; each is a
// plain read or write of the engine's TimeManager. Nothing is kept here.
namespace ZanthEngine
{
    public sealed partial class Time
    {
        Time() {}
    }
}
