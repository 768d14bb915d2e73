#pragma once
// The player clock: seconds as a double since its first call, read from the system wall clock, so
// it jumps when the wall clock is set. Start-up calls it once on the main thread, before other
// threads exist, to fix time zero; afterwards any thread may read it.

// 0 on the first call.
double TimeSinceFirstCall();
