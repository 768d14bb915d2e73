// Lens flares and halos: reset values, setters, the flare reference and the stored forms, the
// texture layouts, the components' manager entries and the element quads.
#include "Runtime/Effects/LensFlare.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"

#include <gtest/gtest.h>

namespace
{
const bool g_EffectsClassesForLensFlareTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

template<class T>
T* NewOf(ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(LensFlare, ResetKeepsTheFlareAndSettersStoreAsGiven)
{
    LensFlare* lensFlare = NewOf<LensFlare>(g_LensFlareClassRecord);
    Flare* flare = NewOf<Flare>(g_FlareClassRecord);
    ASSERT_NE(nullptr, lensFlare);
    ASSERT_NE(nullptr, flare);
    lensFlare->SetFlare(flare);
    lensFlare->SetColor(ColorRGBA(2.0f, -1.0f, 0.5f, 7.0f));
    lensFlare->SetBrightness(-3.0f);
    lensFlare->SetFadeSpeed(0.0f);
    EXPECT_EQ(ColorRGBA(2.0f, -1.0f, 0.5f, 7.0f), lensFlare->GetColor());
    EXPECT_EQ(-3.0f, lensFlare->GetBrightness());
    EXPECT_EQ(flare, lensFlare->GetFlare());
    EXPECT_EQ(-1, lensFlare->GetFlareHandle());

    lensFlare->m_Directional = true;
    lensFlare->ResetToDefaults();
    EXPECT_EQ(ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f), lensFlare->GetColor());
    EXPECT_EQ(1.0f, lensFlare->GetBrightness());
    EXPECT_EQ(3.0f, lensFlare->GetFadeSpeed());
    EXPECT_EQ(6u, lensFlare->m_IgnoreLayers);
    EXPECT_FALSE(lensFlare->m_Directional);
    EXPECT_EQ(flare, lensFlare->GetFlare());

    lensFlare->SetFlare(nullptr);
    EXPECT_EQ(nullptr, lensFlare->GetFlare());
    lensFlare->SetFlare(flare);
    DestroyObjectNow(flare);
    EXPECT_EQ(nullptr, lensFlare->GetFlare()) << "a destroyed flare resolves to nothing";
    DestroyObjectNow(lensFlare);
}

TEST(LensFlare, TheStoredFormCarriesTheSettings)
{
    LensFlare* lensFlare = NewOf<LensFlare>(g_LensFlareClassRecord);
    ASSERT_NE(nullptr, lensFlare);
    lensFlare->ResetToDefaults();
    lensFlare->SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    lensFlare->SetBrightness(4.0f);
    lensFlare->m_IgnoreLayers = 0x30;
    lensFlare->m_Directional = true;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToVector(*lensFlare, bytes));
    LensFlare* copy = NewOf<LensFlare>(g_LensFlareClassRecord);
    ASSERT_TRUE(ReadObjectFromVector(*copy, bytes));
    EXPECT_EQ(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), copy->GetColor());
    EXPECT_EQ(4.0f, copy->GetBrightness());
    EXPECT_EQ(0x30u, copy->m_IgnoreLayers);
    EXPECT_TRUE(copy->m_Directional);
    DestroyObjectNow(copy);
    DestroyObjectNow(lensFlare);
}
} // namespace

// --- The flare asset, the components' manager entries and the element quads ---

