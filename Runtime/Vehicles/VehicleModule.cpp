#include "Runtime/Vehicles/VehicleModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Vehicles/WheelCollider.h"

#include <cstring>
#include <new>

// Generated from the module's binding manifest.
void InstallVehiclesScriptingBindings();

namespace VehicleMessages
{
const char* const kRequiresRigidbody = "WheelCollider requires an attached Rigidbody to function.";
const char* const kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
// Two spaces after the first full stop: logs are matched on this text.
const char* const kMaximumWheels = "Could not create wheel collider.  Maximum number of wheels per actor is 20.";
const char* const kInvalidSubsteps = "Invalid configuration of vehicle substeps.";
const char* const kTooManyVehicles =
    "Could not create wheel collider. The scene already holds 65534 vehicles, the most whose wheels can tell their own "
    "vehicle apart.";
} // namespace VehicleMessages

namespace
{
using namespace PhysicsKit;

constexpr uint32_t kReservedVehicles = 256;
constexpr uint32_t kInitialRaycasts = 128;
constexpr uint32_t kSpareRaycasts = 32;
constexpr uint32_t kShapeBatch = 8;

constinit bool g_VehicleModuleRegistered = false;
constinit VehicleRegistry g_Registry = {};

// The interface object: each operation forwards to the module function of its name.
class VehicleModuleInterface final : public PhysicsRuntimeInterface
{
public:
    bool HasVehicles() override { return ::HasVehicles(); }
    void ClearWheelContactsWithCollider(Collider& collider) override { ::ClearWheelContactsWithCollider(collider); }
    void SimulateVehicles(float stepSeconds) override { ::SimulateVehicles(stepSeconds); }
    void UpdateVehicleSprungMasses(KitVehicleWheels& vehicle, float totalMass) override
    {
        ::UpdateVehicleSprungMasses(vehicle, totalMass);
    }
    Collider* GetWheelCollider(KitVehicleWheels& vehicle, uint32_t slot) override
    {
        return static_cast<Collider*>(vehicle.mWheelsDynData.getUserData(slot));
    }
    void FlagVehicleChanged(uint32_t vehicleIndex) override { ::FlagVehicleChanged(vehicleIndex); }
    void InitializeVehicleSDK() override { ::InitializeVehicleSDK(); }
    void CreateVehicleSceneData() override { ::CreateVehicleSceneData(); }
    void ReleaseVehicleSceneData() override { ::ReleaseVehicleSceneData(); }
    void CleanupVehicleSDK() override { ::CleanupVehicleSDK(); }
    ~VehicleModuleInterface() = default;
};

bool ContainersExist()
{
    return g_Registry.m_Vehicles != nullptr;
}

void CreateContainersEntry(void*)
{
    CreateVehicleRegistryContainers();
}

void DestroyContainersEntry(void*)
{
    DestroyVehicleRegistryContainers();
}

WheelRaycastBuffers* AllocateRaycastBuffers(uint32_t capacity)
{
    const size_t size = sizeof(WheelRaycastBuffers) + capacity * (sizeof(KitRaycastQueryResult) + sizeof(KitRaycastHit));
    void* block = ZANTH_MALLOC_ALIGNED(kMemPhysics, size, 16);
    if (block == nullptr)
        return nullptr;
    WheelRaycastBuffers* buffers = static_cast<WheelRaycastBuffers*>(block);
    char* results = static_cast<char*>(block) + sizeof(WheelRaycastBuffers);
    buffers->m_Results = reinterpret_cast<KitRaycastQueryResult*>(results);
    buffers->m_Hits = reinterpret_cast<KitRaycastHit*>(results + capacity * sizeof(KitRaycastQueryResult));
    for (uint32_t i = 0; i < capacity; ++i)
    {
        new (&buffers->m_Results[i]) KitRaycastQueryResult();
        new (&buffers->m_Hits[i]) KitRaycastHit();
    }
    buffers->m_PreFilter = &WheelRaycastPreFilter;
    buffers->m_Reserved[0] = 0;
    buffers->m_Reserved[1] = 0;
    buffers->m_Capacity = capacity;
    return buffers;
}

KitBatchQuery* CreateWheelBatchQuery(const WheelRaycastBuffers& buffers)
{
    KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return nullptr;
    KitBatchQueryDesc desc;
    desc.preFilterShader = buffers.m_PreFilter;
    desc.reserved0 = buffers.m_Reserved[0];
    desc.reserved1 = buffers.m_Reserved[1];
    desc.userRaycastResultBuffer = buffers.m_Results;
    desc.userRaycastTouchBuffer = buffers.m_Hits;
    desc.raycastResultBufferSize = buffers.m_Capacity;
    desc.raycastTouchBufferSize = buffers.m_Capacity;
    return CreateBatchQuery(*scene, desc);
}

void ReleaseRaycastResources()
{
    if (g_Registry.m_RaycastBuffers != nullptr)
        ZANTH_FREE(kMemPhysics, g_Registry.m_RaycastBuffers);
    g_Registry.m_RaycastBuffers = nullptr;
    if (g_Registry.m_BatchQuery != nullptr)
        g_Registry.m_BatchQuery->release();
    g_Registry.m_BatchQuery = nullptr;
}

void QueueChanged(uint32_t index)
{
    g_Registry.m_ChangedIndices->push_back(index);
    g_Registry.m_ChangedSet->Set(index);
}

void StampVehicle(KitVehicleWheels& vehicle, uint32_t index)
{
    if (KitRigidDynamic* actor = vehicle.getRigidDynamicActor())
    {
        KitShape* shapes[kShapeBatch];
        const uint32_t count = actor->getNbShapes();
        for (uint32_t start = 0; start < count; start += kShapeBatch)
        {
            const uint32_t fetched = actor->getShapes(shapes, kShapeBatch, start);
            for (uint32_t i = 0; i < fetched; ++i)
            {
                KitFilterData data = shapes[i]->getQueryFilterData();
                StampVehicleIndex(data, index);
                shapes[i]->setQueryFilterData(data);
            }
        }
    }
    KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    for (uint32_t slot = 0; slot < vehicle.getNbWheelSlots(); ++slot)
    {
        KitFilterData data = sim.getSceneQueryFilterData(slot);
        StampVehicleIndex(data, index);
        sim.setSceneQueryFilterData(slot, data);
    }
}

Rigidbody* OwnerOf(const KitVehicleWheels& vehicle)
{
    KitRigidDynamic* actor = vehicle.getRigidDynamicActor();
    return actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}
} // namespace

