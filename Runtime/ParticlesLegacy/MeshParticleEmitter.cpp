#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mesh/Renderers/MeshReference.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <new>

constinit ClassRecord g_MeshParticleEmitterClassRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace MeshEmission
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneThird = 0.33333334f;
const Vector3f kFallbackVertex(0.0f, 0.0f, 0.0f);

// One vertex channel read in place: start, stride (0 repeats the first value).
struct ChannelReader
{
    const uint8_t* start = nullptr;
    uint32_t stride = 0;

    bool IsPresent() const { return start != nullptr; }
    Vector3f At(uint32_t vertex) const
    {
        Vector3f v;
        memcpy(&v, start + size_t(vertex) * stride, sizeof(Vector3f));
        return v;
    }
};

ChannelReader FindFloat3Channel(const VertexData& data, int channel)
{
    ChannelReader reader;
    const ChannelInfo& info = data.GetChannel(channel);
    if (data.GetData() == nullptr || info.format != kVertexFormatFloat || info.dimension < 3)
        return reader;
    const StreamInfo& stream = data.GetStream(info.stream);
    reader.start = data.GetData() + stream.offset + info.offset;
    reader.stride = stream.stride;
    return reader;
}

// The per-call values every emission point shares.
struct EmissionContext
{
    Rand* random;
    Matrix3x3f S;
    Matrix3x3f N;
    Matrix3x3f E;
    Vector3f baseVelocity;
    float deltaTime;
    ChannelReader positions;
    ChannelReader normals;
};

Vector3f UnitOrZero(const Vector3f& m)
{
    const float lengthSquared = m.x * m.x + m.y * m.y + m.z * m.z;
    return lengthSquared != 0.0f ? m * (1.0f / sqrtf(lengthSquared)) : m;
}

struct BarycentricPoint
{
    Vector3f position;
    Vector3f normal;
};

BarycentricPoint PointOnTriangle(EmissionContext& c, uint32_t i0, uint32_t i1, uint32_t i2)
{
    float a = c.random->GetFloat();
    float b = c.random->GetFloat();
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float w = 1.0f - a - b;
    BarycentricPoint point;
    point.position = c.S.MultiplyVector3(c.positions.At(i0) * a + c.positions.At(i1) * b + c.positions.At(i2) * w);
    point.normal = c.normals.IsPresent() ? UnitOrZero(c.N.MultiplyVector3(c.normals.At(i0) * a + c.normals.At(i1) * b +
                                                                          c.normals.At(i2) * w))
                                         : Vector3f(0, 0, 0);
    return point;
}

bool IsDegenerate(const uint16_t* idx, uint32_t d)
{
    return idx[d - 2] == idx[d - 1] || idx[d - 1] == idx[d] || idx[d - 2] == idx[d];
}
} // namespace MeshEmission

MeshParticleEmitter::MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode), m_InterpolateTriangles(false), m_Systematic(false), m_MinNormalVelocity(0.0f),
      m_MaxNormalVelocity(0.0f), m_SystematicCursor(0), m_Mesh(0)
{
}

MeshParticleEmitter::~MeshParticleEmitter() = default;

Object* MeshParticleEmitter::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(MeshParticleEmitter), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) MeshParticleEmitter(label, mode) : nullptr;
}

namespace MeshEmission
{
void HandleMeshFilterChanged(Object* receiver, int, MessageData*)
{
    static_cast<MeshParticleEmitter*>(receiver)->OnMeshFilterChanged();
}
} // namespace MeshEmission

void MeshParticleEmitter::InitializeClass()
{
    GetEngineCallbackLists().levelWasLoaded.Register(&ResetMeshRandom);
    GetMessageTable().RegisterCallback(g_MeshParticleEmitterClassRecord, kOnMeshFilterChanged,
                                       &MeshEmission::HandleMeshFilterChanged, kOnMeshFilterChanged.parameterType);
}

void MeshParticleEmitter::CleanupClass()
{
    GetEngineCallbackLists().levelWasLoaded.Unregister(&ResetMeshRandom);
}

const ClassRecord* MeshParticleEmitter::GetClassRecord() const
{
    return &g_MeshParticleEmitterClassRecord;
}

