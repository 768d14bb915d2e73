#pragma once
// The SpeedTree wind manager's side that the trees hold: each tree's wind clocks and the manager
// itself, which the wind module's start-up makes. Until it exists GetSpeedTreeWindManager is null
// and trees draw without SpeedTree wind.
//
// Main thread.

class SpeedTreeWindManager;
struct SpeedTreeLocalWind;

// Per-tree wind clocks: the time stamp of the last accumulation, then ten clocks. The second float
// is the wind word billboards are drawn with.
struct WindInstanceState
{
    float values[11];
};

void ResetWindInstanceState(WindInstanceState& state);

// Null before the wind module's start-up and after its shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();