// ---- Changed set -----------------------------------------------------------------------------

void VehicleChangedSet::Resize(uint32_t bitCount)
{
    const uint32_t wordCount = (bitCount + 31) / 32;
    uint32_t* words = wordCount != 0 ? static_cast<uint32_t*>(ZANTH_MALLOC_ALIGNED(m_Label, wordCount * 4, 4)) : nullptr;
    if (wordCount != 0 && words == nullptr)
        return;
    for (uint32_t i = 0; i < wordCount; ++i)
        words[i] = i < m_WordCount ? m_Words[i] : 0u;
    if (wordCount != 0 && (bitCount & 31) != 0)
        words[wordCount - 1] &= (1u << (bitCount & 31)) - 1u;
    if (m_Words != nullptr)
        ZANTH_FREE(m_Label, m_Words);
    m_Words = words;
    m_BitCount = bitCount;
    m_WordCount = wordCount;
}

void VehicleChangedSet::ClearAll()
{
    for (uint32_t i = 0; i < m_WordCount; ++i)
        m_Words[i] = 0;
}

void VehicleChangedSet::FreeWords()
{
    if (m_Words != nullptr)
        ZANTH_FREE(m_Label, m_Words);
    m_Words = nullptr;
    m_BitCount = 0;
    m_WordCount = 0;
}