#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/Testing/LightListProbes.h"
#include "Runtime/Effects/Halo.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
TEST(Flare, ImageCellsFollowTheLayoutWithHalfTexelInsets)
{
    const float hx = 0.01f;
    const float hy = 0.02f;
    struct Case
    {
        int32_t layout;
        uint32_t image;
        FlareImageRect expected;
    };
    const Case cases[] = {
        {0, 0, {hx, 1.0f - hx, hy, 0.5f - hy}},
        {0, 4, {0.5f + hx, 1.0f - hx, 0.75f + hy, 1.0f - hy}},
        {0, 5, {hx, 0.5f - hx, 1.0f + hy, 1.25f - hy}}, // past the last image: below the texture
        {1, 0, {0.0f, 1.0f - hx, 0.0f, 0.5f - hy}},
        {1, 1, {0.0f, 0.5f - hx, 0.5f, 0.75f - hy}},
        {1, 2, {0.0f, 0.5f - hx, 0.75f, 1.0f - hy}},
        {1, 10, {0.5f + 0.25f + hx, 1.0f - hx, 0.875f + hy, 1.0f - hy}},
        {2, 0, {hx, 1.0f - hx, hy, 1.0f - hy}},
        {3, 3, {0.5f + hx, 1.0f - hx, 0.5f + hy, 1.0f - hy}},
        {4, 5, {2.0f / 3.0f + hx, 1.0f - hx, 1.0f / 3.0f + hy, 2.0f / 3.0f - hy}},
        {5, 6, {0.5f + hx, 0.75f - hx, 0.25f + hy, 0.5f - hy}},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = CalculateFlareImageRect(c.layout, c.image, hx, hy);
        EXPECT_NEAR(c.expected.uLeft, r.uLeft, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.expected.uRight, r.uRight, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.expected.yTop, r.yTop, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.expected.yBottom, r.yBottom, 1e-6f) << c.layout << "/" << c.image;
    }
    // Stored layouts at the ends of the range wrap instead of overflowing (-1 gives n = -2).
    const FlareImageRect lowest = CalculateFlareImageRect(std::numeric_limits<int32_t>::min(), 0xFFFFFFFFu, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(lowest.uLeft));
    const FlareImageRect minusOne = CalculateFlareImageRect(-1, 3, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(-0.5f, minusOne.uLeft) << "3 mod -2 = 1, over -2";
    EXPECT_FLOAT_EQ(0.5f, minusOne.yTop) << "3 div -2 = -1, over -2";
}

TEST(Flare, ResetLeavesOneElementAndTheStreamRoundTripsInBothByteOrders)
{
    Flare* flare = NewOf<Flare>(g_FlareClassRecord);
    ASSERT_NE(nullptr, flare);
    EXPECT_TRUE(flare->m_Elements.empty()) << "a new asset has no element until reset or load";
    FlareElement other = {3, 0.25f, 2.0f, ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f), false, true, false, false};
    flare->m_Elements.push_back(other);
    flare->m_Elements.push_back(other);
    flare->m_Elements.push_back(other);
    flare->m_TextureLayout = 4;
    flare->m_UseFog = false;
    flare->ResetToDefaults();
    ASSERT_EQ(1u, flare->m_Elements.size());
    const FlareElement& reset = flare->m_Elements[0];
    EXPECT_EQ(0u, reset.m_ImageIndex);
    EXPECT_EQ(0.5f, reset.m_Size);
    EXPECT_EQ(ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f), reset.m_Color);
    EXPECT_TRUE(reset.m_UseLightColor && reset.m_Zoom && reset.m_Fade);
    EXPECT_FALSE(reset.m_Rotate);
    EXPECT_TRUE(flare->m_UseFog);
    EXPECT_EQ(0, flare->m_TextureLayout);

    flare->m_Elements.push_back(other);
    flare->m_TextureLayout = 3;
    flare->m_UseFog = false;
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteInByteOrder(*flare, swapped, bytes));
        dynamic_array<uint8_t> empty;
        Flare* blank = NewOf<Flare>(g_FlareClassRecord);
        ASSERT_TRUE(WriteInByteOrder(*blank, swapped, empty));
        // Two elements of exactly 32 bytes each, and nothing after the fog flag.
        EXPECT_EQ(empty.size() + 2 * 32, bytes.size());
        Flare* copy = NewOf<Flare>(g_FlareClassRecord);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*copy, swapped, bytes, kMemBaseObject));
        ASSERT_EQ(2u, copy->m_Elements.size());
        EXPECT_EQ(3u, copy->m_Elements[1].m_ImageIndex);
        EXPECT_EQ(0.25f, copy->m_Elements[1].m_Position);
        EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f), copy->m_Elements[1].m_Color);
        EXPECT_TRUE(copy->m_Elements[1].m_Rotate);
        EXPECT_FALSE(copy->m_Elements[1].m_Fade);
        EXPECT_EQ(3, copy->m_TextureLayout);
        EXPECT_FALSE(copy->m_UseFog);
        DestroyObjectNow(copy);
        DestroyObjectNow(blank);
    }

    // A stored count one past the elements the bytes hold: refused before anything is sized.
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteInByteOrder(*flare, false, bytes));
    const size_t countAt = bytes.size() - 1 - 2 * 32 - sizeof(int32_t);
    int32_t count = 0;
    memcpy(&count, bytes.data() + countAt, sizeof(count));
    ASSERT_EQ(2, count);
    count = 3;
    memcpy(bytes.data() + countAt, &count, sizeof(count));
    Flare* damaged = NewOf<Flare>(g_FlareClassRecord);
    ReadInByteOrder(*damaged, false, bytes, kMemBaseObject);
    EXPECT_TRUE(damaged->m_Elements.empty()) << "three elements need 96 bytes; 65 remain";
    DestroyObjectNow(damaged);
    DestroyObjectNow(flare);
}

