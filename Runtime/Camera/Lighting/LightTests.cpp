// The Light component and its shared record: defaults and derived values, the consistency rules,
// copy on write, the stored form with its older layouts, the light list and the transform, and the
// halo and flare entries a light keeps in their managers.
#include "Runtime/Camera/Lighting/Light.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightListProbes.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
const bool g_LightClassForTests = AddCoreClassHookInstallerForTests(&Light::InstallClassHooks);

int g_ColorSpace = 0;
int TestColorSpace()
{
    return g_ColorSpace;
}

class LightTest : public LightingTestFixtures::LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        // The render manager makes the halo manager in the player.
        CreateHaloManager();
        Light::InitializeClass();
        GetMessageTable().ResolveHandlers();
        SetActiveColorSpaceQuery(&TestColorSpace);
        g_ColorSpace = 0;
    }
    void TearDown() override
    {
        DestroyObjects();
        DestroyHaloAndFlareManagers();
        LightingTest::TearDown();
        SetActiveColorSpaceQuery(nullptr);
        EXPECT_TRUE(GetLightList().IsEmpty());
    }

    // A reset light on a new game object, added the way a fresh component is.
    Light* NewLight(const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), bool active = true)
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(1.0f, 2.0f, 3.0f), rotation);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Light", active);
        Light* light = static_cast<Light*>(Object::CreateByFactory(&g_LightClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        light->ResetToDefaults();
        gameObject->AppendComponentPair(*light);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        light->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return light;
    }
    Light* NewLooseLight()
    {
        Light* light = static_cast<Light*>(NewObjectOf(g_LightClassRecord));
        light->ResetToDefaults();
        return light;
    }
};

std::vector<Light*> ListedLights()
{
    std::vector<Light*> lights;
    GetLightList().ForEach([&](Light& light) { lights.push_back(&light); });
    return lights;
}

TEST(SharedLightData, ANewRecordHasTheDefaultsAndTheUnrefreshedShaderRecord)
{
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % 16);
    EXPECT_EQ(kMemRenderer, data->GetMemoryLabel());
    EXPECT_EQ(kLightPoint, data->m_Type);
    EXPECT_EQ(10.0f, data->m_Range);
    EXPECT_EQ(30.0f, data->m_SpotAngle);
    EXPECT_EQ(3.7320507f, data->m_SpotCotangent);
    EXPECT_EQ(1.0352762f, data->m_SpotInvCosine);
    EXPECT_EQ(7.0533681f, data->m_AreaLightRange);
    EXPECT_EQ(kLightmappingRealtimeOnly, data->m_Lightmapping);
    EXPECT_EQ(-1, data->m_BakedIndex);
    EXPECT_EQ(0xFFFFFFFFu, data->m_CullingMask);
    EXPECT_EQ(0.05f, data->m_Shadows.m_Bias);
    EXPECT_EQ(0.4f, data->m_Shadows.m_NormalBias);
    EXPECT_EQ(0.2f, data->m_Shadows.m_NearPlane);
    EXPECT_EQ(-1, data->m_Shadows.m_Resolution);
    EXPECT_EQ(kLightDirectional, data->m_GpuLight.type);
    EXPECT_EQ(Vector4f(0, 0, 1, 1), data->m_GpuLight.spotDirection);
    EXPECT_EQ(kLightCommandBufferEventCount, data->m_CommandBuffers.GetCount());
    // The derived values of the defaults are what the record starts with.
    data->UpdateSpotValues();
    EXPECT_EQ(3.7320507f, data->m_SpotCotangent);
    EXPECT_EQ(1.0352762f, data->m_SpotInvCosine);
    EXPECT_EQ(7.0533681f, data->GetAreaLightRange());
    data->Release();
}

