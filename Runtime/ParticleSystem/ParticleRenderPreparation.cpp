#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kInsertionSortItems = 31;
constexpr uint32_t kNinetherItems = 65;
// Every depth key is a negative float, so that its bits order as unsigned integers the other way
// round; particles at or behind the camera plane share the smallest magnitude.
constexpr float kNearestDepthKey = -1.1920929e-7f;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline void SwapItems(ParticleSortItem& a, ParticleSortItem& b)
{
    const ParticleSortItem t = a;
    a = b;
    b = t;
}

// The item among three whose key lies between the other two.
const ParticleSortItem* MedianOfThree(const ParticleSortItem* a, const ParticleSortItem* b, const ParticleSortItem* c)
{
    if (a->key < b->key)
    {
        if (b->key < c->key)
            return b;
        return a->key < c->key ? c : a;
    }
    if (a->key < c->key)
        return a;
    return b->key < c->key ? c : b;
}

void InsertionSortItems(ParticleSortItem* items, uint32_t count)
{
    for (uint32_t i = 1; i < count; ++i)
    {
        const ParticleSortItem item = items[i];
        uint32_t j = i;
        for (; j > 0 && items[j - 1].key < item.key; --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// Sift-down of a heap whose root holds the smallest key, so that popping to the back leaves the
// range in descending order.
void SiftDown(ParticleSortItem* items, uint32_t root, uint32_t count)
{
    const ParticleSortItem item = items[root];
    for (;;)
    {
        uint32_t child = 2 * root + 1;
        if (child >= count)
            break;
        if (child + 1 < count && items[child + 1].key < items[child].key)
            ++child;
        if (!(items[child].key < item.key))
            break;
        items[root] = items[child];
        root = child;
    }
    items[root] = item;
}

void HeapSortItems(ParticleSortItem* items, uint32_t count)
{
    for (uint32_t i = count / 2; i-- > 0;)
        SiftDown(items, i, count);
    for (uint32_t end = count; end > 1; --end)
    {
        SwapItems(items[0], items[end - 1]);
        SiftDown(items, 0, end - 1);
    }
}

// Introsort: the smaller side of each partition recurses with its own size as budget, the larger
// goes on here with a shrinking one, so that an unlucky run of pivots ends in a heap sort and the
// stack stays logarithmic.
void IntroSortItems(ParticleSortItem* items, uint32_t count, int64_t budget)
{
    while (count > kInsertionSortItems)
    {
        if (budget <= 0)
        {
            HeapSortItems(items, count);
            return;
        }
        const ParticleSortItem* last = items + count - 1;
        const ParticleSortItem* middle = items + count / 2;
        const ParticleSortItem* pivotItem;
        if (count > kNinetherItems)
        {
            const uint32_t step = count / 8;
            pivotItem = MedianOfThree(MedianOfThree(items, items + step, items + 2 * step),
                                      MedianOfThree(middle - step, middle, middle + step),
                                      MedianOfThree(last - 2 * step, last - step, last));
        }
        else
            pivotItem = MedianOfThree(items, middle, last);
        const uint32_t pivot = pivotItem->key;

        // Hoare partition, descending: the pivot's own key stops both scans, so neither runs off
        // the range and both sides come out non-empty.
        int64_t i = -1;
        int64_t j = count;
        for (;;)
        {
            do
                ++i;
            while (items[i].key > pivot);
            do
                --j;
            while (items[j].key < pivot);
            if (i >= j)
                break;
            SwapItems(items[i], items[j]);
        }
        const uint32_t leftCount = uint32_t(j + 1);
        const uint32_t rightCount = count - leftCount;
        if (leftCount < rightCount)
        {
            IntroSortItems(items, leftCount, leftCount);
            items += leftCount;
            count = rightCount;
        }
        else
        {
            IntroSortItems(items + leftCount, rightCount, rightCount);
            count = leftCount;
        }
        budget = budget / 2 + budget / 4;
    }
    InsertionSortItems(items, count);
}

void DepthKeys(const Matrix4x4f& particleToView, const Matrix4x4f& viewToParticle, const ParticleStreams& streams,
               uint32_t n, ParticleSortItem* items)
{
    float dx = particleToView[2];
    float dy = particleToView[6];
    float dz = particleToView[10];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 0.0f)
    {
        dx /= length;
        dy /= length;
        dz /= length;
    }
    const float offset = viewToParticle[12] * dx + viewToParticle[13] * dy + viewToParticle[14] * dz;
    const float* x = streams.position.x.data;
    const float* y = streams.position.y.data;
    const float* z = streams.position.z.data;
    for (uint32_t i = 0; i < n; ++i)
    {
        float depth = x[i] * dx + y[i] * dy + z[i] * dz - offset;
        // Written so that a NaN depth takes the clamp as well.
        if (!(depth < kNearestDepthKey))
            depth = kNearestDepthKey;
        items[i].index = i;
        items[i].key = FloatBits(depth);
    }
}
} // namespace

void SortParticleItems(ParticleSortItem* items, uint32_t count)
{
    IntroSortItems(items, count, count);
}

uint32_t SortParticles(const Matrix4x4f& particleToView, const Matrix4x4f& viewToParticle,
                       const ParticleStreams& streams, uint16_t sortMode, ParticleSortItem* items)
{
    const uint32_t n = streams.GetParticleCount();
    if (n == 0)
        return 0;
    const float* age = streams.agePercent.data;
    switch (sortMode)
    {
        case kParticleSortByDepth:
            DepthKeys(particleToView, viewToParticle, streams, n, items);
            break;
        case kParticleSortYoungestFirst:
            for (uint32_t i = 0; i < n; ++i)
            {
                const float left = 100.0f - age[i];
                items[i] = ParticleSortItem{i, FloatBits(left > 0.0f ? left : 0.0f)};
            }
            break;
        case kParticleSortOldestFirst:
            for (uint32_t i = 0; i < n; ++i)
                items[i] = ParticleSortItem{i, FloatBits(age[i])};
            break;
        default:
            // Modes without keys draw in storage order, every particle once.
            for (uint32_t i = 0; i < n; ++i)
                items[i] = ParticleSortItem{i, 0};
            break;
    }
    if (sortMode >= kParticleSortByDepth && sortMode <= kParticleSortOldestFirst)
        SortParticleItems(items, n);
    const uint32_t padded = ParticleSortCapacity(n);
    for (uint32_t i = n; i < padded; ++i)
        items[i] = items[n - 1];
    return padded;
}

uint32_t ParticleMeshForRandom(float r, uint32_t meshCount)
{
    const float count = float(meshCount);
    for (uint32_t k = 0; k < meshCount; ++k)
        if (float(k) / count <= r && r <= float(k + 1) / count)
            return k;
    return 0;
}

uint32_t ChooseParticleMesh(uint32_t seed, uint32_t meshCount)
{
    if (meshCount <= 1)
        return 0;
    return ParticleMeshForRandom(ParticleRandom01(seed, kMeshChoiceRandomOffset), meshCount);
}

void ReleaseMeshBatches(MeshParticleBatches& batches)
{
    for (MeshParticleBatches::BatchMesh& mesh : batches.meshes)
    {
        if (mesh.vertexData != nullptr)
            mesh.vertexData->Release();
        mesh = MeshParticleBatches::BatchMesh{0, nullptr, nullptr};
    }
    batches.meshCount = 0;
    batches.batchCount = 0;
    batches.maxMeshVertexCount = 0;
}

void BuildMeshBatches(ParticleSystemRenderer& renderer, MeshParticleBatches& batches, const ParticleStreams& streams)
{
    ReleaseMeshBatches(batches);
    uint32_t vertexCounts[MeshParticleBatches::kMaxMeshes] = {};
    uint32_t meshCount = 0;
    for (; meshCount < uint32_t(MeshParticleBatches::kMaxMeshes); ++meshCount)
    {
        Mesh* mesh = renderer.cachedMeshes[meshCount];
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            break;
        MeshParticleBatches::BatchMesh& entry = batches.meshes[meshCount];
        entry.vertexData = mesh->AcquireSharedData();
        const dynamic_array<uint16_t>& strip = renderer.stripIndexCache[meshCount];
        if (!strip.empty())
        {
            entry.indices = strip.data();
            entry.indexCount = int32_t(strip.size());
        }
        else
        {
            const dynamic_array<uint8_t>& indexBytes = entry.vertexData->m_IndexBuffer;
            entry.indices = reinterpret_cast<const uint16_t*>(indexBytes.data());
            entry.indexCount = int32_t(indexBytes.size() / sizeof(uint16_t));
        }
        vertexCounts[meshCount] = mesh->GetVertexCount();
        if (int32_t(vertexCounts[meshCount]) > batches.maxMeshVertexCount)
            batches.maxMeshVertexCount = int32_t(vertexCounts[meshCount]);
    }
    batches.meshCount = uint16_t(meshCount);
    if (meshCount == 0)
        return;

    const uint32_t n = streams.GetParticleCount();
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t batchStart = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t mesh = ChooseParticleMesh(streams.randomSeed[i], meshCount);
        const uint32_t v = vertexCounts[mesh];
        if (uint64_t(vertices) + v - batchStart > kMeshParticleBatchVertexLimit)
        {
            const int b = batches.batchCount++;
            batches.batchEndParticle[b] = i;
            batches.batchEndVertex[b] = vertices;
            batches.batchEndIndex[b] = indices;
            batchStart = vertices;
            if (batches.batchCount == MeshParticleBatches::kMaxBatches)
            {
                // What the particles would have needed, with the first mesh standing for them all.
                size_t asked = size_t(vertexCounts[0]) * n;
                if (asked <= size_t(kMeshParticleVertexLimit))
                    asked = size_t(kMeshParticleVertexLimit) + 1;
                char message[160];
                snprintf(message, sizeof(message),
                         "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
                         asked, kMeshParticleVertexLimit);
                EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
                return;
            }
        }
        vertices += v;
        indices += uint32_t(batches.meshes[mesh].indexCount);
    }
    const int b = batches.batchCount++;
    batches.batchEndParticle[b] = n;
    batches.batchEndVertex[b] = vertices;
    batches.batchEndIndex[b] = indices;
}

