// The billboard bindings under the real runtime: the area's 27 names in order, settings and
// arrays round-tripping through arrays and lists, lists keeping a longer backing array, argument
// tests before the asset, the camera tested before the block, and the six billboard properties a
// camera gives a property block.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/Bindings/Testing/EffectsBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_EffectsClassesForBillboardTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);
const bool g_CameraClassForBillboardTests = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

class BillboardBindingsTest : public TransformBindingTest
{
protected:
    template<class T>
    T* MakeComponent(const char* name, const ClassRecord& record, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Transform* transform = MakeTransform(name);
        if (transform == nullptr)
            return nullptr;
        transform->SetPosition(position);
        std::string error;
        T* component = static_cast<T*>(AddComponent(*transform->GetGameObject(), record.classID, nullptr, &error));
        EXPECT_NE(nullptr, component) << error;
        return component;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("BillboardCalls", method, values...));
    }
    static ScriptingObjectPtr BlockOver(ShaderPropertySheet* sheet)
    {
        ScriptingObjectPtr block =
            ScriptingObjectNew(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "MaterialPropertyBlock"));
        if (block != nullptr)
            SetScriptingRecordPointer(block, sheet);
        return block;
    }
};

TEST_F(BillboardBindingsTest, TheAreaRegistersItsTwentySevenNamesInOrder)
{
    const char* const asset[] = {"Internal_Create", "get_width", "set_width", "get_height", "set_height", "get_bottom",
                                 "set_bottom", "get_imageCount", "get_vertexCount", "get_indexCount", "get_material",
                                 "set_material", "GetImageTexCoords", "GetImageTexCoordsInternal", "SetImageTexCoords",
                                 "SetImageTexCoordsInternalList", "GetVertices", "GetVerticesInternal", "SetVertices",
                                 "SetVerticesInternalList", "GetIndices", "GetIndicesInternal", "SetIndices",
                                 "SetIndicesInternalList", "MakeMaterialProperties"};
    std::vector<std::string> expected;
    for (const char* member : asset)
        expected.push_back(std::string("ZanthEngine.BillboardAsset::") + member);
    expected.push_back("ZanthEngine.BillboardRenderer::get_billboard");
    expected.push_back("ZanthEngine.BillboardRenderer::set_billboard");
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(47);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        names.push_back(area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
    }
    EXPECT_EQ(expected, names);
}

TEST_F(BillboardBindingsTest, SettingsAndArraysRoundTripAndAreStoredUnchecked)
{
    EXPECT_EQ("0|0|0|0|0|0|True 2.5|-1|NaN|2|3|6|1,0.5|7|-0.5", Call("RoundTrip"));
}

TEST_F(BillboardBindingsTest, AListWithALongerBackingArrayKeepsItAndOnlyItsCountIsStored)
{
    EXPECT_EQ("2|16|4|2|1|2", Call("ListsKeepALongerBackingArray"));
}

TEST_F(BillboardBindingsTest, TheArraySettersTestTheirArgumentBeforeTheDestroyedAsset)
{
    EXPECT_EQ("ArgumentNullException:vertices ArgumentNullException:indices ArgumentNullException:imageTexCoords "
              "NullReferenceException: NullReferenceException: NullReferenceException: NullReferenceException:",
              Call("OnADestroyedAsset"));
}

TEST_F(BillboardBindingsTest, TheCameraIsTestedBeforeThePropertyBlock)
{
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTest);
    ScriptingObjectPtr block = BlockOver(sheet);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ("NullReferenceException: NullReferenceException:", Call("MakeWithoutCameraOrBlock", block));
    EXPECT_EQ(0, sheet->GetPropertyCount());
    SetScriptingRecordPointer(block, nullptr);
    sheet->Release();
}

TEST_F(BillboardBindingsTest, ACameraGivesTheBlockTheSixBillboardProperties)
{
    Camera* camera = MakeComponent<Camera>("Eye", g_CameraClassRecord, Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_NE(nullptr, camera);
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTest);
    const int stale = PropertyNameToIndex("_Stale");
    const float staleValue[4] = {1, 1, 1, 1};
    sheet->SetVector(stale, staleValue);
    ScriptingObjectPtr block = BlockOver(sheet);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ("ok", Call("Make", block, static_cast<Object*>(camera)));
    EXPECT_EQ(6, sheet->GetPropertyCount());
    EXPECT_LT(sheet->Find(kShaderPropertyVector, stale), 0);
    const auto vector = [&](const char* name, float out[4]) {
        const int index = sheet->Find(kShaderPropertyVector, PropertyNameToIndex(name));
        EXPECT_GE(index, 0) << name;
        if (index >= 0)
            sheet->GetVectorAt(index, out);
    };
    float info[4] = {}, size[4] = {}, tangent[4] = {}, normal[4] = {}, params[4] = {};
    vector("zanth_BillboardInfo", info);
    vector("zanth_BillboardSize", size);
    vector("zanth_BillboardTangent", tangent);
    vector("zanth_BillboardNormal", normal);
    vector("zanth_BillboardCameraParams", params);
    EXPECT_EQ(4.0f, info[0]);
    EXPECT_FLOAT_EQ(4.0f / (2.0f * 3.14159265f), info[1]);
    EXPECT_EQ(3.0f, size[0]);
    EXPECT_EQ(4.0f, size[1]);
    EXPECT_EQ(-0.5f, size[2]);
    // An unturned camera looks down +z: the tangent is +x, the normal -z, the angle three quarters round.
    EXPECT_FLOAT_EQ(1.0f, tangent[0]);
    EXPECT_NEAR(0.0f, tangent[2], 1e-6f);
    EXPECT_FLOAT_EQ(-1.0f, normal[2]);
    EXPECT_EQ(1.0f, params[0]);
    EXPECT_EQ(2.0f, params[1]);
    EXPECT_EQ(3.0f, params[2]);
    EXPECT_FLOAT_EQ(1.5f * 3.14159265f, params[3]);
    int count = 0;
    const int coords = sheet->Find(kShaderPropertyVector, PropertyNameToIndex("zanth_BillboardImageTexCoords"));
    ASSERT_GE(coords, 0);
    EXPECT_NE(nullptr, sheet->GetArrayAt(coords, &count));
    EXPECT_EQ(4, count);
    SetScriptingRecordPointer(block, nullptr);
    sheet->Release();
}

TEST_F(BillboardBindingsTest, TheRendererHoldsItsAssetByIdentity)
{
    BillboardRenderer* renderer = MakeComponent<BillboardRenderer>("Tree", g_BillboardRendererClassRecord);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ("null same null", Call("Renderer", static_cast<Object*>(renderer)));
}
} // namespace