TEST(SharedLightData, ValidationClampsEveryStoredValue)
{
    struct Case
    {
        const char* what;
        void (*set)(SharedLightData&);
        bool (*check)(const SharedLightData&);
    };
    const Case cases[] = {
        {"angle 0", [](SharedLightData& d) { d.m_SpotAngle = 0.0f; }, [](const SharedLightData& d) { return d.m_SpotAngle == 1.0f; }},
        {"angle 200", [](SharedLightData& d) { d.m_SpotAngle = 200.0f; }, [](const SharedLightData& d) { return d.m_SpotAngle == 179.0f; }},
        {"type 7", [](SharedLightData& d) { d.m_Type = 7; }, [](const SharedLightData& d) { return d.m_Type == 3; }},
        {"type -4", [](SharedLightData& d) { d.m_Type = -4; }, [](const SharedLightData& d) { return d.m_Type == 0; }},
        {"NaN range", [](SharedLightData& d) { d.m_Range = std::nanf(""); }, [](const SharedLightData& d) { return d.m_Range == 0.0f; }},
        {"negative area", [](SharedLightData& d) { d.m_AreaSize = Vector2f(-1, -2); },
         [](const SharedLightData& d) { return d.m_AreaSize.x == 0.0f && d.m_AreaSize.y == 0.0f; }},
        {"near 0.05 at range 10", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 0.05f; },
         [](const SharedLightData& d) { return std::fabs(d.m_Shadows.m_NearPlane - 0.1f) < 1e-7f; }},
        {"near 0.05 at range 2",
         [](SharedLightData& d) {
             d.m_Range = 2.0f;
             d.m_Shadows.m_NearPlane = 0.05f;
         },
         [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 0.05f; }},
        {"near 12", [](SharedLightData& d) { d.m_Shadows.m_NearPlane = 12.0f; }, [](const SharedLightData& d) { return d.m_Shadows.m_NearPlane == 10.0f; }},
        {"bias and strength",
         [](SharedLightData& d) {
             d.m_Shadows.m_Bias = 11.0f;
             d.m_Shadows.m_NormalBias = -1.0f;
             d.m_Shadows.m_Strength = 2.0f;
         },
         [](const SharedLightData& d) {
             return d.m_Shadows.m_Bias == 10.0f && d.m_Shadows.m_NormalBias == 0.0f && d.m_Shadows.m_Strength == 1.0f;
         }},
        {"intensity kept", [](SharedLightData& d) { d.m_Intensity = 12.0f; }, [](const SharedLightData& d) { return d.m_Intensity == 12.0f; }},
    };
    for (const Case& c : cases)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        c.set(*data);
        data->Validate();
        EXPECT_TRUE(c.check(*data)) << c.what;
        data->Release();
    }
    for (int32_t mode : {0, 3, 5, 6, 7, 8, 16, -1})
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Lightmapping = mode;
        data->Validate();
        EXPECT_EQ(kLightmappingRealtimeOnly, data->m_Lightmapping) << mode;
        data->Release();
    }
    for (int32_t mode : {1, 2, 4})
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->m_Lightmapping = mode;
        data->Validate();
        EXPECT_EQ(mode, data->m_Lightmapping);
        data->Release();
    }
}

TEST(SharedLightData, DerivedValuesFollowTheSettings)
{
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    data->m_Intensity = 2.0f;
    Light::UpdateDerivedData(*data);
    EXPECT_EQ(4.5947938f, data->m_LinearColor.r);
    EXPECT_EQ(4.5947938f, data->m_LinearColor.b);
    EXPECT_EQ(2.0f, data->m_LinearColor.a);
    // In gamma space the shader colour is unconverted.
    EXPECT_EQ(2.0f, data->m_GpuLight.color.r);
    data->m_Intensity = 1.0f;
    data->m_Color = ColorRGBA(0.04045f, 1.0f, 0.5f, 1.0f);
    Light::UpdateDerivedData(*data);
    EXPECT_EQ(0.04045f / 12.92f, data->m_LinearColor.r);
    EXPECT_EQ(1.0f, data->m_LinearColor.g);
    // An area light dimmer than 0.005 reaches nowhere, rather than NaN.
    data->m_Intensity = 0.001f;
    EXPECT_EQ(0.0f, data->GetAreaLightRange());
    data->m_Intensity = 1.0f;
    data->m_AreaSize = Vector2f(4.0f, 2.0f);
    EXPECT_FLOAT_EQ(4.0f * 7.0533681f, data->GetAreaLightRange());
    // A point light at (1, 2, 3): position and attenuation.
    data->m_LightToWorld.MakeTranslation(Vector3f(1, 2, 3));
    data->m_Range = 5.0f;
    Light::UpdateDerivedData(*data);
    EXPECT_EQ(Vector4f(1, 2, 3, 1), data->m_GpuLight.position);
    EXPECT_EQ(1.0f, data->m_GpuLight.attenuation);
    EXPECT_EQ(-1.0f, data->m_GpuLight.spotAngle);
    // An unknown type logs and keeps the position part.
    LogCapture log;
    data->m_Type = 9;
    data->m_LightToWorld.MakeTranslation(Vector3f(7, 7, 7));
    data->UpdateGpuLight();
    EXPECT_EQ(1, log.Count(kUnsupportedLightTypeMessage));
    EXPECT_EQ(Vector4f(1, 2, 3, 1), data->m_GpuLight.position);
    EXPECT_EQ(9, data->m_GpuLight.type);
    data->Release();
}

