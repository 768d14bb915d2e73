// The SDK: memory routing, error reports, materials, the cooking object and the small value types.
#include "Platform/PhysicsKit/KitInternal.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cmath>
#include <cstdio>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
SdkImpl* g_Sdk = nullptr;
// Apart from the SDK object, so that the SDK's own members can still free while it is destroyed.
AllocatorCallback* g_Allocator = nullptr;

// Solver blocks carry the callback's block address in the 16 bytes in front of the aligned
// address, so that any alignment the solver asks for can be served.
void* AlignedAllocate(size_t size, int alignment)
{
    const size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
    char* raw = static_cast<char*>(Allocate(size + 16 + align - 16, "PhysicsKit.Solver", __FILE__, __LINE__));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 16 + align - 1) & ~static_cast<uintptr_t>(align - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

void AlignedFree(void* block)
{
    if (block != nullptr)
        Free(static_cast<void**>(block)[-1]);
}

void* PlainAllocate(size_t size)
{
    return Allocate(size, "PhysicsKit.Solver", __FILE__, __LINE__);
}

bool AllFinite(float a, float b, float c)
{
    return IsFinite(a) && IsFinite(b) && IsFinite(c);
}
} // namespace

SdkImpl* CurrentSdk()
{
    return g_Sdk;
}

void* Allocate(size_t size, const char* typeName, const char* file, int line)
{
    if (g_Allocator == nullptr)
        return nullptr;
    return g_Allocator->allocate(size, typeName, file, line);
}

void Free(void* block)
{
    if (block != nullptr && g_Allocator != nullptr)
        g_Allocator->deallocate(block);
}

void ReportError(int code, const char* file, int line, const char* format, ...)
{
    if (g_Sdk == nullptr || (g_Sdk->m_ErrorLevel & static_cast<uint32_t>(code)) == 0)
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    g_Sdk->m_Errors.reportError(code, text, file, line);
}

// ---- Materials -----------------------------------------------------------------------------------

MaterialImpl::MaterialImpl(SdkImpl& owner, float staticFriction, float dynamicFriction, float restitution)
    : m_Older(nullptr), m_Newer(nullptr), m_Sdk(owner), m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction),
      m_Restitution(0.0f)
{
    setRestitution(restitution);
}

namespace
{
std::atomic<uint32_t> g_MaterialsVersion{1};
} // namespace

uint32_t MaterialsVersion()
{
    return g_MaterialsVersion.load(std::memory_order_relaxed);
}

void MaterialsChanged()
{
    uint32_t next = g_MaterialsVersion.load(std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    g_MaterialsVersion.store(next, std::memory_order_relaxed);
}

void MaterialImpl::release()
{
    m_Sdk.RemoveMaterial(*this);
    MaterialsChanged();
    delete this;
}

void MaterialImpl::setRestitution(float restitution)
{
    m_Restitution = restitution < 0.0f ? 0.0f : (restitution > 1.0f ? 1.0f : restitution);
    MaterialsChanged();
}

namespace
{
// Modes arrive as stored in files; one the kit does not know combines as the average.
KitCombineMode KnownCombineMode(KitCombineMode mode)
{
    return mode >= kCombineAverage && mode <= kCombineMaximum ? mode : kCombineAverage;
}
} // namespace

float CombineMaterialValues(float a, KitCombineMode modeA, float b, KitCombineMode modeB)
{
    modeA = KnownCombineMode(modeA);
    modeB = KnownCombineMode(modeB);
    switch (modeA > modeB ? modeA : modeB)
    {
    case kCombineMinimum:
        return a < b ? a : b;
    case kCombineMultiply:
        return a * b;
    case kCombineMaximum:
        return a > b ? a : b;
    default:
        return (a + b) * 0.5f;
    }
}

// ---- SDK -------------------------------------------------------------------------------------------

SdkImpl::SdkImpl(const KitTolerancesScale& scale, AllocatorCallback& allocator, ErrorCallback& errors)
    : m_Scale(scale), m_Allocator(allocator), m_Errors(errors)
{
}

SdkImpl::~SdkImpl() = default;

void SdkImpl::release()
{
    // What the engine left: joints first, while their actors still exist; scenes release their
    // actors; then loose actors and the materials.
    while (m_Joints.size() > 0)
        m_Joints[m_Joints.size() - 1]->m_Owner.release();
    while (m_Scenes.size() > 0)
        m_Scenes[m_Scenes.size() - 1]->release();
    while (m_Actors.size() > 0)
        m_Actors[m_Actors.size() - 1]->release();
    while (m_NewestMaterial != nullptr)
        m_NewestMaterial->release();
    // With every shape gone, each field left goes as it is released.
    while (m_HeightFields.size() > 0)
    {
        HeightFieldImpl* field = m_HeightFields[m_HeightFields.size() - 1];
        if (field->m_Released)
            m_HeightFields.pop_back();
        else
            field->release();
    }
    while (m_ConvexMeshes.size() > 0)
        static_cast<KitConvexMesh*>(m_ConvexMeshes[m_ConvexMeshes.size() - 1])->release();
    while (m_TriangleMeshes.size() > 0)
        static_cast<KitTriangleMesh*>(m_TriangleMeshes[m_TriangleMeshes.size() - 1])->release();
    // The object came from the callback by placement: it goes back the same way, and the solver's
    // hooks go last, after the arrays freed their blocks through them.
    AllocatorCallback& allocator = m_Allocator;
    g_Sdk = nullptr;
    this->~SdkImpl();
    allocator.deallocate(this);
    g_Allocator = nullptr;
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    btAlignedAllocSetCustom(nullptr, nullptr);
}

KitScene* SdkImpl::createScene(const KitSceneDesc& desc)
{
    if (!IsFinite(desc.gravity) || !IsFinite(desc.bounceThresholdVelocity) || desc.cpuDispatcher == nullptr)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createScene: invalid scene description");
        return nullptr;
    }
    SceneImpl* scene = new SceneImpl(*this, desc);
    m_Scenes.push_back(scene);
    return scene;
}

