// The light's animation binding: its registration with the animation module, and curves that read
// and write a light through its setters.
#include "Runtime/Camera/Lighting/LightAnimationBinding.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <limits>

namespace
{
class LightAnimationBindingTest : public LightingTestFixtures::LightComponentTest
{
protected:

    // A reset light on a new game object, added the way a fresh component is.
    Light* NewLight()
    {
        Transform* transform = TransformTestFixtures::NewTransform(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        TransformTestFixtures::TransformTestGameObject* gameObject = TransformTestFixtures::Attach(*transform, "Light", true);
        Light* light = static_cast<Light*>(Object::CreateByFactory(&g_LightClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        light->ResetToDefaults();
        gameObject->AppendComponentPair(*light);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        light->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return light;
    }
};

// The animation module's registry as a fake: what registered, for which class and type.
class RecordingAnimationInterface : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t type, AnimationBindingKind* binding) override
    {
        registeredClass = classID;
        registeredType = type;
        registered = binding;
    }
    int32_t registeredClass = 0;
    int32_t registeredType = 0;
    AnimationBindingKind* registered = nullptr;
};

TEST_F(LightAnimationBindingTest, AnimationCurvesWriteTheLightThroughItsSetters)
{
    // Without the animation module nothing registers.
    UnregisterLightAnimationBinding();
    SetAnimationBindingInterface(nullptr);
    RegisterLightAnimationBinding();
    EXPECT_EQ(nullptr, GetLightAnimationBinding());

    RecordingAnimationInterface animation;
    SetAnimationBindingInterface(&animation);
    RegisterLightAnimationBinding();
    AnimationBindingKind* binding = GetLightAnimationBinding();
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(binding, animation.registered);
    EXPECT_EQ(108, animation.registeredClass);
    EXPECT_EQ(25, animation.registeredType);

    Light* light = NewLight();
    light->SetType(kLightSpot);
    auto bind = [&](const char* name, int32_t expectedKind) {
        GenericBinding generic{};
        EXPECT_EQ(expectedKind != -1, binding->MakeBinding(name, false, generic)) << name;
        EXPECT_EQ(ComputeLightAttributeHash(name), generic.attribute) << name;
        BoundProperty bound;
        bound.targetObject = light;
        EXPECT_EQ(expectedKind, binding->BindTarget(*light, generic, bound)) << name;
        EXPECT_EQ(expectedKind != -1 ? generic.attribute : 0u, GetBoundKindKey(bound)) << name;
        SetBoundKindKey(bound, generic.attribute);
        return bound;
    };
    struct Case
    {
        const char* name;
        float value;
        float read;
    };
    const Case cases[] = {{"m_Intensity", 12.0f, 8.0f},      {"m_Intensity", -1.0f, 0.0f},
                          {"m_SpotAngle", 200.0f, 179.0f},  {"m_Range", -5.0f, 0.0f},
                          {"m_Color.g", 0.25f, 0.25f},      {"m_Shadows.m_Bias", 20.0f, 20.0f},
                          {"m_CookieSize", 3.0f, 3.0f},     {"m_Shadows.m_NearPlane", 0.5f, 0.5f},
                          {"m_Color.r", 0.5f, 0.5f}}; // the first attribute of the table
    for (const Case& c : cases)
    {
        const BoundProperty bound = bind(c.name, kLightBindingFloatValueKind);
        binding->WriteFloat(bound, c.value);
        EXPECT_EQ(c.read, binding->ReadFloat(bound)) << c.name;
    }
    EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f), light->GetColor());
    EXPECT_EQ(0.0f, light->GetLightData().m_Range);

    // A NaN turns the halo on; the halo reads as 0 or 1.
    const BoundProperty halo = bind("m_DrawHalo", kLightBindingBoolValueKind);
    binding->WriteFloat(halo, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1.0f, binding->ReadFloat(halo));

    // An area light reads its derived range and writes the stored one.
    Light* area = NewLight();
    area->SetType(kLightArea);
    area->GetWritableLightData().m_AreaSize = Vector2f(2.0f, 3.0f);
    area->RefreshAfterChange();
    BoundProperty range = bind("m_Range", kLightBindingFloatValueKind);
    range.targetObject = area;
    EXPECT_EQ(area->GetLightData().m_AreaLightRange, binding->ReadFloat(range));
    binding->WriteFloat(range, 4.0f);
    EXPECT_EQ(4.0f, area->GetLightData().m_Range);

    // Unknown names and object-reference curves are not bindable; unknown hashes read 0.
    const BoundProperty unknown = bind("m_Flare", -1);
    EXPECT_EQ(0.0f, binding->ReadFloat(unknown));
    GenericBinding references{};
    binding->MakeBinding("m_Intensity", true, references);
    references.isPPtrCurve = true;
    BoundProperty refused;
    EXPECT_EQ(-1, binding->BindTarget(*light, references, refused));

    UnregisterLightAnimationBinding();
    EXPECT_EQ(nullptr, GetLightAnimationBinding());
    SetAnimationBindingInterface(nullptr);
}
} // namespace
