// The natives of area 61: the wind zone's six settings, read and written on the zone. A setter
// writes only when the value differs as a float, so -0.0 over 0.0 leaves the stored bits and a NaN
// is always written. Nothing is clamped and nothing is told: the wind users read the fields each
// time they run.
//
// Main thread, like every script.
#include "Runtime/Terrain/Wind/WindZone.h"

#include <cstdint>

namespace
{
template<class T>
void StoreIfDifferent(T& field, T value)
{
    if (field != value)
        field = value;
}
} // namespace

int32_t WindZone_Get_Custom_PropMode(WindZone& self)
{
    return self.m_Mode;
}

void WindZone_Set_Custom_PropMode(WindZone& self, int32_t value)
{
    StoreIfDifferent(self.m_Mode, value);
}

float WindZone_Get_Custom_PropRadius(WindZone& self)
{
    return self.m_Radius;
}

void WindZone_Set_Custom_PropRadius(WindZone& self, float value)
{
    StoreIfDifferent(self.m_Radius, value);
}

float WindZone_Get_Custom_PropWindMain(WindZone& self)
{
    return self.m_WindMain;
}

void WindZone_Set_Custom_PropWindMain(WindZone& self, float value)
{
    StoreIfDifferent(self.m_WindMain, value);
}

float WindZone_Get_Custom_PropWindTurbulence(WindZone& self)
{
    return self.m_WindTurbulence;
}

void WindZone_Set_Custom_PropWindTurbulence(WindZone& self, float value)
{
    StoreIfDifferent(self.m_WindTurbulence, value);
}

float WindZone_Get_Custom_PropWindPulseMagnitude(WindZone& self)
{
    return self.m_WindPulseMagnitude;
}

void WindZone_Set_Custom_PropWindPulseMagnitude(WindZone& self, float value)
{
    StoreIfDifferent(self.m_WindPulseMagnitude, value);
}

float WindZone_Get_Custom_PropWindPulseFrequency(WindZone& self)
{
    return self.m_WindPulseFrequency;
}

void WindZone_Set_Custom_PropWindPulseFrequency(WindZone& self, float value)
{
    StoreIfDifferent(self.m_WindPulseFrequency, value);
}
