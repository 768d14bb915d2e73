#pragma once
// ParticleEmitter (class 88, abstract): the centre of the legacy particles. It owns the particle
// array and its info record, decides each update how many particles to emit and with which base
// velocity, lets its concrete form (ellipsoid or mesh) place them, and then hands the array to the
// first ParticleAnimator, WorldParticleCollider and ParticleRenderer of its game object, in that
// order. Emitters of active game objects sit in one process-wide list in the order they last
// entered it; the module's frame hook walks it. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"

#include <cstdint>

class ParticleEmitter;
class Transform;

// The links of the active-emitter list; linked exactly while previous is non-null.
struct ActiveEmitterNode
{
    ActiveEmitterNode* previous;
    ActiveEmitterNode* next;
    ParticleEmitter* owner;
};

class ParticleEmitter : public Component
{
public:
    ParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleEmitter() override;
    static void InitializeClass();
    static void CleanupClass();
    const ClassRecord* GetClassRecord() const override;
    // The settings in stored order (class version 2); the concrete forms align and add theirs.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Position samples anew (active game object), an empty array for one-shot emitters, then the
    // list membership: a one-shot emitter bursts anew each time its game object is activated.
    void AfterLoad(int32_t mode) override;
    void Deactivate(int mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }

    // Sets up the particles from firstIndex to the end, which emission has just appended
    // zero-filled. rotation is the identity in local space.
    virtual void InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity,
                                        const Matrix3x3f& rotation, size_t firstIndex) = 0;

    // One update: info, timed emission, animator, collider, renderer. Also what Simulate does.
    void UpdateEmitter(float deltaTime);
    // Appends and sets up up to count particles (never past 16250).
    void Emit(uint32_t count, float inverseDeltaTime);
    // Appends one particle; rotation and angular velocity in degrees. Dropped when the array is full.
    void Emit(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color,
              float rotation, float angularVelocity);
    void ClearParticles();
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }
    void ResetEmitterPosition();
    // e from the generator between minEnergy and maxEnergy, clamped to [0, 1e20]; energy is e plus
    // one frame and a little more, since the animator ages it in the same update.
    void InitParticleEnergy(Rand& generator, Particle& particle, float deltaTime) const;

    // Script access (ReadParticles, SetParticles) through the managed records.
    bool ReadParticles(ManagedParticle* destination, int32_t start, int32_t count) const
    {
        return ReadLegacyParticles(m_Particles, destination, start, count);
    }
    void SetParticles(const ManagedParticle* source, int32_t count)
    {
        AssignLegacyParticles(m_Particles, m_ParticleInfo, source, count);
    }

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    ParticleEmitterInfo& GetInfo() { return m_ParticleInfo; }
    const ParticleEmitterInfo& GetInfo() const { return m_ParticleInfo; }
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }
    bool IsInActiveList() const { return m_ActiveListNode.previous != nullptr; }
    Transform* GetTransform() const;

    // The serialized settings; the setters store as given (the bindings clamp where they must).
    float minSize;
    float maxSize;
    float minEnergy;
    float maxEnergy;
    float minEmission;
    float maxEmission;
    float emitterVelocityScale;
    Vector3f worldVelocity;
    Vector3f localVelocity;
    Vector3f tangentVelocity;
    Vector3f rndVelocity;
    bool useWorldSpace;
    bool rndRotation;
    float rndAngularVelocity;
    float angularVelocity;
    bool m_OneShot;

protected:
    void TimedEmit(float deltaTime);
    void UpdateActiveListMembership();
    void RemoveFromActiveList();
    // The time manager's frame delta, which the shapes read once per batch (0 without one).
    static float GetFrameDeltaTime();

    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    ParticleArray m_Particles;
    ParticleEmitterInfo m_ParticleInfo;
    float m_EmissionAccumulator;
    bool m_Enabled;
    bool m_Emit;
    bool m_FirstFrame;
    ActiveEmitterNode m_ActiveListNode;
};

extern ClassRecord g_ParticleEmitterClassRecord;

// Walks the active-emitter list with the frame's delta time (the time manager's), unless the world
// does not play or the delta is below 0.0001. An emitter may leave the list in its own update.
void UpdateAllParticleEmitters();
// The same walk with the delta and the playing flag given.
void UpdateAllParticleEmitters(float deltaTime, bool worldPlaying);
// The emitters in the list, oldest first (for tests and tools).
size_t GetActiveParticleEmitterCount();
ParticleEmitter* GetActiveParticleEmitter(size_t index);