class FlareComponentTest : public testing::Test
{
protected:
    void SetUp() override { CreateHaloManager(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        DestroyHaloAndFlareManagers();
    }

    template<class T>
    T* AddTo(ClassRecord& record, const Vector3f& position, const Quaternionf& rotation, int layer)
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation);
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Effect");
        gameObject->SetLayer(layer);
        T* component = NewOf<T>(record);
        component->ResetToDefaults();
        gameObject->AppendComponentPair(*component);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        component->AfterLoad(0);
        m_Objects.push_back(component);
        m_Objects.push_back(transform);
        m_Objects.push_back(gameObject);
        return component;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(FlareComponentTest, ALensFlareKeepsItsEntryWhileEnabled)
{
    Flare* flare = NewOf<Flare>(g_FlareClassRecord);
    m_Objects.push_back(flare);
    // 90 degrees about x: the facing (0, 0, 1) turns to (0, -1, 0).
    const float h = std::sqrt(0.5f);
    LensFlare* lensFlare = AddTo<LensFlare>(g_LensFlareClassRecord, Vector3f(1.0f, 2.0f, 3.0f),
                                            Quaternionf(h, 0.0f, 0.0f, h), 4);
    const int32_t handle = lensFlare->GetFlareHandle();
    ASSERT_NE(-1, handle);
    const FlareEntry* entry = &GetFlareManager().GetFlares()[handle];
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), entry->position);
    EXPECT_EQ(0, entry->flare) << "no flare resolves to 0";
    EXPECT_EQ(1u << 4, entry->layers);
    EXPECT_EQ(6u, entry->ignoredLayers);

    lensFlare->SetFlare(flare);
    lensFlare->SetBrightness(2.5f);
    entry = &GetFlareManager().GetFlares()[handle];
    EXPECT_EQ(flare->GetInstanceID(), entry->flare);
    EXPECT_EQ(2.5f, entry->brightness);

    lensFlare->m_Directional = true;
    lensFlare->UpdateEntry();
    entry = &GetFlareManager().GetFlares()[handle];
    EXPECT_TRUE(entry->directional);
    EXPECT_NEAR(0.0f, entry->position.x, 1e-6f);
    EXPECT_NEAR(-1.0f, entry->position.y, 1e-6f);
    EXPECT_NEAR(0.0f, entry->position.z, 1e-6f);

    lensFlare->SetEnabled(false);
    EXPECT_EQ(-1, lensFlare->GetFlareHandle());
    EXPECT_FALSE(GetFlareManager().GetFlares()[handle].used);
    lensFlare->SetEnabled(true);
    EXPECT_EQ(handle, lensFlare->GetFlareHandle()) << "the freed entry is reused";
}

TEST_F(FlareComponentTest, AHaloKeepsItsEntryInHandleOrderAndAFlareLayerItsCamera)
{
    Halo* first = AddTo<Halo>(g_HaloClassRecord, Vector3f(1.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 2);
    Halo* second = AddTo<Halo>(g_HaloClassRecord, Vector3f(2.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0);
    ASSERT_EQ(2u, GetHaloManager()->GetHalos().size());
    const HaloEntry* entry = FindHalo(*GetHaloManager(), first->GetHaloHandle());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Vector3f(1.0f, 0.0f, 0.0f), entry->position);
    EXPECT_EQ(ColorRGBA32(128, 128, 128, 255).GetUInt32(), entry->color);
    EXPECT_EQ(5.0f, entry->size);
    EXPECT_EQ(1u << 2, entry->layerMask);

    first->SetEnabled(false);
    EXPECT_EQ(0, first->GetHaloHandle());
    first->SetEnabled(true);
    ASSERT_EQ(2u, GetHaloManager()->GetHalos().size());
    EXPECT_EQ(second->GetHaloHandle(), GetHaloManager()->GetHalos()[0].handle);
    EXPECT_EQ(first->GetHaloHandle(), GetHaloManager()->GetHalos()[1].handle) << "re-added last";

    dynamic_array<uint8_t> bytes;
    first->m_Color = ColorRGBA32(1, 2, 3, 4);
    ASSERT_TRUE(WriteInByteOrder(*first, true, bytes));
    Halo* copy = NewOf<Halo>(g_HaloClassRecord);
    m_Objects.push_back(copy);
    EXPECT_EQ(bytes.size(), ReadInByteOrder(*copy, true, bytes, kMemBaseObject));
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), copy->m_Color) << "colour bytes are never swapped";
    EXPECT_EQ(5.0f, copy->m_Size);
}