TEST_F(LightTest, SpotCookiesMustBeSquareAndPointLightsTakeOnlyCubemaps)
{
    auto texture = [&](int width, int height) {
        Texture2D* t = static_cast<Texture2D*>(NewObjectOf(g_Texture2DClassRecord));
        EXPECT_TRUE(t->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        return t->GetInstanceID();
    };
    LogCapture log;
    Light* spot = NewLooseLight();
    spot->SetType(kLightSpot);
    spot->GetWritableLightData().m_Cookie = texture(256, 128);
    spot->CheckConsistency();
    EXPECT_EQ(0, spot->GetCookie());
    EXPECT_EQ(1, log.Count(kSpotCookieNotSquareMessage));

    const int32_t square = texture(64, 64);
    spot->GetWritableLightData().m_Cookie = square;
    spot->CheckConsistency();
    EXPECT_EQ(square, spot->GetCookie());
    Light* point = NewLooseLight();
    point->GetWritableLightData().m_Cookie = square;
    point->CheckConsistency();
    EXPECT_EQ(0, point->GetCookie());
    EXPECT_EQ(1, log.Count(kSpotCookieNotSquareMessage));
}

TEST_F(LightTest, SettersStoreClampAndCopyAHeldRecord)
{
    Light* light = NewLooseLight();
    light->SetIntensity(10.0f);
    EXPECT_EQ(8.0f, light->GetIntensity());
    light->SetIntensity(-1.0f);
    EXPECT_EQ(0.0f, light->GetIntensity());
    light->SetType(7);
    EXPECT_EQ(7, light->GetType());
    light->CheckConsistency();
    EXPECT_EQ(3, light->GetType());

    light->SetType(kLightPoint);
    light->SetIntensity(1.0f);
    light->SetColor(ColorRGBA(1, 1, 1, 1));
    SharedLightData* held = light->GetSharedLightData();
    held->AddRef();
    light->SetColor(ColorRGBA(1, 0, 0, 1));
    EXPECT_NE(held, light->GetSharedLightData());
    EXPECT_EQ(1.0f, held->m_Color.g);
    EXPECT_EQ(1.0f, held->m_LinearColor.g);
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, light->GetSharedLightData()->GetRefCount());
    EXPECT_EQ(0.0f, light->GetColor().g);
    EXPECT_EQ(0.0f, light->GetLightData().m_LinearColor.g);
    held->Release();
    // Alone, the record is written in place.
    SharedLightData* own = light->GetSharedLightData();
    light->SetIntensity(2.0f);
    EXPECT_EQ(own, light->GetSharedLightData());
}

TEST_F(LightTest, TheListHoldsEffectivelyEnabledLightsOldestFirst)
{
    Light* a = NewLight();
    Light* b = NewLight();
    Light* hidden = NewLight(Quaternionf(0, 0, 0, 1), false);
    EXPECT_FALSE(hidden->IsInLightList());
    EXPECT_EQ((std::vector<Light*>{a, b}), ListedLights());
    // Adding again moves a light to the newest end.
    GetLightList().Add(*a);
    EXPECT_EQ((std::vector<Light*>{b, a}), ListedLights());
    a->SetEnabled(false);
    EXPECT_EQ((std::vector<Light*>{b}), ListedLights());
    a->SetEnabled(true);
    EXPECT_EQ((std::vector<Light*>{b, a}), ListedLights());
    // Removing an unlinked light changes nothing.
    GetLightList().Remove(*hidden);
    EXPECT_EQ(2u, CountListedLights(GetLightList()));

    b->SetType(kLightSpot);
    b->GetWritableLightData().m_CullingMask = 0x2u;
    const dynamic_array<Light*> spots = GetLightList().GetLights(kLightSpot, 33);
    EXPECT_EQ((std::vector<Light*>{b}), std::vector<Light*>(spots.begin(), spots.end()));
    EXPECT_TRUE(GetLightList().GetLights(kLightSpot, 0).empty());
}

