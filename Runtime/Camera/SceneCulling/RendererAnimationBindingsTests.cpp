#include "Runtime/Camera/SceneCulling/RendererAnimationBindings.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The animation module's registry, as far as the renderer's registration talks to it.
class RecordingBindingRegistry : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customBindingType, AnimationBindingKind* binding) override
    {
        registrations.push_back(Registration{classID, customBindingType, binding});
    }
    struct Registration
    {
        int32_t classID;
        int32_t kind;
        AnimationBindingKind* binding;
    };
    std::vector<Registration> registrations;
};

class RendererAnimationBindingTest : public RendererTest
{
protected:
    void SetUp() override
    {
        SetAnimationBindingInterface(&m_Registry);
        RendererTest::SetUp();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        SetAnimationBindingInterface(nullptr);
    }
    static BoundProperty Bind(AnimationBindingKind& binding, Renderer& renderer, const GenericBinding& generated)
    {
        BoundProperty bound;
        bound.targetObject = &renderer;
        binding.BindTarget(renderer, generated, bound);
        return bound;
    }
    RecordingBindingRegistry m_Registry;
};

TEST_F(RendererAnimationBindingTest, TheClassRegistersThreeBindingsForClass25OnlyWithTheInterface)
{
    ASSERT_EQ(m_Registry.registrations.size(), 3u);
    const int32_t kinds[] = {21, 22, 26};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_Registry.registrations[i].classID, 25);
        EXPECT_EQ(m_Registry.registrations[i].kind, kinds[i]);
        EXPECT_EQ(m_Registry.registrations[i].binding, GetRendererAnimationBinding(kinds[i]));
    }
    Renderer::CleanupClass();
    EXPECT_EQ(GetRendererAnimationBinding(21), nullptr);
    SetAnimationBindingInterface(nullptr);
    Renderer::InitializeClass();
    EXPECT_EQ(GetRendererAnimationBinding(22), nullptr);
    Renderer::CleanupClass();
    SetAnimationBindingInterface(&m_Registry);
    Renderer::InitializeClass();
}

TEST_F(RendererAnimationBindingTest, MaterialSlotTextsBindOnlyObjectCurvesWithAnIndexThatFits)
{
    AnimationBindingKind& binding = *GetRendererAnimationBinding(kRendererMaterialBindingKind);
    GenericBinding generated{};
    EXPECT_FALSE(binding.MakeBinding("m_Materials.Array.data[2]", false, generated));
    for (const char* bad : {"", "m_Materials.Array.data[2", "m_Material.Array.data[2]", "m_Materials.Array.data[-1]",
                            "m_Materials.Array.data[-7]", "m_Materials.Array.data[4294967297]"})
        EXPECT_FALSE(binding.MakeBinding(bad, true, generated)) << bad;
    ASSERT_TRUE(binding.MakeBinding("m_Materials.Array.data[2]", true, generated));
    EXPECT_EQ(generated.attribute, 2u);

    TestRenderer* renderer = NewRenderer("R");
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(-40, 1);
    BoundProperty bound = Bind(binding, *renderer, generated);
    binding.WriteReference(bound, -50);
    EXPECT_EQ(binding.ReadReference(bound), 0);
    EXPECT_EQ(renderer->GetMaterial(1), -40);
    ASSERT_TRUE(binding.MakeBinding("m_Materials.Array.data[1]", true, generated));
    bound = Bind(binding, *renderer, generated);
    binding.WriteReference(bound, -50);
    EXPECT_EQ(binding.ReadReference(bound), -50);
}

