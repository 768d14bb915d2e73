#pragma once
// What the natives of the legacy particle binding area share with their declarations: the record
// the one-particle emission receives by reference, and the cache of the managed particle class.
// Main thread, like every script call.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// ZanthEngine.ParticleEmitter's InternalEmitParticleArguments, field for field.
struct ParticleEmitArguments
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    float color[4];
    float rotation;
    float angularVelocity;
};
static_assert(sizeof(ParticleEmitArguments) == 14 * sizeof(float), "the emission record holds floats only");

// The managed "ZanthEngine.Particle" class of ZanthEngine.dll, looked up on first use under the
// label "ScriptManager"; rebuilt and freed with the scripting classes. Null when it is missing.
struct ParticleScriptingClasses
{
    ScriptingClassPtr particle;
};
const ParticleScriptingClasses& GetParticleScriptingClasses();

// The texts the area raises.
extern const char* const kColorAnimationArrayLengthMessage;