TEST_F(LightTest, MatricesFollowTheTransformWhileTheLightIsAdded)
{
    // 60 degrees about y: the light shines along (sin 60, 0, cos 60).
    Light* light = NewLight(Quaternionf(0.0f, 0.5f, 0.0f, 0.8660254f));
    light->SetType(kLightDirectional);
    const GpuLightData& gpu = light->GetLightData().m_GpuLight;
    EXPECT_NEAR(0.8660254f, gpu.position.x, 1e-6f);
    EXPECT_NEAR(0.0f, gpu.position.y, 1e-6f);
    EXPECT_NEAR(0.5f, gpu.position.z, 1e-6f);
    EXPECT_EQ(0.0f, gpu.position.w);
    Transform& transform = *static_cast<Transform*>(light->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    transform.SetLocalRotation(Quaternionf(0, 0, 0, 1));
    EXPECT_NEAR(1.0f, light->GetLightData().m_GpuLight.position.z, 1e-6f);
    EXPECT_EQ(Vector3f(1, 2, 3), light->GetLightData().GetPosition());
    // A disabled light's data does not follow.
    light->SetEnabled(false);
    transform.SetLocalRotation(Quaternionf(0.0f, 0.5f, 0.0f, 0.8660254f));
    EXPECT_NEAR(1.0f, light->GetLightData().m_GpuLight.position.z, 1e-6f);
}

TEST_F(LightTest, TheBrightestDirectionalLightIsTheFirstOfTheBrightest)
{
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(false));
    Light* point = NewLight();
    point->SetIntensity(8.0f);
    Light* first = NewLight();
    first->SetType(kLightDirectional);
    Light* second = NewLight();
    second->SetType(kLightDirectional);
    EXPECT_EQ(first, FindBrightestDirectionalLight(false));
    // Shadows count sixteen times.
    second->SetShadowType(kLightShadowsSoft);
    second->SetIntensity(0.1f);
    EXPECT_EQ(second, FindBrightestDirectionalLight(false));
    // With the real-time flag a light that lights no layer is no candidate.
    second->GetWritableLightData().m_CullingMask = 0;
    EXPECT_EQ(second, FindBrightestDirectionalLight(false));
    EXPECT_EQ(first, FindBrightestDirectionalLight(true));
    first->GetWritableLightData().m_RenderMode = kLightRenderModeNotImportant;
    EXPECT_EQ(nullptr, FindBrightestDirectionalLight(true));
}

TEST_F(LightTest, GatheringWalksTheListOldestFirst)
{
    Light* spot = NewLight();
    spot->SetType(kLightSpot);
    spot->GetWritableLightData().m_SpotAngle = 90.0f;
    spot->RefreshAfterChange();
    Light* sun = NewLight();
    sun->SetType(kLightDirectional);
    Light* area = NewLight();
    area->SetType(kLightArea);
    Light* point = NewLight();
    point->SetShadowType(kLightShadowsHard);
    CullableLights lights;
    GatherCullableLights(GetLightList(), 0xFFFFFFFFu, lights);
    ASSERT_EQ(1u, lights.directional.size());
    EXPECT_EQ(sun->GetSharedLightData(), lights.directional[0]);
    ASSERT_EQ(2u, lights.local.size());
    EXPECT_EQ(spot->GetSharedLightData(), lights.local[0]);
    EXPECT_EQ(point->GetSharedLightData(), lights.local[1]);
    // A spot light of range 10 and angle 90 culls with a sphere of radius 10 x sqrt 2.
    EXPECT_FLOAT_EQ(10.0f * 1.4142136f, lights.localSpheres[0].m_Radius);
    EXPECT_EQ(10.0f, lights.localSpheres[1].m_Radius);
    EXPECT_EQ(Vector3f(1, 2, 3), lights.localSpheres[1].m_Center);
    EXPECT_EQ(0, lights.localShadows[0]);
    EXPECT_EQ(1, lights.localShadows[1]);
}

