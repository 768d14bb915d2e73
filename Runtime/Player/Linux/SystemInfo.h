#pragma once
// Facts about the machine the player runs on.

// The number of online processors; 1 when the system reports 0 or less.
int GetProcessorCount();
