#pragma once
// What the scripts' ParticleSystem class reads and writes beyond plain fields: the start colour as
// floats, the three start rotations, the seed and the sheet's tile counts; the particle records,
// custom data, collision events and trigger particles are ParticleSystem's own. Callers have
// synchronised the particle jobs.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cstdint>

class ParticleSystem;

// The error logged when a trigger write runs past its list.
extern const char* const kTriggerParticlesWrongTypeMessage;

// The maximum colour of "startColor": each channel / 255; the setter clamps each float to [0, 1]
// and rounds it to 8 bits (NaN gives 0).
ColorRGBA GetScriptStartColor(const ParticleSystem& system);
// A float colour to bytes the way scripts' colours are stored: each channel clamped to [0, 1],
// times 255 plus 0.5, truncated; NaN gives 0.
ColorRGBA32 ColorToColor32(const ColorRGBA& color);
void SetScriptStartColor(ParticleSystem& system, const ColorRGBA& color);
// The scalars of "startRotationX", "startRotationY" and "startRotation" as (x, y, z).
Vector3f GetScriptStartRotation3D(const ParticleSystem& system);
void SetScriptStartRotation3D(ParticleSystem& system, const Vector3f& rotation);
// A given seed ends the automatic seeding.
void SetScriptRandomSeed(ParticleSystem& system, int32_t seed);
