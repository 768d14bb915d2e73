#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>

const char* const kGraphicsQualityPreference = "ZanthGraphicsQuality";

namespace
{
constexpr int32_t kDefaultAsyncUploadBufferSize = 4;

// The stored names of the six standard levels: their display names, and the fields under which
// data of version 3 and less stores them.
const char* const kStandardLevelNames[QualitySettings::kStandardLevelCount] = {
    "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic",
};

// The standard values, level by level.
struct StandardLevel
{
    int32_t pixelLightCount;
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowCascades;
    float shadowDistance;
    int32_t blendWeights;
    int32_t textureQuality;
    int32_t anisotropicTextures;
    int32_t antiAliasing;
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t particleRaycastBudget;
};

const StandardLevel kStandardLevels[QualitySettings::kStandardLevelCount] = {
    {0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};

// Field defaults of data older than version 5.
constexpr int32_t kDefaultStandaloneQuality = 3;
constexpr int32_t kDefaultWebPlayerQuality = 3;
constexpr int32_t kDefaultMobileQuality = 2;

constexpr float kMinimumLODBias = 0.01f;
constexpr int32_t kHighestMaximumLODLevel = 7;
constexpr int32_t kHighestTextureQuality = 10;

int32_t Clamp(int32_t value, int32_t minimum, int32_t maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

float NotNegative(float value)
{
    return value < 0.0f ? 0.0f : value;
}

// 1 for 0 or less, 4 above 4, 2 for 3.
int32_t ValidShadowCascades(int32_t cascades)
{
    if (cascades <= 0)
        return 1;
    if (cascades > 4)
        return 4;
    return cascades == 3 ? 2 : cascades;
}

// 0, 2, 4 or 8 samples: each value falls to the sample count at or below it.
int32_t ValidAntiAliasing(int32_t samples)
{
    if (samples <= 1)
        return 0;
    if (samples <= 3)
        return 2;
    if (samples <= 7)
        return 4;
    return 8;
}

int32_t ValidBlendWeights(int32_t weights)
{
    if (weights <= 0)
        return 1;
    if (weights > 4)
        return 4;
    return weights == 3 ? 2 : weights;
}

// Kept above 0.01; a NaN fails the test and becomes 0.01 too.
float ValidLODBias(float bias)
{
    return bias > kMinimumLODBias ? bias : kMinimumLODBias;
}

void CheckLevelConsistency(QualitySetting& level)
{
    level.pixelLightCount = std::max(0, level.pixelLightCount);
    level.shadows = Clamp(level.shadows, 0, 2);
    level.shadowResolution = Clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = Clamp(level.shadowProjection, 0, 1);
    level.shadowCascades = ValidShadowCascades(level.shadowCascades);
    level.antiAliasing = ValidAntiAliasing(level.antiAliasing);
    level.shadowDistance = NotNegative(level.shadowDistance);
    level.shadowNearPlaneOffset = NotNegative(level.shadowNearPlaneOffset);
    level.blendWeights = ValidBlendWeights(level.blendWeights);
    level.textureQuality = Clamp(level.textureQuality, 0, kHighestTextureQuality);
    level.anisotropicTextures = Clamp(level.anisotropicTextures, 0, 2);
    level.vSyncCount = Clamp(level.vSyncCount, 0, 2);
    level.lodBias = ValidLODBias(level.lodBias);
    level.maximumLODLevel = Clamp(level.maximumLODLevel, 0, kHighestMaximumLODLevel);
}

// 0 for a negative index, else at most the last level.
int32_t ClampLevelIndex(int32_t index, size_t count)
{
    if (index < 0)
        return 0;
    const int64_t last = static_cast<int64_t>(count) - 1;
    return static_cast<int32_t>(std::min<int64_t>(index, last));
}

// The int field of data older than version 5, with its default when it is not stored.
template<class TransferFunction>
int32_t TransferFormerInt(TransferFunction& transfer, const char* name, int32_t defaultValue)
{
    int32_t value = defaultValue;
    transfer.Transfer(value, name);
    return value;
}

// What a streamed texture's wait for its upload passes as the ring buffer's size.
int AsyncUploadBufferSizeOfQualitySettings()
{
    const QualitySettings* settings = GetQualitySettingsOrNull();
    if (settings == nullptr || settings->GetLevelCount() == 0)
        return kDefaultAsyncUploadBufferSize;
    return settings->GetCurrent().asyncUploadBufferSize;
}
}

QualitySetting::QualitySetting()
    : name(kStandardLevelNames[0], kMemString), pixelLightCount(0), shadows(0), shadowResolution(0),
      shadowProjection(1), shadowCascades(1), shadowDistance(15.0f), shadowNearPlaneOffset(3.0f),
      shadowCascade2Split(1.0f / 3.0f), shadowCascade4Split(1.0f / 15.0f, 0.2f, 7.0f / 15.0f), blendWeights(1),
      textureQuality(1), anisotropicTextures(0), antiAliasing(0), vSyncCount(0), softParticles(false),
      softVegetation(false), realtimeReflectionProbes(false), billboardsFaceCameraPosition(false), lodBias(0.3f),
      maximumLODLevel(0), particleRaycastBudget(4), asyncUploadTimeSlice(2),
      asyncUploadBufferSize(kDefaultAsyncUploadBufferSize)
{
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kMetaFlagHidden);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Align();

    // Only data read by name can be older: the flag stood for one vertical blank per frame.
    if (transfer.IsStoredVersionAtMost(1))
    {
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
}

ZANTH_INSTANTIATE_TRANSFER(QualitySetting);

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QualitySettings(label), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

QualitySettings::~QualitySettings()
{
}

const ClassRecord* QualitySettings::GetClassRecord() const
{
    return &g_QualitySettingsClassRecord;
}

void QualitySettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_QualitySettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<QualitySettings>, nullptr, nullptr, nullptr});
    SetAsyncUploadBufferSizeQuery(&AsyncUploadBufferSizeOfQualitySettings);
}