// Every stored setting changed from its reset value.
void FillLight(Light& light)
{
    SharedLightData& d = light.GetWritableLightData();
    d.m_Type = kLightSpot;
    d.m_Color = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    d.m_Intensity = 2.5f;
    d.m_Range = 12.0f;
    d.m_SpotAngle = 45.0f;
    d.m_CookieSize = 3.0f;
    d.m_Shadows = ShadowSettings{2, 1, 512, 0.5f, 0.25f, 0.75f, 0.3f};
    d.m_Cookie = 77;
    d.m_DrawHalo = true;
    d.m_BakedIndex = 5;
    d.m_RenderMode = kLightRenderModeImportant;
    d.m_CullingMask = 0x00ABCDEFu;
    d.m_Lightmapping = kLightmappingMixed;
    d.m_AreaSize = Vector2f(2.0f, 3.0f);
    light.SetBounceIntensity(1.5f);
}

void ExpectSameStoredFields(const Light& a, const Light& b)
{
    const SharedLightData& x = a.GetLightData();
    const SharedLightData& y = b.GetLightData();
    EXPECT_EQ(x.m_Type, y.m_Type);
    EXPECT_EQ(0, std::memcmp(&x.m_Color, &y.m_Color, sizeof(ColorRGBA)));
    EXPECT_EQ(x.m_Intensity, y.m_Intensity);
    EXPECT_EQ(x.m_Range, y.m_Range);
    EXPECT_EQ(x.m_SpotAngle, y.m_SpotAngle);
    EXPECT_EQ(x.m_CookieSize, y.m_CookieSize);
    EXPECT_EQ(0, std::memcmp(&x.m_Shadows, &y.m_Shadows, sizeof(ShadowSettings)));
    EXPECT_EQ(x.m_Cookie, y.m_Cookie);
    EXPECT_EQ(x.m_DrawHalo, y.m_DrawHalo);
    EXPECT_EQ(x.m_BakedIndex, y.m_BakedIndex);
    EXPECT_EQ(x.m_RenderMode, y.m_RenderMode);
    EXPECT_EQ(x.m_CullingMask, y.m_CullingMask);
    EXPECT_EQ(x.m_Lightmapping, y.m_Lightmapping);
    EXPECT_EQ(x.m_AreaSize.x, y.m_AreaSize.x);
    EXPECT_EQ(x.m_AreaSize.y, y.m_AreaSize.y);
    EXPECT_EQ(a.GetBounceIntensity(), b.GetBounceIntensity());
}

