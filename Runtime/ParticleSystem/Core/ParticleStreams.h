#pragma once
// The particle storage of one particle system: a structure of arrays in which particle i is the
// i-th element of every stream. A core set of streams always exists (position, velocity, animated
// velocity, rotation z, size x, colour, seed, age, inverse lifetime); the others appear when a
// module, the renderer or a script asks for them (`Require...`).
//
// Float and integer streams are 16-byte aligned under "DynamicArray" so that the update kernels
// load and store four particles at once; they work in groups of 4 from multiples of 4 and may
// touch the slots up to the next multiple of 4 above the count, so callers reserve multiples of 32.
//
// Shared: the system holds one reference and each geometry job that reads the particles another;
// `Release` from 1 to 0 destroys the storage (through the release hook when its owner set one, so
// that the modules the jobs read go with it). Streams are written by one thread at a time: the
// system's update job, or the main thread outside the update window.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A 16-byte aligned stream under the "DynamicArray" label; the capacity word's top bit marks a
// buffer that belongs to someone else (copied into an owned one on the first growth).
template<class T>
struct ParticleStream
{
    T* data = nullptr;
    uint32_t size = 0;
    size_t capacityWord = 0;

    uint32_t Capacity() const { return uint32_t(capacityWord & ~dynamic_array<T>::kExternalBufferBit); }
    bool OwnsData() const { return (capacityWord & dynamic_array<T>::kExternalBufferBit) == 0; }
    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }
    // Grows the buffer to exactly capacity elements when it holds fewer; false when out of memory.
    bool Grow(uint32_t capacity);
    void Free();
};

// {label, words, bit count, word count}: bit i is bit (i mod 32) of word i / 32, and the bits at
// and above the bit count in the last word stay 0.
struct ParticleBitSet
{
    MemoryLabel label = kMemDefault;
    uint32_t* words = nullptr;
    uint32_t bitCount = 0;
    uint32_t wordCount = 0;

    bool Test(uint32_t i) const { return (words[i >> 5] >> (i & 31)) & 1u; }
    void Set(uint32_t i, bool on);
    // To exactly count bits: old bits kept below count, new ones clear; 0 frees the words. False,
    // the set as it was, when the words cannot be had.
    bool ResizeBits(uint32_t count);
    void Free();
};

struct ParticleStream3
{
    ParticleStream<float> x, y, z;
};

// A trail point: position and the time value by which the trail module ages it out.
struct ParticleTrailPoint
{
    float x, y, z, time;
};

// One record of a system's collision events: intersection, normal, velocity at impact, the hit
// collider's instance id and the grouping instance id (the first 40 bytes are the script record).
struct ParticleCollisionEvent
{
    float intersection[3];
    float normal[3];
    float velocity[3];
    int32_t colliderInstanceID;
    int32_t groupInstanceID;
};
static_assert(sizeof(ParticleCollisionEvent) == 11 * sizeof(uint32_t), "the collision event record is 44 bytes");

// Orders count records by their grouping instance id, ascending as signed, in place. Not stable:
// only the grouping is relied on, the look-up by game object copying the run of one id.
void SortCollisionEvents(ParticleCollisionEvent* events, size_t count);

// The script record of a particle-system particle (the managed ParticleSystem.Particle): thirty
// 32-bit words exchanged with script arrays. Named apart from the legacy particles' own record.
struct ParticleSystemParticle
{
    float position[3];
    float velocity[3];
    float animatedVelocity[3];
    float initialVelocity[3];
    float axisOfRotation[3];
    float rotation[3];
    float angularVelocity[3];
    float size[3];
    uint32_t color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 30 * sizeof(uint32_t), "the script particle record is 120 bytes");

// The script's emit record: the values of a particle and ten flags, each saying that its value is
// given (the last asks for the emission shape even where the position is given).
struct ScriptEmitRecord
{
    ParticleSystemParticle particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool angularVelocitySet;
    bool sizeSet;
    bool colorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
    bool applyShapeToPosition;
};
static_assert(offsetof(ScriptEmitRecord, positionSet) == sizeof(ParticleSystemParticle) &&
                  offsetof(ScriptEmitRecord, applyShapeToPosition) == sizeof(ParticleSystemParticle) + 9,
              "the flags follow the particle's values in the script's order");

struct ParticleStreams;
// Run by the Release that drops the last reference, in place of plain destruction.
typedef void (*ParticleStreamsReleaseHook)(ParticleStreams* streams, void* owner);

struct ParticleStreams
{
    static constexpr int kAccumulatorStreams = 2;
    static constexpr int kTriggerEventTypes = 4;
    static constexpr uint32_t kMinTrailLength = 4;

    // Made with one reference; destroy with Release.
    static ParticleStreams* Create();

