#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <cstdio>

constinit ClassRecord g_Physics2DSettingsClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace Physics2DSettingsDetail
{
// Every text the settings print.
const char* const kSettingsSource = "Runtime/Physics2D/Physics2DSettings";
const char* const kIgnoreLayerCollisionFailed = "Failed IgnoreLayerCollision : layer numbers must be between 0 and %d";
const char* const kGetIgnoreLayerCollisionFailed =
    "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d";
const char* const kSetLayerCollisionMaskFailed = "Failed SetLayerCollisionMask : layer numbers must be between 0 and %d";
const char* const kGetLayerCollisionMaskFailed = "Failed GetLayerCollisionMask : layer numbers must be between 0 and %d";

// The type-tree flag of the stored gravity node.
constexpr uint32_t kGravityMetaFlag = 0x200000;
constexpr uint32_t kAllLayersCollide = 0xFFFFFFFFu;
constexpr float kMinimumTuning = 0.0001f;
constexpr float kMaximumTuning = 1000000.0f;
constexpr float kDegreesToRadians = 0.017453292f;

void LogLayerError(const char* format)
{
    char text[96];
    snprintf(text, sizeof(text), format, Physics2DSettings::kLayerCount - 1);
    EmitLogMessage(text, 0, kSettingsSource, 0, kLogModeError, 0, 0, 0);
}

bool IsLayer(int32_t layer)
{
    return layer >= 0 && layer < Physics2DSettings::kLayerCount;
}

float ClampSetting(float value, float low, float high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}

float ClampTuning(float value)
{
    return ClampSetting(value, kMinimumTuning, kMaximumTuning);
}

int32_t AtLeastOne(int32_t iterations)
{
    return iterations < 1 ? 1 : iterations;
}
} // namespace Physics2DSettingsDetail

using namespace Physics2DSettingsDetail;

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, -9.81f), m_VelocityIterations(8), m_PositionIterations(3),
      m_VelocityThreshold(1.0f), m_MaxLinearCorrection(0.2f), m_MaxAngularCorrection(8.0f), m_MaxTranslationSpeed(100.0f),
      m_MaxRotationSpeed(360.0f), m_MinPenetrationForPenalty(0.01f), m_BaumgarteScale(0.2f),
      m_BaumgarteTimeOfImpactScale(0.75f), m_TimeToSleep(0.5f), m_LinearSleepTolerance(0.01f),
      m_AngularSleepTolerance(2.0f), m_QueriesHitTriggers(true), m_QueriesStartInColliders(true),
      m_ChangeStopsCallbacks(false), m_AlwaysShowColliders(false), m_ShowColliderSleep(true),
      m_ShowColliderContacts(false), m_ShowColliderAABB(false), m_ContactArrowScale(0.2f),
      m_ColliderAwakeColor(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f),
      m_ColliderAsleepColor(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f),
      m_ColliderContactColor(1.0f, 0.0f, 1.0f, 175.0f / 255.0f), m_ColliderAABBColor(1.0f, 1.0f, 0.0f, 64.0f / 255.0f)
{
}

Physics2DSettings::~Physics2DSettings() {}

