#pragma once
// EllipsoidParticleEmitter (class 15): places each new particle inside an ellipsoid shell around the
// emitter, spread along the emitter's path of the frame, with random, tangent and angular velocity.
// All ellipsoid emitters draw from one generator (seed 3), eleven draws a particle, twelve with
// random rotation. Main thread only.

#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
public:
    EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    static void InitializeClass();
    static void CleanupClass();
    const ClassRecord* GetClassRecord() const override;
    // The emitter's fields, an alignment, "m_Ellipsoid", "m_MinEmitterRange".
    DECLARE_OBJECT_SERIALIZE();

    void InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                size_t firstIndex) override;
    // Re-seeds the shared generator with 3.
    static void ResetRandom() { ResetEllipsoidRandom(); }

    // Semi-axes of the spawn ellipsoid along the emitter's axes.
    Vector3f m_Ellipsoid;
    // The share of the volume left out around the centre (the inner radius factor is its cube root).
    float m_MinEmitterRange;
};

extern ClassRecord g_EllipsoidParticleEmitterClassRecord;
