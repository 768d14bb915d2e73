#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <cmath>
#include <new>

constinit ClassRecord g_EllipsoidParticleEmitterClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace EllipsoidEmission
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneThird = 0.33333334f;
constexpr float kDirectionEpsilon = 0.00001f;

// v / |v| of the length given, or zero when the length is too small to divide by.
Vector3f DirectionOrZero(const Vector3f& v, float length)
{
    return length > kDirectionEpsilon ? v / length : Vector3f(0, 0, 0);
}
} // namespace EllipsoidEmission

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode), m_Ellipsoid(1, 1, 1), m_MinEmitterRange(0.0f)
{
}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter() = default;

Object* EllipsoidParticleEmitter::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(EllipsoidParticleEmitter), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) EllipsoidParticleEmitter(label, mode) : nullptr;
}

void EllipsoidParticleEmitter::InitializeClass()
{
    GetEngineCallbackLists().levelWasLoaded.Register(&ResetEllipsoidRandom);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&ResetEllipsoidRandom);
}

const ClassRecord* EllipsoidParticleEmitter::GetClassRecord() const
{
    return &g_EllipsoidParticleEmitterClassRecord;
}

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid");
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter);

void EllipsoidParticleEmitter::InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity,
                                                      const Matrix3x3f& rotation, size_t firstIndex)
{
    using namespace EllipsoidEmission;
    const float deltaTime = GetFrameDeltaTime();
    Rand& random = GetEllipsoidRandom();
    const Vector3f& P0 = m_PreviousEmitterPosition;
    const Vector3f path = m_EmitterPosition - m_PreviousEmitterPosition;
    const Vector3f E = m_Ellipsoid;
    const Vector3f& V = baseVelocity;
    const ColorRGBA32 white(255, 255, 255, 255);

    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        InitParticleEnergy(random, p, deltaTime);

        float r = random.GetFloat();
        p.position = P0 + V * (deltaTime * (1.0f - r));
        r = random.GetFloat();
        p.position += path * r;

        r = random.GetFloat();
        const float z = (1.0f - r) - r;
        r = random.GetFloat();
        const float phi = kTwoPi * (1.0f - r);
        const float s = sqrtf(1.0f - z * z);
        const Vector3f d(s * cosf(phi), s * sinf(phi), z);
        r = random.GetFloat();
        const float rho = powf(m_MinEmitterRange * r + (1.0f - r), kOneThird);
        const Vector3f o = Vector3f(d.x * E.x, d.y * E.y, d.z * E.z) * rho;
        p.position += rotation.MultiplyVector3(o);

        p.velocity = V;
        r = random.GetFloat();
        const float zr = (1.0f - r) - r;
        r = random.GetFloat();
        const float phiR = kTwoPi * (1.0f - r);
        const float sr = sqrtf(1.0f - zr * zr);
        r = random.GetFloat();
        const float rhoR = powf(r, kOneThird);
        const Vector3f w(sr * cosf(phiR) * rhoR * rndVelocity.x, sr * sinf(phiR) * rhoR * rndVelocity.y,
                         zr * rhoR * rndVelocity.z);
        p.velocity += rotation.MultiplyVector3(w);

        if (rndRotation)
        {
            r = random.GetFloat();
            p.rotation = kTwoPi * (1.0f - r);
        }
        else
            p.rotation = 0.0f;
        r = random.GetFloat();
        p.angularVelocity = LegacyDegreesToRadians(angularVelocity + rndAngularVelocity * (1.0f - r) - rndAngularVelocity * r);

        const Vector3f a = DirectionOrZero(Vector3f(o.z, 0.0f, -o.x), sqrtf(o.x * o.x + o.z * o.z));
        const Vector3f b = DirectionOrZero(Vector3f(o.x, 0.0f, -o.y), sqrtf(o.x * o.x + o.y * o.y));
        const Vector3f c = DirectionOrZero(o, sqrtf(o.x * o.x + o.y * o.y + o.z * o.z));
        p.velocity += rotation.MultiplyVector3(a * tangentVelocity.x);
        p.velocity += rotation.MultiplyVector3(b * tangentVelocity.y);
        p.velocity += rotation.MultiplyVector3(c * tangentVelocity.z);

        p.color = white;
        p.size = random.Range(minSize, maxSize);
        m_ParticleInfo.GrowBounds(p.position);
    }
}
