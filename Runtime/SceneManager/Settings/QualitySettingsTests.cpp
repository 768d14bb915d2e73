#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
class CountingScreen : public ScreenManager
{
public:
    void ReapplyResolution() override { ++reapplied; }
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    int reapplied = 0;
};

class CountingVRDevice : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override { ++invalidated; }
    int invalidated = 0;
};

class QualitySettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
        ASSERT_NE(nullptr, m_Settings);
        DestroyPlayerPrefsStore(nullptr);
        SetScreenManager(&m_Screen);
        SetVRInterface(&m_Device);
    }
    void TearDown() override
    {
        SetScreenManager(nullptr);
        SetVRInterface(nullptr);
        DestroyLODGroupRegistry();
        DestroyPlayerPrefsStore(nullptr);
        DestroyObjectNow(m_Settings);
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetAnisotropicFiltering(1);
    }

    QualitySetting& Level(int index) { return const_cast<QualitySetting&>(m_Settings->GetLevel(index)); }
    int Refreshes() const { return m_Screen.reapplied; }

    QualitySettings* m_Settings = nullptr;
    CountingScreen m_Screen;
    CountingVRDevice m_Device;
};

// The six standard levels, written out from the table of standard values.
struct StandardLevelRow
{
    const char* name;
    int pixelLights, shadows, shadowResolution, cascades;
    float distance;
    int blendWeights, textureQuality, aniso, antiAliasing, vSync;
    bool softParticles, softVegetation, reflectionProbes, billboards;
    float lodBias;
    int raycastBudget;
};
const StandardLevelRow kStandardLevelRows[] = {
    {"Fastest", 0, 0, 0, 1, 15, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
    {"Fast", 0, 0, 0, 1, 20, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
    {"Simple", 1, 1, 0, 1, 20, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
    {"Good", 2, 2, 1, 2, 40, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
    {"Beautiful", 3, 2, 2, 2, 70, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
    {"Fantastic", 4, 2, 2, 4, 150, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
};

void ExpectStandardLevel(const QualitySetting& level, const StandardLevelRow& row)
{
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.name, level.name.c_str());
    EXPECT_EQ(row.pixelLights, level.pixelLightCount);
    EXPECT_EQ(row.shadows, level.shadows);
    EXPECT_EQ(row.shadowResolution, level.shadowResolution);
    EXPECT_EQ(row.cascades, level.shadowCascades);
    EXPECT_EQ(row.distance, level.shadowDistance);
    EXPECT_EQ(row.blendWeights, level.blendWeights);
    EXPECT_EQ(row.textureQuality, level.textureQuality);
    EXPECT_EQ(row.aniso, level.anisotropicTextures);
    EXPECT_EQ(row.antiAliasing, level.antiAliasing);
    EXPECT_EQ(row.vSync, level.vSyncCount);
    EXPECT_EQ(row.softParticles, level.softParticles);
    EXPECT_EQ(row.softVegetation, level.softVegetation);
    EXPECT_EQ(row.reflectionProbes, level.realtimeReflectionProbes);
    EXPECT_EQ(row.billboards, level.billboardsFaceCameraPosition);
    EXPECT_EQ(row.lodBias, level.lodBias);
    EXPECT_EQ(row.raycastBudget, level.particleRaycastBudget);
    // The fields the table leaves at the constructor defaults.
    EXPECT_EQ(1, level.shadowProjection);
    EXPECT_EQ(3.0f, level.shadowNearPlaneOffset);
    EXPECT_EQ(1.0f / 3.0f, level.shadowCascade2Split);
    EXPECT_EQ(1.0f / 15.0f, level.shadowCascade4Split.x);
    EXPECT_EQ(0.2f, level.shadowCascade4Split.y);
    EXPECT_EQ(7.0f / 15.0f, level.shadowCascade4Split.z);
    EXPECT_EQ(0, level.maximumLODLevel);
    EXPECT_EQ(2, level.asyncUploadTimeSlice);
    EXPECT_EQ(4, level.asyncUploadBufferSize);
}

TEST_F(QualitySettingsTest, TheGeneratedTypeTreeIsTheStoredForm)
{
    m_Settings->ResetToDefaults();
    ExpectedTree expected;
    expected.Row(0, "Base", "QualitySettings", -1, 0x8000, 5)
        .Row(1, "m_CurrentQuality", "int", 4)
        .Row(1, "m_QualitySettings", "vector", -1, 0x8000)
        .ArrayOf(2, 0x8000)
        .Row(3, "data", "QualitySetting", -1, 0x8000, 2)
        .String(4, "name");
    for (const char* name : {"pixelLightCount", "shadows", "shadowResolution", "shadowProjection", "shadowCascades"})
        expected.Row(4, name, "int", 4);
    for (const char* name : {"shadowDistance", "shadowNearPlaneOffset", "shadowCascade2Split"})
        expected.Row(4, name, "float", 4);
    expected.Row(4, "shadowCascade4Split", "Vector3f", 12, 0x200000)
        .Row(5, "x", "float", 4, 0x200000)
        .Row(5, "y", "float", 4, 0x200000)
        .Row(5, "z", "float", 4, 0x200000);
    for (const char* name : {"blendWeights", "textureQuality", "anisotropicTextures", "antiAliasing"})
        expected.Row(4, name, "int", 4);
    expected.Row(4, "softParticles", "bool", 1)
        .Row(4, "softVegetation", "bool", 1, 0x1)
        .Row(4, "realtimeReflectionProbes", "bool", 1)
        .Row(4, "billboardsFaceCameraPosition", "bool", 1, 0x4000)
        .Row(4, "vSyncCount", "int", 4)
        .Row(4, "lodBias", "float", 4)
        .Row(4, "maximumLODLevel", "int", 4)
        .Row(4, "particleRaycastBudget", "int", 4)
        .Row(4, "asyncUploadTimeSlice", "int", 4)
        .Row(4, "asyncUploadBufferSize", "int", 4, 0x4000)
        .Row(1, "m_StrippedMaximumLODLevel", "int", 4);
    EXPECT_EQ(expected.rows, GeneratedRowsOf(*m_Settings));
}

TEST_F(QualitySettingsTest, AResetGivesTheSixStandardLevelsWithFantasticInForce)
{
    // A second reset over a level whose other fields were changed gives the same standard levels.
    m_Settings->ResetToDefaults();
    m_Settings->SetShadowProjection(0);
    m_Settings->SetShadowNearPlaneOffset(7.0f);
    m_Settings->SetMaximumLODLevel(2);
    m_Settings->SetAsyncUploadTimeSlice(9);
    m_Settings->ResetToDefaults();
    ASSERT_EQ(6, m_Settings->GetLevelCount());
    for (int i = 0; i < 6; ++i)
        ExpectStandardLevel(m_Settings->GetLevel(i), kStandardLevelRows[i]);
    EXPECT_EQ(5, m_Settings->GetCurrentIndex());
    dynamic_array<InlineString> names = m_Settings->GetNames();
    ASSERT_EQ(6u, names.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(kStandardLevelRows[i].name, names[i].c_str());
}

TEST_F(QualitySettingsTest, TheLevelsRoundTripThroughBothByteOrders)
{
    m_Settings->ResetToDefaults();
    Level(2).name = "Custom level with a long name";
    Level(2).shadowCascade4Split = Vector3f(0.1f, 0.5f, 0.9f);
    Level(2).asyncUploadBufferSize = 64;
    Level(4).softVegetation = false;
    m_Settings->SetCurrentIndex(2, false);
    for (bool swapped : {false, true})
    {
        QualitySettings* copy = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
        ASSERT_TRUE(RoundTripThroughMemory(*m_Settings, *copy, swapped)) << swapped;
        EXPECT_EQ(2, copy->GetCurrentIndex());
        EXPECT_STREQ("Custom level with a long name", copy->GetLevel(2).name.c_str());
        EXPECT_EQ(0.9f, copy->GetLevel(2).shadowCascade4Split.z);
        EXPECT_EQ(64, copy->GetLevel(2).asyncUploadBufferSize);
        EXPECT_FALSE(copy->GetLevel(4).softVegetation);
        EXPECT_TRUE(SerializedBytesEqual(WrittenBytesOf(*m_Settings), WrittenBytesOf(*copy)));
        DestroyObjectNow(copy);
    }
}

TEST_F(QualitySettingsTest, TheConsistencyCheckRepairsEachStoredValue)
{
    struct Case
    {
        const char* what;
        void (*store)(QualitySetting&);
        bool (*holds)(const QualitySetting&);
    };
    const Case cases[] = {
        {"aa 1", [](QualitySetting& l) { l.antiAliasing = 1; }, [](const QualitySetting& l) { return l.antiAliasing == 0; }},
        {"aa 3", [](QualitySetting& l) { l.antiAliasing = 3; }, [](const QualitySetting& l) { return l.antiAliasing == 2; }},
        {"aa 6", [](QualitySetting& l) { l.antiAliasing = 6; }, [](const QualitySetting& l) { return l.antiAliasing == 4; }},
        {"aa 16", [](QualitySetting& l) { l.antiAliasing = 16; }, [](const QualitySetting& l) { return l.antiAliasing == 8; }},
        {"cascades 3", [](QualitySetting& l) { l.shadowCascades = 3; }, [](const QualitySetting& l) { return l.shadowCascades == 2; }},
        {"cascades 0", [](QualitySetting& l) { l.shadowCascades = 0; }, [](const QualitySetting& l) { return l.shadowCascades == 1; }},
        {"cascades 9", [](QualitySetting& l) { l.shadowCascades = 9; }, [](const QualitySetting& l) { return l.shadowCascades == 4; }},
        {"weights 0", [](QualitySetting& l) { l.blendWeights = 0; }, [](const QualitySetting& l) { return l.blendWeights == 1; }},
        {"weights 3", [](QualitySetting& l) { l.blendWeights = 3; }, [](const QualitySetting& l) { return l.blendWeights == 2; }},
        {"weights 7", [](QualitySetting& l) { l.blendWeights = 7; }, [](const QualitySetting& l) { return l.blendWeights == 4; }},
        {"bias 0", [](QualitySetting& l) { l.lodBias = 0.0f; }, [](const QualitySetting& l) { return l.lodBias == 0.01f; }},
        {"bias NaN", [](QualitySetting& l) { l.lodBias = std::numeric_limits<float>::quiet_NaN(); },
         [](const QualitySetting& l) { return l.lodBias == 0.01f; }},
        {"bias 0.02", [](QualitySetting& l) { l.lodBias = 0.02f; }, [](const QualitySetting& l) { return l.lodBias == 0.02f; }},
        {"lights -2", [](QualitySetting& l) { l.pixelLightCount = -2; }, [](const QualitySetting& l) { return l.pixelLightCount == 0; }},
        {"shadows 3", [](QualitySetting& l) { l.shadows = 3; }, [](const QualitySetting& l) { return l.shadows == 2; }},
        {"resolution 4", [](QualitySetting& l) { l.shadowResolution = 4; }, [](const QualitySetting& l) { return l.shadowResolution == 3; }},
        {"projection -1", [](QualitySetting& l) { l.shadowProjection = -1; }, [](const QualitySetting& l) { return l.shadowProjection == 0; }},
        {"distance -5", [](QualitySetting& l) { l.shadowDistance = -5.0f; }, [](const QualitySetting& l) { return l.shadowDistance == 0.0f; }},
        {"near -1", [](QualitySetting& l) { l.shadowNearPlaneOffset = -1.0f; }, [](const QualitySetting& l) { return l.shadowNearPlaneOffset == 0.0f; }},
        {"textures 11", [](QualitySetting& l) { l.textureQuality = 11; }, [](const QualitySetting& l) { return l.textureQuality == 10; }},
        {"aniso 3", [](QualitySetting& l) { l.anisotropicTextures = 3; }, [](const QualitySetting& l) { return l.anisotropicTextures == 2; }},
        {"vsync 5", [](QualitySetting& l) { l.vSyncCount = 5; }, [](const QualitySetting& l) { return l.vSyncCount == 2; }},
        {"lod level 8", [](QualitySetting& l) { l.maximumLODLevel = 8; }, [](const QualitySetting& l) { return l.maximumLODLevel == 7; }},
        {"lod level -1", [](QualitySetting& l) { l.maximumLODLevel = -1; }, [](const QualitySetting& l) { return l.maximumLODLevel == 0; }},
        // What the check leaves alone: the splits, the upload fields and the raycast budget.
        {"split 2", [](QualitySetting& l) { l.shadowCascade2Split = 2.0f; }, [](const QualitySetting& l) { return l.shadowCascade2Split == 2.0f; }},
        {"splits", [](QualitySetting& l) { l.shadowCascade4Split = Vector3f(-1.0f, 3.0f, 2.0f); },
         [](const QualitySetting& l) { return l.shadowCascade4Split.x == -1.0f && l.shadowCascade4Split.y == 3.0f; }},
        {"slice 90", [](QualitySetting& l) { l.asyncUploadTimeSlice = 90; }, [](const QualitySetting& l) { return l.asyncUploadTimeSlice == 90; }},
        {"buffer 1", [](QualitySetting& l) { l.asyncUploadBufferSize = 1; }, [](const QualitySetting& l) { return l.asyncUploadBufferSize == 1; }},
        {"budget -3", [](QualitySetting& l) { l.particleRaycastBudget = -3; }, [](const QualitySetting& l) { return l.particleRaycastBudget == -3; }},
    };
    for (const Case& c : cases)
    {
        m_Settings->ResetToDefaults();
        c.store(Level(1));
        m_Settings->CheckConsistency();
        EXPECT_TRUE(c.holds(m_Settings->GetLevel(1))) << c.what;
    }
}

TEST_F(QualitySettingsTest, AnEmptyListBecomesTheGoodLevelAndTheIndexIsClamped)
{
    m_Settings->CheckConsistency();
    ASSERT_EQ(1, m_Settings->GetLevelCount());
    ExpectStandardLevel(m_Settings->GetLevel(0), kStandardLevelRows[3]);
    EXPECT_EQ(0, m_Settings->GetCurrentIndex());

    // Stored data can name any level: the check keeps the index inside the list.
    struct StoredIndex
    {
        int32_t stored;
        int32_t clamped;
    };
    for (StoredIndex c : {StoredIndex{9, 5}, StoredIndex{-4, 0}, StoredIndex{3, 3}})
    {
        m_Settings->ResetToDefaults();
        m_Settings->SetCurrentIndex(0, false);
        QualitySettings* read = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
        dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
        memcpy(bytes.data(), &c.stored, sizeof(c.stored));
        ASSERT_TRUE(ReadSerializedDataFromVector(
            read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            bytes, 0, kMemTest));
        EXPECT_EQ(c.clamped, read->GetCurrentIndex()) << c.stored;
        DestroyObjectNow(read);
    }
}

TEST_F(QualitySettingsTest, SelectingALevelClampsTheIndexAndWritesThePreferenceEveryTime)
{
    m_Settings->ResetToDefaults();
    struct Case
    {
        int32_t requested;
        int32_t selected;
    };
    for (Case c : {Case{-3, 0}, Case{99, 5}, Case{2, 2}, Case{2, 2}})
    {
        PlayerPrefs::DeleteKey(kGraphicsQualityPreference);
        m_Settings->SetCurrentIndex(c.requested, false);
        EXPECT_EQ(c.selected, m_Settings->GetCurrentIndex()) << c.requested;
        EXPECT_TRUE(PlayerPrefs::HasKey(kGraphicsQualityPreference));
        EXPECT_EQ(c.selected, PlayerPrefs::GetInt(kGraphicsQualityPreference, -1));
    }
}

TEST_F(QualitySettingsTest, ApplyingPushesTextureSettingsAndTheLODRegistryWithTheStrippedLevel)
{
    m_Settings->ResetToDefaults();
    // Without a registry only the texture settings move.
    m_Settings->SetCurrentIndex(0, false);
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
    EXPECT_EQ(0, Texture::GetAnisotropicFiltering());

    CreateLODGroupRegistry();
    Level(4).maximumLODLevel = 1;
    m_Settings->SetCurrentIndex(4, false);
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());
    EXPECT_EQ(2, Texture::GetAnisotropicFiltering());
    EXPECT_EQ(1.5f, GetLODGroupRegistry()->m_LODBias);
    EXPECT_EQ(1, GetLODGroupRegistry()->m_MaximumLODLevel);

    // A stripped level of 2 is the floor for every level.
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    const int32_t stripped = 2;
    memcpy(bytes.data() + bytes.size() - sizeof(stripped), &stripped, sizeof(stripped));
    QualitySettings* read = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
    ASSERT_TRUE(ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemTest));
    EXPECT_EQ(2, read->GetStrippedMaximumLODLevel());
    read->SetCurrentIndex(0, false);
    EXPECT_EQ(0, read->GetLevel(0).maximumLODLevel);
    EXPECT_EQ(2, GetLODGroupRegistry()->m_MaximumLODLevel);
    EXPECT_EQ(0.3f, GetLODGroupRegistry()->m_LODBias);
    DestroyObjectNow(read);
}

TEST_F(QualitySettingsTest, TheScreenIsRefreshedOnlyForExpensiveChangesOfAntiAliasingOrVSync)
{
    m_Settings->ResetToDefaults();
    // Levels 3 and 4 of this list differ in shadows only; 4 and 5 in anti-aliasing; 2 and 3 in
    // vertical sync.
    Level(3) = m_Settings->GetLevel(2);
    Level(3).shadows = 0;
    Level(3).vSyncCount = 2;
    Level(4) = m_Settings->GetLevel(3);
    Level(4).shadows = 2;
    Level(5) = m_Settings->GetLevel(4);
    Level(5).antiAliasing = 8;
    struct Case
    {
        int32_t from;
        int32_t to;
        bool expensive;
        int refreshes;
    };
    const Case cases[] = {
        {3, 4, true, 0}, {4, 3, false, 0}, {4, 5, false, 0}, {5, 4, true, 1}, {2, 3, true, 1}, {3, 2, false, 0},
        {2, 2, true, 0},
    };
    for (const Case& c : cases)
    {
        m_Settings->SetCurrentIndex(c.from, false);
        const int before = Refreshes();
        const int invalidatedBefore = m_Device.invalidated;
        m_Settings->SetCurrentIndex(c.to, c.expensive);
        EXPECT_EQ(c.refreshes, Refreshes() - before) << c.from << " to " << c.to;
        EXPECT_EQ(c.refreshes, m_Device.invalidated - invalidatedBefore) << c.from << " to " << c.to;
    }
    // Without a screen or a VR device the change is harmless.
    SetScreenManager(nullptr);
    SetVRInterface(nullptr);
    m_Settings->SetCurrentIndex(4, false);
    m_Settings->SetCurrentIndex(5, true);
}

TEST_F(QualitySettingsTest, SettersClampTheCurrentLevel)
{
    m_Settings->ResetToDefaults();
    m_Settings->SetCurrentIndex(1, false);
    m_Settings->SetShadows(7);
    m_Settings->SetShadowResolution(-1);
    m_Settings->SetShadowProjection(3);
    m_Settings->SetShadowCascades(3);
    m_Settings->SetShadowDistance(-2.0f);
    m_Settings->SetShadowNearPlaneOffset(-2.0f);
    m_Settings->SetShadowCascade2Split(1.5f);
    m_Settings->SetShadowCascade4Split(Vector3f(-0.5f, 0.25f, 4.0f));
    m_Settings->SetAsyncUploadTimeSlice(0);
    m_Settings->SetAsyncUploadBufferSize(1000);
    m_Settings->SetPixelLightCount(-4);
    m_Settings->SetSoftVegetation(true);
    const QualitySetting& level = m_Settings->GetLevel(1);
    EXPECT_EQ(2, level.shadows);
    EXPECT_EQ(0, level.shadowResolution);
    EXPECT_EQ(1, level.shadowProjection);
    EXPECT_EQ(2, level.shadowCascades);
    EXPECT_EQ(0.0f, level.shadowDistance);
    EXPECT_EQ(0.0f, level.shadowNearPlaneOffset);
    EXPECT_EQ(1.0f, level.shadowCascade2Split);
    EXPECT_EQ(0.0f, level.shadowCascade4Split.x);
    EXPECT_EQ(0.25f, level.shadowCascade4Split.y);
    EXPECT_EQ(1.0f, level.shadowCascade4Split.z);
    EXPECT_EQ(1, level.asyncUploadTimeSlice);
    EXPECT_EQ(512, level.asyncUploadBufferSize);
    // The light count is stored as given.
    EXPECT_EQ(-4, level.pixelLightCount);
    EXPECT_TRUE(level.softVegetation);
    // Other levels are untouched.
    ExpectStandardLevel(m_Settings->GetLevel(2), kStandardLevelRows[2]);
}

TEST_F(QualitySettingsTest, VSyncAndAntiAliasingSettersCheckAndRefreshOnlyWhenTheValueChanges)
{
    m_Settings->ResetToDefaults();
    m_Settings->SetCurrentIndex(3, false);
    m_Settings->SetVSyncCount(5);
    EXPECT_EQ(2, m_Settings->GetCurrent().vSyncCount);
    EXPECT_EQ(1, Refreshes());
    m_Settings->SetVSyncCount(2);
    EXPECT_EQ(1, Refreshes());
    m_Settings->SetAntiAliasing(3);
    EXPECT_EQ(2, m_Settings->GetCurrent().antiAliasing);
    EXPECT_EQ(2, Refreshes());
    m_Settings->SetAntiAliasing(2);
    EXPECT_EQ(2, Refreshes());
}

TEST_F(QualitySettingsTest, PushedSettersApplyOnlyChangesAndANaNBiasIsAlwaysOne)
{
    m_Settings->ResetToDefaults();
    m_Settings->SetCurrentIndex(5, false);
    CreateLODGroupRegistry();
    m_Settings->SetMasterTextureLimit(12);
    EXPECT_EQ(10, m_Settings->GetCurrent().textureQuality);
    EXPECT_EQ(10, Texture::GetMasterTextureLimit());
    m_Settings->SetAnisotropicFiltering(0);
    EXPECT_EQ(0, Texture::GetAnisotropicFiltering());
    m_Settings->SetMaximumLODLevel(3);
    EXPECT_EQ(3, GetLODGroupRegistry()->m_MaximumLODLevel);
    m_Settings->SetBlendWeights(3);
    EXPECT_EQ(2, m_Settings->GetCurrent().blendWeights);
    m_Settings->SetParticleRaycastBudget(-1);
    EXPECT_EQ(-1, m_Settings->GetCurrent().particleRaycastBudget);

    // An unchanged value applies nothing: the registry keeps what was put there meanwhile.
    GetLODGroupRegistry()->m_LODBias = 9.0f;
    m_Settings->SetLODBias(2.0f);
    EXPECT_EQ(9.0f, GetLODGroupRegistry()->m_LODBias);
    m_Settings->SetLODBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.01f, m_Settings->GetCurrent().lodBias);
    EXPECT_EQ(0.01f, GetLODGroupRegistry()->m_LODBias);
    EXPECT_EQ(0, Refreshes());
}

TEST_F(QualitySettingsTest, AfterLoadTakesThePreferenceClampedWithoutWritingItBack)
{
    m_Settings->ResetToDefaults();
    m_Settings->SetCurrentIndex(1, false);
    PlayerPrefs::DeleteKey(kGraphicsQualityPreference);
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(1, m_Settings->GetCurrentIndex());
    EXPECT_FALSE(PlayerPrefs::HasKey(kGraphicsQualityPreference));

    PlayerPrefs::SetInt(kGraphicsQualityPreference, 42);
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(5, m_Settings->GetCurrentIndex());
    EXPECT_EQ(42, PlayerPrefs::GetInt(kGraphicsQualityPreference, 0));
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());

    PlayerPrefs::SetInt(kGraphicsQualityPreference, 0);
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(0, m_Settings->GetCurrentIndex());
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
}

TEST_F(QualitySettingsTest, ALevelCountBeyondTheDataReadsAsTheGoodLevelAlone)
{
    m_Settings->ResetToDefaults();
    m_Settings->SetCurrentIndex(4, false);
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    // The count follows the current index; the first level's name follows the count.
    ASSERT_TRUE(OverstateCountBefore(bytes, {7, 0x74736146, 0x00747365}));
    QualitySettings* read = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
    {
        LogCapture log;
        ObjectTestFixtures::SilencedConsole quiet;
        ReadStreamedFrom(*read, bytes);
        EXPECT_FALSE(log.Entries().empty());
    }
    // No level was read, so the renderers find the one the check puts in: nothing reads past it.
    ASSERT_EQ(1, read->GetLevelCount());
    ExpectStandardLevel(read->GetLevel(0), kStandardLevelRows[3]);
    EXPECT_EQ(0, read->GetCurrentIndex());
    DestroyObjectNow(read);
}

TEST_F(QualitySettingsTest, AnEmptyListChangesNothingAndTheManagerIsFoundInItsSlot)
{
    m_Settings->SetCurrentIndex(3, true);
    m_Settings->SetShadows(1);
    m_Settings->SetVSyncCount(1);
    PlayerPrefs::SetInt(kGraphicsQualityPreference, 4);
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(0, m_Settings->GetLevelCount());
    EXPECT_EQ(0, m_Settings->GetCurrentIndex());
    // A previous index outside the list names nothing to compare with.
    m_Settings->ResetToDefaults();
    m_Settings->ApplySettings(99, true);
    m_Settings->ApplySettings(-1, true);
    EXPECT_EQ(0, Refreshes());
    DestroyObjectNow(m_Settings);
    m_Settings = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
    PlayerPrefs::DeleteKey(kGraphicsQualityPreference);

    EXPECT_EQ(nullptr, GetQualitySettingsOrNull());
    m_Settings->ResetToDefaults();
    SetGlobalManager(kQualitySettingsSlot, m_Settings);
    EXPECT_EQ(m_Settings, GetQualitySettingsOrNull());
    EXPECT_EQ(150.0f, GetCurrentShadowDistance());
    SetGlobalManager(kQualitySettingsSlot, nullptr);
}

TEST_F(QualitySettingsTest, AStreamedTexturesUploadWaitUsesTheCurrentLevelsBufferSize)
{
    // Without a manager in its slot, or with a manager of no levels, the upload's default.
    ASSERT_EQ(nullptr, GetQualitySettingsOrNull());
    EXPECT_EQ(4, GetAsyncUploadBufferSizeMB());
    ASSERT_EQ(0, m_Settings->GetLevelCount());
    SetGlobalManager(kQualitySettingsSlot, m_Settings);
    EXPECT_EQ(4, GetAsyncUploadBufferSizeMB());

    m_Settings->ResetToDefaults();
    Level(1).asyncUploadBufferSize = 64;
    Level(4).asyncUploadBufferSize = 512;
    const struct
    {
        int32_t level;
        int expected;
    } cases[] = {{1, 64}, {4, 512}, {2, 4}};
    for (const auto& c : cases)
    {
        m_Settings->SetCurrentIndex(c.level, false);
        EXPECT_EQ(c.expected, GetAsyncUploadBufferSizeMB()) << c.level;
    }
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    EXPECT_EQ(4, GetAsyncUploadBufferSizeMB());
}

// Older stored layouts, written as the build of that time wrote them.
struct QualityLevelVersion1
{
    InlineString name;
    int32_t pixelLightCount = 0;
    bool syncToVBL = false;

    static const char* GetTypeName() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(syncToVBL, "syncToVBL");
        transfer.Align();
    }
};

struct QualitySettingsVersion4
{
    int32_t m_CurrentQuality = 0;
    dynamic_array<QualitySetting> m_QualitySettings{kMemTest};
    bool storesStandalone = true;
    int32_t m_DefaultStandaloneQuality = 0;
    int32_t m_DefaultWebPlayerQuality = 0;

    static const char* GetTypeName() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        if (storesStandalone)
            transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(m_DefaultWebPlayerQuality, "m_DefaultWebPlayerQuality");
    }
};