TEST_F(LightTest, TheStoredFormRoundTripsInEveryKind)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        Light* source = NewLooseLight();
        FillLight(*source);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        // The behaviour's reference, flag and padding take 16 bytes; the light's fields 4 + 16 + 4 x 4
        // + 28 + 12 + 4 (the halo flag, aligned) + 4 + 12 + 4 + 4 + 4 + 8 + 4.
        EXPECT_EQ(16u + 120u, bytes.size());
        Light* target = NewLooseLight();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        ExpectSameStoredFields(*source, *target);

        StoredObject stored;
        GenerateTypeTree(*source, stored.tree, 0);
        stored.stream.assign(kStoredObjectLead, 0xCD);
        stored.stream.insert(stored.stream.end(), bytes.begin(), bytes.end());
        stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
        stored.start = kStoredObjectLead;
        stored.size = static_cast<uint32_t>(bytes.size());
        Light* checked = NewLooseLight();
        dynamic_array<uint8_t> streamed(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(streamed);
        EXPECT_TRUE(SafeReadObject(*checked, stored.tree.Root(), cache, stored.start, stored.size,
                                   swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameStoredFields(*source, *checked);
    }
}

TEST_F(LightTest, TheTypeTreeIsTheStoredLayout)
{
    Light* light = NewLooseLight();
    TypeTree tree(kMemTest);
    GenerateTypeTree(*light, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Light", root.Type());
    EXPECT_EQ(7, root.GetNode().m_Version);
    const char* const names[] = {"m_Enabled", "m_Type", "m_Color", "m_Intensity", "m_Range", "m_SpotAngle",
                                 "m_CookieSize", "m_Shadows", "m_Cookie", "m_DrawHalo", "m_BakedIndex", "m_Flare",
                                 "m_RenderMode", "m_CullingMask", "m_Lightmapping", "m_AreaSize", "m_BounceIntensity"};
    TypeTreeIterator field = root.FindChildByPath("m_Enabled");
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(name, field.Name());
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
    EXPECT_STREQ("PPtr<Texture>", root.FindChildByPath("m_Cookie").Type());
    EXPECT_STREQ("PPtr<Flare>", root.FindChildByPath("m_Flare").Type());
    EXPECT_STREQ("ShadowSettings", root.FindChildByPath("m_Shadows").Type());
    EXPECT_EQ(2, root.FindChildByPath("m_CullingMask").GetNode().m_Version);
    EXPECT_EQ(uint32_t(kMetaFlagVectorValue), root.FindChildByPath("m_Color").GetNode().m_MetaFlag);
    EXPECT_EQ(uint32_t(kMetaFlagLightmapField | kMetaFlagHidden),
              root.FindChildByPath("m_BakedIndex").GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAlignAfter));
    EXPECT_NE(0u, root.FindChildByPath("m_DrawHalo").GetNode().m_MetaFlag & kMetaFlagAlignAfter);
}

// An older layout of the given version: type, spot angle, the cookie size from version 3 on, and the
// lightmapped flag (versions up to 6) or the baked index.
StoredObject StoreOlderLight(int version, bool withLightmappedFlag, float intensity)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Light");
    stored.tree.GetNode(0).m_Version = static_cast<int16_t>(version);
    tree.Add(0, "m_Type", "int", 4);
    tree.Add(0, "m_Intensity", "float", 4);
    tree.Add(0, "m_SpotAngle", "float", 4);
    if (version > 2)
        tree.Add(0, "m_CookieSize", "float", 4);
    if (withLightmappedFlag)
        tree.Add(0, "m_ActuallyLightmapped", "bool", 1, kMetaFlagAlignAfter);
    ByteWriter writer;
    writer.Put<int32_t>(kLightSpot).Put(intensity).Put(40.0f);
    if (version > 2)
        writer.Put(6.0f);
    if (withLightmappedFlag)
        writer.Put<uint8_t>(0).Align();
    writer.Into(stored);
    return stored;
}

TEST_F(LightTest, OlderStoredVersionsConvert)
{
    struct Case
    {
        int version;
        bool flag;
        int colorSpace;
        float intensity;
        float expectedIntensity;
        float expectedCookieSize;
        int32_t expectedBakedIndex;
    };
    const Case cases[] = {
        {2, true, 0, 0.5f, 1.0f, 80.0f, -2},
        {5, true, 1, 0.5f, 1.0f, 6.0f, -2},
        {5, false, 0, 2.0f, 4.0f, 6.0f, -2},
        {5, false, 1, 2.0f, powf(4.0f, 1.0f / 2.2f), 6.0f, -2},
        {6, false, 0, 2.0f, 2.0f, 6.0f, -2},
        {7, false, 0, 2.0f, 2.0f, 6.0f, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " space " << c.colorSpace);
        g_ColorSpace = c.colorSpace;
        const StoredObject stored = StoreOlderLight(c.version, c.flag, c.intensity);
        Light* light = NewLooseLight();
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*light, stored.tree.Root(), cache, stored.start, stored.size, 0));
        EXPECT_FLOAT_EQ(c.expectedIntensity, light->GetIntensity());
        EXPECT_EQ(c.expectedCookieSize, light->GetLightData().m_CookieSize);
        EXPECT_EQ(c.expectedBakedIndex, light->GetBakedIndex());
        EXPECT_EQ(40.0f, light->GetLightData().m_SpotAngle);
    }
}
// A lens-flare asset as far as a light needs one: an object of the Flare class.
class FlareForTests : public NamedObject
{
public:
    FlareForTests(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_FlareClassRecord; }
};
const bool g_FlareClassForTests = AddCoreClassHookInstallerForTests(
    [] { InstallCoreClassHooks(g_FlareClassRecord, CoreClassHooks{&ObjectFactory<FlareForTests>, nullptr, nullptr, nullptr}); });
const bool g_RenderSettingsClassForLightTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

class LightEffectsTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        m_Settings = static_cast<RenderSettings*>(NewObjectOf(g_RenderSettingsClassRecord));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->m_HaloStrength = 0.5f;
        m_Settings->m_FlareStrength = 0.75f;
        m_Settings->m_FlareFadeSpeed = 3.0f;
        SetGlobalManager(kRenderSettingsSlot, m_Settings);
        m_Flare = NewObjectOf(g_FlareClassRecord);
        ASSERT_NE(nullptr, m_Flare);
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        LightTest::TearDown();
    }
    static const HaloEntry* HaloOf(const Light& light)
    {
        return FindHalo(*GetHaloManager(), light.GetHaloHandle());
    }
    static const FlareEntry& FlareOf(const Light& light)
    {
        return GetFlareManager().GetFlares()[light.GetFlareHandle()];
    }
    static uint32_t Packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

    RenderSettings* m_Settings = nullptr;
    Object* m_Flare = nullptr;
};

TEST_F(LightEffectsTest, AHaloTakesTheStrengthTheColourAndTheReachOfItsLight)
{
    ASSERT_NE(nullptr, GetHaloManager());
    Light* light = NewLight();
    light->GetGameObject()->SetLayer(4);
    EXPECT_EQ(0, light->GetHaloHandle()) << "no halo asked for";
    light->SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    light->GetWritableLightData().m_DrawHalo = true;
    light->SetupHalo();
    ASSERT_NE(0, light->GetHaloHandle());
    const HaloEntry* halo = HaloOf(*light);
    ASSERT_NE(nullptr, halo);
    // Strength 0.5 is 0.7353570 in gamma space: bytes of (0.7353570, 0.3676785, 0.1838393, 0.7353570).
    EXPECT_EQ(Packed(188, 94, 47, 188), halo->color);
    EXPECT_EQ(5.0f, halo->size) << "half the range of 10";
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), halo->position);
    EXPECT_EQ(1u << 4, halo->layerMask);

    struct Case
    {
        const char* what;
        int32_t type;
        float intensity;
        float strength;
        uint32_t color;
        float size;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"strength 0 keeps the halo, transparent and without size", kLightPoint, 1.0f, 0.0f, 0u, 0.0f},
        {"an area light reaches its larger side", kLightArea, 1.0f, 0.5f, Packed(188, 94, 47, 188), 2.5f},
        {"a loaded NaN intensity counts as 0", kLightPoint, nan, 0.5f, 0u, 5.0f},
        {"bright channels stop at 255", kLightPoint, 4.0f, 1.0f, Packed(255, 255, 255, 255), 10.0f},
    };
    for (const Case& c : cases)
    {
        m_Settings->m_HaloStrength = c.strength;
        SharedLightData& data = light->GetWritableLightData();
        data.m_Type = c.type;
        data.m_Intensity = c.intensity;
        data.m_AreaSize = Vector2f(5.0f, 2.0f);
        light->SetupHalo();
        halo = HaloOf(*light);
        ASSERT_NE(nullptr, halo) << c.what;
        EXPECT_EQ(c.color, halo->color) << c.what;
        EXPECT_EQ(c.size, halo->size) << c.what;
    }
    EXPECT_EQ(1u, GetHaloManager()->GetHalos().size()) << "one entry, updated in place";

    // The halo switched off leaves the manager; without render settings none registers.
    light->GetWritableLightData().m_DrawHalo = false;
    light->SetupHalo();
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_TRUE(GetHaloManager()->GetHalos().empty());
    SetGlobalManager(kRenderSettingsSlot, nullptr);
    light->GetWritableLightData().m_DrawHalo = true;
    light->SetupHalo();
    EXPECT_EQ(0, light->GetHaloHandle());
    EXPECT_TRUE(GetHaloManager()->GetHalos().empty());
}

