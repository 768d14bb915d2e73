#pragma once
// The plain records every legacy particle component works on: one `Particle` per live particle in
// an array its emitter owns, the `ParticleEmitterInfo` facts the emitter refreshes for the
// animator, the world collider and the renderer, the 60-byte record scripts see, and the four
// process-wide generators the particle classes draw from. Main thread only: nothing here is locked.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

// Every path that adds particles stops here (not at 16384).
constexpr uint32_t kMaxLegacyParticleCount = 16250;

struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // seconds of life left; 0 or less is dead
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 12 * sizeof(float), "a particle is 48 bytes of plain data without pointers");

// ZanthEngine.Particle as scripts see it: angles in degrees, colour as four floats.
struct ManagedParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    float color[4];
};
static_assert(sizeof(ManagedParticle) == 15 * sizeof(float), "the managed particle is 60 bytes without pointers");

struct ParticleEmitterInfo
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    float maxEmitterParticleSize;
    float maxParticleSize;
    float maxEnergy;
    bool useWorldSpace;
    bool hadEverEmitted;
    bool isEmitting;

    // +infinity in the minimum, -infinity in the maximum.
    void EmptyBounds();
    void GrowBounds(const Vector3f& position);
};

// An emitter's particles: contiguous, in emission order, under the label "Particles" with 16-byte
// alignment. The capacity only grows: a reservation raises it to exactly the amount asked, an append
// beyond it to the live count plus the larger of the live count and the number appended. Clearing
// keeps the storage.
class ParticleArray
{
public:
    ParticleArray() = default;
    ~ParticleArray();
    ParticleArray(const ParticleArray&) = delete;
    ParticleArray& operator=(const ParticleArray&) = delete;

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }
    Particle* data() { return m_Data; }
    const Particle* data() const { return m_Data; }
    Particle& operator[](size_t index) { return m_Data[index]; }
    const Particle& operator[](size_t index) const { return m_Data[index]; }
    Particle& back() { return m_Data[m_Size - 1]; }

    void reserve(size_t count);
    // New records are zero-filled; a smaller count only shrinks the live part.
    void resize(size_t count);
    void push_back(const Particle& particle);
    void clear() { m_Size = 0; }
    // The last particle moves into the slot and the array shrinks by one: survivors lose their order.
    void RemoveSwapBack(size_t index)
    {
        m_Data[index] = m_Data[m_Size - 1];
        --m_Size;
    }

private:
    void Grow(size_t capacity);

    Particle* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// The generators, one per drawing class, seeded at start-up and again after every scene load.
enum : uint32_t
{
    kAnimatorRandomSeed = 2,
    kEllipsoidRandomSeed = 3,
    kMeshRandomSeed = 4,
    kEmitterRandomSeed = 5,
};
Rand& GetAnimatorRandom();
Rand& GetEllipsoidRandom();
Rand& GetMeshRandom();
Rand& GetEmitterRandom();
void ResetAnimatorRandom();
void ResetEllipsoidRandom();
void ResetMeshRandom();
void ResetEmitterRandom();

// Degrees to radians and back the way the particle code writes it (value / 360 * 2 * pi).
inline float LegacyDegreesToRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}
inline float LegacyRadiansToDegrees(float radians)
{
    return radians * 0.5f / 3.1415927f * 360.0f;
}
// Clamped to [0, 1] (NaN to 0), times 255, plus 0.5, truncated; the low 8 bits.
uint8_t LegacyColorChannelToByte(float channel);

// The texts the particle records log.
extern const char* const kReadingOutOfBoundsParticlesMessage;
extern const char* const kAssigningTooManyParticlesMessage;

// Converts count particles from start into managed records; an out-of-range request logs and copies
// nothing (false).
bool ReadLegacyParticles(const ParticleArray& particles, ManagedParticle* destination, int32_t start, int32_t count);
// Replaces the array by the live records among the first min(count, 16250) (logging when more were
// given); the info bounds are emptied and then grown by every record read. A negative count or no
// records leave none.
void AssignLegacyParticles(ParticleArray& particles, ParticleEmitterInfo& info, const ManagedParticle* source,
                           int32_t count);