struct QualitySettingsVersion2
{
    int32_t m_DefaultStandaloneQuality = 0;
    QualityLevelVersion1 levels[6];

    static const char* GetTypeName() { return "QualitySettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality");
        const char* const names[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        // "Beautiful" is missing from this data.
        for (int i = 0; i < 6; ++i)
            if (i != 4)
                transfer.Transfer(levels[i], names[i]);
    }
};

TEST_F(QualitySettingsTest, VersionFourDataGetsTheSixNamesAndItsStandaloneLevel)
{
    QualitySettingsVersion4 stored;
    stored.m_CurrentQuality = 0;
    stored.m_DefaultStandaloneQuality = 2;
    stored.m_DefaultWebPlayerQuality = 4;
    for (int i = 0; i < 6; ++i)
    {
        QualitySetting level;
        level.name = ("Level " + std::to_string(i)).c_str();
        level.pixelLightCount = 10 + i;
        stored.m_QualitySettings.push_back(level);
    }
    for (bool swapped : {false, true})
    {
        ASSERT_TRUE(ReadByNameFrom(stored, *m_Settings, swapped));
        ASSERT_EQ(6, m_Settings->GetLevelCount());
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_STREQ(kStandardLevelRows[i].name, m_Settings->GetLevel(i).name.c_str());
            EXPECT_EQ(10 + i, m_Settings->GetLevel(i).pixelLightCount);
        }
        EXPECT_EQ(2, m_Settings->GetCurrentIndex());
    }

    // Without the standalone default the level is 3; a list of another size keeps its names.
    stored.storesStandalone = false;
    stored.m_QualitySettings.pop_back();
    ASSERT_TRUE(ReadByNameFrom(stored, *m_Settings));
    ASSERT_EQ(5, m_Settings->GetLevelCount());
    EXPECT_EQ(3, m_Settings->GetCurrentIndex());
    EXPECT_STREQ("Level 0", m_Settings->GetLevel(0).name.c_str());
}