namespace
{
constexpr float kDegenerateLength = 0.00001f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kBillboardCornerFactor = 0.70710677f;
constexpr uint32_t kTileBits = 0xFFFu;

// The unit vector along v, or the zero vector when v is too short to have a direction.
Vector3f DirectionOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > kDegenerateLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Whether every particle's rotation (the padding up to the next group of four included) equals the
// first one's; the first four are compared against themselves, which a NaN fails.
bool SameRotation(const ParticleStream<float>& rotation, uint32_t padded)
{
    const float first = rotation[0];
    for (uint32_t i = 0; i < padded; ++i)
        if (!(rotation[i] == first))
            return false;
    return true;
}

bool UniformRotation(const ParticleGeometryModules& modules, const ParticleStreams& streams)
{
    const InitialModule& initial = *modules.initial;
    if (initial.enabled)
    {
        if (initial.startRotation.minMaxState != kMinMaxStateScalar)
            return false;
        if (initial.rotation3D && (initial.startRotationX.minMaxState != kMinMaxStateScalar ||
                                   initial.startRotationY.minMaxState != kMinMaxStateScalar))
            return false;
    }
    if (modules.rotation->enabled || modules.rotationBySpeed->enabled)
        return false;
    const uint32_t n = streams.GetParticleCount();
    if (n == 0)
        return true;
    const uint32_t padded = ParticleSortCapacity(n);
    if (!SameRotation(streams.rotation.z, padded))
        return false;
    return !streams.has3DRotation || (SameRotation(streams.rotation.x, padded) && SameRotation(streams.rotation.y, padded));
}
} // namespace

