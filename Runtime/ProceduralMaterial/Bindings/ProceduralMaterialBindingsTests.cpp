// The procedural material bindings under the real runtime: the frozen error of every guarded
// member (the invalid-operation exception with the material's name and the member's script name),
// the members that still answer on a frozen material, values through the unfrozen ones, and a
// destroyed material.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/ProceduralMaterial/Bindings/Testing/ProceduralMaterialBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialClasses.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_ProceduralClassesForBindingTests = AddCoreClassHookInstallerForTests(&InstallProceduralMaterialClassHooks);

class ProceduralMaterialBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        CreateSubstanceSystem();
    }
    void TearDown() override
    {
        for (int32_t id : m_Materials)
        {
            if (Object* object = Object::FindByInstanceID(id))
                DestroyObjectNow(object);
        }
        DestroySubstanceSystem();
        TransformBindingTest::TearDown();
    }
    Object* Make(const ClassRecord& record)
    {
        Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        m_Materials.insert(m_Materials.begin(), object->GetInstanceID());
        return object;
    }
    // A material bound to an (empty) archive and one output texture, so that it is not Broken.
    ProceduralMaterial* MakeMaterial(const char* name)
    {
        Object* archive = Make(g_SubstanceArchiveClassRecord);
        Object* texture = Make(g_ProceduralTextureClassRecord);
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
            Object::CreateByFactory(&g_ProceduralMaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, material);
        material->SetName(name);
        material->m_SubstancePackage.instanceID = archive->GetInstanceID();
        material->m_Textures.push_back(ProceduralTextureReference{texture->GetInstanceID()});
        material->GetSubstanceData().m_LoadingBehavior = kProceduralManual;
        SubstanceInput a;
        a.name = "a";
        a.internalType = 0;
        SubstanceInput v;
        v.name = "v";
        v.internalType = 3;
        material->GetSubstanceData().m_Inputs.push_back(a);
        material->GetSubstanceData().m_Inputs.push_back(v);
        material->AfterLoad(kAfterLoadCreatedByCode);
        m_Materials.push_back(material->GetInstanceID());
        return material;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("ProceduralMaterialCalls", method, values...));
    }

    std::vector<int32_t> m_Materials;
};

TEST_F(ProceduralMaterialBindingsTest, EveryGuardedMemberOfAFrozenMaterialRaisesTheFrozenError)
{
    ProceduralMaterial* material = MakeMaterial("Ice");
    EXPECT_EQ("True", Call("Freeze", static_cast<Object*>(material)));
    const char* const names[] = {"SetProceduralBoolean", "SetProceduralFloat",  "SetProceduralVector",
                                 "SetProceduralColor",   "SetProceduralEnum",   "SetProceduralTexture",
                                 "CacheProceduralProperty", "ClearCache",       "cacheSize",
                                 "animationUpdateRate",  "RebuildTextures",     "RebuildTexturesImmediately",
                                 "isLoadTimeGenerated",  "SetPreset",           "isReadable"};
    std::string expected;
    for (const char* name : names)
    {
        if (!expected.empty())
            expected += "\n";
        expected += std::string("InvalidOperationException:ProceduralMaterial Ice has been frozen with "
                                "FreezeAndReleaseSourceData() and ") +
                    name + "() cannot be used anymore.";
    }
    const uint32_t flags = material->GetSubstanceData().m_Flags;
    EXPECT_EQ(expected, Call("EveryGuardedMember", static_cast<Object*>(material)));
    // Nothing changed behind the raises.
    EXPECT_EQ(flags, material->GetSubstanceData().m_Flags);
    EXPECT_EQ(42, material->m_AnimationUpdateRate);
    EXPECT_EQ(0.0f, material->GetProceduralFloat("a"));
    EXPECT_EQ("True|0|True|42|4|0|True", Call("Readings", static_cast<Object*>(material)));
}

TEST_F(ProceduralMaterialBindingsTest, AnUnfrozenMaterialTakesItsValuesThroughTheBindings)
{
    ProceduralMaterial* material = MakeMaterial("Live");
    EXPECT_EQ("0.5|1,2,3,4|-3|True|False", Call("SetAndRead", static_cast<Object*>(material)));
    EXPECT_TRUE(material->GetSubstanceData().HasFlag(kProceduralReadable));
    EXPECT_EQ(-3, material->m_AnimationUpdateRate);
}

TEST_F(ProceduralMaterialBindingsTest, ATextureInputTakesTheScriptsTextureAndNoneAgain)
{
    ProceduralMaterial* material = MakeMaterial("Textured");
    SubstanceInput t;
    t.name = "t";
    t.type = kSubstancePropertyTexture;
    t.internalType = kSubstanceInternalImage;
    material->GetSubstanceData().m_Inputs.push_back(t);
    material->GetSubstanceData().m_TextureInputs.emplace_back();
    Object* texture = Make(g_ProceduralTextureClassRecord);
    EXPECT_EQ("True|True", Call("SetTextureAndRead", static_cast<Object*>(material), texture));
}

TEST_F(ProceduralMaterialBindingsTest, ADestroyedMaterialRaisesTheNullReference)
{
    ProceduralMaterial* material = MakeMaterial("Gone");
    ScriptingObjectPtr wrapper = GetManagedWrapper(material);
    DestroyObjectWithRules(material, false);
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("ProceduralMaterialCalls", "Readings", 1,
                   [&](ManagedArgumentList& arguments) { AddArgument(arguments, wrapper); }, &exception);
    ASSERT_NE(nullptr, exception);
}

