#pragma once
// What the scripts' ParticleSystem class reads and writes beyond plain fields: the start colour as
// floats, the three start rotations, the seed, the sheet's tile counts, and the particle records,
// custom data, collision events and trigger particles exchanged with script arrays. Callers have
// synchronised the particle jobs.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ParticleSystem/ParticleStreams.h"

#include <cstdint>

class ParticleSystem;

// The error logged when a trigger write runs past its list.
extern const char* const kTriggerParticlesWrongTypeMessage;

// The maximum colour of "startColor": each channel / 255; the setter clamps each float to [0, 1]
// and rounds it to 8 bits (NaN gives 0).
ColorRGBA GetScriptStartColor(const ParticleSystem& system);
void SetScriptStartColor(ParticleSystem& system, const ColorRGBA& color);
// The scalars of "startRotationX", "startRotationY" and "startRotation" as (x, y, z).
Vector3f GetScriptStartRotation3D(const ParticleSystem& system);
void SetScriptStartRotation3D(ParticleSystem& system, const Vector3f& rotation);
// A given seed ends the automatic seeding.
void SetScriptRandomSeed(ParticleSystem& system, int32_t seed);
// The texture sheet's tiles (x, y) while its module is enabled, else (1, 1).
void GetTextureSheetTiles(const ParticleSystem& system, int32_t& tilesX, int32_t& tilesY);

// Particles 0 .. count - 1 into dst; the caller passes at most the particle count.
void GetScriptParticles(ParticleSystem& system, ParticleSystemParticle* dst, int32_t count);
// Custom data stream index (0 or 1) sized to max(count, particle count), zero-filled, before count
// values are copied in or out; an index outside 0-1 or a negative count does nothing.
void SetScriptCustomParticleData(ParticleSystem& system, const Vector4f* src, int32_t index, int32_t count);
void GetScriptCustomParticleData(ParticleSystem& system, Vector4f* dst, int32_t index, int32_t count);

int32_t GetCollisionEventCount(const ParticleSystem& system);
// The 40-byte script records of the run of events whose grouping object belongs to the game object
// gameObjectID, at most capacity of them; the number written.
int32_t GetScriptCollisionEvents(const ParticleSystem& system, int32_t gameObjectID, void* dst, int32_t capacity);

// Trigger lists are handed to scripts only for types (0-3) whose action is 2.
int32_t GetTriggerParticleCount(const ParticleSystem& system, int32_t type);
int32_t GetScriptTriggerParticles(ParticleSystem& system, int32_t type, ParticleSystemParticle* dst, int32_t capacity);
// Writes src[k] over the particle that entry offset + k of list type names. An entry past the list
// (a bad type, a negative offset) logs the wrong-type error once and stops; earlier writes stay.
void SetScriptTriggerParticles(ParticleSystem& system, int32_t type, const ParticleSystemParticle* src,
                               int32_t offset, int32_t count);
