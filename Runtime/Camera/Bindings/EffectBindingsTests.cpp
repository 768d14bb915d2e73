// The Projector and LensFlare bindings under the real runtime: their names at their places in the
// rendering area, the projection repaired after each projection setter, the mask and material
// stored as given, and the lens flare's settings stored unclamped.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Effects/LensFlare.h"
#include "Runtime/Effects/Projector.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_EffectsClassesForBindingTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);
const bool g_ShaderClassesForEffectBindingTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

class EffectBindingsTest : public TransformBindingTest
{
protected:
    template<class T>
    T* MakeComponent(const ClassRecord& record)
    {
        Transform* transform = MakeTransform("Effect");
        if (transform == nullptr)
            return nullptr;
        std::string error;
        T* component = static_cast<T*>(AddComponent(*transform->GetGameObject(), record.classID, nullptr, &error));
        EXPECT_NE(nullptr, component) << error;
        return component;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("EffectCalls", method, values...));
    }
};

// The names of area 11 from the first of the class on.
std::vector<std::string> NamesFrom(const std::string& first, size_t count)
{
    std::vector<std::string> names;
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    if (area == nullptr)
        return names;
    int i = 0;
    while (area->names[i] != nullptr && first != area->names[i])
        ++i;
    for (; area->names[i] != nullptr && names.size() < count; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    return names;
}

TEST_F(EffectBindingsTest, LensFlareComesBeforeRendererAndProjectorBeforeSkybox)
{
    const char* const flare[] = {"get_flare", "set_flare", "get_brightness", "set_brightness", "get_fadeSpeed",
                                 "set_fadeSpeed", "INTERNAL_get_color", "INTERNAL_set_color"};
    std::vector<std::string> expected;
    for (const char* name : flare)
        expected.push_back(std::string("ZanthEngine.LensFlare::") + name);
    std::vector<std::string> names = NamesFrom(expected[0], 9);
    ASSERT_EQ(9u, names.size());
    EXPECT_EQ(0u, names.back().find("ZanthEngine.Renderer::"));
    names.pop_back();
    EXPECT_EQ(expected, names);

    const char* const projector[] = {"nearClipPlane", "farClipPlane", "fieldOfView", "aspectRatio",
                                     "orthographic", "orthographicSize", "ignoreLayers", "material"};
    expected.clear();
    for (const char* name : projector)
    {
        expected.push_back(std::string("ZanthEngine.Projector::get_") + name);
        expected.push_back(std::string("ZanthEngine.Projector::set_") + name);
    }
    expected.push_back("ZanthEngine.Skybox::get_material");
    EXPECT_EQ(expected, NamesFrom(expected[0], 17));
}

TEST_F(EffectBindingsTest, ProjectionSettersRepairTheProjectionAtOnce)
{
    Projector* projector = MakeComponent<Projector>(g_ProjectorClassRecord);
    ASSERT_NE(nullptr, projector);
    EXPECT_EQ("0.01,100|5,5.01|0,-0.01|0.01,10|-1E-08|1E-08,1E-08", Call("ProjectionCases", static_cast<Object*>(projector)));
    EXPECT_EQ(-1e-8f, projector->m_FieldOfView);
}

TEST_F(EffectBindingsTest, TheMaskAndMaterialAreStoredWithoutARepair)
{
    Projector* projector = MakeComponent<Projector>(g_ProjectorClassRecord);
    ASSERT_NE(nullptr, projector);
    projector->m_NearClipPlane = -1.0f;
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ("-16,material,null", Call("StoreOnly", static_cast<Object*>(projector), static_cast<Object*>(material)));
    EXPECT_EQ(0xFFFFFFF0u, projector->m_IgnoreLayers);
    EXPECT_EQ(-1.0f, projector->m_NearClipPlane);
    DestroyObjectNow(material);

    ScriptingObjectPtr wrapper = GetManagedWrapper(projector);
    DestroyObjectWithRules(projector, false);
    EXPECT_EQ("NullReferenceException:", Call("NearOnDestroyed", wrapper));
}

TEST_F(EffectBindingsTest, LensFlareSettingsAreStoredUnclampedAndReachTheFlareManager)
{
    LensFlare* lensFlare = MakeComponent<LensFlare>(g_LensFlareClassRecord);
    ASSERT_NE(nullptr, lensFlare);
    Flare* flare = static_cast<Flare*>(Object::CreateByFactory(&g_FlareClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, flare);
    EXPECT_EQ("2,-1,0.5,7|-3|0.5|flare|null",
              Call("FlareSettings", static_cast<Object*>(lensFlare), static_cast<Object*>(flare)));
    EXPECT_EQ(0.5f, lensFlare->GetFadeSpeed());
    // The component is enabled: every setter refreshed its entry at once.
    ASSERT_NE(-1, lensFlare->GetFlareHandle());
    const FlareEntry& entry = GetFlareManager().GetFlares()[lensFlare->GetFlareHandle()];
    EXPECT_EQ(-3.0f, entry.brightness);
    EXPECT_EQ(0.5f, entry.fadeSpeed);
    EXPECT_EQ(0, entry.flare) << "the flare was set back to null";
    DestroyObjectNow(flare);
}
} // namespace
