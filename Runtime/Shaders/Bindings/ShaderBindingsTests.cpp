// The shader, material and variant-collection bindings under the real managed runtime: the names
// area 31 registers, a reflection sweep over every extern, destroyed objects, the global properties,
// materials' keywords, queues, interpolation and passes, and collections made by scripts.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Bindings/Testing/ShaderBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
const bool g_ShaderBindingFactoriesForTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

std::vector<std::string> Messages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : log.Entries())
        messages.push_back(entry.message);
    return messages;
}

// A normal pass with a light mode and one vertex and one fragment variant naming it.
SerializedPass StoredPass(const char* name)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name.assign(name);
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID("ForwardBase");
    pass.m_ProgramMask = 6;
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = 6;
        const std::string code = std::string(name) + " stage " + std::to_string(stage);
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                              reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    return pass;
}

SerializedSubShader StoredSubShader(std::initializer_list<const char*> passes, int lod)
{
    SerializedSubShader subShader;
    for (const char* name : passes)
        subShader.m_Passes.push_back(StoredPass(name));
    subShader.m_LOD = lod;
    return subShader;
}

class ShaderBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        (void)g_ShaderBindingFactoriesForTests;
        ObjectBindingTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        caps.hasSeparateAlphaBlend = true;
        caps.hasBlendSubtract = true;
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_MadeContext = true;
        }
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(*it);
        if (m_MadeContext)
            DestroyShaderPassContext();
        SetGfxDevice(m_SavedDevice);
        *GetGraphicsCaps() = m_SavedCaps;
        ObjectBindingTest::TearDown();
    }
    Shader* NewShader(const char* name, std::initializer_list<SerializedSubShader> subShaders)
    {
        Shader* shader =
            static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(shader);
        SerializedShader& stored = *shader->GetStoredForm();
        stored.m_Name.assign(name);
        for (const SerializedSubShader& subShader : subShaders)
            stored.m_SubShaders.push_back(subShader);
        shader->SetName(name);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        EXPECT_NE(nullptr, shader->GetParsedShader()) << name;
        return shader;
    }
    Material* NewMaterial(Shader* shader, const char* name = "M")
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        material->SetName(name);
        return material;
    }
    ShaderVariantCollection* NewCollection()
    {
        ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(Object::CreateByFactory(
            &g_ShaderVariantCollectionClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Objects.push_back(collection);
        return collection;
    }
    static std::string Call(const char* method, int count, const AddArguments& add)
    {
        return CallTestString("ShaderBindingChecks", method, count, add);
    }
    static AddArguments Objects(std::initializer_list<Object*> objects)
    {
        std::vector<Object*> list(objects);
        return [list](ManagedArgumentList& arguments) {
            for (Object* object : list)
                arguments.AddObject(object != nullptr ? GetManagedWrapper(object) : nullptr);
        };
    }

    ScriptedProgramDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    bool m_MadeContext = false;
    std::vector<Object*> m_Objects;
};

TEST_F(ShaderBindingsTest, TheAreaRegistersItsNamesInTableOrder)
{
    const std::vector<std::string> expected = {
        "ZanthEngine.Shader::Find",
        "ZanthEngine.Shader::FindBuiltin",
        "ZanthEngine.Shader::get_isSupported",
        "ZanthEngine.Shader::EnableKeyword",
        "ZanthEngine.Shader::DisableKeyword",
        "ZanthEngine.Shader::IsKeywordEnabled",
        "ZanthEngine.Shader::get_maximumLOD",
        "ZanthEngine.Shader::set_maximumLOD",
        "ZanthEngine.Shader::get_globalMaximumLOD",
        "ZanthEngine.Shader::set_globalMaximumLOD",
        "ZanthEngine.Shader::get_renderQueue",
        "ZanthEngine.Shader::get_disableBatching",
        "ZanthEngine.Shader::INTERNAL_CALL_SetGlobalVector",
        "ZanthEngine.Shader::SetGlobalFloat",
        "ZanthEngine.Shader::INTERNAL_CALL_SetGlobalMatrix",
        "ZanthEngine.Shader::SetGlobalTexture",
        "ZanthEngine.Shader::SetGlobalBuffer",
        "ZanthEngine.Shader::GetGlobalFloat",
        "ZanthEngine.Shader::GetGlobalInt",
        "ZanthEngine.Shader::INTERNAL_CALL_GetGlobalVector",
        "ZanthEngine.Shader::INTERNAL_CALL_GetGlobalColor",
        "ZanthEngine.Shader::INTERNAL_CALL_GetGlobalMatrix",
        "ZanthEngine.Shader::GetGlobalTexture",
        "ZanthEngine.Shader::SetGlobalFloatArrayImplList",
        "ZanthEngine.Shader::SetGlobalFloatArrayImpl",
        "ZanthEngine.Shader::SetGlobalVectorArrayImplList",
        "ZanthEngine.Shader::SetGlobalVectorArrayImpl",
        "ZanthEngine.Shader::SetGlobalMatrixArrayImplList",
        "ZanthEngine.Shader::SetGlobalMatrixArrayImpl",
        "ZanthEngine.Shader::GetGlobalFloatArrayImplList",
        "ZanthEngine.Shader::GetGlobalFloatArrayImpl",
        "ZanthEngine.Shader::GetGlobalVectorArrayImplList",
        "ZanthEngine.Shader::GetGlobalVectorArrayImpl",
        "ZanthEngine.Shader::GetGlobalMatrixArrayImplList",
        "ZanthEngine.Shader::GetGlobalMatrixArrayImpl",
        "ZanthEngine.Shader::PropertyToID",
        "ZanthEngine.Shader::WarmupAllShaders",
        "ZanthEngine.Material::Internal_CreateWithString",
        "ZanthEngine.Material::Internal_CreateWithShader",
        "ZanthEngine.Material::Internal_CreateWithMaterial",
        "ZanthEngine.Material::get_shader",
        "ZanthEngine.Material::set_shader",
        "ZanthEngine.Material::INTERNAL_CALL_SetColor",
        "ZanthEngine.Material::INTERNAL_CALL_GetColor",
        "ZanthEngine.Material::SetTexture",
        "ZanthEngine.Material::GetTexture",
        "ZanthEngine.Material::Internal_GetTextureScaleAndOffset",
        "ZanthEngine.Material::INTERNAL_CALL_SetTextureOffset",
        "ZanthEngine.Material::INTERNAL_CALL_SetTextureScale",
        "ZanthEngine.Material::INTERNAL_CALL_SetMatrix",
        "ZanthEngine.Material::INTERNAL_CALL_GetMatrix",
        "ZanthEngine.Material::SetFloat",
        "ZanthEngine.Material::GetFloat",
        "ZanthEngine.Material::HasProperty",
        "ZanthEngine.Material::Lerp",
        "ZanthEngine.Material::get_passCount",
        "ZanthEngine.Material::GetPassName",
        "ZanthEngine.Material::get_renderQueue",
        "ZanthEngine.Material::set_renderQueue",
        "ZanthEngine.Material::get_globalIlluminationFlags",
        "ZanthEngine.Material::set_globalIlluminationFlags",
        "ZanthEngine.Material::SetBufferImpl",
        "ZanthEngine.Material::CopyPropertiesFromMaterial",
        "ZanthEngine.Material::IsKeywordEnabled",
        "ZanthEngine.Material::DisableKeyword",
        "ZanthEngine.Material::EnableKeyword",
        "ZanthEngine.Material::FindPass",
        "ZanthEngine.Material::SetOverrideTag",
        "ZanthEngine.Material::GetTag",
        "ZanthEngine.Material::get_shaderKeywords",
        "ZanthEngine.Material::set_shaderKeywords",
        "ZanthEngine.Material::SetPass",
        "ZanthEngine.Material::SetFloatArrayImpl",
        "ZanthEngine.Material::SetFloatArrayImplList",
        "ZanthEngine.Material::SetVectorArrayImpl",
        "ZanthEngine.Material::SetVectorArrayImplList",
        "ZanthEngine.Material::SetColorArrayImpl",
        "ZanthEngine.Material::SetColorArrayImplList",
        "ZanthEngine.Material::SetMatrixArrayImpl",
        "ZanthEngine.Material::SetMatrixArrayImplList",
        "ZanthEngine.Material::GetFloatArrayImpl",
        "ZanthEngine.Material::GetFloatArrayImplList",
        "ZanthEngine.Material::GetVectorArrayImpl",
        "ZanthEngine.Material::GetVectorArrayImplList",
        "ZanthEngine.Material::GetColorArrayImpl",
        "ZanthEngine.Material::GetColorArrayImplList",
        "ZanthEngine.Material::GetMatrixArrayImpl",
        "ZanthEngine.Material::GetMatrixArrayImplList",
        "ZanthEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",
        "ZanthEngine.ShaderVariantCollection::Internal_Create",
        "ZanthEngine.ShaderVariantCollection::get_shaderCount",
        "ZanthEngine.ShaderVariantCollection::get_variantCount",
        "ZanthEngine.ShaderVariantCollection::AddInternal",
        "ZanthEngine.ShaderVariantCollection::RemoveInternal",
        "ZanthEngine.ShaderVariantCollection::ContainsInternal",
        "ZanthEngine.ShaderVariantCollection::Clear",
        "ZanthEngine.ShaderVariantCollection::get_isWarmedUp",
        "ZanthEngine.ShaderVariantCollection::WarmUp",
    };
    std::vector<std::string> names;
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(31);
    ASSERT_NE(nullptr, area);
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        names.push_back(area->names[i]);
    }
    EXPECT_EQ(expected, names);
}