TEST_F(RendererAnimationBindingTest, MaterialPropertyTextsGiveKindAndComponent)
{
    AnimationBindingKind& binding = *GetRendererAnimationBinding(kRendererMaterialPropertyBindingKind);
    struct Case
    {
        const char* text;
        bool binds;
        uint32_t kind;
        uint32_t component;
    };
    const Case cases[] = {
        {"material._Color.a", true, kMaterialPropertyColor, 3}, {"material._Color.alpha", false, 0, 0},
        {"material._Glossiness", true, kMaterialPropertyFloat, 0}, {"material._Offset.y", true, kMaterialPropertyVector, 1},
        {"material._Color.q", false, 0, 0}, {"_Color.r", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generated{};
        EXPECT_EQ(binding.MakeBinding(c.text, false, generated), c.binds) << c.text;
        if (!c.binds)
            continue;
        EXPECT_EQ(generated.attribute >> 30, c.kind) << c.text;
        EXPECT_EQ((generated.attribute >> 28) & 3u, c.component) << c.text;
    }
    GenericBinding generated{};
    EXPECT_FALSE(binding.MakeBinding("material._Glossiness", true, generated));
}

TEST_F(RendererAnimationBindingTest, AnimatingAPropertyReadsTheFirstMaterialAndWritesTheRenderersOwnSheet)
{
    AnimationBindingKind& binding = *GetRendererAnimationBinding(kRendererMaterialPropertyBindingKind);
    const int32_t glossiness = PropertyNameToIndex("_Glossiness");
    Material* material = static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(material, nullptr);
    material->ResetToDefaults();
    material->SetFloat(glossiness, 0.25f);
    TestRenderer* renderer = NewRenderer("R");
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(material->GetInstanceID(), 1);

    GenericBinding generated{};
    ASSERT_TRUE(binding.MakeBinding("material._Glossiness", false, generated));
    const BoundProperty bound = Bind(binding, *renderer, generated);
    EXPECT_EQ(binding.ReadFloat(bound), 0.25f);
    binding.WriteFloat(bound, 0.75f);
    ASSERT_NE(renderer->GetCustomProperties(), nullptr);
    EXPECT_EQ(binding.ReadFloat(bound), 0.75f);
    EXPECT_EQ(material->GetFloat(glossiness), 0.25f);
    DestroyObjectNow(material);
}

// Vector and colour properties are read a component at a time from the material.
TEST_F(RendererAnimationBindingTest, VectorAndColourComponentsAreReadFromTheMaterial)
{
    AnimationBindingKind& binding = *GetRendererAnimationBinding(kRendererMaterialPropertyBindingKind);
    Material* material = static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(material, nullptr);
    material->ResetToDefaults();
    const float offset[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    material->SetVector(PropertyNameToIndex("_Offset"), offset);
    material->SetColor(PropertyNameToIndex("_Color"), ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    TestRenderer* renderer = NewRenderer("R");
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    const struct
    {
        const char* text;
        float value;
    } cases[] = {{"material._Offset.y", 2.5f}, {"material._Offset.w", 4.5f}, {"material._Color.b", 0.3f}};
    for (const auto& c : cases)
    {
        GenericBinding generated{};
        ASSERT_TRUE(binding.MakeBinding(c.text, false, generated)) << c.text;
        EXPECT_EQ(c.value, binding.ReadFloat(Bind(binding, *renderer, generated))) << c.text;
    }
    DestroyObjectNow(material);
}

TEST_F(RendererAnimationBindingTest, ReceiveShadowsCurvesSwitchOutsideAThousandth)
{
    AnimationBindingKind& binding = *GetRendererAnimationBinding(kRendererFloatPropertyBindingKind);
    TestRenderer* renderer = NewRenderer("R");
    GenericBinding generated{};
    EXPECT_FALSE(binding.MakeBinding("m_ReceiveShadows", true, generated));
    ASSERT_TRUE(binding.MakeBinding("m_ReceiveShadows", false, generated));
    const BoundProperty bound = Bind(binding, *renderer, generated);
    EXPECT_EQ(binding.ReadFloat(bound), 1.0f);
    binding.WriteFloat(bound, 0.0005f);
    EXPECT_EQ(RendererTestAccess::Block(*renderer).receiveShadows, 0);
    EXPECT_EQ(binding.ReadFloat(bound), 0.0f);
    binding.WriteFloat(bound, -0.002f);
    EXPECT_EQ(RendererTestAccess::Block(*renderer).receiveShadows, 1);
}
}

namespace
{
TEST_F(RendererTest, AMaterialInstanceReplacesItsSlotAndAnIndexBeyondTheCountGrowsTheList)
{
    Material* material = static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(material, nullptr);
    material->ResetToDefaults();
    material->SetName("Shared");
    TestRenderer* renderer = NewRenderer("R");
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);

    Material* instance = renderer->GetMaterialInstance(0, true);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, material);
    EXPECT_EQ(renderer->GetMaterial(0), instance->GetInstanceID());
    EXPECT_STREQ(instance->GetName(), "Shared (Instance)");
    EXPECT_EQ(renderer->GetMaterialInstance(0, true), instance);

    // Beyond the count the slot stands for the built-in "Standard" material.
    Material* beyond = renderer->GetMaterialInstance(3, true);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 4);
    EXPECT_EQ(renderer->GetMaterial(1), 0);
    EXPECT_EQ(renderer->GetMaterial(2), 0);
    EXPECT_EQ(renderer->GetMaterial(3), beyond->GetInstanceID());
    DestroyObjectNow(beyond);
    DestroyObjectNow(GetBuiltinStandardMaterial());
    ClearBuiltinMaterialCaches();
    DestroyObjectNow(instance);
    DestroyObjectNow(material);
}
}