// A halo that outlives its manager writes nothing until enabling it again joins the next one.
TEST_F(FlareComponentTest, AHaloOutlivingItsManagerWritesNothingAndJoinsTheNext)
{
    Halo* halo = AddTo<Halo>(g_HaloClassRecord, Vector3f(3.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1);
    ASSERT_NE(0, halo->GetHaloHandle());
    DestroyHaloAndFlareManagers();
    halo->UpdateEntry();
    EXPECT_EQ(nullptr, GetHaloManager());

    CreateHaloManager();
    halo->SetEnabled(false);
    halo->SetEnabled(true);
    ASSERT_EQ(1u, GetHaloManager()->GetHalos().size());
    const HaloEntry* entry = FindHalo(*GetHaloManager(), halo->GetHaloHandle());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), entry->position);
    EXPECT_EQ(1u << 1, entry->layerMask);
}

FlareSnapshot ViewSpaceFlare(const Vector3f& position, const FlareElement* elements, uint32_t count)
{
    FlareSnapshot flare{};
    flare.worldToCamera = Matrix4x4f::kIdentity;
    flare.cameraToWorld = Matrix4x4f::kIdentity;
    flare.brightness = 1.0f;
    flare.color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    flare.position = position;
    flare.textureLayout = 2;
    flare.twiceNear = 0.6f;
    flare.elements = elements;
    flare.elementCount = count;
    return flare;
}

TEST(FlareGeometry, ElementsSitOnTheLineThroughTheCentreAndTurnAlongIt)
{
    const FlareElement elements[] = {
        {0, 1.0f, 10.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false, false, false, false},
        {0, 2.0f, 10.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false, false, false, false},
        {0, 0.0f, 10.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false, true, false, false},
    };
    HaloFlareVertex out[12];
    WriteFlareGeometry(ViewSpaceFlare(Vector3f(2.0f, 1.0f, -10.0f), elements, 3), out);
    // s = p.z x size x 0.01 = -1; position 1 is the view centre, 2 the mirror of the source.
    EXPECT_EQ(Vector3f(0.0f + 1.0f, 0.0f + 1.0f, -10.0f), out[0].position);
    EXPECT_EQ(Vector3f(-2.0f + 1.0f, -1.0f + 1.0f, -10.0f), out[4].position);
    EXPECT_EQ(Vector3f(-2.0f - 1.0f, -1.0f - 1.0f, -10.0f), out[6].position);

    // At the centre of the view the line runs along x: a turned element lies along it.
    WriteFlareGeometry(ViewSpaceFlare(Vector3f(0.0f, 0.0f, -10.0f), elements + 2, 1), out);
    EXPECT_NEAR(1.4f, out[0].position.x, 1e-6f);
    EXPECT_NEAR(0.0f, out[0].position.y, 1e-6f);
    EXPECT_NEAR(0.0f, out[1].position.x, 1e-6f);
    EXPECT_NEAR(1.4f, out[1].position.y, 1e-6f);
}

TEST(FlareGeometry, BrightnessFollowsFogAndTheGammaCurve)
{
    EXPECT_NEAR(0.7354f, FlareGammaBrightness(0.5f), 1e-4f);
    EXPECT_EQ(0.0f, FlareGammaBrightness(-1.0f));
    EXPECT_EQ(1.0f, FlareGammaBrightness(1.0f));
    EXPECT_NEAR(12.92f * 0.001f, FlareGammaBrightness(0.001f), 1e-7f);

    // A white element without the light colour takes k in all four bytes.
    const FlareElement element = {0, 0.0f, 10.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false, false, true, true};
    HaloFlareVertex out[4];
    FlareSnapshot flare = ViewSpaceFlare(Vector3f(0.0f, 0.0f, -100.0f), &element, 1);
    flare.brightness = 0.5f;
    WriteFlareGeometry(flare, out);
    EXPECT_EQ(188u, out[0].color & 0xFF);
    EXPECT_EQ(188u, out[0].color >> 24);
    // Fog density 0.01 at depth 100 dims the brightness by exp(-1); zoom shrinks the quad with it.
    flare.brightness = 1.0f;
    flare.useFog = true;
    flare.fogDensity = 0.01f;
    WriteFlareGeometry(flare, out);
    const float dimmed = std::exp(-1.0f);
    EXPECT_NEAR(10.0f * dimmed, out[0].position.x, 1e-4f) << "s = p.z x 0.1 x b (negative), corner at -s";
    EXPECT_EQ(static_cast<uint32_t>(FlareGammaBrightness(dimmed) * 255.0f + 0.5f), out[0].color & 0xFF);
}

