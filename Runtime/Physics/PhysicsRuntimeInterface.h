#pragma once
// The wheel vehicle module as the 3D physics code reaches it: the module publishes one object with
// SetPhysicsRuntimeInterface (Runtime/Modules/Hooks/ModuleInterfaces.h) and every caller fetches it
// with GetPhysicsRuntimeInterface each time, leaving the call out while none is published. The
// operations stand in this order; none reports an error. Main thread only.

#include "Platform/PhysicsKit/VehicleSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Collider;

enum : uint32_t
{
    kMaxVehicleWheels = PhysicsKit::kMaxNbVehicleWheels,
};

class PhysicsRuntimeInterface
{
public:
    // True while a vehicle is registered or a vehicle index waits in the changed list.
    virtual bool HasVehicles() = 0;
    // No wheel result names the collider's shape as its contact afterwards.
    virtual void ClearWheelContactsWithCollider(Collider& collider) = 0;
    virtual void SimulateVehicles(float stepSeconds) = 0;
    // The enabled wheels share the body's stored mass as their sprung masses.
    virtual void UpdateVehicleSprungMasses(PhysicsKit::KitVehicleWheels& vehicle, float totalMass) = 0;
    // The wheel in the slot, null for a free slot (the slot is not range-checked).
    virtual Collider* GetWheelCollider(PhysicsKit::KitVehicleWheels& vehicle, uint32_t slot) = 0;
    virtual void FlagVehicleChanged(uint32_t vehicleIndex) = 0;
    virtual void InitializeVehicleSDK() = 0;
    virtual void CreateVehicleSceneData() = 0;
    virtual void ReleaseVehicleSceneData() = 0;
    virtual void CleanupVehicleSDK() = 0;

protected:
    // Made and freed by the module itself.
    ~PhysicsRuntimeInterface() = default;
};