TEST_F(QualitySettingsTest, VersionTwoDataReadsTheNamedLevelsOverTheStandardOnes)
{
    QualitySettingsVersion2 stored;
    stored.m_DefaultStandaloneQuality = 1;
    for (int i = 0; i < 6; ++i)
    {
        stored.levels[i].name = ("Old " + std::to_string(i)).c_str();
        stored.levels[i].pixelLightCount = 20 + i;
        stored.levels[i].syncToVBL = i % 2 == 1;
    }
    ASSERT_TRUE(ReadByNameFrom(stored, *m_Settings));
    ASSERT_EQ(6, m_Settings->GetLevelCount());
    EXPECT_EQ(1, m_Settings->GetCurrentIndex());
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& level = m_Settings->GetLevel(i);
        SCOPED_TRACE(i);
        // Every level of data older than version 3 projects its shadows the old way.
        EXPECT_EQ(0, level.shadowProjection);
        if (i == 4)
        {
            // Not stored: the standard "Beautiful" level, vertical sync included.
            EXPECT_STREQ("Beautiful", level.name.c_str());
            EXPECT_EQ(3, level.pixelLightCount);
            EXPECT_EQ(1, level.vSyncCount);
            continue;
        }
        EXPECT_EQ(("Old " + std::to_string(i)), level.name.c_str());
        EXPECT_EQ(20 + i, level.pixelLightCount);
        // The old flag stood for one vertical blank per frame.
        EXPECT_EQ(i % 2 == 1 ? 1 : 0, level.vSyncCount);
        // What the old level did not store keeps the standard value of its position.
        EXPECT_EQ(kStandardLevelRows[i].lodBias, level.lodBias);
    }
}

TEST_F(QualitySettingsTest, CurrentDataReadByNameGivesWhatWasWritten)
{
    m_Settings->ResetToDefaults();
    m_Settings->SetCurrentIndex(1, false);
    Level(1).vSyncCount = 2;
    Level(0).name = "Renamed";
    QualitySettings* read = NewManager<QualitySettings>(g_QualitySettingsClassRecord);
    // The object's own layout, by name: every field found under its current name.
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    m_Settings->SerializeTypeTree(generator);
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    MemoryCacheReader cache(bytes);
    read->ResetToDefaults();
    ASSERT_TRUE(SafeReadObject(*read, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
    EXPECT_EQ(1, read->GetCurrentIndex());
    EXPECT_EQ(2, read->GetLevel(1).vSyncCount);
    EXPECT_STREQ("Renamed", read->GetLevel(0).name.c_str());
    EXPECT_TRUE(SerializedBytesEqual(bytes, WrittenBytesOf(*read)));
    DestroyObjectNow(read);
}
}