void MeshParticleEmitter::ResetToDefaults()
{
    ParticleEmitter::ResetToDefaults();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if constexpr (TransferFunction::kIsReading)
        m_Mesh = mesh.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter);

void MeshParticleEmitter::SerializeRemap(PPtrRemapper& transfer)
{
    ParticleEmitter::SerializeRemap(transfer);
    MeshReference mesh = {m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    if (transfer.IsWritingBack())
        m_Mesh = mesh.instanceID;
}

void MeshParticleEmitter::OnMeshFilterChanged()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    const MeshFilter* filter = static_cast<const MeshFilter*>(gameObject->FindComponentOfType(g_MeshFilterClassRecord));
    if (filter != nullptr && filter->GetMeshReference() != m_Mesh)
        m_Mesh = filter->GetMeshReference();
}

void MeshParticleEmitter::InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity,
                                                 const Matrix3x3f& rotation, size_t firstIndex)
{
    using namespace MeshEmission;
    Mesh* mesh = nullptr;
    // Objects made at run time have negative ids; only 0 is none.
    if (m_Mesh != 0)
    {
        Object* object = Object::FindByInstanceID(m_Mesh);
        if (object == nullptr)
            object = ReadObjectByInstanceID(m_Mesh);
        if (object != nullptr && object->IsDerivedFrom(g_MeshClassRecord))
            mesh = static_cast<Mesh*>(object);
    }

    EmissionContext c;
    c.random = &GetMeshRandom();
    Transform* transform = GetTransform();
    if (transform != nullptr)
        c.S = transform->GetWorldScaleMatrix();
    else
        c.S.SetIdentity();
    c.E = rotation;
    c.N = rotation;
    c.N.MultiplyInPlace(c.S);
    c.N.InvertTranspose();
    c.baseVelocity = baseVelocity;
    c.deltaTime = GetFrameDeltaTime();

    const SharedMeshData* shared = mesh != nullptr ? &mesh->GetSharedData() : nullptr;
    const bool usable = shared != nullptr && !shared->m_SubMeshes.empty() && shared->m_SubMeshes[0].indexCount != 0 &&
                        shared->vertexData.GetData() != nullptr;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    if (usable)
    {
        c.positions = FindFloat3Channel(shared->vertexData, kVertexChannelVertex);
        c.normals = FindFloat3Channel(shared->vertexData, kVertexChannelNormal);
        vertexCount = shared->vertexData.GetVertexCount();
        const SubMesh& subMesh = shared->m_SubMeshes[0];
        topology = subMesh.topology;
        const size_t bufferBytes = shared->m_IndexBuffer.size();
        if (subMesh.firstByte < bufferBytes)
        {
            indices = reinterpret_cast<const uint16_t*>(shared->m_IndexBuffer.data() + subMesh.firstByte);
            // Never past the stored indices, whatever the submesh claims.
            const size_t available = (bufferBytes - subMesh.firstByte) / sizeof(uint16_t);
            indexCount = subMesh.indexCount < available ? subMesh.indexCount : uint32_t(available);
        }
    }
    // Without positions every particle takes the same fallback vertex.
    ChannelReader fallback;
    fallback.start = reinterpret_cast<const uint8_t*>(&kFallbackVertex);
    fallback.stride = 0;

    auto emitAtVertex = [&](Particle& p, uint32_t vertex) {
        InitParticleEnergy(*c.random, p, c.deltaTime);
        const Vector3f q = c.S.MultiplyVector3(c.positions.At(vertex));
        const Vector3f m = c.normals.IsPresent() ? UnitOrZero(c.N.MultiplyVector3(c.normals.At(vertex))) : Vector3f(0, 0, 0);
        return BarycentricPoint{q, m};
    };

    const bool noPositions = !usable || !c.positions.IsPresent();
    if (noPositions)
    {
        c.positions = fallback;
        c.normals = ChannelReader();
    }
    // A strip must hold a triangle to emit on: without one, every particle stays zero-filled.
    bool stripHasTriangle = false;
    if (!noPositions && !m_Systematic && m_InterpolateTriangles && topology == 1 && indices != nullptr && indexCount >= 3)
        for (uint32_t d = 2; d < indexCount && !stripHasTriangle; ++d)
            stripHasTriangle = !IsDegenerate(indices, d);
    if (!noPositions && m_Systematic && vertexCount != 0 && uint32_t(m_SystematicCursor) >= vertexCount)
        m_SystematicCursor = 0;

    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        Particle& p = particles[i];
        BarycentricPoint point;
        if (noPositions)
            point = emitAtVertex(p, 0);
        else if (m_Systematic)
        {
            if (vertexCount == 0)
                continue;
            point = emitAtVertex(p, uint32_t(m_SystematicCursor));
            m_SystematicCursor = int32_t((uint32_t(m_SystematicCursor) + 1) % vertexCount);
        }
        else if (m_InterpolateTriangles)
        {
            if (topology == 0)
            {
                if (indices == nullptr || indexCount < 3)
                    continue;
                InitParticleEnergy(*c.random, p, c.deltaTime);
                const uint32_t triangles = indexCount / 3;
                const uint32_t e = c.random->Get() % triangles;
                const uint32_t i0 = indices[3 * e], i1 = indices[3 * e + 1], i2 = indices[3 * e + 2];
                if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                {
                    memset(static_cast<void*>(&p), 0, sizeof(Particle));
                    continue;
                }
                point = PointOnTriangle(c, i0, i1, i2);
            }
            else if (topology == 1)
            {
                if (!stripHasTriangle)
                    continue;
                InitParticleEnergy(*c.random, p, c.deltaTime);
                const uint32_t L = indexCount;
                uint32_t d = c.random->Get() % (L - 2) + 2;
                if (IsDegenerate(indices, d))
                {
                    // A new start, then forward to the next real triangle; off the end starts over.
                    for (;;)
                    {
                        d = c.random->Get() % (L - 2) + 2;
                        while (d < L && IsDegenerate(indices, d))
                            ++d;
                        if (d < L)
                            break;
                    }
                }
                const uint32_t i0 = indices[d - 2], i1 = indices[d - 1], i2 = indices[d];
                if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                {
                    memset(static_cast<void*>(&p), 0, sizeof(Particle));
                    continue;
                }
                point = PointOnTriangle(c, i0, i1, i2);
            }
            else
                continue;
        }
        else
        {
            if (vertexCount == 0)
                continue;
            const uint32_t vertex = c.random->Get() % vertexCount;
            point = emitAtVertex(p, vertex);
        }

        // The common part.
        p.position = m_PreviousEmitterPosition;
        float u = c.random->GetFloat();
        p.position += c.baseVelocity * ((1.0f - u) * c.deltaTime);
        u = c.random->GetFloat();
        p.position += (m_EmitterPosition - m_PreviousEmitterPosition) * u;
        p.position += c.E.MultiplyVector3(point.position);
        u = c.random->GetFloat();
        const float speed = m_MinNormalVelocity * u + m_MaxNormalVelocity * (1.0f - u);
        p.velocity = point.normal * speed + c.baseVelocity;
        u = c.random->GetFloat();
        const float z = (1.0f - u) - u;
        u = c.random->GetFloat();
        const float alpha = 0.0f * u + kTwoPi * (1.0f - u);
        const float rho = sqrtf(1.0f - z * z);
        u = c.random->GetFloat();
        const float k = powf(u, kOneThird);
        p.velocity += c.E.MultiplyVector3(Vector3f(cosf(alpha) * rho * k * rndVelocity.x,
                                                   sinf(alpha) * rho * k * rndVelocity.y, z * k * rndVelocity.z));
        if (rndRotation)
        {
            u = c.random->GetFloat();
            p.rotation = 0.0f * u + kTwoPi * (1.0f - u);
        }
        else
            p.rotation = 0.0f;
        u = c.random->GetFloat();
        p.angularVelocity =
            LegacyDegreesToRadians((1.0f - u) * rndAngularVelocity - u * rndAngularVelocity + angularVelocity);
        p.color = ColorRGBA32(255, 255, 255, 255);
        u = c.random->GetFloat();
        p.size = minSize * u + maxSize * (1.0f - u);
        m_ParticleInfo.GrowBounds(p.position);
    }
}
