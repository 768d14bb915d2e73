#pragma once
// Physics2DSettings (class 19, global manager slot 16): the project's 2D physics settings. World
// gravity, the step's iteration counts, the solver's run-time tuning values (this object is their
// only writer after start-up), the query and callback switches, the default material and the layer
// collision matrix, plus run-time debug-display values that nothing in the player draws with. Its
// class initialisation brings the 2D module state into being and its clean-up ends it.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/PhysicsMaterial2DReference.h"

#include <cstdint>
#include <vector>

class Physics2DSettings : public GlobalGameManager
{
public:
    enum
    {
        kLayerCount = 32,
    };

    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);
    ~Physics2DSettings() override;
    const ClassRecord* GetClassRecord() const override;

    // Gravity into the world, then the tuning values into the solver; nothing is clamped here.
    void AfterLoad(int32_t mode) override;
    // Iteration counts at least 1, the tuning values and the arrow scale into their ranges.
    void CheckConsistency() override;
    // Every field to its default, the solver record to the defaults' values, 32 rows that collide
    // with everything; the world's gravity stays.
    void ResetToDefaults() override;
    // Version 2. Version 1 stored the two query switches as "m_RaycastsHitTriggers" and
    // "m_RaycastsStartInColliders".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // ---- Stored settings ----------------------------------------------------------------------
    // Stored, then into the world; a non-zero gravity wakes every sleeping dynamic body with a
    // non-zero gravity scale.
    void SetGravity(const Vector2f& gravity);
    const Vector2f& GetGravity() const { return m_Gravity; }
    // Values below 1 become 1.
    void SetVelocityIterations(int32_t iterations);
    void SetPositionIterations(int32_t iterations);
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    // Each clamps its value, then rewrites the whole solver record.
    void SetVelocityThreshold(float value);
    void SetMaxLinearCorrection(float value);
    void SetMaxAngularCorrection(float degrees);
    void SetMaxTranslationSpeed(float value);
    void SetMaxRotationSpeed(float degreesPerSecond);
    // Clamped to 0.0001 .. 1.
    void SetMinPenetrationForPenalty(float value);
    void SetBaumgarteScale(float value);
    void SetBaumgarteTOIScale(float value);
    void SetTimeToSleep(float seconds);
    void SetLinearSleepTolerance(float value);
    void SetAngularSleepTolerance(float degreesPerSecond);
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    float GetBaumgarteTOIScale() const { return m_BaumgarteTimeOfImpactScale; }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    int32_t GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.instanceID; }
    void SetDefaultMaterialInstanceID(int32_t instanceID) { m_DefaultMaterial.instanceID = instanceID; }

    // ---- Run-time display values (not stored) -------------------------------------------------
    void SetAlwaysShowColliders(bool value) { m_AlwaysShowColliders = value; }
    void SetShowColliderSleep(bool value) { m_ShowColliderSleep = value; }
    void SetShowColliderContacts(bool value) { m_ShowColliderContacts = value; }
    void SetShowColliderAABB(bool value) { m_ShowColliderAABB = value; }
    // Clamped to 0.1 .. 1.
    void SetContactArrowScale(float value);
    void SetColliderAwakeColor(const ColorRGBA& color) { m_ColliderAwakeColor = color; }
    void SetColliderAsleepColor(const ColorRGBA& color) { m_ColliderAsleepColor = color; }
    void SetColliderContactColor(const ColorRGBA& color) { m_ColliderContactColor = color; }
    void SetColliderAABBColor(const ColorRGBA& color) { m_ColliderAABBColor = color; }
    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    const ColorRGBA& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    const ColorRGBA& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    const ColorRGBA& GetColliderContactColor() const { return m_ColliderContactColor; }
    const ColorRGBA& GetColliderAABBColor() const { return m_ColliderAABBColor; }

    // ---- Layer collision matrix (row A bit B set: layers A and B may collide) -------------------
    // Layers outside 0..31 log "Failed … : layer numbers must be between 0 and 31" and change
    // nothing; the getters then answer false and 0xFFFFFFFF.
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;
    // The rows as stored: a read matrix keeps the row count it was stored with.
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // The world's gravity from the settings, waking sleeping dynamic bodies unless it is zero.
    void ApplyGravity();
    // All eleven tuning values (and the two squares) into the solver's record.
    void ApplySolverSettings();

    // Registers the old field name, the after-unload world check, and makes the module state.
    static void InitializeClass();
    // Ends the module state.
    static void CleanupClass();

private:
    // The row of a layer, or 0xFFFFFFFF for a row the stored matrix does not have.
    uint32_t RowOf(int32_t layer) const;

    Vector2f m_Gravity;
    PhysicsMaterial2DReference m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    std::vector<uint32_t> m_LayerCollisionMatrix;

    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    bool m_ShowColliderAABB;
    float m_ContactArrowScale;
    ColorRGBA m_ColliderAwakeColor;
    ColorRGBA m_ColliderAsleepColor;
    ColorRGBA m_ColliderContactColor;
    ColorRGBA m_ColliderAABBColor;
};

// The manager in slot 16, or null.
Physics2DSettings* GetPhysics2DSettings();

extern ClassRecord g_Physics2DSettingsClassRecord;