// ---- Registration and lifetime -----------------------------------------------------------------

void RegisterVehicleModule()
{
    if (g_VehicleModuleRegistered)
        return;
    g_VehicleModuleRegistered = true;
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(146) == nullptr)
        RegisterVehicleClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterWheelColliderBindings);
    callbacks.moduleInitialize.Register(&InitializeVehicleModule);
    callbacks.moduleCleanup.Register(&CleanupVehicleModule);
    RegisterRuntimeInitCleanup(&CreateContainersEntry, &DestroyContainersEntry, 0, nullptr);
}

void RegisterVehicleClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &WheelCollider::Produce, "WheelCollider", "", 146,
                                              sizeof(WheelCollider), kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_WheelColliderClassRecord, &WheelCollider::InitializeClass,
                                              nullptr, nullptr});
}

void RegisterWheelColliderBindings()
{
    InstallVehiclesScriptingBindings();
}

void InitializeVehicleModule()
{
    // A program whose runtime table ran before the module was registered still gets them.
    CreateVehicleRegistryContainers();
    if (GetPhysicsRuntimeInterface() != nullptr)
        return;
    SetPhysicsRuntimeInterface(ZANTH_NEW(VehicleModuleInterface, kMemPhysics)());
}

void CleanupVehicleModule()
{
    PhysicsRuntimeInterface* module = GetPhysicsRuntimeInterface();
    if (module == nullptr)
        return;
    ZANTH_DELETE(static_cast<VehicleModuleInterface*>(module), kMemPhysics);
    SetPhysicsRuntimeInterface(nullptr);
}

void CreateVehicleRegistryContainers()
{
    if (ContainersExist())
        return;
    g_Registry.m_Vehicles = ZANTH_NEW(dynamic_array<KitVehicleWheels*>, kMemPhysics)(kMemPhysics);
    g_Registry.m_VehicleWheelQueryResults =
        ZANTH_NEW(dynamic_array<KitVehicleWheelQueryResult>, kMemPhysics)(kMemPhysics);
    g_Registry.m_ChangedIndices = ZANTH_NEW(dynamic_array<uint32_t>, kMemPhysics)(kMemPhysics);
    g_Registry.m_ChangedSet = ZANTH_NEW(VehicleChangedSet, kMemPhysics)(VehicleChangedSet{kMemDefault, nullptr, 0, 0});
}

void DestroyVehicleRegistryContainers()
{
    // A player whose start fails never releases its physics scene, so the scene's wheel resources
    // are still held here; the reset below would lose them.
    ReleaseRaycastResources();
    if (g_Registry.m_FrictionTable != nullptr)
        g_Registry.m_FrictionTable->release();
    g_Registry.m_FrictionTable = nullptr;
    if (!ContainersExist())
        return;
    ZANTH_DELETE(g_Registry.m_Vehicles, kMemPhysics);
    ZANTH_DELETE(g_Registry.m_VehicleWheelQueryResults, kMemPhysics);
    ZANTH_DELETE(g_Registry.m_ChangedIndices, kMemPhysics);
    g_Registry.m_ChangedSet->FreeWords();
    ZANTH_DELETE(g_Registry.m_ChangedSet, kMemPhysics);
    g_Registry = VehicleRegistry{};
}

VehicleRegistry& GetVehicleRegistry()
{
    return g_Registry;
}

void InitializeVehicleSDK()
{
    // The kit's answer is not used: without the support the vehicles simply never step.
    if (KitSdk* sdk = GetPhysicsSDK())
        InitVehicleSDK(*sdk);
}