void QualitySettings::FillDefaultLevels(dynamic_array<QualitySetting>& levels)
{
    levels.clear();
    levels.resize(kStandardLevelCount);
    for (int i = 0; i < kStandardLevelCount; ++i)
    {
        const StandardLevel& standard = kStandardLevels[i];
        QualitySetting& level = levels[i];
        level.name = kStandardLevelNames[i];
        level.pixelLightCount = standard.pixelLightCount;
        level.shadows = standard.shadows;
        level.shadowResolution = standard.shadowResolution;
        level.shadowCascades = standard.shadowCascades;
        level.shadowDistance = standard.shadowDistance;
        level.blendWeights = standard.blendWeights;
        level.textureQuality = standard.textureQuality;
        level.anisotropicTextures = standard.anisotropicTextures;
        level.antiAliasing = standard.antiAliasing;
        level.vSyncCount = standard.vSyncCount;
        level.softParticles = standard.softParticles;
        level.softVegetation = standard.softVegetation;
        level.realtimeReflectionProbes = standard.realtimeReflectionProbes;
        level.billboardsFaceCameraPosition = standard.billboardsFaceCameraPosition;
        level.lodBias = standard.lodBias;
        level.particleRaycastBudget = standard.particleRaycastBudget;
    }
}

void QualitySettings::AfterLoad(int32_t mode)
{
    (void)mode;
    if (m_QualitySettings.empty())
        return;
    const int32_t stored = PlayerPrefs::GetInt(kGraphicsQualityPreference, m_CurrentQuality);
    m_CurrentQuality = ClampLevelIndex(stored, m_QualitySettings.size());
    ApplySettings(-1, false);
}

