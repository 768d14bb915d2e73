// The natives of the managed class Behaviour: the enabled flag of a behaviour component and whether
// it currently takes part in its manager's updates. A null or destroyed self raises
// NullReferenceException in the generated entry before these run.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/Behaviour.h"

#include <cstdint>

bool Behaviour_Get_Custom_PropEnabled(Behaviour& self)
{
    return self.GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(Behaviour& self, uint8_t value)
{
    self.SetEnabled(value != 0);
}

bool Behaviour_Get_Custom_PropIsActiveAndEnabled(Behaviour& self)
{
    // Read, not recomputed: the flag is set exactly while the game object is active in the
    // hierarchy and the behaviour is enabled.
    return self.IsAddedToManager();
}
