#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

const char* const kReadingOutOfBoundsParticlesMessage = "Reading out of bounds particles";
const char* const kAssigningTooManyParticlesMessage = "You are assigning more than %d particles";

namespace LegacyParticleRecords
{
// Constant-initialised: the draws start at process start without a static constructor.
constinit Rand g_AnimatorRandom(kAnimatorRandomSeed);
constinit Rand g_EllipsoidRandom(kEllipsoidRandomSeed);
constinit Rand g_MeshRandom(kMeshRandomSeed);
constinit Rand g_EmitterRandom(kEmitterRandomSeed);

void LogParticleError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}
} // namespace LegacyParticleRecords

Rand& GetAnimatorRandom()
{
    return LegacyParticleRecords::g_AnimatorRandom;
}
Rand& GetEllipsoidRandom()
{
    return LegacyParticleRecords::g_EllipsoidRandom;
}
Rand& GetMeshRandom()
{
    return LegacyParticleRecords::g_MeshRandom;
}
Rand& GetEmitterRandom()
{
    return LegacyParticleRecords::g_EmitterRandom;
}
void ResetAnimatorRandom()
{
    LegacyParticleRecords::g_AnimatorRandom.SetSeed(kAnimatorRandomSeed);
}
void ResetEllipsoidRandom()
{
    LegacyParticleRecords::g_EllipsoidRandom.SetSeed(kEllipsoidRandomSeed);
}
void ResetMeshRandom()
{
    LegacyParticleRecords::g_MeshRandom.SetSeed(kMeshRandomSeed);
}
void ResetEmitterRandom()
{
    LegacyParticleRecords::g_EmitterRandom.SetSeed(kEmitterRandomSeed);
}

void ParticleEmitterInfo::EmptyBounds()
{
    const float infinity = std::numeric_limits<float>::infinity();
    boundsMin = Vector3f(infinity, infinity, infinity);
    boundsMax = Vector3f(-infinity, -infinity, -infinity);
}

void ParticleEmitterInfo::GrowBounds(const Vector3f& position)
{
    boundsMin.x = position.x < boundsMin.x ? position.x : boundsMin.x;
    boundsMin.y = position.y < boundsMin.y ? position.y : boundsMin.y;
    boundsMin.z = position.z < boundsMin.z ? position.z : boundsMin.z;
    boundsMax.x = position.x > boundsMax.x ? position.x : boundsMax.x;
    boundsMax.y = position.y > boundsMax.y ? position.y : boundsMax.y;
    boundsMax.z = position.z > boundsMax.z ? position.z : boundsMax.z;
}

ParticleArray::~ParticleArray()
{
    FreeWithLabel(m_Data, kMemParticles);
}

void ParticleArray::Grow(size_t capacity)
{
    m_Data = static_cast<Particle*>(
        ReallocWithLabel(m_Data, capacity * sizeof(Particle), 16, kMemParticles, 0, __FILE__, __LINE__));
    m_Capacity = capacity;
}

void ParticleArray::reserve(size_t count)
{
    if (count > m_Capacity)
        Grow(count);
}

void ParticleArray::resize(size_t count)
{
    if (count > m_Capacity)
    {
        const size_t appended = count - m_Size;
        Grow(m_Size + (m_Size > appended ? m_Size : appended));
    }
    if (count > m_Size)
        memset(static_cast<void*>(m_Data + m_Size), 0, (count - m_Size) * sizeof(Particle));
    m_Size = count;
}

void ParticleArray::push_back(const Particle& particle)
{
    if (m_Size == m_Capacity)
        Grow(m_Size + (m_Size > 1 ? m_Size : 1));
    m_Data[m_Size++] = particle;
}

uint8_t LegacyColorChannelToByte(float channel)
{
    // NaN fails both tests and lands on 0.
    const float clamped = channel > 0.0f ? (channel < 1.0f ? channel : 1.0f) : 0.0f;
    return static_cast<uint8_t>(static_cast<uint32_t>(clamped * 255.0f + 0.5f) & 0xff);
}

bool ReadLegacyParticles(const ParticleArray& particles, ManagedParticle* destination, int32_t start, int32_t count)
{
    if (start < 0 || count < 0 || int64_t(start) + int64_t(count) > int64_t(particles.size()))
    {
        LegacyParticleRecords::LogParticleError(kReadingOutOfBoundsParticlesMessage);
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const Particle& p = particles[size_t(start + i)];
        ManagedParticle& out = destination[i];
        out.position = p.position;
        out.velocity = p.velocity;
        out.size = p.size;
        out.rotation = LegacyRadiansToDegrees(p.rotation);
        out.angularVelocity = LegacyRadiansToDegrees(p.angularVelocity);
        out.energy = p.energy;
        out.startEnergy = p.startEnergy;
        out.color[0] = float(p.color.r) / 255.0f;
        out.color[1] = float(p.color.g) / 255.0f;
        out.color[2] = float(p.color.b) / 255.0f;
        out.color[3] = float(p.color.a) / 255.0f;
    }
    return true;
}

void AssignLegacyParticles(ParticleArray& particles, ParticleEmitterInfo& info, const ManagedParticle* source,
                           int32_t count)
{
    if (count < 0 || source == nullptr)
        count = 0;
    if (uint32_t(count) > kMaxLegacyParticleCount)
    {
        char message[128];
        snprintf(message, sizeof(message), kAssigningTooManyParticlesMessage, int(kMaxLegacyParticleCount));
        LegacyParticleRecords::LogParticleError(message);
        count = int32_t(kMaxLegacyParticleCount);
    }
    info.EmptyBounds();
    particles.resize(size_t(count));
    size_t write = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const ManagedParticle& in = source[i];
        Particle& p = particles[write];
        p.position = in.position;
        p.velocity = in.velocity;
        p.size = in.size;
        p.rotation = LegacyDegreesToRadians(in.rotation);
        p.angularVelocity = LegacyDegreesToRadians(in.angularVelocity);
        p.energy = in.energy;
        p.startEnergy = in.energy > in.startEnergy ? in.energy : in.startEnergy;
        p.color = ColorRGBA32(LegacyColorChannelToByte(in.color[0]), LegacyColorChannelToByte(in.color[1]),
                              LegacyColorChannelToByte(in.color[2]), LegacyColorChannelToByte(in.color[3]));
        info.GrowBounds(in.position);
        // A dead record is overwritten by the next one.
        if (in.energy > 0.0f)
            ++write;
    }
    particles.resize(write);
}