    uint32_t GetParticleCount() const { return position.x.size; }
    uint32_t GetCapacity() const { return position.x.Capacity(); }

    // Sets the particle count; a capacity below it grows to exactly the count. New elements are not
    // initialised; the bit sets grow with cleared bits, custom data with zeros, trails stay. False,
    // with the count and every stream's contents as they were, when a block cannot be had.
    bool Resize(uint32_t count);
    // Grows every present stream to capacity (callers pass multiples of 32), laying trail rings out
    // again when the capacity or the trail length changes. False when a block cannot be had: the
    // capacity then stays as it was (streams that did grow keep their larger blocks).
    bool Reserve(uint32_t capacity);
    // Particle src over particle dst in every present stream (the inside flag excepted).
    void CopyParticle(uint32_t dst, uint32_t src);

    // Each leaves its flag clear when its streams cannot be had, so that nothing reads or writes
    // them.
    void RequireAxisOfRotation();
    void RequireAngularVelocity();
    void Require3DRotation();
    void Require3DSize();
    void RequireInitialVelocity();
    void RequireLightFlags();
    void RequireTrails();
    // Doubles every ring at once, each particle's points moved to the front of its new ring oldest
    // first; the index arrays first cover every slot of the capacity. False, nothing changed, when
    // the bigger rings cannot be allocated.
    bool GrowTrails();
    void SetRecordCollisionEvents(bool on);
    void SetInsideFlags(bool on);
    // Creates the accumulator streams from accumulatorCount up to n - 1, zero-filled; a smaller n
    // only lowers the count. A stream that cannot be had ends the count below it.
    void SetAccumulatorCount(int32_t n);

    // Records j = 0 .. n - 1 to and from particles first + j; the caller has sized the storage.
    void WriteParticles(const ParticleSystemParticle* records, int32_t n, uint32_t first);
    void ReadParticles(ParticleSystemParticle* records, int32_t n, uint32_t first) const;
    void CopyCustomDataIn(int32_t index, const Vector4f* src, int32_t n);
    void CopyCustomDataOut(int32_t index, Vector4f* dst, int32_t n) const;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this call dropped the last reference (and the storage is gone).
    bool Release();
    void SetReleaseHook(ParticleStreamsReleaseHook hook, void* owner)
    {
        releaseHook = hook;
        releaseOwner = owner;
    }
    // Frees every owned buffer and the record itself (label "Particles").
    static void Destroy(ParticleStreams* streams);

    ParticleStream3 position;
    ParticleStream3 velocity;
    ParticleStream3 animatedVelocity;
    ParticleStream3 initialVelocity;
    ParticleStream3 axisOfRotation;
    ParticleStream3 rotation;
    ParticleStream3 angularVelocity;
    ParticleStream3 size;
    ParticleStream<uint32_t> color;
    ParticleStream<uint32_t> randomSeed;
    ParticleStream<float> agePercent;
    ParticleStream<float> invStartLifetime;
    ParticleStream<float> emitAccumulator[kAccumulatorStreams];
    ParticleBitSet lightFlags;
    dynamic_array<ParticleCollisionEvent> collisionEvents;
    dynamic_array<uint32_t> triggerLists[kTriggerEventTypes];
    ParticleBitSet insideFlags;
    dynamic_array<ParticleTrailPoint> trailPoints;
    ParticleStream<uint32_t> trailHead;
    ParticleStream<uint32_t> trailStart;
    ParticleStream<uint32_t> trailCount;
    uint32_t trailParticles = 0;
    uint32_t trailLength = 0;
    dynamic_array<Vector4f> customData[2];
    bool hasAxisOfRotation = false;
    bool hasAngularVelocity = false;
    bool has3DRotation = false;
    bool has3DSize = false;
    bool hasInitialVelocity = false;
    bool hasLightFlags = false;
    bool hasTrails = false;
    bool recordCollisionEvents = false;
    bool hasInsideFlags = false;
    int32_t accumulatorCount = 0;
    std::atomic<int32_t> refCount{1};
    ParticleStreamsReleaseHook releaseHook = nullptr;
    void* releaseOwner = nullptr;

    static_assert(std::atomic<int32_t>::is_always_lock_free, "the storage's reference count is lock-free");

private:
    ParticleStreams();
    ~ParticleStreams();
    template<class Visit>
    void ForEachFloatStream(Visit visit);
    // Every present float and integer stream to capacity, position.x last: whichever block cannot
    // be had, no stream is left shorter than position.x, whose capacity is the storage's.
    bool GrowStreams(uint32_t capacity);
    bool GrowStreamsButPositionX(uint32_t capacity);
    // Rings of length points (at least the minimum) for every slot up to capacity.
    bool LayOutTrails(uint32_t capacity, uint32_t length);
};