TEST_F(ShaderBindingsTest, EveryExternFindsItsNativeAndThoseOfADestroyedObjectRaise)
{
    LogCapture log;
    Shader* shader = NewShader("Bind/Sweep", {StoredSubShader({"Sweep"}, 0)});
    Material* material = NewMaterial(shader);
    EXPECT_EQ(":98", Call("MissingNatives", 3, Objects({shader, material, NewCollection()})));

    Shader* doomedShader = NewShader("Bind/Doomed", {StoredSubShader({"Doomed"}, 0)});
    Material* doomedMaterial = NewMaterial(doomedShader);
    ShaderVariantCollection* doomedCollection = NewCollection();
    const AddArguments doomed = Objects({doomedShader, doomedMaterial, doomedCollection});
    // The wrappers are made before the objects go.
    ScriptingObjectPtr wrappers[3] = {GetManagedWrapper(doomedShader), GetManagedWrapper(doomedMaterial),
                                      GetManagedWrapper(doomedCollection)};
    for (Object* object : {static_cast<Object*>(doomedMaterial), static_cast<Object*>(doomedCollection),
                           static_cast<Object*>(doomedShader)})
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object));
        DestroyObjectNow(object);
    }
    // Every extern that takes one of them raises (Shader's 5, Material's 47 and the collection's 8),
    // but the variant's check (which looks at nothing), the copy from a missing material (which
    // logs first) and the global texture, which takes a missing texture as none.
    EXPECT_EQ("Material::CopyPropertiesFromMaterial\nShader::SetGlobalTexture\nShaderVariant::Internal_CheckVariant\n:60",
              Call("AcceptingDestroyed", 3, [&](ManagedArgumentList& arguments) {
                  for (ScriptingObjectPtr wrapper : wrappers)
                      arguments.AddObject(wrapper);
              }));
    (void)doomed;
}