void CreateVehicleSceneData()
{
    CreateVehicleRegistryContainers();
    g_Registry.m_Vehicles->reserve(kReservedVehicles);
    g_Registry.m_VehicleWheelQueryResults->reserve(kReservedVehicles);
    g_Registry.m_ChangedIndices->reserve(kReservedVehicles);
    if (g_Registry.m_ChangedSet->m_BitCount != kReservedVehicles)
        g_Registry.m_ChangedSet->Resize(kReservedVehicles);
    g_Registry.m_WheelSlotCount = 0;
    ReleaseRaycastResources();
    g_Registry.m_RaycastBuffers = AllocateRaycastBuffers(kInitialRaycasts);
    g_Registry.m_BatchQuery = g_Registry.m_RaycastBuffers != nullptr ? CreateWheelBatchQuery(*g_Registry.m_RaycastBuffers)
                                                                      : nullptr;
    if (g_Registry.m_FrictionTable != nullptr)
        g_Registry.m_FrictionTable->release();
    g_Registry.m_FrictionTable = KitVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (g_Registry.m_FrictionTable != nullptr)
    {
        const KitMaterial* materials[1] = {nullptr};
        const KitVehicleDrivableSurfaceType types[1] = {KitVehicleDrivableSurfaceType{0}};
        g_Registry.m_FrictionTable->setup(1, 1, materials, types);
    }
}

void ReleaseVehicleSceneData()
{
    ReleaseRaycastResources();
    if (g_Registry.m_FrictionTable != nullptr)
        g_Registry.m_FrictionTable->release();
    g_Registry.m_FrictionTable = nullptr;
    if (!ContainersExist())
        return;
    for (KitVehicleWheels* vehicle : *g_Registry.m_Vehicles)
    {
        if (vehicle == nullptr)
            continue;
        // The body and its wheels must not keep the vehicle that goes: they read as detached.
        if (Rigidbody* body = OwnerOf(*vehicle))
        {
            body->vehicle = nullptr;
            body->vehicleIndex = -1;
        }
        for (uint32_t slot = 0; slot < vehicle->getNbWheelSlots(); ++slot)
        {
            if (Collider* wheel = static_cast<Collider*>(vehicle->mWheelsDynData.getUserData(slot)))
                static_cast<WheelCollider*>(wheel)->Detach();
        }
        static_cast<KitVehicleNoDrive*>(vehicle)->release();
    }
    g_Registry.m_Vehicles->clear();
    g_Registry.m_VehicleWheelQueryResults->clear();
    g_Registry.m_ChangedIndices->clear();
    if (g_Registry.m_ChangedSet->m_Words != nullptr)
        g_Registry.m_ChangedSet->FreeWords();
    g_Registry.m_WheelSlotCount = 0;
}

void CleanupVehicleSDK()
{
    if (ContainersExist())
    {
        g_Registry.m_Vehicles->free_memory();
        g_Registry.m_VehicleWheelQueryResults->free_memory();
        g_Registry.m_ChangedIndices->free_memory();
    }
    CloseVehicleSDK();
}

// ---- Registry --------------------------------------------------------------------------------

uint32_t AddVehicle(KitVehicleWheels& vehicle, uint32_t resultCount, KitWheelQueryResult* results)
{
    CreateVehicleRegistryContainers();
    const uint32_t index = static_cast<uint32_t>(g_Registry.m_Vehicles->size());
    g_Registry.m_WheelSlotCount += (vehicle.getNbWheelSlots() + 3) & ~3u;
    g_Registry.m_Vehicles->push_back(&vehicle);
    g_Registry.m_VehicleWheelQueryResults->push_back(KitVehicleWheelQueryResult{results, resultCount});
    VehicleChangedSet& set = *g_Registry.m_ChangedSet;
    if (index < set.m_BitCount)
    {
        if (!set.Test(index))
            QueueChanged(index);
        return index;
    }
    g_Registry.m_ChangedIndices->push_back(index);
    set.Resize(index + 1);
    set.Set(index);
    return index;
}

