#include "Runtime/Physics/PhysicsManager.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicMaterialReference.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Physics/SceneQueryFilter.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <cstdio>

constinit ClassRecord g_PhysicsManagerClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};


namespace
{
// Every text the manager prints.
const char* const kPhysicsManagerSource = "Runtime/Physics/PhysicsManager";
const char* const kCouldNotLoadPhysics = "Couldn't load physics";
const char* const kExtensionsFailed = "PxInitExtensions failed!";
const char* const kContactOffsetMustBePositive = "The default contact offset must be greater than zero";
const char* const kLayerNumbersRange = "layer numbers must be between 0 and %d";

// The type-tree flag of the stored gravity node.
constexpr uint32_t kGravityMetaFlag = 0x200000;
// Every error code but debug warnings (2) and performance warnings (128).
constexpr uint32_t kKitErrorLevel = 0xFFFFFF7Du;
constexpr uint32_t kAllLayersCollide = 0xFFFFFFFFu;
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
// Bytes of an actor or shape list kept on the stack while re-filtering; longer lists go to the heap.
constexpr size_t kRefilterStackBytes = 1996;

struct PhysicsKitObjects
{
    PhysicsKit::KitSdk* sdk = nullptr;
    PhysicsKit::KitCooking* cooking = nullptr;
    PhysicsKit::KitScene* scene = nullptr;
    PhysicsKit::KitMaterial* defaultMaterial = nullptr;
    bool extensions = false;
};
constinit PhysicsKitObjects g_Kit;

void LogError(const char* message)
{
    EmitLogMessage(message, 0, kPhysicsManagerSource, 0, kLogModeError, 0, 0, 0);
}

void LogLayerError()
{
    char text[64];
    snprintf(text, sizeof(text), kLayerNumbersRange, kPhysicsLayerCount - 1);
    LogError(text);
}

int32_t ClampIterations(int32_t iterations)
{
    return iterations <= 0 ? 1 : (iterations >= 256 ? 255 : iterations);
}

void RegisterPhysicsRenamedFields()
{
    RegisterRenamedField("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterRenamedField("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    RegisterRenamedField("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
}

// A list on the stack up to the byte bound, else on the heap (label TempAlloc).
template<class T>
class RefilterBuffer
{
public:
    explicit RefilterBuffer(uint32_t count) : m_Heap(nullptr)
    {
        if (count * sizeof(T) > sizeof(m_Stack))
            m_Heap = static_cast<T*>(MallocWithLabel(count * sizeof(T), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
    }
    ~RefilterBuffer()
    {
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    T* Data() { return m_Heap != nullptr ? m_Heap : reinterpret_cast<T*>(m_Stack); }

private:
    alignas(16) unsigned char m_Stack[kRefilterStackBytes];
    T* m_Heap;
};
} // namespace

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(kDefaultGravity), m_SleepThreshold(0.005f),
      m_DefaultContactOffset(0.01f), m_BounceThreshold(2.0f), m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false),
      m_EnablePCM(true), m_QueriesHitBackfaces(false), m_DefaultSolverIterations(6),
      m_DefaultSolverVelocityIterations(1), m_LayerCollisionMatrix(kPhysicsLayerCount, kAllLayersCollide),
      m_SceneQueryContext(ZANTH_NEW(SceneQueryContext, kMemPhysics)())
{
    SetPhysicsLayerCollisionRows(m_LayerCollisionMatrix.data());
    if (g_Kit.sdk != nullptr)
        ApplyDefaultMaterial();
}

PhysicsManager::~PhysicsManager()
{
    if (GetPhysicsLayerCollisionRows() == m_LayerCollisionMatrix.data())
        SetPhysicsLayerCollisionRows(nullptr);
    if (g_Kit.scene != nullptr && g_Kit.scene->getSimulationEventCallback() == this)
        g_Kit.scene->setSimulationEventCallback(nullptr);
    ZANTH_DELETE(m_SceneQueryContext, kMemPhysics);
}

const ClassRecord* PhysicsManager::GetClassRecord() const
{
    return &g_PhysicsManagerClassRecord;
}

void PhysicsManager::PrepareForDestruction()
{
    if (GetPhysicsLayerCollisionRows() == m_LayerCollisionMatrix.data())
        SetPhysicsLayerCollisionRows(nullptr);
    if (g_Kit.scene != nullptr && g_Kit.scene->getSimulationEventCallback() == this)
        g_Kit.scene->setSimulationEventCallback(nullptr);
    m_EventRecords.triggerEvents.clear();
    m_EventRecords.collisions.clear();
    m_EventRecords.ClearTriggerPairs();
    GlobalGameManager::PrepareForDestruction();
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Gravity, "m_Gravity", kGravityMetaFlag);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    // These four pass the setters' rules on reading.
    float sleepThreshold = m_SleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    int32_t iterations = m_DefaultSolverIterations;
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    if (transfer.IsStoredVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Transfer(m_EnablePCM, "m_EnablePCM");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::kIsReading)
    {
        ApplyReadLimits(sleepThreshold, contactOffset, iterations, velocityIterations);
        // The filter shader indexes 32 rows whatever the file held.
        PadLayerMatrix(m_LayerCollisionMatrix);
        SetPhysicsLayerCollisionRows(m_LayerCollisionMatrix.data());
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager);

void PhysicsManager::PadLayerMatrix(std::vector<uint32_t>& rows)
{
    rows.resize(kPhysicsLayerCount, kAllLayersCollide);
}

void PhysicsManager::ApplyReadLimits(float sleepThreshold, float contactOffset, int32_t iterations,
                                     int32_t velocityIterations)
{
    if (g_Kit.sdk == nullptr)
        return;
    SetSleepThreshold(sleepThreshold);
    SetDefaultContactOffset(contactOffset);
    SetDefaultSolverIterations(iterations);
    SetDefaultSolverVelocityIterations(velocityIterations);
}

void PhysicsManager::AfterLoad(int32_t)
{
    if (g_Kit.sdk == nullptr)
        return;
    if (g_Kit.scene != nullptr)
    {
        g_Kit.scene->setGravity(m_Gravity);
        g_Kit.scene->setBounceThresholdVelocity(m_BounceThreshold);
    }
    if (GetGlobalManagerOrNull(kPhysicsManagerSlot) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::ResetToDefaults()
{
    m_EventRecords.ClearTriggerPairs();
    if (g_Kit.sdk == nullptr)
        return;
    m_Gravity = kDefaultGravity;
    m_BounceThreshold = 2.0f;
    m_LayerCollisionMatrix.assign(kPhysicsLayerCount, kAllLayersCollide);
    SetPhysicsLayerCollisionRows(m_LayerCollisionMatrix.data());
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
}

void PhysicsManager::SetDefaultMaterial(int32_t materialInstanceID)
{
    m_DefaultMaterial.instanceID = materialInstanceID;
    if (g_Kit.sdk != nullptr)
        ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    Object* named = m_DefaultMaterial.instanceID != 0 ? Object::FindByInstanceID(m_DefaultMaterial.instanceID) : nullptr;
    if (named != nullptr && named->IsDerivedFrom(g_PhysicMaterialClassRecord))
    {
        static_cast<PhysicMaterial*>(named)->ApplyToDefaultPxMaterial();
        return;
    }
    // No material named: the kit's first material takes a reset material's values.
    if (PhysicsKit::KitMaterial* material = GetDefaultKitMaterial())
    {
        material->setDynamicFriction(0.6f);
        material->setStaticFriction(0.6f);
        material->setRestitution(0.0f);
    }
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    PhysicsKit::KitScene* scene = g_Kit.scene;
    if (scene == nullptr)
        return;
    scene->setGravity(gravity);
    if (ClothInterface* cloth = GetClothInterface())
        cloth->SetGravity(gravity);
    const uint32_t count = scene->getNbActors(PhysicsKit::kActorRigidDynamic);
    for (uint32_t start = 0; start < count; start += 64)
    {
        PhysicsKit::KitRigidActor* actors[64];
        const uint32_t got = scene->getActors(PhysicsKit::kActorRigidDynamic, actors, 64, start);
        for (uint32_t i = 0; i < got; ++i)
            static_cast<PhysicsKit::KitRigidDynamic*>(actors[i])->wakeUp();
    }
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (g_Kit.sdk == nullptr)
        return;
    if (!(offset > 0.0f))
    {
        LogError(kContactOffsetMustBePositive);
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (g_Kit.sdk == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (g_Kit.scene != nullptr)
        g_Kit.scene->setBounceThresholdVelocity(threshold);
}

void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (g_Kit.sdk != nullptr)
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultSolverIterations(int32_t iterations)
{
    if (g_Kit.sdk != nullptr)
        m_DefaultSolverIterations = ClampIterations(iterations);
}

void PhysicsManager::SetDefaultSolverVelocityIterations(int32_t iterations)
{
    if (g_Kit.sdk != nullptr)
        m_DefaultSolverVelocityIterations = ClampIterations(iterations);
}

void PhysicsManager::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (layer1 < 0 || layer1 >= kPhysicsLayerCount || layer2 < 0 || layer2 >= kPhysicsLayerCount)
    {
        LogLayerError();
        return;
    }
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    const uint32_t bit2 = 1u << layer2;
    const uint32_t bit1 = 1u << layer1;
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~bit2;
        m_LayerCollisionMatrix[layer2] &= ~bit1;
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= bit2;
        m_LayerCollisionMatrix[layer2] |= bit1;
    }
    RefilterLayers(layer1, layer2);
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    if (a.IsIgnoring(b) == ignore)
        return;
    a.SetIgnoring(b, ignore);
    b.SetIgnoring(a, ignore);
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (layer1 < 0 || layer1 >= kPhysicsLayerCount || layer2 < 0 || layer2 >= kPhysicsLayerCount)
    {
        LogLayerError();
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::RefilterLayers(int32_t layer1, int32_t layer2)
{
    PhysicsKit::KitScene* scene = g_Kit.scene;
    if (scene == nullptr)
        return;
    // Static actors are not visited: their pairs meet a dynamic actor's shape, which is re-filtered.
    const uint32_t actorCount = scene->getNbActors(PhysicsKit::kActorRigidDynamic);
    RefilterBuffer<PhysicsKit::KitRigidActor*> actors(actorCount);
    if (actors.Data() == nullptr)
        return;
    scene->getActors(PhysicsKit::kActorRigidDynamic, actors.Data(), actorCount, 0);
    for (uint32_t a = 0; a < actorCount; ++a)
    {
        PhysicsKit::KitRigidActor& actor = *actors.Data()[a];
        const uint32_t shapeCount = actor.getNbShapes();
        RefilterBuffer<PhysicsKit::KitShape*> shapes(shapeCount);
        if (shapes.Data() == nullptr)
            continue;
        actor.getShapes(shapes.Data(), shapeCount, 0);
        for (uint32_t s = 0; s < shapeCount; ++s)
        {
            PhysicsKit::KitShape& shape = *shapes.Data()[s];
            const PhysicsKit::KitFilterData data = shape.getSimulationFilterData();
            const int32_t layer = static_cast<int32_t>(data.word0 & 0xFF);
            if (layer == layer1 || layer == layer2)
                shape.setSimulationFilterData(data);
        }
    }
}

// ---- The kit objects --------------------------------------------------------------------------

void PhysicsManager::InitializeClass()
{
    RegisterPhysicsRenamedFields();
    // Queries answer "nothing hit" without a scene, so the interface does not wait for the SDK.
    InstallPhysicsQueryInterface();
    if (g_Kit.sdk != nullptr)
        return;
    PhysicsKit::AllocatorCallback* allocator = GetPhysicsAllocatorCallback();
    PhysicsKit::ErrorCallback* errors = GetPhysicsErrorCallback();
    PhysicsKit::KitSdk* sdk = allocator != nullptr && errors != nullptr
                                  ? PhysicsKit::CreateSdk(PhysicsKit::kKitVersion, PhysicsKit::KitTolerancesScale(),
                                                          *allocator, *errors)
                                  : nullptr;
    if (sdk == nullptr)
    {
        LogError(kCouldNotLoadPhysics);
        return;
    }
    sdk->setErrorLevel(kKitErrorLevel);
    g_Kit.sdk = sdk;
    PhysicsKit::RegisterHeightFields(*sdk);
    g_Kit.extensions = PhysicsKit::InitExtensions(*sdk);
    if (!g_Kit.extensions)
        LogError(kExtensionsFailed);
    g_Kit.cooking = PhysicsKit::CreateCooking(PhysicsKit::kKitVersion, *sdk,
                                              PhysicsKit::KitCookingParams(sdk->getTolerancesScale()));
    CreatePhysicsScene(false, true);
    // The wheel module's scene resources exist already; its kit support starts after them.
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->InitializeVehicleSDK();
    CreateControllerManager();
    if (ClothInterface* cloth = GetClothInterface())
        cloth->Initialize();
    // A full list has reported itself; the scene is then never made again on unload.
    GetEngineCallbackLists().objectsUnloaded.Register(&RecreatePhysicsSceneIfEmpty);
}

void PhysicsManager::CleanupClass()
{
    GetEngineCallbackLists().objectsUnloaded.Unregister(&RecreatePhysicsSceneIfEmpty);
    RemovePhysicsQueryInterface();
    ForgetReportedDeferredMessages();
    if (g_Kit.sdk == nullptr)
        return;
    ReleaseControllerManager();
    ReleasePhysicsScene();
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->CleanupVehicleSDK();
    // The SDK frees the kit materials it still holds: no material may keep a pointer to one.
    ReleaseAllPhysicMaterials();
    if (g_Kit.cooking != nullptr)
        g_Kit.cooking->release();
    g_Kit.cooking = nullptr;
    if (g_Kit.extensions)
        PhysicsKit::CloseExtensions();
    g_Kit.extensions = false;
    // The SDK frees what is left, the default material among it.
    g_Kit.sdk->release();
    g_Kit.sdk = nullptr;
    g_Kit.defaultMaterial = nullptr;
    DestroyColliderIdentities();
}

bool CreatePhysicsScene(bool enableAdaptiveForce, bool enablePCM)
{
    if (g_Kit.sdk == nullptr || g_Kit.scene != nullptr)
        return false;
    PhysicsKit::KitSceneDesc desc(g_Kit.sdk->getTolerancesScale());
    desc.gravity = kDefaultGravity;
    desc.filterShader = &PhysicsFilterShader;
    desc.cpuDispatcher = GetPhysicsCpuDispatcher();
    desc.flags = PhysicsKit::kSceneEnableCCD | (enableAdaptiveForce ? PhysicsKit::kSceneAdaptiveForce : 0u) |
                 (enablePCM ? PhysicsKit::kSceneEnablePCM : 0u);
    g_Kit.scene = desc.cpuDispatcher != nullptr ? g_Kit.sdk->createScene(desc) : nullptr;
    if (g_Kit.scene == nullptr)
        return false;
    g_Kit.scene->setGravity(kDefaultGravity);
    if (g_Kit.defaultMaterial == nullptr)
    {
        g_Kit.defaultMaterial = g_Kit.sdk->createMaterial(1.0f, 1.0f, 0.01f);
    }
    else
    {
        g_Kit.defaultMaterial->setStaticFriction(1.0f);
        g_Kit.defaultMaterial->setDynamicFriction(1.0f);
        g_Kit.defaultMaterial->setRestitution(0.01f);
    }
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->CreateVehicleSceneData();
    if (ClothInterface* cloth = GetClothInterface())
        cloth->ForgetScene();
    return true;
}

void ReleasePhysicsScene()
{
    if (g_Kit.scene == nullptr)
        return;
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->ReleaseVehicleSceneData();
    if (ClothInterface* cloth = GetClothInterface())
        cloth->ReleaseScene();
    g_Kit.scene->release();
    g_Kit.scene = nullptr;
}

void RecreatePhysicsSceneIfEmpty()
{
    PhysicsKit::KitScene* scene = g_Kit.scene;
    if (g_Kit.sdk == nullptr || scene == nullptr)
        return;
    scene->fetchResults(true);
    if (scene->getNbActors(PhysicsKit::kActorRigidDynamic | PhysicsKit::kActorRigidStatic) != 0)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    ReleaseAllPhysicMaterials();
    ReleasePhysicsScene();
    CreatePhysicsScene(manager != nullptr && manager->GetEnableAdaptiveForce(),
                       manager == nullptr || manager->GetEnablePCM());
    RecreateControllerManager();
    RecreateAllPhysicMaterials();
    if (manager != nullptr)
    {
        manager->GetEventRecords().ClearTriggerPairs();
        manager->AfterLoad(0);
    }
}

PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetGlobalManagerOrNull(kPhysicsManagerSlot));
}

PhysicsKit::KitSdk* GetPhysicsSDK()
{
    return g_Kit.sdk;
}

PhysicsKit::KitScene* GetPhysicsScene()
{
    return g_Kit.scene;
}

PhysicsKit::KitCooking* GetPhysicsCooking()
{
    return g_Kit.cooking;
}

PhysicsKit::KitMaterial* GetDefaultKitMaterial()
{
    if (g_Kit.sdk == nullptr || g_Kit.sdk->getNbMaterials() == 0)
        return nullptr;
    PhysicsKit::KitMaterial* material = nullptr;
    g_Kit.sdk->getMaterials(&material, 1, 0);
    return material;
}

bool IsVisualDebuggerConnected()
{
    return false;
}