TEST_F(ShaderBindingsTest, CopyingFromNullLogsBeforeSelfIsLookedAt)
{
    Material* material = NewMaterial(NewShader("Bind/Copy", {StoredSubShader({"Copy"}, 0)}));
    ScriptingObjectPtr wrapper = GetManagedWrapper(material);
    m_Objects.pop_back();
    DestroyObjectNow(material);
    LogCapture log;
    EXPECT_EQ("", Call("CopyFromNull", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); }));
    EXPECT_EQ(std::vector<std::string>{"Trying to copy properties from null material."}, Messages(log));
}

TEST_F(ShaderBindingsTest, GlobalsKeepTheirKindsAndBuiltInVectorsGoToTheDevice)
{
    const int32_t builtinVector = int32_t(0x40000000u | 5u);
    const std::string text = Call("Globals", 1, [&](ManagedArgumentList& arguments) { arguments.AddInt(builtinVector); });
    EXPECT_EQ("id of null -1\n"
              "builtin 1,2,3,4 array null\n"
              "missing matrix 1,1,1,1,0,0\n"
              "int 7\nint -2\nint -2147483648\nint -2147483648\nint -2147483648\nint 2147483520\n"
              "list 0 same True version +1\n"
              "null list  null\n",
              text);
    const float* slot = reinterpret_cast<const float*>(&m_Device.GetBuiltinVector(5));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(slot, slot + 4));
}