void RemoveVehicle(KitVehicleWheels& vehicle, uint32_t index)
{
    g_Registry.m_WheelSlotCount = (g_Registry.m_WheelSlotCount - vehicle.getNbWheelSlots()) & ~3u;
    dynamic_array<KitVehicleWheels*>& vehicles = *g_Registry.m_Vehicles;
    dynamic_array<KitVehicleWheelQueryResult>& results = *g_Registry.m_VehicleWheelQueryResults;
    if (vehicles.empty())
        return;
    const uint32_t last = static_cast<uint32_t>(vehicles.size() - 1);
    VehicleChangedSet& set = *g_Registry.m_ChangedSet;
    if (index < last)
    {
        vehicles[index] = vehicles[last];
        if (!set.Test(index))
            QueueChanged(index);
        if (Rigidbody* moved = OwnerOf(*vehicles[index]))
            moved->vehicleIndex = static_cast<int32_t>(index);
        vehicles[last] = nullptr;
        results[index] = results[last];
        results[last] = KitVehicleWheelQueryResult{nullptr, 0};
    }
    if (last < set.m_BitCount)
        set.Clear(last);
    vehicles.pop_back();
    results.pop_back();
}

void FlagVehicleChanged(uint32_t index)
{
    if (!ContainersExist() || index >= g_Registry.m_ChangedSet->m_BitCount)
        return;
    if (!g_Registry.m_ChangedSet->Test(index))
        QueueChanged(index);
}

bool HasVehicles()
{
    return ContainersExist() && (!g_Registry.m_ChangedIndices->empty() || !g_Registry.m_Vehicles->empty());
}

void ClearWheelContactsWithCollider(Collider& collider)
{
    KitShape* shape = collider.GetShape();
    if (!ContainersExist() || shape == nullptr)
        return;
    for (const KitVehicleWheelQueryResult& pair : *g_Registry.m_VehicleWheelQueryResults)
    {
        for (uint32_t i = 0; i < pair.nbWheelQueryResults; ++i)
        {
            KitWheelQueryResult& result = pair.wheelQueryResults[i];
            if (result.tireContactShape != shape)
                continue;
            result.tireContactActor = nullptr;
            result.tireContactShape = nullptr;
            result.isInAir = true;
        }
    }
}

// ---- The step ----------------------------------------------------------------------------------

void SimulateVehicles(float timeStep)
{
    // Without the scene's resources (the kit refused one) there is nothing to step with.
    if (!ContainersExist() || g_Registry.m_RaycastBuffers == nullptr || g_Registry.m_BatchQuery == nullptr ||
        g_Registry.m_FrictionTable == nullptr)
        return;
    dynamic_array<KitVehicleWheels*>& vehicles = *g_Registry.m_Vehicles;
    VehicleChangedSet& set = *g_Registry.m_ChangedSet;
    for (uint32_t index : *g_Registry.m_ChangedIndices)
    {
        if (index >= set.m_BitCount || !set.Test(index))
            continue;
        set.Clear(index);
        if (index < vehicles.size() && vehicles[index] != nullptr)
            StampVehicle(*vehicles[index], index);
    }
    g_Registry.m_ChangedIndices->clear();
    if (set.m_BitCount != 0)
        set.ClearAll();

    if (g_Registry.m_RaycastBuffers->m_Capacity < g_Registry.m_WheelSlotCount)
    {
        ReleaseRaycastResources();
        g_Registry.m_RaycastBuffers = AllocateRaycastBuffers(g_Registry.m_WheelSlotCount + kSpareRaycasts);
        if (g_Registry.m_RaycastBuffers == nullptr)
            return;
        g_Registry.m_BatchQuery = CreateWheelBatchQuery(*g_Registry.m_RaycastBuffers);
        if (g_Registry.m_BatchQuery == nullptr)
            return;
    }
    if (vehicles.empty())
        return;
    const uint32_t count = static_cast<uint32_t>(vehicles.size());
    VehicleSuspensionRaycasts(g_Registry.m_BatchQuery, count, vehicles.data(), g_Registry.m_RaycastBuffers->m_Capacity,
                              g_Registry.m_RaycastBuffers->m_Results);
    KitScene* scene = GetPhysicsScene();
    const Vector3f gravity = scene != nullptr ? scene->getGravity() : Vector3f(0.0f, 0.0f, 0.0f);
    VehicleUpdates(timeStep, gravity, *g_Registry.m_FrictionTable, count, vehicles.data(),
                   g_Registry.m_VehicleWheelQueryResults->data());
}