TEST(FlareGeometry, TheLayoutCellReachesTheCornersAndStereoBuildsWorldQuads)
{
    const FlareElement element = {3, 0.0f, 10.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), false, false, false, false};
    HaloFlareVertex out[4];
    FlareSnapshot flare = ViewSpaceFlare(Vector3f(0.0f, 0.0f, -10.0f), &element, 1);
    flare.textureLayout = 3;
    WriteFlareGeometry(flare, out);
    // Cell 3 of the 2 x 2 grid: u 0.5 .. 1, y 0.5 .. 1 (v 0.5 .. 0).
    EXPECT_EQ(1.0f, out[0].u);
    EXPECT_EQ(0.5f, out[0].v);
    EXPECT_EQ(0.5f, out[2].u);
    EXPECT_EQ(0.0f, out[2].v);

    // Camera at (0, 0, 5) looking down -z: the world quad lies around (0, 0, -5), facing it.
    flare.stereo = true;
    Matrix4x4f toWorld = Matrix4x4f::kIdentity;
    toWorld.Get(2, 3) = 5.0f;
    flare.cameraToWorld = toWorld;
    Matrix4x4f::InvertFull(toWorld, flare.worldToCamera);
    flare.position = Vector3f(0.0f, 0.0f, -5.0f);
    WriteFlareGeometry(flare, out);
    for (const HaloFlareVertex& v : out)
        EXPECT_NEAR(-5.0f, v.position.z, 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(out[0].position.x), 1e-5f);
}
} // namespace

// --- Drawing the visible flares ---

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Effects/Testing/StripTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const bool g_TextureClassesForFlareDrawing = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
const bool g_GraphicsSettingsForFlareDrawing = AddCoreClassHookInstallerForTests(&GraphicsSettings::InstallClassHooks);

// The camera key of the flare manager is never dereferenced.
const Camera* const kFlareCamera = reinterpret_cast<const Camera*>(uintptr_t(0x3000));

Vector3f FlareViewport(const void*, const Vector3f& point)
{
    return point;
}

// The flare shader of the graphics settings loaded, a recording device current and a pass context.
class FlareDrawingTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        (void)g_TextureClassesForFlareDrawing;
        (void)g_GraphicsSettingsForFlareDrawing;
        ParsedShaderFixture::SetUp();
        m_Shader = LoadShader("FlareTest", {ParsedShaderTesting::StoredSubShader(
                                                     {ParsedShaderTesting::StoredPass("P", "Always")})});
        m_SavedSettings = GetGlobalManagerOrNull(kGraphicsSettingsSlot);
        m_Settings = NewOf<GraphicsSettings>(g_GraphicsSettingsClassRecord);
        m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader = m_Shader->GetInstanceID();
        SetGlobalManager(kGraphicsSettingsSlot, m_Settings);
        m_OwnsPassContext = GetDefaultShaderPassContext() == nullptr;
        if (m_OwnsPassContext)
            CreateShaderPassContext(false);
        SetGfxDevice(&m_Strips);
        GetFlareManager().AddCamera(kFlareCamera);
    }
    void TearDown() override
    {
        DestroyHaloAndFlareManagers();
        for (Material* material : FlareMaterials())
            DestroyObjectNow(material);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        SetGlobalManager(kGraphicsSettingsSlot, m_SavedSettings);
        DestroyObjectNow(m_Settings);
        ParsedShaderFixture::TearDown();
    }

    // A flare asset of `elements` elements with the texture reference, and a used entry showing it
    // at the centre of the view.
    void AddFlare(int32_t texture, int elements)
    {
        Flare* flare = NewOf<Flare>(g_FlareClassRecord);
        m_Objects.push_back(flare);
        flare->ResetToDefaults();
        while (static_cast<int>(flare->m_Elements.size()) < elements)
            flare->m_Elements.push_back(flare->m_Elements[0]);
        flare->m_FlareTexture = texture;
        FlareManager& flares = GetFlareManager();
        flares.UpdateFlare(flares.AddFlare(), flare->GetInstanceID(), Vector3f(0.5f, 0.5f, 2.0f), false, 1.0f,
                           ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 0.5f, 1u, 0u);
    }
    Texture2D* NewTexture()
    {
        Texture2D* texture = NewOf<Texture2D>(g_Texture2DClassRecord);
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }
    void Draw()
    {
        HaloAndFlareCamera view{};
        view.camera = kFlareCamera;
        view.nearClip = 0.3f;
        view.farClip = 100.0f;
        view.cullingMask = ~0u;
        view.worldToViewport = &FlareViewport;
        DrawLensFlares(GetFlareManager(), view, Matrix4x4f::kIdentity);
    }

    // The materials drawing with the flare shader: the one the drawer made.
    std::vector<Material*> FlareMaterials() const
    {
        dynamic_array<Object*> materials(kMemTest);
        CollectObjectsOfType(&g_MaterialClassRecord, materials, false);
        std::vector<Material*> found;
        for (Object* object : materials)
            if (static_cast<Material*>(object)->GetShader() == m_Shader)
                found.push_back(static_cast<Material*>(object));
        return found;
    }

    StripTestDevice m_Strips;
    Shader* m_Shader = nullptr;
    GraphicsSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    bool m_OwnsPassContext = false;
    std::vector<Object*> m_Objects;
};