TEST_F(ShaderBindingsTest, MaterialsFromScriptsKeepTheirKeywordsQueuesAndInterpolation)
{
    Shader* shader = NewShader("Bind/Queue", {StoredSubShader({"Queue"}, 0)});
    Material* material = NewMaterial(shader);
    EXPECT_EQ("ZA,ZB,ZC", Call("KeywordsReadBack", 1, Objects({material})));
    EXPECT_EQ("queue 2000\nqueue 0\nlerp 6\nlerp 2\nnull start NullReferenceException:\n",
              Call("QueueAndLerp", 3, Objects({material, NewMaterial(shader, "Start"), NewMaterial(shader, "End")})));
}

TEST_F(ShaderBindingsTest, ListsAndBuffersFromScriptsReachTheMaterialAndTheGlobals)
{
    Shader* shader = NewShader("Bind/Lists", {StoredSubShader({"Lists"}, 0)});
    Material* material = NewMaterial(shader);
    ScriptingObjectPtr buffer = CallTestStatic("ShaderBindingChecks", "ListAndBufferSetters", 1, Objects({material}));
    ASSERT_NE(nullptr, buffer);
    const ComputeBuffer* native = static_cast<const ComputeBuffer*>(GetScriptingRecordPointer(buffer));
    ASSERT_NE(nullptr, native);
    ASSERT_NE(0u, native->GetBufferHandle());
    FastPropertyName listed;
    listed.Init("_ListedFloats");
    FastPropertyName buffered;
    buffered.Init("_ListedBuffer");

    const ShaderPropertySheet* sheets[] = {&material->GetProperties(), GetGlobalShaderPropertySheet()};
    for (const ShaderPropertySheet* sheet : sheets)
    {
        ASSERT_NE(nullptr, sheet);
        const int array = sheet->Find(kShaderPropertyFloat, listed.index);
        ASSERT_GE(array, 0);
        int count = 0;
        const float* values = reinterpret_cast<const float*>(sheet->GetArrayAt(array, &count));
        // The list's count, not its backing array's length.
        ASSERT_EQ(3, count);
        EXPECT_EQ((std::vector<float>{1.5f, -2.0f, 4.0f}), std::vector<float>(values, values + 3));
        const int slot = sheet->Find(kShaderPropertyBuffer, buffered.index);
        ASSERT_GE(slot, 0);
        int32_t handle = 0;
        memcpy(&handle, sheet->GetValueAddress(slot), sizeof(handle));
        EXPECT_EQ(static_cast<int32_t>(native->GetBufferHandle()), handle);
    }
    CallTestStatic("ShaderBindingChecks", "DisposeBuffer", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(buffer); });
}

TEST_F(ShaderBindingsTest, AMaterialFromTextIsRefusedButMade)
{
    LogCapture log;
    ScriptingObjectPtr made = CallTestStatic("ShaderBindingChecks", "CreateFromString", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, made);
    Material* material = static_cast<Material*>(GetScriptingObjectNativePointer(made));
    ASSERT_NE(nullptr, material);
    m_Objects.push_back(material);
    EXPECT_EQ(std::vector<std::string>{"Trying to create a material from string - this is no longer supported."},
              Messages(log));
    EXPECT_STREQ("", material->GetName());
}