TEST_F(LightEffectsTest, AFlareFollowsItsLightAndADirectionalOneItsForwardAxis)
{
    // 60 degrees about y: the forward axis is (sin 60, 0, cos 60).
    Light* light = NewLight(Quaternionf(0.0f, 0.5f, 0.0f, 0.8660254f));
    light->SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    light->SetIntensity(2.0f);
    // Only an object of the Flare class is a flare.
    light->SetFlare(m_Settings->GetInstanceID());
    EXPECT_EQ(-1, light->GetFlareHandle());
    light->SetFlare(m_Flare->GetInstanceID());
    ASSERT_NE(-1, light->GetFlareHandle());
    const FlareEntry* flare = &FlareOf(*light);
    EXPECT_TRUE(flare->used);
    EXPECT_EQ(m_Flare->GetInstanceID(), flare->flare);
    EXPECT_FALSE(flare->directional);
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), flare->position);
    EXPECT_EQ(0.75f, flare->brightness);
    EXPECT_EQ(3.0f, flare->fadeSpeed);
    EXPECT_EQ(ColorRGBA(2.0f, 1.0f, 0.5f, 2.0f), flare->color);
    EXPECT_EQ(1u, flare->layers);
    EXPECT_EQ(6u, flare->ignoredLayers);

    light->SetType(kLightDirectional);
    flare = &FlareOf(*light);
    EXPECT_TRUE(flare->directional);
    EXPECT_NEAR(0.8660254f, flare->position.x, 1e-6f);
    EXPECT_NEAR(0.0f, flare->position.y, 1e-6f);
    EXPECT_NEAR(0.5f, flare->position.z, 1e-6f);

    // No flare: the entry is freed for the next light.
    const int32_t handle = light->GetFlareHandle();
    light->SetFlare(0);
    EXPECT_EQ(-1, light->GetFlareHandle());
    EXPECT_FALSE(GetFlareManager().GetFlares()[handle].used);
    Light* other = NewLight();
    other->SetFlare(m_Flare->GetInstanceID());
    EXPECT_EQ(handle, other->GetFlareHandle());
}

TEST_F(LightEffectsTest, DisablingRemovesHaloFlareAndListEntryAndEnablingAppendsLast)
{
    Light* first = NewLight();
    Light* second = NewLight();
    first->GetWritableLightData().m_DrawHalo = true;
    first->SetFlare(m_Flare->GetInstanceID());
    first->SetupHalo();
    ASSERT_NE(0, first->GetHaloHandle());
    ASSERT_NE(-1, first->GetFlareHandle());
    const int32_t flareHandle = first->GetFlareHandle();
    EXPECT_EQ((std::vector<Light*>{first, second}), ListedLights());

    for (bool deactivateObject : {false, true})
    {
        if (deactivateObject)
            first->GetGameObject()->SetActive(false);
        else
            first->SetEnabled(false);
        EXPECT_EQ((std::vector<Light*>{second}), ListedLights()) << deactivateObject;
        EXPECT_EQ(0, first->GetHaloHandle());
        EXPECT_TRUE(GetHaloManager()->GetHalos().empty());
        EXPECT_EQ(-1, first->GetFlareHandle());
        EXPECT_FALSE(GetFlareManager().GetFlares()[flareHandle].used);
        // Setting up while disabled registers nothing.
        first->SetupHalo();
        first->SetupFlare();
        EXPECT_TRUE(GetHaloManager()->GetHalos().empty());

        if (deactivateObject)
            first->GetGameObject()->SetActive(true);
        else
            first->SetEnabled(true);
        EXPECT_EQ((std::vector<Light*>{second, first}), ListedLights()) << deactivateObject;
        EXPECT_NE(0, first->GetHaloHandle());
        EXPECT_EQ(1u, GetHaloManager()->GetHalos().size());
        EXPECT_NE(-1, first->GetFlareHandle());
        EXPECT_TRUE(FlareOf(*first).used);
        // Back to the original order for the next round.
        second->SetEnabled(false);
        second->SetEnabled(true);
    }
}
} // namespace