void PrepareJobData(ParticleSystemRenderer& renderer, ParticleSystem& system, Camera& camera,
                    const Matrix4x4f& viewMatrix, float farPlaneWidth, ParticleStreams& streams,
                    ParticleRenderJobData& job)
{
    if (renderer.m_RenderMode == kParticleRenderModeMesh && !streams.hasAxisOfRotation)
        streams.RequireAxisOfRotation();
    const ParticleSystemState& state = system.GetState();
    const bool world = system.GetMainState().moveWithTransform == kSimulationSpaceWorld;
    job.particleToWorld = world ? Matrix4x4f::kIdentity : state.simulationMatrix;
    GameObject* gameObject = system.GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                              : nullptr;
    job.systemRotation.MakeTranslationRotation(Vector3f(0.0f, 0.0f, 0.0f),
                                               transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1));

    Matrix4x4f cameraFromParticles;
    MultiplyMatrices4x4(camera.GetWorldToCameraMatrix(), job.particleToWorld, cameraFromParticles);
    for (int k = 0; k < 4; ++k)
        job.depthPlane[k] = cameraFromParticles[2 + 4 * k];

    const float smallest = farPlaneWidth * renderer.m_MinParticleSize;
    const float largest = farPlaneWidth * renderer.m_MaxParticleSize;
    if (camera.GetOrthographic())
    {
        job.minSizeOrtho = FiniteOr(smallest, 0.0f);
        job.maxSizeOrtho = FiniteOr(largest, -1.0f);
        job.minSizeFactor = 0.0f;
        job.maxSizeFactor = 0.0f;
    }
    else
    {
        const float far = camera.GetFar();
        job.minSizeFactor = FiniteOr(-smallest / far, 0.0f);
        job.maxSizeFactor = FiniteOr(-largest / far, -1.0f);
        job.minSizeOrtho = 0.0f;
        job.maxSizeOrtho = 0.0f;
    }

    job.viewMatrix = viewMatrix;
    Matrix4x4f::InvertAffine(viewMatrix, job.cameraToWorld);
    MultiplyMatrices3x4(viewMatrix, job.particleToWorld, job.particleToView);
    job.cameraVelocity = camera.GetVelocity();
    job.systemScale = state.particleScale;

    const UVModule& uv = *system.uvModule;
    const uint32_t tilesX = uv.enabled ? uint32_t(uv.tilesX) & kTileBits : 1u;
    const uint32_t tilesY = uv.enabled ? uint32_t(uv.tilesY) & kTileBits : 1u;
    job.tileWord = (job.tileWord & 0xFF000000u) | tilesX | (tilesY << 12);
}