// A flare without a texture, or whose texture reference names another kind of object, is left out;
// the textured one draws all its elements.
TEST_F(FlareDrawingTest, OnlyFlaresWhoseReferenceIsATextureAreDrawn)
{
    Texture2D* texture = NewTexture();
    AddFlare(0, 1);
    AddFlare(m_Settings->GetInstanceID(), 3);
    AddFlare(texture->GetInstanceID(), 2);
    Draw();
    ASSERT_EQ(1u, m_Strips.chunkDraws.size());
    ASSERT_EQ(1u, m_Strips.chunkDraws[0].ranges.size());
    const DynamicGeometryRange& range = m_Strips.chunkDraws[0].ranges[0];
    EXPECT_EQ(8, range.vertexCount);
    EXPECT_EQ(12, range.indexCount);

    // With none of them textured nothing is drawn.
    m_Strips.chunkDraws.clear();
    DestroyHaloAndFlareManagers();
    GetFlareManager().AddCamera(kFlareCamera);
    AddFlare(0, 1);
    AddFlare(m_Settings->GetInstanceID(), 3);
    Draw();
    EXPECT_TRUE(m_Strips.chunkDraws.empty());
}

// The drawer keeps its material between draws; one destroyed meanwhile is made again.
TEST_F(FlareDrawingTest, AFlareMaterialDestroyedBetweenDrawsIsMadeAgain)
{
    AddFlare(NewTexture()->GetInstanceID(), 1);
    Draw();
    std::vector<Material*> materials = FlareMaterials();
    ASSERT_EQ(1u, materials.size());
    Draw();
    EXPECT_EQ(materials, FlareMaterials()) << "the same material draws again";
    EXPECT_EQ(2u, m_Strips.chunkDraws.size());

    DestroyObjectNow(materials[0]);
    Draw();
    materials = FlareMaterials();
    ASSERT_EQ(1u, materials.size());
    EXPECT_EQ(3u, m_Strips.chunkDraws.size());
}

// Two flares of one texture share one draw: each flare's elements are its own quads, the second's
// indices following the first's vertices, and equal flares at one place give equal quads.
TEST_F(FlareDrawingTest, FlaresOfOneTextureWriteEachElementsQuadInOneRun)
{
    Texture2D* texture = NewTexture();
    AddFlare(texture->GetInstanceID(), 1);
    AddFlare(texture->GetInstanceID(), 2);
    Draw();
    ASSERT_EQ(1u, m_Strips.chunkDraws.size());
    ASSERT_EQ(1u, m_Strips.chunkDraws[0].ranges.size());
    EXPECT_EQ(12, m_Strips.chunkDraws[0].ranges[0].vertexCount);
    EXPECT_EQ(18, m_Strips.chunkDraws[0].ranges[0].indexCount);

    const DynamicGeometryChunk& chunk = m_Strips.chunkDraws[0].handle;
    ASSERT_NE(nullptr, chunk.indices);
    ASSERT_NE(nullptr, chunk.vertices);
    const std::vector<uint16_t> expectedIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11};
    std::vector<uint16_t> indices(expectedIndices.size());
    memcpy(indices.data(), chunk.indices, indices.size() * sizeof(uint16_t));
    EXPECT_EQ(expectedIndices, indices);

    // Every element is the flare's default one, so each quad repeats the first.
    std::vector<HaloFlareVertex> vertices(12);
    memcpy(vertices.data(), chunk.vertices, vertices.size() * sizeof(HaloFlareVertex));
    for (size_t i = 4; i < vertices.size(); ++i)
    {
        EXPECT_EQ(vertices[i % 4].position, vertices[i].position) << i;
        EXPECT_EQ(vertices[i % 4].color, vertices[i].color) << i;
        EXPECT_EQ(vertices[i % 4].u, vertices[i].u) << i;
        EXPECT_EQ(vertices[i % 4].v, vertices[i].v) << i;
    }
    EXPECT_NE(vertices[0].position, vertices[2].position) << "a quad, not a point";
}
} // namespace

// --- Drawing the halos ---

#include "Runtime/Utilities/ActiveColorSpace.h"

namespace
{
// The halo shader set up besides the flare one; the halo manager as the render manager keeps it.
class HaloDrawingTest : public FlareDrawingTest
{
protected:
    void SetUp() override
    {
        FlareDrawingTest::SetUp();
        m_Settings->GetBuiltinShaderSetting(kBuiltinShaderLightHalo).m_Shader = m_Shader->GetInstanceID();
        CreateHaloManager();
        m_SavedBlueFirst = GetGraphicsCaps()->hasBGRAVertexColors;
    }
    void TearDown() override
    {
        GetGraphicsCaps()->hasBGRAVertexColors = m_SavedBlueFirst;
        SetActiveColorSpaceQuery(m_SavedColorSpace);
        FlareDrawingTest::TearDown();
    }