TEST_F(ShaderBindingsTest, SetPassAppliesThePassOfTheActiveSubShader)
{
    // Sub-shader 0 has one pass and a level of detail above the shader's limit; sub-shader 1, the
    // active one, has two.
    Shader* shader = NewShader("Bind/Passes", {StoredSubShader({"Only"}, 300), StoredSubShader({"First", "Second"}, 100)});
    shader->SetMaximumLOD(200);
    ASSERT_EQ(1, shader->GetActiveSubShaderIndex());
    Material* material = NewMaterial(shader, "Two");
    const Pass* second = shader->GetParsedShader()->GetSubShader(1).passes[1];
    SetLastSetPass(0, nullptr);

    auto setPass = [&](int pass) {
        ScriptingObjectPtr result = CallTestStatic("ShaderBindingChecks", "SetPass", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(GetManagedWrapper(material));
            arguments.AddInt(pass);
        });
        return result != nullptr && *static_cast<bool*>(ScriptingObjectUnbox(result));
    };
    EXPECT_TRUE(setPass(1));
    EXPECT_EQ(shader->GetInstanceID(), GetLastSetPass().shaderInstanceID);
    EXPECT_EQ(second, GetLastSetPass().pass);

    LogCapture log;
    EXPECT_FALSE(setPass(2));
    EXPECT_EQ(std::vector<std::string>{"Trying to access pass 2, but material 'Two' subshader (0) has only 2 valid passes."},
              Messages(log));
    EXPECT_EQ(second, GetLastSetPass().pass);
    SetLastSetPass(0, nullptr);
}

TEST_F(ShaderBindingsTest, CollectionsFromScriptsListEachVariantOnce)
{
    Shader* shader = NewShader("Bind/Collected", {StoredSubShader({"Collected"}, 0)});
    ScriptingObjectPtr made = CallTestStatic("ShaderBindingChecks", "NewCollection", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, made);
    Object* collection = GetScriptingObjectNativePointer(made);
    ASSERT_NE(nullptr, collection);
    m_Objects.push_back(collection);
    EXPECT_EQ(200, collection->GetClassRecord()->classID);
    // A keyword list in another order, with tabs, empties, nulls or repeats names the same variant;
    // pass types 13 and -1 and a null shader are refused; a null list is the variant without
    // keywords.
    EXPECT_EQ("TFFFFFTF 1 2 T", Call("Collections", 2, [&](ManagedArgumentList& arguments) {
                  arguments.AddObject(made);
                  arguments.AddObject(GetManagedWrapper(shader));
              }));
}
TEST_F(ShaderBindingsTest, ANameTheFullKeywordTableRefusesSetsClearsAndReadsNothing)
{
    Shader* shader = NewShader("Bind/Refused", {StoredSubShader({"Refused"}, 0)});
    Material* material = NewMaterial(shader);
    ShaderVariantCollection* collection = NewCollection();
    CleanupShaderKeywords();
    InitializeShaderKeywords();
    for (int i = kBuiltinKeywordCount; i < kMaxShaderKeywords; ++i)
        ShaderKeyword::Create(("FILL_" + std::to_string(i)).c_str());
    ShaderKeywordSet* global = &GetDefaultShaderPassContext()->globalKeywords;
    const ShaderKeywordSet saved = *global;
    global->Reset();
    std::string text;
    {
        LogCapture log;
        text = Call("RefusedKeywords", 3, Objects({material, collection, shader}));
    }
    // The refused name is not the last index's keyword: enabling it set nothing, disabling it
    // cleared nothing; the material holds only what was named for real; the collection's variant
    // of the refused name is the one without keywords.
    EXPECT_EQ("FFT 0F FILL_255 TF", text);
    *global = saved;
    CleanupShaderKeywords();
    InitializeShaderKeywords();
}
} // namespace
