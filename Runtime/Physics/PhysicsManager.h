#pragma once
// PhysicsManager: the global manager of 3D physics (class 55, slot 9 of "globalgamemanagers"). It
// holds the project's physics settings (gravity, thresholds, solver iteration defaults, query
// switches, the layer collision matrix) and sends them to the kit's one scene. The kit objects
// themselves (SDK, cooking, scene, default material) do not wait for it: the class initialisation
// makes them at start-up and the class clean-up releases them at shutdown; without them (start-up
// failed) the setters store only what their rules allow and nothing reaches the kit.
//
// Main thread, never while a step runs.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/PhysicMaterialReference.h"
#include "Runtime/Physics/PhysicsEvents.h"

#include <cstdint>
#include <vector>

class Collider;
class SceneQueryContext;

namespace PhysicsKit
{
class KitSdk;
class KitScene;
class KitCooking;
class KitMaterial;
}


class PhysicsManager : public GlobalGameManager, public PhysicsKit::SimulationEventCallback
{
public:
    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;
    const ClassRecord* GetClassRecord() const override;

    // Stops pointing the filter at its matrix and clears the slots that hold it.
    void PrepareForDestruction() override;
    // With the SDK: the scene's gravity and bounce threshold from the settings; then, when the
    // manager is in its slot, the default material.
    void AfterLoad(int32_t mode) override;
    // With the SDK only: gravity, bounce threshold, the matrix and the iteration counts.
    void ResetToDefaults() override;
    // Version 3: "m_Gravity", "m_DefaultMaterial", "m_BounceThreshold", "m_SleepThreshold",
    // "m_DefaultContactOffset", "m_DefaultSolverIterations", "m_DefaultSolverVelocityIterations",
    // "m_QueriesHitBackfaces", "m_QueriesHitTriggers", "m_EnableAdaptiveForce", "m_EnablePCM", an
    // alignment and "m_LayerCollisionMatrix". Version 1 stored "m_RaycastsHitTriggers".
    DECLARE_OBJECT_SERIALIZE();

    // ---- Settings -----------------------------------------------------------------------------
    // No effect for the stored value (exact comparison); else stored and sent to the scene, which
    // wakes its dynamic bodies.
    void SetGravity(const Vector3f& gravity);
    const Vector3f& GetGravity() const { return m_Gravity; }
    // Only with the SDK; 0 or less logs an error and keeps the old value.
    void SetDefaultContactOffset(float offset);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Only with the SDK; a different value also goes to the scene.
    void SetBounceThreshold(float threshold);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    // Only with the SDK; stored as is.
    void SetSleepThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    // Only with the SDK; clamped to 1..255.
    void SetDefaultSolverIterations(int32_t iterations);
    int32_t GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    void SetDefaultSolverVelocityIterations(int32_t iterations);
    int32_t GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitBackfaces(bool hit) { m_QueriesHitBackfaces = hit; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    int32_t GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.instanceID; }
    // Names the scene's default material (0 for none) and copies its values into the kit's first.
    void SetDefaultMaterial(int32_t materialInstanceID);

    // ---- Layers -------------------------------------------------------------------------------
    // Clears (ignore) or sets both bits of the pair; a changed pair re-filters, before the next
    // step, every shape of a dynamic actor on either layer. A layer outside 0..31 logs an error and
    // changes nothing.
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    // True when the pair's bit is clear; false (after the error) for a layer outside 0..31.
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    // Both colliders ignore (or stop ignoring) each other, re-filtering their shapes; nothing when
    // the first already does as asked.
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    // Always 32 rows.
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }


    // ---- Class initialisation and clean-up ----------------------------------------------------
    // Registers the old field names and makes the kit objects ("Couldn't load physics" when the
    // SDK cannot be made).
    static void InitializeClass();
    // Releases the kit objects in reverse order.
    static void CleanupClass();

    // ---- The scene's event callback: records only; the fixed step delivers. ----------------------
    void onConstraintBreak(PhysicsKit::KitConstraintInfo* constraints, uint32_t count) override;
    void onWake(PhysicsKit::KitRigidActor** actors, uint32_t count) override;
    void onSleep(PhysicsKit::KitRigidActor** actors, uint32_t count) override;
    void onContact(const PhysicsKit::KitContactPairHeader& header, const PhysicsKit::KitContactPair* pairs,
                   uint32_t count) override;
    void onTrigger(PhysicsKit::KitTriggerPair* pairs, uint32_t count) override;
    PhysicsEventRecords& GetEventRecords() { return m_EventRecords; }

    // Every scene query of the engine and scripts goes through the manager's one context.
    SceneQueryContext& GetSceneQueryContext() { return *m_SceneQueryContext; }

    // Fits a read matrix to 32 rows: missing rows collide with everything, extra rows go.
    static void PadLayerMatrix(std::vector<uint32_t>& rows);

private:
    // The read values that pass through the setter rules.
    void ApplyReadLimits(float sleepThreshold, float contactOffset, int32_t iterations, int32_t velocityIterations);
    void ApplyDefaultMaterial();
    void RefilterLayers(int32_t layer1, int32_t layer2);

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    bool m_EnablePCM;
    bool m_QueriesHitBackfaces;
    PhysicMaterialReference m_DefaultMaterial;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    // Row i bit j set: layers i and j collide. The filter shader reads it while a step runs.
    std::vector<uint32_t> m_LayerCollisionMatrix;
    PhysicsEventRecords m_EventRecords;
    SceneQueryContext* m_SceneQueryContext;
};

// The manager from slot 9, or null.
PhysicsManager* GetPhysicsManager();
// The kit objects: null before start-up or after a failed one.
PhysicsKit::KitSdk* GetPhysicsSDK();
PhysicsKit::KitScene* GetPhysicsScene();
PhysicsKit::KitCooking* GetPhysicsCooking();
// The SDK's material with index 0.
PhysicsKit::KitMaterial* GetDefaultKitMaterial();
// The kit has no visual debugger: always false.
bool IsVisualDebuggerConnected();

// The scene with CCD on, adaptive force and PCM as asked, gravity (0, -9.81, 0) and the default
// material reset to friction 1 and 1, restitution 0.01; ReleasePhysicsScene lets it go.
bool CreatePhysicsScene(bool enableAdaptiveForce, bool enablePCM);
void ReleasePhysicsScene();
// The scene-objects-unloaded callback: a scene left with no actor is made again with the
// manager's flags, then the manager's after-load runs again.
void RecreatePhysicsSceneIfEmpty();

extern ClassRecord g_PhysicsManagerClassRecord;