void PrepareGeometryInJob(const ParticleGeometryModules& modules, ParticleSortItem* sortItems,
                          const ParticleStreams& streams, bool withFrameArray, ParticleRenderJobData& job)
{
    job.cameraVelocity = job.viewMatrix.MultiplyVector3(job.cameraVelocity);
    if (job.sortMode != kParticleSortNone)
    {
        Matrix4x4f viewToParticle;
        Matrix4x4f::InvertAffine(job.particleToView, viewToParticle);
        SortParticles(job.particleToView, viewToParticle, streams, job.sortMode, sortItems);
    }

    const float tilesX = float(job.tileWord & kTileBits);
    const float tilesY = float((job.tileWord >> 12) & kTileBits);
    job.tileCount = tilesX * tilesY;
    job.tileScaleX = 1.0f / tilesX;
    job.tileScaleY = 1.0f / tilesY;

    Vector3f a(-1.0f, 0.0f, 0.0f);
    Vector3f b(0.0f, 0.0f, 1.0f);
    if (job.renderMode == kParticleRenderModeVertical)
    {
        b = Vector3f(0.0f, 1.0f, 0.0f);
        const Vector3f z = job.viewMatrix.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        a = DirectionOrZero(Cross(Vector3f(0.0f, 1.0f, 0.0f), z));
    }
    job.basisA = job.viewMatrix.MultiplyVector3(a);
    job.basisB = job.viewMatrix.MultiplyVector3(b);

    const UVModule& uv = *modules.uv;
    const uint32_t mask = uint32_t(uv.uvChannelMask) & kParticleRenderUVChannelMask;
    uint32_t flags = ParticleRenderFlagsOf(job.tileWord) & kParticleRenderLocalMeshes;
    flags |= mask;
    if (mask != 0)
    {
        if (withFrameArray)
            flags |= kParticleRenderFrameArray;
        if (uv.enabled && (uv.flipU > 0.0f || uv.flipV > 0.0f))
            flags |= kParticleRenderFlipUV;
    }

    const float angle = 90.0f * job.normalDirection * kDegreesToRadians;
    const float corner = job.renderMode == kParticleRenderModeBillboard ? kBillboardCornerFactor : 1.0f;
    Vector3f facing(0.0f, 0.0f, 1.0f);
    if (job.renderMode == kParticleRenderModeHorizontal || job.renderMode == kParticleRenderModeVertical)
        facing = job.viewMatrix.MultiplyVector3(DirectionOrZero(Cross(job.basisA, job.basisB)));
    job.cornerNormalWeight = std::cos(angle) * corner;
    job.facingNormal = job.cameraToWorld.MultiplyVector3(facing * std::sin(angle));

    if (UniformRotation(modules, streams))
        flags |= kParticleRenderUniformRotation;
    job.tileWord = (job.tileWord & 0x00FFFFFFu) | (flags << 24);
}

void ParticleSystem::PrepareRenderData(const ParticleGeometryModules& modules, const ParticleStreams& streams,
                                       const ParticleRenderArrays& out)
{
    const uint32_t n = streams.GetParticleCount();
    if (n == 0)
        return;
    memcpy(out.colors, streams.color.data, sizeof(uint32_t) * n);
    memcpy(out.sizeX, streams.size.x.data, sizeof(float) * n);
    const bool perAxis = streams.has3DSize && out.sizeY != nullptr && out.sizeZ != nullptr;
    if (perAxis)
    {
        memcpy(out.sizeY, streams.size.y.data, sizeof(float) * n);
        memcpy(out.sizeZ, streams.size.z.data, sizeof(float) * n);
    }
    float* sizeY = perAxis ? out.sizeY : nullptr;
    float* sizeZ = perAxis ? out.sizeZ : nullptr;
    if (modules.color != nullptr && modules.color->enabled)
        modules.color->Update(streams, out.colors);
    if (modules.colorBySpeed != nullptr && modules.colorBySpeed->enabled)
        modules.colorBySpeed->Update(streams, out.colors);
    if (modules.size != nullptr && modules.size->enabled)
        modules.size->Update(streams, out.sizeX, sizeY, sizeZ);
    if (modules.sizeBySpeed != nullptr && modules.sizeBySpeed->enabled)
        modules.sizeBySpeed->Update(streams, out.sizeX, sizeY, sizeZ);
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && caps->hasBGRAVertexColors)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint32_t c = out.colors[i];
            out.colors[i] = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
        }
    }
    if (out.sheetPositions != nullptr && modules.uv != nullptr && modules.uv->enabled)
        modules.uv->Update(streams, out.sheetPositions);
}