    void AddHalo(const Vector3f& position, uint32_t color, float size, uint32_t layers = 1u)
    {
        HaloManager& halos = *GetHaloManager();
        halos.UpdateHalo(halos.AddHalo(), position, color, size, layers);
    }
    // The camera at `position`, seeing every layer but the second one.
    void Draw(const Matrix4x4f& worldToCamera, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
              bool stereo = false)
    {
        HaloAndFlareCamera view{};
        view.position = position;
        view.nearClip = 0.3f;
        view.farClip = 100.0f;
        view.cullingMask = ~2u;
        view.stereo = stereo;
        view.worldToViewport = &FlareViewport;
        ShaderPassContext context(false);
        GetHaloManager()->RenderHalos(view, context, worldToCamera);
    }
    // The vertices of the one draw, after checking that there was one draw of them all.
    std::vector<HaloFlareVertex> DrawnVertices()
    {
        EXPECT_EQ(1u, m_Strips.chunkDraws.size());
        if (m_Strips.chunkDraws.size() != 1 || m_Strips.chunkDraws[0].ranges.size() != 1)
            return {};
        const DynamicGeometryRange& range = m_Strips.chunkDraws[0].ranges[0];
        EXPECT_EQ(24, range.stride);
        EXPECT_EQ(0, range.firstVertexByte);
        EXPECT_EQ(0, range.indexCount);
        std::vector<HaloFlareVertex> vertices(static_cast<size_t>(range.vertexCount));
        memcpy(vertices.data(), m_Strips.chunkDraws[0].handle.vertices, vertices.size() * sizeof(HaloFlareVertex));
        return vertices;
    }

    bool m_SavedBlueFirst = false;
    ActiveColorSpaceQuery m_SavedColorSpace = ActiveColorSpaceDetail::g_Query;
};

// The strip of one halo: Q, Q, P0, Q, P1, .., Q, P8, Q, Q around its centre Q, each rim point the
// origin plus size times the rim's right and up steps.
std::vector<HaloFlareVertex> ExpectedStrip(const Vector3f& origin, const Vector3f& right, const Vector3f& up,
                                           const Vector3f& centre, uint32_t color)
{
    const float rim[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0},   {1, 0, 1, 0.5f},
                             {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},   {-1, 0, 0, 0.5f}};
    std::vector<HaloFlareVertex> strip;
    const HaloFlareVertex q = {centre, color, 0.5f, 0.5f};
    strip.push_back(q);
    for (const auto& p : rim)
    {
        strip.push_back(q);
        strip.push_back(HaloFlareVertex{origin + right * p[0] + up * p[1], color, p[2], p[3]});
    }
    strip.push_back(q);
    strip.push_back(q);
    return strip;
}

void ExpectSameVertices(const std::vector<HaloFlareVertex>& expected, const HaloFlareVertex* drawn, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].position, drawn[i].position) << what << ", vertex " << i;
        EXPECT_EQ(expected[i].color, drawn[i].color) << what << ", vertex " << i;
        EXPECT_EQ(expected[i].u, drawn[i].u) << what << ", vertex " << i;
        EXPECT_EQ(expected[i].v, drawn[i].v) << what << ", vertex " << i;
    }
}

// 65 halos in view take two blocks and one draw; a halo nearer than its size, or on a layer the
// camera does not see, takes no place; one between one and two sizes away fades (n = 129 at 1.5).
TEST_F(HaloDrawingTest, HalosInViewBecomeOneStripEachAroundTheirViewPoint)
{
    Matrix4x4f worldToCamera = Matrix4x4f::kIdentity;
    worldToCamera.Get(0, 3) = 1.0f;
    worldToCamera.Get(1, 3) = 2.0f;
    worldToCamera.Get(2, 3) = -5.0f;
    const uint32_t color = 0xFF0064FFu; // r 255, g 100, b 0, a 255
    for (int i = 0; i < 65; ++i)
        AddHalo(Vector3f(static_cast<float>(i % 8), static_cast<float>(i / 8), -15.0f), color, 0.5f);
    AddHalo(Vector3f(0.0f, 0.0f, 4.1f), color, 1.0f);           // view z -0.9: too near
    AddHalo(Vector3f(3.0f, 3.0f, -20.0f), color, 1.0f, 2u);      // a layer the camera culls
    AddHalo(Vector3f(-1.0f, -2.0f, 3.5f), color, 1.0f);          // view z -1.5: faded
    Draw(worldToCamera);

    const std::vector<HaloFlareVertex> vertices = DrawnVertices();
    ASSERT_EQ(66u * 21u, vertices.size());
    for (int i = 0; i < 65; ++i)
    {
        const Vector3f view(static_cast<float>(i % 8) + 1.0f, static_cast<float>(i / 8) + 2.0f, -20.0f);
        ExpectSameVertices(ExpectedStrip(view, Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f),
                                         Vector3f(view.x, view.y, view.z + 0.333f * 0.5f), color),
                           &vertices[static_cast<size_t>(i) * 21], "a far halo");
    }
    const Vector3f faded(0.0f, 0.0f, -1.5f);
    ExpectSameVertices(ExpectedStrip(faded, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                     Vector3f(0.0f, 0.0f, -1.5f + 0.333f), 0x80003280u),
                       &vertices[65 * 21], "the faded halo");
}

