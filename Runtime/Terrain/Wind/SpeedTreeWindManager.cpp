#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

namespace
{
constinit SpeedTreeWindManager* g_SpeedTreeWindManager = nullptr;
}

void ResetWindInstanceState(WindInstanceState& state)
{
    for (float& value : state.values)
        value = 0.0f;
}

SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return g_SpeedTreeWindManager;
}