const ClassRecord* Physics2DSettings::GetClassRecord() const
{
    return &g_Physics2DSettingsClassRecord;
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", kGravityMetaFlag);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    if (transfer.IsStoredVersion(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings);

void Physics2DSettings::SerializeRemap(PPtrRemapper& transfer)
{
    GlobalGameManager::SerializeRemap(transfer);
    PhysicsMaterial2DReference material = m_DefaultMaterial;
    transfer.Transfer(material, "m_DefaultMaterial");
    if (transfer.IsWritingBack())
        m_DefaultMaterial = material;
}

void Physics2DSettings::AfterLoad(int32_t mode)
{
    GlobalGameManager::AfterLoad(mode);
    ApplyGravity();
    ApplySolverSettings();
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_VelocityIterations = AtLeastOne(m_VelocityIterations);
    m_PositionIterations = AtLeastOne(m_PositionIterations);
    m_VelocityThreshold = ClampTuning(m_VelocityThreshold);
    m_MaxLinearCorrection = ClampTuning(m_MaxLinearCorrection);
    m_MaxAngularCorrection = ClampTuning(m_MaxAngularCorrection);
    m_MaxTranslationSpeed = ClampTuning(m_MaxTranslationSpeed);
    m_MaxRotationSpeed = ClampTuning(m_MaxRotationSpeed);
    m_BaumgarteScale = ClampTuning(m_BaumgarteScale);
    m_BaumgarteTimeOfImpactScale = ClampTuning(m_BaumgarteTimeOfImpactScale);
    m_TimeToSleep = ClampTuning(m_TimeToSleep);
    m_LinearSleepTolerance = ClampTuning(m_LinearSleepTolerance);
    m_AngularSleepTolerance = ClampTuning(m_AngularSleepTolerance);
    m_MinPenetrationForPenalty = ClampSetting(m_MinPenetrationForPenalty, kMinimumTuning, 1.0f);
    m_ContactArrowScale = ClampSetting(m_ContactArrowScale, 0.1f, 1.0f);
}

void Physics2DSettings::ResetToDefaults()
{
    GlobalGameManager::ResetToDefaults();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial.instanceID = 0;
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBA(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f);
    m_ColliderAsleepColor = ColorRGBA(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBA(1.0f, 0.0f, 1.0f, 175.0f / 255.0f);
    m_ColliderAABBColor = ColorRGBA(1.0f, 1.0f, 0.0f, 64.0f / 255.0f);
    // The defaults' solver values, written as constants rather than converted.
    b2SolverSettings defaults;
    defaults.angularSleepTolerance = 0.034906585f;
    defaults.linearSleepTolerance = 0.01f;
    defaults.timeToSleep = 0.5f;
    defaults.baumgarteTimeOfImpactScale = 0.75f;
    defaults.baumgarteScale = 0.2f;
    defaults.maxRotationSpeed = 6.2831855f;
    defaults.maxTranslationSpeed = 100.0f;
    defaults.maxAngularCorrection = 0.13962634f;
    defaults.maxLinearCorrection = 0.2f;
    defaults.velocityThreshold = 1.0f;
    defaults.minPenetrationForPenalty = 0.01f;
    b2SetSolverSettings(defaults);
    m_LayerCollisionMatrix.assign(kLayerCount, kAllLayersCollide);
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::ApplyGravity()
{
    if (!IsPhysics2DModuleInitialized())
        return;
    b2World* world = GetPhysics2DWorld();
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Against zero, not against the previous value: the same gravity set again still wakes.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() != b2_dynamicBody || body->m_gravityScale == 0.0f || body->IsAwake())
            continue;
        body->m_flags |= b2Body::e_awakeFlag;
        body->m_sleepTime = 0.0f;
    }
}

void Physics2DSettings::ApplySolverSettings()
{
    b2SolverSettings settings;
    settings.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
    settings.linearSleepTolerance = m_LinearSleepTolerance;
    settings.timeToSleep = m_TimeToSleep;
    settings.baumgarteTimeOfImpactScale = m_BaumgarteTimeOfImpactScale;
    settings.baumgarteScale = m_BaumgarteScale;
    settings.maxRotationSpeed = m_MaxRotationSpeed * kDegreesToRadians;
    settings.maxTranslationSpeed = m_MaxTranslationSpeed;
    settings.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    settings.maxLinearCorrection = m_MaxLinearCorrection;
    settings.velocityThreshold = m_VelocityThreshold;
    settings.minPenetrationForPenalty = m_MinPenetrationForPenalty;
    b2SetSolverSettings(settings);
}

void Physics2DSettings::SetVelocityIterations(int32_t iterations)
{
    m_VelocityIterations = AtLeastOne(iterations);
}

void Physics2DSettings::SetPositionIterations(int32_t iterations)
{
    m_PositionIterations = AtLeastOne(iterations);
}

void Physics2DSettings::SetVelocityThreshold(float value)
{
    m_VelocityThreshold = ClampTuning(value);
    ApplySolverSettings();
}

void Physics2DSettings::SetMaxLinearCorrection(float value)
{
    m_MaxLinearCorrection = ClampTuning(value);
    ApplySolverSettings();
}

void Physics2DSettings::SetMaxAngularCorrection(float degrees)
{
    m_MaxAngularCorrection = ClampTuning(degrees);
    ApplySolverSettings();
}

void Physics2DSettings::SetMaxTranslationSpeed(float value)
{
    m_MaxTranslationSpeed = ClampTuning(value);
    ApplySolverSettings();
}

void Physics2DSettings::SetMaxRotationSpeed(float degreesPerSecond)
{
    m_MaxRotationSpeed = ClampTuning(degreesPerSecond);
    ApplySolverSettings();
}

void Physics2DSettings::SetMinPenetrationForPenalty(float value)
{
    m_MinPenetrationForPenalty = ClampSetting(value, kMinimumTuning, 1.0f);
    ApplySolverSettings();
}

void Physics2DSettings::SetBaumgarteScale(float value)
{
    m_BaumgarteScale = ClampTuning(value);
    ApplySolverSettings();
}

void Physics2DSettings::SetBaumgarteTOIScale(float value)
{
    m_BaumgarteTimeOfImpactScale = ClampTuning(value);
    ApplySolverSettings();
}

void Physics2DSettings::SetTimeToSleep(float seconds)
{
    m_TimeToSleep = ClampTuning(seconds);
    ApplySolverSettings();
}

void Physics2DSettings::SetLinearSleepTolerance(float value)
{
    m_LinearSleepTolerance = ClampTuning(value);
    ApplySolverSettings();
}

void Physics2DSettings::SetAngularSleepTolerance(float degreesPerSecond)
{
    m_AngularSleepTolerance = ClampTuning(degreesPerSecond);
    ApplySolverSettings();
}

void Physics2DSettings::SetContactArrowScale(float value)
{
    m_ContactArrowScale = ClampSetting(value, 0.1f, 1.0f);
}

uint32_t Physics2DSettings::RowOf(int32_t layer) const
{
    // A stored matrix may be shorter than 32 rows: the missing rows collide with everything.
    const size_t row = static_cast<size_t>(layer);
    return row < m_LayerCollisionMatrix.size() ? m_LayerCollisionMatrix[row] : kAllLayersCollide;
}

void Physics2DSettings::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    if (!IsLayer(layerA) || !IsLayer(layerB))
    {
        LogLayerError(kIgnoreLayerCollisionFailed);
        return;
    }
    if (m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
    const uint32_t bitA = 1u << layerA;
    const uint32_t bitB = 1u << layerB;
    if (ignore)
    {
        m_LayerCollisionMatrix[static_cast<size_t>(layerA)] &= ~bitB;
        m_LayerCollisionMatrix[static_cast<size_t>(layerB)] &= ~bitA;
    }
    else
    {
        m_LayerCollisionMatrix[static_cast<size_t>(layerA)] |= bitB;
        m_LayerCollisionMatrix[static_cast<size_t>(layerB)] |= bitA;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (!IsLayer(layerA) || !IsLayer(layerB))
    {
        LogLayerError(kGetIgnoreLayerCollisionFailed);
        return false;
    }
    return (RowOf(layerA) & (1u << layerB)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (!IsLayer(layer))
    {
        LogLayerError(kSetLayerCollisionMaskFailed);
        return;
    }
    if (m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayersCollide);
    m_LayerCollisionMatrix[static_cast<size_t>(layer)] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int32_t layer) const
{
    if (!IsLayer(layer))
    {
        LogLayerError(kGetLayerCollisionMaskFailed);
        return kAllLayersCollide;
    }
    return RowOf(layer);
}

void Physics2DSettings::InitializeClass()
{
    RegisterRenamedField("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GetEngineCallbackLists().objectsUnloaded.Register(&RecreatePhysics2DWorldIfEmpty);
    InitializePhysics2DModule();
}

void Physics2DSettings::CleanupClass()
{
    GetEngineCallbackLists().objectsUnloaded.Unregister(&RecreatePhysics2DWorldIfEmpty);
    CleanupPhysics2DModule();
}

Physics2DSettings* GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings*>(GetGlobalManagerOrNull(kPhysics2DSettingsSlot));
}
