#pragma once
// The vehicle module: what exists once per physics scene for wheels. It keeps every kit vehicle of
// the scene in one dense registry (a vehicle's place is its vehicle index, carried as the vehicle
// stamp in the upper half of filter word 2 of its shapes and wheels), the buffers and the batch
// query through which all suspension raycasts run, and the tire friction table of the vehicle
// update. 3D physics reaches it only through the published `PhysicsRuntimeInterface`; the wheel
// components call the registry operations below directly.
//
// Main thread only, never while the scene steps.

#include "Platform/PhysicsKit/VehicleSupport.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Collider;
class TypeRegistry;

// One block: this header, then the raycast results, then one hit per raycast.
struct WheelRaycastBuffers
{
    PhysicsKit::KitRaycastQueryResult* m_Results;
    PhysicsKit::KitRaycastHit* m_Hits;
    PhysicsKit::KitBatchQueryPreFilterShader m_PreFilter;
    uintptr_t m_Reserved[2];
    uint32_t m_Capacity;
};

// One bit per vehicle index; bits past the bit count in the last word stay clear.
struct VehicleChangedSet
{
    MemoryLabel m_Label;
    uint32_t* m_Words;
    uint32_t m_BitCount;
    uint32_t m_WordCount;

    bool Test(uint32_t bit) const { return (m_Words[bit >> 5] & (1u << (bit & 31))) != 0; }
    void Set(uint32_t bit) { m_Words[bit >> 5] |= 1u << (bit & 31); }
    void Clear(uint32_t bit) { m_Words[bit >> 5] &= ~(1u << (bit & 31)); }
    // Exactly bitCount bits, the present ones kept (a smaller set is cut), new ones clear.
    void Resize(uint32_t bitCount);
    void ClearAll();
    void FreeWords();
};

struct VehicleRegistry
{
    dynamic_array<PhysicsKit::KitVehicleWheels*>* m_Vehicles;
    dynamic_array<PhysicsKit::KitVehicleWheelQueryResult>* m_VehicleWheelQueryResults;
    dynamic_array<uint32_t>* m_ChangedIndices;
    VehicleChangedSet* m_ChangedSet;
    uint32_t m_WheelSlotCount;
    WheelRaycastBuffers* m_RaycastBuffers;
    PhysicsKit::KitBatchQuery* m_BatchQuery;
    PhysicsKit::KitVehicleDrivableSurfaceToTireFrictionPairs* m_FrictionTable;
};

enum : uint32_t
{
    // Vehicle stamps are 16 bits, and stamp 0 means no vehicle.
    kMaxRegisteredVehicles = 65534,
};

// The module's registration for the player: the WheelCollider class, its bindings, the module's
// initialise and clean-up callbacks, the registry containers in the runtime initialisation table.
// Once per process.
void RegisterVehicleModule();
// The WheelCollider class alone (after the physics classes), for programs with a registry of their own.
void RegisterVehicleClasses(TypeRegistry& registry);
void RegisterWheelColliderBindings();
// Publishes and withdraws the interface object.
void InitializeVehicleModule();
void CleanupVehicleModule();
// The registry containers (the runtime initialisation table's work; programs without that table
// call them themselves). Creating twice keeps the first.
void CreateVehicleRegistryContainers();
void DestroyVehicleRegistryContainers();

VehicleRegistry& GetVehicleRegistry();

// The interface operations, also reachable without the interface.
void InitializeVehicleSDK();
void CreateVehicleSceneData();
void ReleaseVehicleSceneData();
void CleanupVehicleSDK();
bool HasVehicles();
void ClearWheelContactsWithCollider(Collider& collider);
void SimulateVehicles(float timeStep);
void FlagVehicleChanged(uint32_t vehicleIndex);
// The enabled wheels' offsets refreshed and the total mass shared among them.
void UpdateVehicleSprungMasses(PhysicsKit::KitVehicleWheels& vehicle, float totalMass);

// Registry changes of the wheel components. AddVehicle answers the new index; the wheels refuse a
// new vehicle beyond kMaxRegisteredVehicles before they add one.
uint32_t AddVehicle(PhysicsKit::KitVehicleWheels& vehicle, uint32_t resultCount, PhysicsKit::KitWheelQueryResult* results);
// The index alone decides which entry leaves; the vehicle gives its slot count.
void RemoveVehicle(PhysicsKit::KitVehicleWheels& vehicle, uint32_t vehicleIndex);

// The suspension raycast's filter: kHitNone for the wheel's own vehicle, a wheel that names no
// collider, triggers, layers that do not collide, ignored pairs and no-collision shapes; else a
// blocking hit.
PhysicsKit::KitQueryHitType WheelRaycastPreFilter(PhysicsKit::KitFilterData queryData,
                                                  PhysicsKit::KitFilterData objectData, const void* constantBlock,
                                                  uint32_t constantBlockSize, uint16_t& hitFlags);

// Writes index + 1 into the upper 16 bits of word 2, keeping the rest.
inline void StampVehicleIndex(PhysicsKit::KitFilterData& data, uint32_t vehicleIndex)
{
    data.word2 = (data.word2 & 0xFFFFu) | ((vehicleIndex + 1u) << 16);
}

// Messages of the wheels, kept together.
namespace VehicleMessages
{
extern const char* const kRequiresRigidbody;
extern const char* const kCouldNotCreateActor;
extern const char* const kMaximumWheels;
extern const char* const kInvalidSubsteps;
extern const char* const kTooManyVehicles;
} // namespace VehicleMessages