namespace
{
class RecordingRealtimeGI : public GIInterface
{
public:
    bool SetEmissive(Renderer& renderer, const ColorRGBA& emission) override
    {
        calls.push_back(Call{&renderer, emission});
        return true;
    }
    bool UpdateMaterialsForRenderer(int32_t) override { return false; }
    void LoadGIDataForScene(int32_t, int32_t) override {}
    void LoadGIData(const char*) override {}
    void UpdateMaterialsForAllSystems() override {}
    struct Call
    {
        Renderer* renderer;
        ColorRGBA emission;
    };
    std::vector<Call> calls;
};

TEST_F(RendererAnimationBindingTest, TheBlueOfAnAnimatedEmissionReachesRealtimeGIOnlyForRealtimeLightmappedRenderers)
{
    AnimationBindingKind& binding = *GetRendererAnimationBinding(kRendererMaterialPropertyBindingKind);
    RecordingRealtimeGI gi;
    SetRealtimeGIInterface(&gi);
    TestRenderer* renderer = NewRenderer("R");
    auto animate = [&](const char* attribute, float value) {
        GenericBinding generated{};
        ASSERT_TRUE(binding.MakeBinding(attribute, false, generated)) << attribute;
        binding.WriteFloat(Bind(binding, *renderer, generated), value);
    };

    renderer->SetLightmapIndex(3, 1);
    animate("material._EmissionColor.r", 0.5f);
    EXPECT_TRUE(gi.calls.empty());
    animate("material._EmissionColor.b", 0.25f);
    ASSERT_EQ(gi.calls.size(), 1u);
    EXPECT_EQ(gi.calls[0].renderer, renderer);
    EXPECT_EQ(gi.calls[0].emission, ColorRGBA(0.5f, 0.0f, 0.25f, 0.0f));
    animate("material._EmissionColor.a", 1.0f);
    animate("material._Color.b", 1.0f);
    EXPECT_EQ(gi.calls.size(), 1u);

    // Without a real-time system (no index, or the reserved 0xFFFE) nothing is handed on.
    for (int index : {-1, 0xFFFE})
    {
        renderer->SetLightmapIndex(index, 1);
        animate("material._EmissionColor.b", 0.75f);
        EXPECT_EQ(gi.calls.size(), 1u) << index;
    }

    // Nor without the module; the renderer's own sheet still takes the value.
    SetRealtimeGIInterface(nullptr);
    renderer->SetLightmapIndex(3, 1);
    animate("material._EmissionColor.b", 0.125f);
    EXPECT_EQ(gi.calls.size(), 1u);
    float stored[4];
    const ShaderPropertySheet& sheet = *renderer->GetCustomProperties();
    sheet.GetVectorAt(sheet.Find(kShaderPropertyVector, PropertyNameToIndex("_EmissionColor")), stored);
    EXPECT_EQ(stored[2], 0.125f);
}
} // namespace