void QualitySettings::CheckConsistency()
{
    if (m_QualitySettings.empty())
    {
        dynamic_array<QualitySetting> standard(kMemTempAlloc);
        FillDefaultLevels(standard);
        m_QualitySettings.push_back(standard[kGoodLevel]);
    }
    for (QualitySetting& level : m_QualitySettings)
        CheckLevelConsistency(level);
    m_CurrentQuality = ClampLevelIndex(m_CurrentQuality, m_QualitySettings.size());
}

void QualitySettings::ResetToDefaults()
{
    FillDefaultLevels(m_QualitySettings);
    m_CurrentQuality = kFantasticLevel;
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");

    // Data read by name can be older; the other kinds meet only the current layout.
    if (transfer.IsStoredVersionAtMost(4))
    {
        // The level of standalone players was one of four defaults; the others are dropped.
        m_CurrentQuality = TransferFormerInt(transfer, "m_DefaultStandaloneQuality", kDefaultStandaloneQuality);
        TransferFormerInt(transfer, "m_DefaultWebPlayerQuality", kDefaultWebPlayerQuality);
        TransferFormerInt(transfer, "m_DefaultMobileQuality", kDefaultMobileQuality);
        TransferFormerInt(transfer, "m_EditorQuality", 0);
        if (m_QualitySettings.size() == kStandardLevelCount)
        {
            for (int i = 0; i < kStandardLevelCount; ++i)
                m_QualitySettings[i].name = kStandardLevelNames[i];
        }
    }
    if (transfer.IsStoredVersionAtMost(3))
    {
        // The six levels were fields of their own, named after the levels.
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        FillDefaultLevels(levels);
        for (int i = 0; i < kStandardLevelCount; ++i)
            transfer.Transfer(levels[i], kStandardLevelNames[i]);
        if (transfer.IsStoredVersionAtMost(2))
        {
            for (QualitySetting& level : levels)
                level.shadowProjection = 0;
        }
        m_QualitySettings.clear();
        for (const QualitySetting& level : levels)
            m_QualitySettings.push_back(level);
    }

    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");

    // The level in force is read in place by every renderer: no outside data may leave the list
    // empty or the index outside it.
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings);

dynamic_array<InlineString> QualitySettings::GetNames() const
{
    dynamic_array<InlineString> names(kMemDynamicArray);
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

QualitySetting* QualitySettings::CurrentLevel()
{
    if (m_QualitySettings.empty())
        return nullptr;
    return &m_QualitySettings[ClampLevelIndex(m_CurrentQuality, m_QualitySettings.size())];
}

void QualitySettings::SetCurrentIndex(int32_t index, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    const int32_t previous = m_CurrentQuality;
    m_CurrentQuality = ClampLevelIndex(index, m_QualitySettings.size());
    PlayerPrefs::SetInt(kGraphicsQualityPreference, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    const QualitySetting* level = CurrentLevel();
    if (level == nullptr)
        return;
    Texture::SetAnisotropicFiltering(level->anisotropicTextures);
    Texture::SetMasterTextureLimit(level->textureQuality, true);
    if (LODGroupRegistry* registry = GetLODGroupRegistry())
    {
        registry->m_LODBias = level->lodBias;
        registry->m_MaximumLODLevel = std::max(level->maximumLODLevel, m_StrippedMaximumLODLevel);
    }
    // A previous index outside the list names no level to compare with.
    if (!applyExpensiveChanges || previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[previousIndex];
    if (previous.antiAliasing != level->antiAliasing || previous.vSyncCount != level->vSyncCount)
        RefreshScreen();
}

void QualitySettings::RefreshScreen()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->ReapplyResolution();
    if (VRDeviceInterface* device = GetVRInterface())
        device->InvalidateEyeTextures();
}

void QualitySettings::SetPixelLightCount(int32_t count)
{
    if (QualitySetting* level = CurrentLevel())
        level->pixelLightCount = count;
}

void QualitySettings::SetShadows(int32_t shadows)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadows = Clamp(shadows, 0, 2);
}

void QualitySettings::SetShadowResolution(int32_t resolution)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowResolution = Clamp(resolution, 0, 3);
}