// A linear project turns the colour bytes but alpha to linear, and a blue-first device gets blue in
// the low byte; both read when the halos are drawn.
TEST_F(HaloDrawingTest, VertexColoursFollowTheColourSpaceAndTheDevicesByteOrder)
{
    const uint32_t color = 0xC80080FFu; // r 255, g 128, b 0, a 200
    AddHalo(Vector3f(0.0f, 0.0f, -10.0f), color, 1.0f);
    Draw(Matrix4x4f::kIdentity);
    std::vector<HaloFlareVertex> vertices = DrawnVertices();
    ASSERT_EQ(21u, vertices.size());
    EXPECT_EQ(color, vertices[0].color) << "gamma space, red first: as stored";
    EXPECT_EQ(color, vertices[20].color);

    SetActiveColorSpaceQuery([] { return 1; });
    GetGraphicsCaps()->hasBGRAVertexColors = true;
    m_Strips.chunkDraws.clear();
    Draw(Matrix4x4f::kIdentity);
    vertices = DrawnVertices();
    ASSERT_EQ(21u, vertices.size());
    // g: ((128 / 255 + 0.055) / 1.055)^2.4 x 255 + 0.5 = 55.54.
    const uint32_t linearBlueFirst = 0u | 55u << 8 | 255u << 16 | 200u << 24;
    for (const HaloFlareVertex& vertex : vertices)
        EXPECT_EQ(linearBlueFirst, vertex.color);

    GetGraphicsCaps()->hasBGRAVertexColors = false;
    m_Strips.chunkDraws.clear();
    Draw(Matrix4x4f::kIdentity);
    vertices = DrawnVertices();
    ASSERT_EQ(21u, vertices.size());
    EXPECT_EQ(255u | 55u << 8 | 0u << 16 | 200u << 24, vertices[7].color) << "linear, red first";
}

// In stereo the strip is built in world space, facing the camera's position: seen from (0, 0, 10)
// a halo at the origin spans x and y, its centre a third of its size behind it.
TEST_F(HaloDrawingTest, StereoStripsFaceTheCameraInWorldSpace)
{
    AddHalo(Vector3f(0.0f, 0.0f, 0.0f), 0xFFFFFFFFu, 1.0f);
    AddHalo(Vector3f(2.0f, 0.0f, 0.0f), 0xFFFFFFFFu, 2.0f);
    Matrix4x4f worldToCamera = Matrix4x4f::kIdentity;
    worldToCamera.Get(2, 3) = -10.0f;
    Draw(worldToCamera, Vector3f(0.0f, 0.0f, 10.0f), true);
    const std::vector<HaloFlareVertex> vertices = DrawnVertices();
    ASSERT_EQ(42u, vertices.size());
    ExpectSameVertices(ExpectedStrip(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                     Vector3f(0.0f, 0.0f, -0.333f), 0xFFFFFFFFu),
                       vertices.data(), "the halo straight ahead");
    // The second one is seen from the side: its right axis turns with the line to the camera.
    const Vector3f forward = Normalize(Vector3f(-2.0f, 0.0f, 10.0f));
    const Vector3f right = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward));
    EXPECT_NEAR(2.0f + 2.0f * right.x * -1.0f, vertices[21 + 2].position.x, 1e-5f) << "P0 = p - 2 right";
    EXPECT_NEAR(2.0f * right.z * -1.0f, vertices[21 + 2].position.z, 1e-5f);
    EXPECT_NEAR(-2.0f, vertices[21 + 4].position.y, 1e-5f) << "P1 lies 2 down";
    EXPECT_NEAR(2.0f - 0.666f * forward.x, vertices[21].position.x, 1e-5f) << "Q behind p";
    EXPECT_NEAR(-0.666f * forward.z, vertices[21].position.z, 1e-5f);
}
} // namespace
