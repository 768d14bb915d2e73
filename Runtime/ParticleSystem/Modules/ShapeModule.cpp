#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Asset/SkinningData.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ParticleSystem/Modules/EmissionShapes.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

namespace ShapeModuleDetail
{
// The nearest a volume or disc birth comes to its centre, as a fraction of the drawn range: keeps
// particles from piling up on the exact centre, where a direction from the offset is undefined.
constexpr float kInnerFraction = 0.005f;

// A stored length that must be at least floor; NaN counts as below.
float AtLeast(float v, float floor, bool inclusive)
{
    if (std::isnan(v))
        return floor;
    return (inclusive ? v <= floor : v < floor) ? floor : v;
}

// NaN passes through, as the clamps of the angles and amounts compare false.
float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The half size carrying the drawn value's sign; an exact 0 takes the positive side.
float SignedHalf(float drawn, float half)
{
    return drawn < 0.0f ? -half : half;
}
} // namespace ShapeModuleDetail

ShapeModule::ShapeModule() : ParticleSystemModule(true)
{
    SeedIdenticalLanes(random, 0);
    Reset();
}

ShapeModule::~ShapeModule()
{
    ReleaseMeshSource();
    meshUser.Unlink();
}

void ShapeModule::Reset()
{
    enabled = true;
    type = kConeBase;
    radius = 1.0f;
    angle = 25.0f;
    length = 5.0f;
    boxX = 1.0f;
    boxY = 1.0f;
    boxZ = 1.0f;
    arc = 360.0f;
    placementMode = 0;
    // The three mesh references survive a reset: the mesh chosen stays chosen.
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_MeshScale = 1.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    cachedMesh = nullptr;
    sourceCenter = Vector3f(0.0f, 0.0f, 0.0f);
    sourceExtent = Vector3f(0.0f, 0.0f, 0.0f);
}

void ShapeModule::CheckConsistency()
{
    using namespace ShapeModuleDetail;
    type = ClampInt(type, 0, 16);
    radius = AtLeast(radius, 0.01f, true);
    angle = Clamp(angle, 0.0f, 90.0f);
    length = AtLeast(length, 0.0f, true);
    boxX = AtLeast(boxX, 0.0f, true);
    boxY = AtLeast(boxY, 0.0f, true);
    boxZ = AtLeast(boxZ, 0.0f, true);
    arc = Clamp(arc, 0.0f, 360.0f);
    placementMode = ClampInt(placementMode, 0, 2);
    randomDirectionAmount = Clamp(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = Clamp(sphericalDirectionAmount, 0.0f, 1.0f);
}

void ShapeModule::Attach(Component& owner, ParticleSystemMainState& mainState)
{
    meshUser.object = &owner;
    ResetSeed(mainState);
    ResolveMeshSource();
}

void ShapeModule::ResetSeed(const ParticleSystemMainState& mainState)
{
    const uint32_t seed = uint32_t(mainState.randomSeed);
    random.SetSeed(seed);
}

namespace ShapeModuleMeshDetail
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The object behind a stored reference when it is of the class (loaded on demand), else null.
Object* ResolveObject(int32_t instanceID, const ClassRecord& record)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? object : nullptr;
}

Mesh* ResolveMesh(int32_t instanceID)
{
    return static_cast<Mesh*>(ResolveObject(instanceID, g_MeshClassRecord));
}

MeshRenderer* ResolveMeshRenderer(int32_t instanceID)
{
    return static_cast<MeshRenderer*>(ResolveObject(instanceID, g_MeshRendererClassRecord));
}

SkinnedMeshRenderer* ResolveSkinnedMeshRenderer(int32_t instanceID)
{
    return static_cast<SkinnedMeshRenderer*>(ResolveObject(instanceID, g_SkinnedMeshRendererClassRecord));
}

bool IsMeshShape(int32_t type)
{
    return type == ShapeModule::kMeshShape || type == ShapeModule::kMeshRendererShape ||
           type == ShapeModule::kSkinnedMeshRendererShape;
}