void QualitySettings::SetShadowProjection(int32_t projection)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowProjection = Clamp(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int32_t cascades)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowCascades = ValidShadowCascades(cascades);
}

void QualitySettings::SetShadowDistance(float distance)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowDistance = std::max(0.0f, distance);
}

void QualitySettings::SetShadowNearPlaneOffset(float offset)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowNearPlaneOffset = std::max(0.0f, offset);
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowCascade2Split = Clamp01(split);
}

void QualitySettings::SetShadowCascade4Split(const Vector3f& splits)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowCascade4Split = Vector3f(Clamp01(splits.x), Clamp01(splits.y), Clamp01(splits.z));
}

void QualitySettings::SetSoftParticles(bool enabled)
{
    if (QualitySetting* level = CurrentLevel())
        level->softParticles = enabled;
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    if (QualitySetting* level = CurrentLevel())
        level->softVegetation = enabled;
}

void QualitySettings::SetRealtimeReflectionProbes(bool enabled)
{
    if (QualitySetting* level = CurrentLevel())
        level->realtimeReflectionProbes = enabled;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled)
{
    if (QualitySetting* level = CurrentLevel())
        level->billboardsFaceCameraPosition = enabled;
}

void QualitySettings::SetAsyncUploadTimeSlice(int32_t milliseconds)
{
    if (QualitySetting* level = CurrentLevel())
        level->asyncUploadTimeSlice = Clamp(milliseconds, 1, 33);
}

void QualitySettings::SetAsyncUploadBufferSize(int32_t megabytes)
{
    if (QualitySetting* level = CurrentLevel())
        level->asyncUploadBufferSize = Clamp(megabytes, 2, 512);
}

void QualitySettings::SetVSyncCount(int32_t count)
{
    QualitySetting* level = CurrentLevel();
    if (level == nullptr || level->vSyncCount == count)
        return;
    level->vSyncCount = count;
    CheckConsistency();
    RefreshScreen();
}

void QualitySettings::SetAntiAliasing(int32_t samples)
{
    QualitySetting* level = CurrentLevel();
    if (level == nullptr || level->antiAliasing == samples)
        return;
    level->antiAliasing = samples;
    CheckConsistency();
    RefreshScreen();
}

template<class Value>
void QualitySettings::SetPushedValue(Value QualitySetting::*field, Value value)
{
    QualitySetting* level = CurrentLevel();
    // Compared as the field's type: a float NaN never equals the stored bias.
    if (level == nullptr || level->*field == value)
        return;
    level->*field = value;
    CheckConsistency();
    ApplySettings(-1, false);
}

void QualitySettings::SetMasterTextureLimit(int32_t limit)
{
    SetPushedValue(&QualitySetting::textureQuality, limit);
}

void QualitySettings::SetAnisotropicFiltering(int32_t mode)
{
    SetPushedValue(&QualitySetting::anisotropicTextures, mode);
}

void QualitySettings::SetLODBias(float bias)
{
    SetPushedValue(&QualitySetting::lodBias, bias);
}

void QualitySettings::SetMaximumLODLevel(int32_t level)
{
    SetPushedValue(&QualitySetting::maximumLODLevel, level);
}

void QualitySettings::SetParticleRaycastBudget(int32_t budget)
{
    SetPushedValue(&QualitySetting::particleRaycastBudget, budget);
}

void QualitySettings::SetBlendWeights(int32_t weights)
{
    SetPushedValue(&QualitySetting::blendWeights, weights);
}

QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetGlobalManager(kQualitySettingsSlot));
}

QualitySettings* GetQualitySettingsOrNull()
{
    // An object of another class in the slot is no QualitySettings.
    Object* manager = GetGlobalManagerOrNull(kQualitySettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_QualitySettingsClassRecord) ? static_cast<QualitySettings*>(manager) : nullptr;
}

float GetCurrentShadowDistance()
{
    return GetQualitySettings().GetCurrent().shadowDistance;
}