KitQueryHitType WheelRaycastPreFilter(KitFilterData queryData, KitFilterData objectData, const void*, uint32_t,
                                      uint16_t&)
{
    const uint32_t ownStamp = queryData.word2 >> 16;
    if (ownStamp != 0 && ownStamp == (objectData.word2 >> 16))
        return kHitNone;
    if (queryData.word1 == 0 && queryData.word3 == 0)
        return kHitNone;
    // A shape that names no collider counts as no trigger.
    const Collider* collider = GetColliderFromFilterIdentity(objectData.word1, objectData.word3);
    if (collider != nullptr && collider->SupportsIsTrigger() && collider->GetIsTrigger())
        return kHitNone;
    if (const PhysicsManager* manager = GetPhysicsManager())
    {
        if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(queryData.word0 & 0xFFu),
                                             static_cast<int32_t>(objectData.word0 & 0xFFu)))
            return kHitNone;
    }
    if (queryData.word1 != 0 && objectData.word1 != 0 &&
        (IsIgnoringIdentity(queryData.word1, objectData.word1) || IsIgnoringIdentity(objectData.word1, queryData.word1)))
        return kHitNone;
    if (((queryData.word2 | objectData.word2) & kFilterNeverCollide) != 0)
        return kHitNone;
    return kHitBlock;
}

// ---- Sprung masses ---------------------------------------------------------------------------

void UpdateVehicleSprungMasses(KitVehicleWheels& vehicle, float totalMass)
{
    const uint32_t slots = vehicle.getNbWheelSlots();
    float masses[kMaxNbVehicleWheels];
    if (slots == 0)
    {
        VehicleComputeSprungMasses(0, nullptr, Vector3f(0.0f, 0.0f, 0.0f), totalMass, 1, masses);
        return;
    }
    Vector3f positions[kMaxNbVehicleWheels];
    uint32_t taken[kMaxNbVehicleWheels];
    uint32_t count = 0;
    KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    for (uint32_t slot = 0; slot < slots && slot < kMaxNbVehicleWheels; ++slot)
    {
        if (sim.getIsWheelDisabled(slot))
            continue;
        Collider* collider = static_cast<Collider*>(vehicle.mWheelsDynData.getUserData(slot));
        if (collider == nullptr)
            continue;
        WheelCollider& wheel = *static_cast<WheelCollider*>(collider);
        const int32_t index = wheel.GetWheelIndex();
        if (index < 0 || static_cast<uint32_t>(index) >= slots)
            continue;
        wheel.UpdateWheelOffsets();
        positions[count] = sim.getWheelCentreOffset(static_cast<uint32_t>(index));
        taken[count] = static_cast<uint32_t>(index);
        ++count;
    }
    VehicleComputeSprungMasses(count, positions, Vector3f(0.0f, 0.0f, 0.0f), totalMass, 1, masses);
    if (count == 0)
        return;
    bool negative = false;
    for (uint32_t k = 0; k < count; ++k)
        negative = negative || masses[k] < 0.0f;
    if (negative)
    {
        for (uint32_t k = 0; k < count; ++k)
            masses[k] = totalMass / static_cast<float>(count);
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        KitVehicleSuspensionData suspension = sim.getSuspensionData(taken[k]);
        // A NaN share is kept, as the kit computed it.
        suspension.mSprungMass = masses[k] < 0.00001f ? 0.00001f : masses[k];
        sim.setSuspensionData(taken[k], suspension);
    }
}
