#pragma once
// QualitySettings: the global game manager of slot 11 that holds the game's quality levels and the
// index of the level in force. Rendering, shadows, skinning, particles and texture uploads read the
// current level in place; selecting a level writes the player preference "ZanthGraphicsQuality" and
// pushes the few settings that need a push (texture filtering and size limit, LOD bias and maximum
// level, and, when asked, anti-aliasing and vertical sync through the screen).
//
// Setters clamp silently, and the consistency check repairs stored data the same way. Main thread
// only; nothing is locked.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// One quality level.
struct QualitySetting
{
    // The constructor defaults: a level named "Fastest" with the lowest settings.
    QualitySetting();

    InlineString name;
    int32_t pixelLightCount;
    // 0 off; 1 and 2 are the shadow renderer's modes.
    int32_t shadows;
    int32_t shadowResolution;
    int32_t shadowProjection;
    // 1, 2 or 4.
    int32_t shadowCascades;
    float shadowDistance;
    float shadowNearPlaneOffset;
    float shadowCascade2Split;
    Vector3f shadowCascade4Split;
    // Bone weights per vertex: 1, 2 or 4.
    int32_t blendWeights;
    // Master texture limit: top mip levels skipped.
    int32_t textureQuality;
    int32_t anisotropicTextures;
    // Multisample count: 0, 2, 4 or 8.
    int32_t antiAliasing;
    // Vertical blanks per presented frame, 0 for none.
    int32_t vSyncCount;
    bool softParticles;
    bool softVegetation;
    bool realtimeReflectionProbes;
    bool billboardsFaceCameraPosition;
    float lodBias;
    int32_t maximumLODLevel;
    int32_t particleRaycastBudget;
    // Milliseconds per frame and megabytes of ring buffer for asynchronous texture uploads.
    int32_t asyncUploadTimeSlice;
    int32_t asyncUploadBufferSize;

    static const char* GetTypeName() { return "QualitySetting"; }
    // Version 2; vSyncCount follows the four flags. Data of version 1 or less stores "syncToVBL".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
public:
    enum
    {
        kStandardLevelCount = 6,
        // "Good", the level an empty list gets.
        kGoodLevel = 3,
        // "Fantastic", the level in force after a reset.
        kFantasticLevel = 5,
    };

    // An empty list, no stripped LOD level, level 0.
    QualitySettings(MemoryLabel label, ObjectCreationMode mode);
    ~QualitySettings() override;
    const ClassRecord* GetClassRecord() const override;

    // Takes the level from the player preference (the stored level as its default), clamped, and
    // applies it; the preference is not written back.
    void AfterLoad(int32_t mode) override;
    // Gives an empty list the "Good" level, clamps every level's values and the current index.
    void CheckConsistency() override;
    // The six standard levels, "Fantastic" in force; the stripped LOD level is kept.
    void ResetToDefaults() override;

    // Version 5: "m_CurrentQuality", "m_QualitySettings", "m_StrippedMaximumLODLevel". Older data
    // read by name is converted (versions 4 and less: the default levels; 3 and less: six named
    // levels). Every read ends with the consistency check.
    DECLARE_OBJECT_SERIALIZE();

    // The factory of class 47, installed before the core classes register.
    static void InstallClassHooks();
    // Six constructor-default levels with the standard values.
    static void FillDefaultLevels(dynamic_array<QualitySetting>& levels);

    // The current level, read in place; the list must not be empty (a read, a reset or the
    // consistency check sees to that).
    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_QualitySettings.size()); }
    const QualitySetting& GetLevel(int32_t index) const { return m_QualitySettings[index]; }
    // The level names in level order.
    dynamic_array<InlineString> GetNames() const;
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // Selects the level (clamped into the list), writes the preference and applies it; there is
    // no early exit for the level in force. Nothing on an empty list.
    void SetCurrentIndex(int32_t index, bool applyExpensiveChanges);
    // Pushes the current level to the texture settings and the LOD registry; with
    // applyExpensiveChanges, and a previous level that differs in anti-aliasing or vertical sync,
    // the screen recreates its back buffer. previousIndex is read only with applyExpensiveChanges.
    void ApplySettings(int32_t previousIndex, bool applyExpensiveChanges);

    // Setters on the current level; nothing on an empty list.
    void SetPixelLightCount(int32_t count);
    void SetShadows(int32_t shadows);
    void SetShadowResolution(int32_t resolution);
    void SetShadowProjection(int32_t projection);
    void SetShadowCascades(int32_t cascades);
    void SetShadowDistance(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    void SetShadowCascade4Split(const Vector3f& splits);
    void SetSoftParticles(bool enabled);
    void SetSoftVegetation(bool enabled);
    void SetRealtimeReflectionProbes(bool enabled);
    void SetBillboardsFaceCameraPosition(bool enabled);
    void SetAsyncUploadTimeSlice(int32_t milliseconds);
    void SetAsyncUploadBufferSize(int32_t megabytes);
    // Unless unchanged: the value, the consistency check, then the screen recreates its back buffer.
    void SetVSyncCount(int32_t count);
    void SetAntiAliasing(int32_t samples);
    // Unless unchanged (a NaN bias always counts as a change): the value, the consistency check,
    // then ApplySettings(-1, false).
    void SetMasterTextureLimit(int32_t limit);
    void SetAnisotropicFiltering(int32_t mode);
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int32_t level);
    void SetParticleRaycastBudget(int32_t budget);
    void SetBlendWeights(int32_t weights);

private:
    QualitySetting* CurrentLevel();
    // The screen recreates its back buffer, and an installed VR device its eye targets.
    void RefreshScreen();
    template<class Value>
    void SetPushedValue(Value QualitySetting::*field, Value value);

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;
};

// The manager of slot 11; callers may assume it exists once the global managers are loaded.
QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsOrNull();
// The current level's shadow distance.
float GetCurrentShadowDistance();

// The player preference that keeps the selected level.
extern const char* const kGraphicsQualityPreference;