KitMaterial* SdkImpl::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    if (!AllFinite(staticFriction, dynamicFriction, restitution))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "createMaterial: values must be finite");
        return nullptr;
    }
    if (m_MaterialCount >= 65535)
    {
        ReportError(kErrorInvalidOperation, __FILE__, __LINE__, "createMaterial: no more than 65535 materials");
        return nullptr;
    }
    MaterialImpl* material = new MaterialImpl(*this, staticFriction, dynamicFriction, restitution);
    material->m_Older = m_NewestMaterial;
    if (m_NewestMaterial != nullptr)
        m_NewestMaterial->m_Newer = material;
    else
        m_OldestMaterial = material;
    m_NewestMaterial = material;
    ++m_MaterialCount;
    return material;
}

uint32_t SdkImpl::getMaterials(KitMaterial** buffer, uint32_t size, uint32_t start) const
{
    MaterialImpl* material = m_OldestMaterial;
    for (uint32_t skipped = 0; material != nullptr && skipped < start; ++skipped)
        material = material->m_Newer;
    uint32_t written = 0;
    for (; material != nullptr && written < size; material = material->m_Newer)
        buffer[written++] = material;
    return written;
}

void SdkImpl::RemoveMaterial(MaterialImpl& material)
{
    // Shapes keep no dangling material: they fall back to none (the scene treats them as frictionless).
    for (int i = 0; i < m_Actors.size(); ++i)
    {
        KitRigidActor* actor = m_Actors[i];
        KitShape* shapes[64];
        uint32_t start = 0;
        for (uint32_t count; (count = actor->getShapes(shapes, 64, start)) > 0; start += count)
        {
            for (uint32_t s = 0; s < count; ++s)
                static_cast<ShapeImpl*>(shapes[s])->ForgetMaterial(material);
        }
    }
    // The others keep their order, so that index 0 stays the oldest material left.
    (material.m_Older != nullptr ? material.m_Older->m_Newer : m_OldestMaterial) = material.m_Newer;
    (material.m_Newer != nullptr ? material.m_Newer->m_Older : m_NewestMaterial) = material.m_Older;
    material.m_Older = nullptr;
    material.m_Newer = nullptr;
    --m_MaterialCount;
}

void SdkImpl::RemoveScene(SceneImpl& scene)
{
    m_Scenes.remove(&scene);
}

} // namespace Detail

using namespace Detail;