TEST_F(ProceduralMaterialBindingsTest, AProceduralTextureAnswersItsOutputAndReadsItsReadableCopy)
{
    ProceduralMaterial* material = MakeMaterial("Tex");
    Object* object = Object::FindByInstanceID(material->m_Textures[0].instanceID);
    ASSERT_NE(nullptr, object);
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(object);
    texture->SetOwner(material);
    texture->GetDescription().Type = 2;
    texture->GetDescription().Format = 1;
    texture->UpdateTextureFormat();
    texture->m_TextureParameters = TextureParameters{2, 2, 1, 4};
    texture->m_BakedParameters = TextureParameters{2, 2, 1, 4};
    texture->m_BakedData.resize_uninitialized(16);
    for (size_t i = 0; i < 16; ++i)
        texture->m_BakedData[i] = uint8_t(10 + i);
    material->GetSubstanceData().SetFlag(kProceduralReadable, true);
    EXPECT_EQ("2|True|False|4|True|4|10,25", Call("TextureReadings", static_cast<Object*>(texture)));
    // Not readable: the array of the texture's size stays zero.
    material->GetSubstanceData().SetFlag(kProceduralReadable, false);
    EXPECT_EQ("2|True|False|4|True|4|0,0", Call("TextureReadings", static_cast<Object*>(texture)));
}

TEST_F(ProceduralMaterialBindingsTest, DescriptionsCarryEveryInputsTenValuesInOrder)
{
    ProceduralMaterial* material = MakeMaterial("Described");
    SubstanceInput& a = material->GetSubstanceData().m_Inputs[0];
    a.label = "Amount";
    a.group = "Look";
    a.type = 7;
    a.flags |= kSubstanceInputClamped;
    a.minimum = -1.5f;
    a.maximum = 2.0f;
    a.step = 0.25f;
    a.enumValues.push_back(SubstanceEnumItem{0, InlineString("low")});
    a.enumValues.push_back(SubstanceEnumItem{3, InlineString("high")});
    SubstanceInput& v = material->GetSubstanceData().m_Inputs[1];
    v.type = 4;
    v.componentLabels.push_back(InlineString("X"));
    v.componentLabels.push_back(InlineString("Y"));
    EXPECT_EQ("a/Amount/Look/Enum/True/-1.5/2/0.25/low,high/;"
              "v///Vector4/False/-3.40282347E+38/3.40282347E+38/0//X,Y",
              Call("Descriptions", static_cast<Object*>(material)));
    material->GetSubstanceData().m_Inputs.clear();
    EXPECT_EQ("", Call("Descriptions", static_cast<Object*>(material)));
}

TEST_F(ProceduralMaterialBindingsTest, GeneratedTexturesFollowTheOutputRecordsWithNullForNone)
{
    ProceduralMaterial* material = MakeMaterial("Outputs");
    Object* texture = Object::FindByInstanceID(material->m_Textures[0].instanceID);
    ASSERT_NE(nullptr, texture);
    texture->SetName("Diffuse");
    dynamic_array<ProceduralOutputRecord>& records = material->GetSubstanceData().m_OutputRecords;
    records.clear();
    ProceduralOutputRecord named;
    named.textureInstanceID = texture->GetInstanceID();
    ProceduralOutputRecord gone;
    gone.textureInstanceID = 987654;
    records.push_back(named);
    records.push_back(ProceduralOutputRecord());
    records.push_back(gone);
    EXPECT_EQ("3|Diffuse:True,null,null", Call("GeneratedTextures", static_cast<Object*>(material)));
}

TEST_F(ProceduralMaterialBindingsTest, TheAreaRegistersItsFortySevenMembersInOrder)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(60);
    ASSERT_NE(nullptr, area);
    std::vector<std::string> names;
    for (int i = 0; area->names[i] != nullptr; ++i)
        names.push_back(area->names[i]);
    const std::vector<std::string> material = {
        "GetProceduralPropertyDescriptions", "HasProceduralProperty", "GetProceduralBoolean", "IsProceduralPropertyVisible",
        "SetProceduralBoolean", "GetProceduralFloat", "SetProceduralFloat", "INTERNAL_CALL_GetProceduralVector",
        "INTERNAL_CALL_SetProceduralVector", "INTERNAL_CALL_GetProceduralColor", "INTERNAL_CALL_SetProceduralColor",
        "GetProceduralEnum", "SetProceduralEnum", "GetProceduralTexture", "SetProceduralTexture",
        "IsProceduralPropertyCached", "CacheProceduralProperty", "ClearCache", "get_cacheSize", "set_cacheSize",
        "get_animationUpdateRate", "set_animationUpdateRate", "RebuildTextures", "RebuildTexturesImmediately",
        "get_isProcessing", "StopRebuilds", "get_isCachedDataAvailable", "get_isLoadTimeGenerated",
        "set_isLoadTimeGenerated", "get_loadingBehavior", "get_isSupported", "get_substanceProcessorUsage",
        "set_substanceProcessorUsage", "get_preset", "set_preset", "GetGeneratedTextures", "GetGeneratedTexture",
        "get_isReadable", "set_isReadable", "FreezeAndReleaseSourceData", "get_isFrozen"};
    const std::vector<std::string> texture = {"GetProceduralOutputType", "GetProceduralMaterial", "get_hasAlpha",
                                              "HasBeenGenerated", "get_format", "GetPixels32"};
    std::vector<std::string> expected;
    for (const std::string& name : material)
        expected.push_back("ZanthEngine.ProceduralMaterial::" + name);
    for (const std::string& name : texture)
        expected.push_back("ZanthEngine.ProceduralTexture::" + name);
    ASSERT_EQ(47u, expected.size());
    EXPECT_EQ(expected, names);
}
} // namespace