// The renderer of a renderer shape, or null (also for the mesh shape).
Renderer* SourceRenderer(const ShapeModule& module)
{
    if (module.type == ShapeModule::kMeshRendererShape)
        return ResolveMeshRenderer(module.m_MeshRenderer.instanceID);
    if (module.type == ShapeModule::kSkinnedMeshRendererShape)
        return ResolveSkinnedMeshRenderer(module.m_SkinnedMeshRenderer.instanceID);
    return nullptr;
}

// The mesh the renderer of a renderer shape draws now, or null.
Mesh* CurrentRendererMesh(const ShapeModule& module, Renderer* renderer)
{
    if (renderer == nullptr)
        return nullptr;
    if (module.type == ShapeModule::kMeshRendererShape)
        return ResolveMesh(static_cast<MeshRenderer*>(renderer)->GetCachedMeshReference());
    return static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh();
}

uint8_t ColorByte(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace ShapeModuleMeshDetail

void ShapeModule::ResolveMeshSource()
{
    using namespace ShapeModuleMeshDetail;
    sourceCenter = Vector3f(0.0f, 0.0f, 0.0f);
    sourceExtent = Vector3f(0.0f, 0.0f, 0.0f);
    const bool rendererShape = type == kMeshRendererShape || type == kSkinnedMeshRendererShape;
    Renderer* renderer = rendererShape ? SourceRenderer(*this) : nullptr;
    cachedMesh = rendererShape ? CurrentRendererMesh(*this, renderer) : ResolveMesh(m_Mesh.instanceID);
    if (renderer != nullptr)
    {
        const AABB& bounds = renderer->GetLocalAABB();
        sourceCenter = bounds.m_Center;
        sourceExtent = bounds.m_Extent;
    }
    if (cachedMesh != nullptr)
    {
        const uint32_t subMeshes = cachedMesh->GetSubMeshCount();
        if (!rendererShape && subMeshes > 0)
        {
            sourceCenter = cachedMesh->GetSubMesh(0).localAABB.m_Center;
            sourceExtent = cachedMesh->GetSubMesh(0).localAABB.m_Extent;
        }
        meshUser.Unlink();
        if (meshUser.object != nullptr)
            cachedMesh->AddUser(meshUser);
        const int32_t last = subMeshes > 0 ? int32_t(subMeshes - 1) : 0;
        m_MeshMaterialIndex = m_MeshMaterialIndex < 0 ? 0 : (m_MeshMaterialIndex > last ? last : m_MeshMaterialIndex);
    }
    BuildTriangleTable();
}

void ShapeModule::BuildTriangleTable()
{
    triangles.clear();
    subMeshColors.clear();
    totalArea = 0.0f;
    if (cachedMesh == nullptr)
        return;
    const int32_t included = BuildMeshTriangleTable(cachedMesh->GetSharedData(), m_UseMeshMaterialIndex,
                                                    m_MeshMaterialIndex, triangles, totalArea);
    if (included < 0)
    {
        cachedMesh = nullptr;
        return;
    }
    subMeshColors.assign(size_t(included), ShapeModuleMeshDetail::kWhite);
}

void ShapeModule::PrepareMeshSource(const Matrix4x4f& worldToLocal)
{
    using namespace ShapeModuleMeshDetail;
    if (!IsMeshShape(type) || heldMeshData != nullptr)
        return;
    Renderer* renderer = SourceRenderer(*this);
    // A renderer that went away or draws another mesh now sends the shape back to resolution.
    if (type != kMeshShape && (renderer == nullptr || CurrentRendererMesh(*this, renderer) != cachedMesh))
    {
        cachedMesh = nullptr;
        sourceCenter = Vector3f(0.0f, 0.0f, 0.0f);
        sourceExtent = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (cachedMesh == nullptr)
        ResolveMeshSource();
    if (cachedMesh == nullptr)
        return;
    heldMeshData = cachedMesh->AcquireSharedData();
    meshColorsSwapped = (cachedMesh->GetFlags() & kMeshColorsSwizzled) != 0;
    BuildSubMeshColors();
    if (type == kSkinnedMeshRendererShape && renderer != nullptr)
        heldSkinning = static_cast<SkinnedMeshRenderer*>(renderer)->PrepareSkinForSampling(worldToLocal);
}

void ShapeModule::BuildSubMeshColors()
{
    using namespace ShapeModuleMeshDetail;
    if (!m_UseMeshColors)
        return;
    Renderer* renderer = SourceRenderer(*this);
    const int32_t materials = renderer != nullptr ? renderer->GetMaterialCount() : 0;
    const uint32_t subMeshes = cachedMesh != nullptr ? cachedMesh->GetSubMeshCount() : 0;
    size_t slot = 0;
    for (uint32_t i = 0; i < subMeshes && slot < subMeshColors.size(); ++i)
    {
        if (m_UseMeshMaterialIndex && int64_t(i) != int64_t(m_MeshMaterialIndex))
            continue;
        uint32_t color = kWhite;
        Material* material = int64_t(i) < int64_t(materials)
                                 ? static_cast<Material*>(ResolveObject(renderer->GetMaterial(int(i)), g_MaterialClassRecord))
                                 : nullptr;
        if (material != nullptr)
        {
            const int32_t tint = PropertyNameToIndex("_Color");
            const int32_t altTint = PropertyNameToIndex("_TintColor");
            const bool hasTint = material->PropertySheetLookup(tint);
            if (hasTint || material->PropertySheetLookup(altTint))
            {
                const ColorRGBA c = material->GetColor(hasTint ? tint : altTint);
                color = uint32_t(ColorByte(c.r)) | uint32_t(ColorByte(c.g)) << 8 | uint32_t(ColorByte(c.b)) << 16 |
                        uint32_t(ColorByte(c.a)) << 24;
            }
        }
        subMeshColors[slot++] = color;
    }
}

namespace ShapeModuleMeshDetail
{
// Stores a new source reference; a change leaves the user list of the mesh resolved from the old one.
void ChangeSource(ShapeModule& module, int32_t& stored, int32_t instanceID)
{
    if (stored == instanceID)
        return;
    stored = instanceID;
    module.cachedMesh = nullptr;
    module.DetachFromMesh();
}
} // namespace ShapeModuleMeshDetail

void ShapeModule::SetMesh(int32_t instanceID)
{
    ShapeModuleMeshDetail::ChangeSource(*this, m_Mesh.instanceID, instanceID);
}

void ShapeModule::SetMeshRenderer(int32_t instanceID)
{
    ShapeModuleMeshDetail::ChangeSource(*this, m_MeshRenderer.instanceID, instanceID);
}

void ShapeModule::SetSkinnedMeshRenderer(int32_t instanceID)
{
    ShapeModuleMeshDetail::ChangeSource(*this, m_SkinnedMeshRenderer.instanceID, instanceID);
}

void ShapeModule::ReleaseMeshSource()
{
    if (heldMeshData != nullptr)
        heldMeshData->Release();
    heldMeshData = nullptr;
    SkinningData::Release(heldSkinning);
    heldSkinning = nullptr;
}

void ShapeModule::EmitFromMesh(const Matrix4x4f& frame, const Vector3f& scale, ParticleStreams& streams,
                               uint32_t first, bool writeAxis)
{
    if (cachedMesh == nullptr || heldMeshData == nullptr || triangles.empty())
        return;
    MeshVertexSource vertices;
    if (!vertices.Init(*heldMeshData, meshColorsSwapped))
        return;
    vertices.SetSkinning(heldSkinning);
    // The table may have been built from geometry the held copy no longer matches.
    for (const TriangleRecord& t : triangles)
        if (t.corner0 >= vertices.GetVertexCount() || t.corner1 >= vertices.GetVertexCount() ||
            t.corner2 >= vertices.GetVertexCount())
            return;
    const MeshSampleSource source{triangles.data(), uint32_t(triangles.size()), totalArea, &vertices,
                                  subMeshColors.data(), m_UseMeshColors && vertices.HasColors()};
    const uint32_t count = streams.GetParticleCount();
    const uint32_t capacity = streams.GetCapacity();
    for (uint32_t group = first; group < count; group += 4)
    {
        MeshSamples samples;
        if (placementMode == 0)
            SampleMeshVertices(random, source, samples);
        else if (placementMode == 1)
            SampleMeshEdge(random, source, samples);
        else
            SampleMeshTriangle(random, source, samples);
        float p[3][4], d[3][4];
        for (int axis = 0; axis < 3; ++axis)
            for (int lane = 0; lane < 4; ++lane)
            {
                p[axis][lane] = samples.position[axis][lane] * m_MeshScale + samples.normal[axis][lane] * m_MeshNormalOffset;
                d[axis][lane] = samples.normal[axis][lane];
            }
        FinishEmission(frame, scale, streams, group, p, d, randomDirectionAmount, writeAxis);
        for (uint32_t lane = 0; lane < 4 && group + lane < capacity; ++lane)
            streams.color[group + lane] = MultiplyColorBytes(streams.color[group + lane], samples.color[lane]);
    }
}

void ShapeModule::GetEmissionBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& scale,
                                    float minDistance, float maxDistance) const
{
    const float R = radius;
    const float A = angle / 360.0f * EmissionShapes::kTwoPi;
    const float L = length;
    const float bx = boxX * 0.5f;
    const float by = boxY * 0.5f;
    const float bz = boxZ * 0.5f;
    Vector3f m(0.0f, 0.0f, 0.0f);
    Vector3f M(0.0f, 0.0f, 0.0f);
    switch (type)
    {
    case kSphereVolume:
    case kSphereSurface: m = Vector3f(-R, -R, -R), M = Vector3f(R, R, R); break;
    case kHemisphereVolume:
    case kHemisphereSurface: m = Vector3f(-R, -R, 0.0f), M = Vector3f(R, R, R); break;
    case kConeBase:
    case kConeBaseRim: m = Vector3f(-R, -R, 0.0f), M = Vector3f(R, R, 0.0f); break;
    case kBoxVolume:
    case kBoxSurface:
    case kBoxEdges: m = Vector3f(-bx, -by, -bz), M = Vector3f(bx, by, bz); break;
    case kMeshShape:
    case kMeshRendererShape:
    case kSkinnedMeshRendererShape: m = sourceCenter - sourceExtent, M = sourceCenter + sourceExtent; break;
    case kConeVolume:
    case kConeVolumeSurface:
    {
        const float q = std::sin(A) * L + R;
        m = Vector3f(-q, -q, 0.0f);
        M = Vector3f(q, q, std::cos(A) * L);
        break;
    }
    case kCircleSector:
    case kCircleArc: m = Vector3f(-R, -R, -0.1f), M = Vector3f(R, R, 0.1f); break;
    case kLineSegment: m = Vector3f(-R, -0.1f, -0.1f), M = Vector3f(R, 0.1f, 0.1f); break;
    default: break;
    }
    m = Vector3f(m.x * scale.x, m.y * scale.y, m.z * scale.z);
    M = Vector3f(M.x * scale.x, M.y * scale.y, M.z * scale.z);

    Vector3f dmin(-1.0f, -1.0f, -1.0f);
    Vector3f dmax(1.0f, 1.0f, 1.0f);
    const bool cone = type == kConeBase || type == kConeBaseRim;
    const float sinA = std::sin(A);
    if (randomDirectionAmount > 0.0f && !cone)
    {
        minDistance = std::fabs(minDistance);
        maxDistance = std::fabs(maxDistance);
    }
    else
    {
        switch (type)
        {
        case kHemisphereVolume:
        case kHemisphereSurface: dmin.z = 0.0f; break;
        case kConeBase:
        case kConeBaseRim:
        case kConeVolume:
        case kConeVolumeSurface: dmin = Vector3f(-sinA, -sinA, 0.0f), dmax = Vector3f(sinA, sinA, 1.0f); break;
        case kBoxVolume:
        case kBoxSurface:
        case kBoxEdges: dmin = Vector3f(0.0f, 0.0f, 0.0f), dmax = Vector3f(0.0f, 0.0f, 1.0f); break;
        case kLineSegment: dmin = Vector3f(0.0f, 0.0f, 0.0f), dmax = Vector3f(0.0f, 1.0f, 0.0f); break;
        default: break;
        }
    }
    const float lo[3] = {m.x, m.y, m.z};
    const float hi[3] = {M.x, M.y, M.z};
    const float dlo[3] = {dmin.x, dmin.y, dmin.z};
    const float dhi[3] = {dmax.x, dmax.y, dmax.z};
    float outLo[3];
    float outHi[3];
    for (int a = 0; a < 3; ++a)
    {
        // The far reach goes from the shape's extent; the near reach is measured from the origin.
        const float m1 = std::min(lo[a] + dlo[a] * maxDistance, lo[a]);
        const float M1 = std::max(hi[a] + dhi[a] * maxDistance, hi[a]);
        outLo[a] = std::min(m1, std::min(dlo[a] * minDistance, dhi[a] * minDistance));
        outHi[a] = std::max(M1, std::max(dlo[a] * minDistance, dhi[a] * minDistance));
    }
    boundsMin = Vector3f(outLo[0], outLo[1], outLo[2]);
    boundsMax = Vector3f(outHi[0], outHi[1], outHi[2]);
}

void ShapeModule::Emit(const ParticleSystemMainState&, ParticleSystemState& state, ParticleStreams& streams,
                       const Matrix4x4f& frame, uint32_t first, bool writeAxis)
{
    using namespace EmissionShapes;
    using namespace ShapeModuleDetail;
    if (ShapeModuleMeshDetail::IsMeshShape(type))
    {
        EmitFromMesh(frame, state.emitterScale, streams, first, writeAxis);
        return;
    }
    if (type < 0 || type > 16)
        return;

    const float R = radius;
    const float L = length;
    const float A = angle / 360.0f * kTwoPi;
    const float sinA = Sin(A);
    const float cosA = Cos(A);
    const float arcRadians = arc / 360.0f * kTwoPi;
    const float bx = boxX * 0.5f;
    const float by = boxY * 0.5f;
    const float bz = boxZ * 0.5f;
    const float amount = randomDirectionAmount;
    const bool cone = type == kConeBase || type == kConeBaseRim;
    const float finishAmount = cone ? 0.0f : amount;
    const Vector3f scale = state.emitterScale;

    const uint32_t count = streams.GetParticleCount();
    for (uint32_t group = first; group < count; group += 4)
    {
        float p[3][4] = {};
        float d[3][4] = {};
        float a[4], b[4], c[4], u[4];
        switch (type)
        {
        case kSphereVolume:
        case kHemisphereVolume:
        case kSphereSurface:
        case kHemisphereSurface:
        {
            if (type == kSphereVolume || type == kHemisphereVolume)
                InSphere(random, kInnerFraction, 1.0f, a, b, c);
            else
                OnSphere(random, a, b, c);
            const bool half = type == kHemisphereVolume || type == kHemisphereSurface;
            for (int i = 0; i < 4; ++i)
            {
                p[0][i] = d[0][i] = R * a[i];
                p[1][i] = d[1][i] = R * b[i];
                p[2][i] = d[2][i] = half ? std::fabs(R * c[i]) : R * c[i];
            }
            break;
        }
        case kConeBase:
        case kConeBaseRim:
        {
            OnCircle(random, a, b);
            float k[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (type == kConeBase)
            {
                Range(random, kInnerFraction, 1.0f, u);
                for (int i = 0; i < 4; ++i)
                    k[i] = std::sqrt(u[i]);
            }
            else
            {
                for (int i = 0; i < 4; ++i)
                {
                    float z = 0.0f;
                    Normalize(a[i], b[i], z, 0.0f, 0.0f, 0.0f);
                }
            }
            float ex[4] = {}, ey[4] = {};
            if (amount > 0.0f)
                InDisc(random, kInnerFraction, 1.0f, ex, ey);
            for (int i = 0; i < 4; ++i)
            {
                float gx = k[i] * a[i];
                float gy = k[i] * b[i];
                p[0][i] = R * gx;
                p[1][i] = R * gy;
                if (amount > 0.0f)
                {
                    gx = gx + (ex[i] - gx) * amount;
                    gy = gy + (ey[i] - gy) * amount;
                }
                d[0][i] = sinA * gx;
                d[1][i] = sinA * gy;
                d[2][i] = cosA;
            }
            break;
        }
        case kConeVolume:
        case kConeVolumeSurface:
        {
            OnCircle(random, a, b);
            float k[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (type == kConeVolume)
            {
                Range(random, kInnerFraction, 1.0f, c);
                for (int i = 0; i < 4; ++i)
                    k[i] = std::sqrt(c[i]);
            }
            Unit(random, u);
            for (int i = 0; i < 4; ++i)
            {
                float nx = a[i], ny = b[i];
                if (type == kConeVolumeSurface)
                {
                    float z = 0.0f;
                    Normalize(nx, ny, z, 0.0f, 0.0f, 0.0f);
                }
                d[0][i] = sinA * k[i] * nx;
                d[1][i] = sinA * k[i] * ny;
                d[2][i] = cosA;
                float gx = d[0][i], gy = d[1][i], gz = d[2][i];
                Normalize(gx, gy, gz, 0.0f, 0.0f, 0.0f);
                const float along = u[i] * L;
                p[0][i] = R * k[i] * nx + gx * along;
                p[1][i] = R * k[i] * ny + gy * along;
                p[2][i] = gz * along;
            }
            break;
        }
        case kBoxVolume:
        case kBoxSurface:
        case kBoxEdges:
        {
            Range(random, -bz, bz, c);
            Range(random, -by, by, b);
            Range(random, -bx, bx, a);
            int32_t axis[4] = {};
            if (type != kBoxVolume)
                RangeInt(random, 0, 3, axis);
            const float half[3] = {bx, by, bz};
            for (int i = 0; i < 4; ++i)
            {
                float v[3] = {a[i], b[i], c[i]};
                if (type != kBoxVolume)
                {
                    for (int j = 0; j < 3; ++j)
                    {
                        const bool onAxis = j == axis[i];
                        // A surface pins the chosen axis to a face; an edge pins the other two.
                        if (onAxis == (type == kBoxSurface))
                            v[j] = SignedHalf(v[j], half[j]);
                    }
                }
                p[0][i] = v[0];
                p[1][i] = v[1];
                p[2][i] = v[2];
                d[2][i] = 1.0f;
            }
            break;
        }
        case kCircleSector:
        case kCircleArc:
        {
            Range(random, 0.0f, arcRadians, a);
            if (type == kCircleSector)
                Range(random, kInnerFraction, R, b);
            for (int i = 0; i < 4; ++i)
            {
                const float r = type == kCircleSector ? b[i] : R;
                p[0][i] = d[0][i] = r * Cos(a[i]);
                p[1][i] = d[1][i] = r * Sin(a[i]);
            }
            break;
        }
        case kLineSegment:
        {
            Range(random, -R, R, a);
            for (int i = 0; i < 4; ++i)
            {
                p[0][i] = a[i];
                d[1][i] = 1.0f;
            }
            break;
        }
        default: break;
        }
        FinishEmission(frame, scale, streams, group, p, d, finishAmount, writeAxis);
    }
}

void ShapeModule::FinishEmission(const Matrix4x4f& frame, const Vector3f& scale, ParticleStreams& streams,
                                 uint32_t index, float p[3][4], float d[3][4], float randomAmount, bool writeAxis)
{
    using namespace EmissionShapes;
    float rx[4] = {}, ry[4] = {}, rz[4] = {};
    if (randomAmount > 0.0f)
        OnSphere(random, rx, ry, rz);
    const float spherical = sphericalDirectionAmount;
    const float* M = frame.GetPtr();
    // Lanes past the storage are drawn for (the generator always steps four) but not written.
    const uint32_t capacity = streams.GetCapacity();
    for (uint32_t i = 0; i < 4 && index + i < capacity; ++i)
    {
        const uint32_t at = index + i;
        float dx = d[0][i], dy = d[1][i], dz = d[2][i];
        Normalize(dx, dy, dz, 1.0f, 0.0f, 0.0f);
        if (randomAmount > 0.0f)
        {
            dx = dx + (rx[i] - dx) * randomAmount;
            dy = dy + (ry[i] - dy) * randomAmount;
            dz = dz + (rz[i] - dz) * randomAmount;
        }
        if (spherical > 0.0f)
        {
            float nx = p[0][i], ny = p[1][i], nz = p[2][i];
            Normalize(nx, ny, nz, 1.0f, 0.0f, 0.0f);
            dx = dx + (nx - dx) * spherical;
            dy = dy + (ny - dy) * spherical;
            dz = dz + (nz - dz) * spherical;
        }
        const float px = p[0][i] * scale.x;
        const float py = p[1][i] * scale.y;
        const float pz = p[2][i] * scale.z;

        const float vx = streams.velocity.x[at], vy = streams.velocity.y[at], vz = streams.velocity.z[at];
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        const float sx = dx * speed, sy = dy * speed, sz = dz * speed;
        streams.velocity.x[at] = sx * M[0] + sy * M[4] + sz * M[8];
        streams.velocity.y[at] = sx * M[1] + sy * M[5] + sz * M[9];
        streams.velocity.z[at] = sx * M[2] + sy * M[6] + sz * M[10];
        const float Px = px * M[0] + py * M[4] + pz * M[8];
        const float Py = px * M[1] + py * M[5] + pz * M[9];
        const float Pz = px * M[2] + py * M[6] + pz * M[10];
        streams.position.x[at] += Px;
        streams.position.y[at] += Py;
        streams.position.z[at] += Pz;

        if (alignToDirection && streams.has3DRotation)
        {
            const float h2 = dx * dx + dz * dz;
            float g1 = dy;
            float g2 = 0.0f;
            if (h2 > 1e-5f)
            {
                const float h = std::sqrt(h2);
                g1 = -dx / h;
                g2 = dz / h;
            }
            streams.rotation.x[at] += Atan2(-dy, dz * g2 - dx * g1);
            streams.rotation.y[at] += Atan2(-g1, -g2);
        }
        if (writeAxis && streams.hasAxisOfRotation)
        {
            float cx = -dy, cy = dx;
            float c2 = cx * cx + cy * cy;
            if (!(c2 > 0.01f))
            {
                cx = -Py;
                cy = Px;
                c2 = cx * cx + cy * cy;
            }
            if (!(c2 > 0.01f))
            {
                cx = 0.0f;
                cy = 1.0f;
            }
            else
            {
                const float inv = 1.0f / std::sqrt(c2);
                cx *= inv;
                cy *= inv;
            }
            streams.axisOfRotation.x[at] = cx;
            streams.axisOfRotation.y[at] = cy;
            streams.axisOfRotation.z[at] = 0.0f;
        }
    }
}
