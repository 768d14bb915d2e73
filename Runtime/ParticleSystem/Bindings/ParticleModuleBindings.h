#pragma once
// What every binding of the scripts' module structs shares: a struct holds only the script
// ParticleSystem it came from, so each call first turns that reference into the native system.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cmath>
#include <cstdint>
#include <limits>

class ParticleSystem;

extern const char* const kOwnModuleInstanceMessage;

// The native system behind a script ParticleSystem; a null reference or a wrapper whose system is
// gone raises NullReferenceException with an empty message and does not return.
ParticleSystem& GetNativeParticleSystem(ScriptingObjectPtr system);
// The same test without raising: null for a missing system.
ParticleSystem* FindNativeParticleSystem(ScriptingObjectPtr system);
// A setter's entry: a struct that no system handed out raises kOwnModuleInstanceMessage; otherwise
// the particle jobs are waited for, so that the store cannot race the jobs that read the settings,
// and the system is looked up again after the wait.
ParticleSystem& ModuleSetterEntry(ScriptingObjectPtr system);
// A setter's end: the system is marked as changed by a script.
void MarkScriptModified(ParticleSystem& system);

// A float turned into an int the way scripts expect of a stored float: toward zero, saturated at
// the int's ends, NaN as 0.
inline int32_t SaturatingFloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The script classes the particle lists' element arrays are made of, looked up on first use and
// again after each reload of the scripting domain (named apart from the legacy particles' record).
struct ParticleSystemScriptingClasses
{
    ScriptingClassPtr particle = nullptr;
    ScriptingClassPtr particleCollisionEvent = nullptr;
    ScriptingClassPtr particleSystemParticle = nullptr;
};
const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses();