KitSdk* CreateSdk(uint32_t version, const KitTolerancesScale& scale, AllocatorCallback& allocator,
                  ErrorCallback& errorCallback)
{
    if (g_Sdk != nullptr)
    {
        errorCallback.reportError(kErrorInvalidOperation, "CreateSdk: an SDK exists already", __FILE__, __LINE__);
        return nullptr;
    }
    if (version != kKitVersion)
    {
        errorCallback.reportError(kErrorInvalidParameter, "CreateSdk: version mismatch", __FILE__, __LINE__);
        return nullptr;
    }
    if (!AllFinite(scale.length, scale.mass, scale.speed) || !(scale.length > 0.0f) || !(scale.mass > 0.0f) ||
        !(scale.speed > 0.0f))
    {
        errorCallback.reportError(kErrorInvalidParameter, "CreateSdk: invalid tolerances scale", __FILE__, __LINE__);
        return nullptr;
    }
    void* storage = allocator.allocate(sizeof(SdkImpl), "PhysicsKit.Sdk", __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    // The SDK object is the first block through the callback; the solver's hooks follow it.
    g_Allocator = &allocator;
    g_Sdk = ::new (storage) SdkImpl(scale, allocator, errorCallback);
    btAlignedAllocSetCustom(&PlainAllocate, &Free);
    btAlignedAllocSetCustomAligned(&AlignedAllocate, &AlignedFree);
    return g_Sdk;
}

KitSdk* GetSdk()
{
    return g_Sdk;
}

namespace
{
class CookingImpl final : public KitCooking, public KitAllocated
{
public:
    explicit CookingImpl(const KitCookingParams& params) : m_Params(params) {}
    void release() override { delete this; }
    const KitCookingParams& getParams() const override { return m_Params; }
    void setParams(const KitCookingParams& params) override { m_Params = params; }
    bool cookConvexMesh(const KitConvexMeshDesc& desc, KitOutputStream& stream) const override
    {
        return CookConvexMesh(desc, m_Params, stream);
    }
    bool cookTriangleMesh(const KitTriangleMeshDesc& desc, KitOutputStream& stream) const override
    {
        return CookTriangleMesh(desc, m_Params, stream);
    }
    bool cookConvexMesh(const KitConvexMeshDesc& desc, const KitCookingParams& params,
                        KitOutputStream& stream) const override
    {
        return CookConvexMesh(desc, params, stream);
    }
    bool cookTriangleMesh(const KitTriangleMeshDesc& desc, const KitCookingParams& params,
                          KitOutputStream& stream) const override
    {
        return CookTriangleMesh(desc, params, stream);
    }

private:
    ~CookingImpl() override = default;
    KitCookingParams m_Params;
};
} // namespace

KitCooking* CreateCooking(uint32_t version, KitSdk& sdk, const KitCookingParams& params)
{
    (void)sdk;
    if (version != kKitVersion || g_Sdk == nullptr)
        return nullptr;
    return new CookingImpl(params);
}

bool InitExtensions(KitSdk& sdk)
{
    SdkImpl& impl = static_cast<SdkImpl&>(sdk);
    impl.m_ExtensionsOpen = true;
    return true;
}

void CloseExtensions()
{
    if (g_Sdk != nullptr)
        g_Sdk->m_ExtensionsOpen = false;
}

void RegisterHeightFields(KitSdk& sdk)
{
    static_cast<SdkImpl&>(sdk).m_HeightFieldsRegistered = true;
}

KitSceneDesc::KitSceneDesc(const KitTolerancesScale& scale)
    : gravity(0.0f, 0.0f, 0.0f), filterShader(nullptr), filterShaderData(nullptr), filterShaderDataSize(0),
      cpuDispatcher(nullptr), simulationEventCallback(nullptr), flags(0),
      bounceThresholdVelocity(0.2f * scale.speed), frictionOffsetThreshold(0.04f * scale.length),
      contactCorrelationDistance(0.025f * scale.length), meshContactMargin(0.01f * scale.length),
      wakeCounterResetValue(0.4f), solverBatchSize(32), maxNbContactDataBlocks(65536),
      contactReportStreamBufferSize(8192), ccdMaxPasses(1)
{
}

KitCookingParams::KitCookingParams(const KitTolerancesScale& tolerances)
    : targetPlatform(0), skinWidth(0.025f * tolerances.length),
      areaTestEpsilon(0.06f * tolerances.length * tolerances.length), suppressTriangleMeshRemapTable(false),
      buildTriangleAdjacencies(false), scale(tolerances), meshPreprocessParams(0), meshWeldTolerance(0.0f),
      meshCookingHint(0), meshSizePerformanceTradeOff(0.55f)
{
}

// ---- Tasks -----------------------------------------------------------------------------------------

void LightCpuTask::addReference()
{
    __atomic_add_fetch(&m_ReferenceCount, 1, __ATOMIC_ACQ_REL);
}

void LightCpuTask::removeReference()
{
    if (__atomic_sub_fetch(&m_ReferenceCount, 1, __ATOMIC_ACQ_REL) == 0)
    {
        run();
        release();
    }
}

int32_t LightCpuTask::getReference() const
{
    return __atomic_load_n(&m_ReferenceCount, __ATOMIC_ACQUIRE);
}

void LightCpuTask::release()
{
    LightCpuTask* continuation = m_Continuation;
    m_Continuation = nullptr;
    if (continuation != nullptr)
        continuation->removeReference();
}

void LightCpuTask::setContinuation(LightCpuTask* continuation)
{
    if (continuation != nullptr)
        continuation->addReference();
    m_Continuation = continuation;
}

// ---- Value types -----------------------------------------------------------------------------------

bool KitPose::isValid() const
{
    if (!IsFinite(p) || !IsFinite(q.x) || !IsFinite(q.y) || !IsFinite(q.z) || !IsFinite(q.w))
        return false;
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1.0f) < 2e-3f;
}

KitPose KitPose::transform(const KitPose& other) const
{
    return KitPose(transform(other.p), q * other.q);
}

Vector3f KitPose::transform(const Vector3f& point) const
{
    return FromBt(ToBt(*this) * ToBt(point));
}

KitPose KitPose::getInverse() const
{
    return FromBt(ToBt(*this).inverse());
}

bool KitSphereGeometry::isValid() const
{
    return IsFinite(radius) && radius > 0.0f;
}

bool KitBoxGeometry::isValid() const
{
    return IsFinite(halfExtents) && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f;
}

bool KitCapsuleGeometry::isValid() const
{
    return IsFinite(radius) && IsFinite(halfHeight) && radius > 0.0f && halfHeight >= 0.0f;
}

bool KitMeshScale::isValid() const
{
    const float tolerance = 1e-3f;
    return IsFinite(scale) && scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f && std::fabs(rotation.x) <= tolerance &&
           std::fabs(rotation.y) <= tolerance && std::fabs(rotation.z) <= tolerance &&
           std::fabs(std::fabs(rotation.w) - 1.0f) <= tolerance;
}

bool KitConvexMeshGeometry::isValid() const
{
    // The solver scales a hull's points as they are: a mirrored hull would turn inside out.
    return convexMesh != nullptr && scale.isValid() && scale.scale.x > 0.0f && scale.scale.y > 0.0f &&
           scale.scale.z > 0.0f;
}

bool KitTriangleMeshGeometry::isValid() const
{
    return triangleMesh != nullptr && scale.isValid();
}

bool KitGeometryHolder::storeAny(const KitGeometry& geometry)
{
    switch (geometry.getType())
    {
    case kGeometrySphere:
        m_Sphere = static_cast<const KitSphereGeometry&>(geometry);
        return true;
    case kGeometryBox:
        m_Box = static_cast<const KitBoxGeometry&>(geometry);
        return true;
    case kGeometryCapsule:
        m_Capsule = static_cast<const KitCapsuleGeometry&>(geometry);
        return true;
    case kGeometryHeightField:
        m_HeightField = static_cast<const KitHeightFieldGeometry&>(geometry);
        return true;
    case kGeometryConvexMesh:
        m_ConvexMesh = static_cast<const KitConvexMeshGeometry&>(geometry);
        return true;
    case kGeometryTriangleMesh:
        m_TriangleMesh = static_cast<const KitTriangleMeshGeometry&>(geometry);
        return true;
    default:
        m_Sphere = KitSphereGeometry();
        return false;
    }
}

uint32_t KitContactPair::extractContacts(KitContactPairPoint* buffer, uint32_t capacity) const
{
    uint32_t count = contactCount < capacity ? contactCount : capacity;
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = points[i];
    return count;
}
} // namespace PhysicsKit
