// The shader-property routines of the material, property-block and shader bindings, on real
// managed arrays and lists made by scripts (Testing/ShaderPropertyBindingScripts.cs).
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Bindings/ShaderPropertyBindingRoutines.h"
#include "Runtime/Shaders/Bindings/Testing/ShaderBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
// The scripts make and read textures.
const bool g_TextureClassesForShaderPropertyTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);

const int32_t kSheetFloats = 11;
const int32_t kSheetSingle = 12;
const int32_t kSheetVectors = 13;
const int32_t kSheetMatrices = 14;
const int32_t kSheetTexture = 15;
const int32_t kSheetMissing = 99;

// A list's backing array, size and version, read as the list keeps them.
struct PropertyListState
{
    ScriptingArrayPtr items = nullptr;
    int32_t size = -1;
    int32_t version = -1;
};

PropertyListState ReadPropertyList(ScriptingObjectPtr list)
{
    PropertyListState state;
    ScriptingClassPtr klass = ScriptingObjectGetClass(list);
    ScriptingFieldPtr items = GetManagedListItemsField(klass);
    ScriptingFieldPtr size = ScriptingClassGetFieldByName(klass, "_size");
    ScriptingFieldPtr version = ScriptingClassGetFieldByName(klass, "_version");
    if (items == nullptr || size == nullptr || version == nullptr)
        return state;
    const char* base = reinterpret_cast<const char*>(list);
    memcpy(&state.items, base + ScriptingFieldGetOffset(items), sizeof(state.items));
    memcpy(&state.size, base + ScriptingFieldGetOffset(size), sizeof(state.size));
    memcpy(&state.version, base + ScriptingFieldGetOffset(version), sizeof(state.version));
    return state;
}

std::vector<float> ManagedFloatsOf(ScriptingArrayPtr array, size_t floatsPerElement)
{
    std::vector<float> values;
    if (array == nullptr)
        return values;
    const uintptr_t length = GetScriptingArraySize(array);
    values.resize(length * floatsPerElement);
    if (length > 0)
        memcpy(values.data(), GetScriptingArrayElementPtr(array, 0, floatsPerElement * sizeof(float)),
               values.size() * sizeof(float));
    return values;
}

std::vector<float> StoredSheetArray(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name, size_t floatsPerElement)
{
    const int index = sheet.Find(kind, name);
    int count = 0;
    const uint8_t* data = index >= 0 ? sheet.GetArrayAt(index, &count) : nullptr;
    std::vector<float> values(data != nullptr ? count * floatsPerElement : 0);
    if (!values.empty())
        memcpy(values.data(), data, values.size() * sizeof(float));
    return values;
}

class ShaderPropertyRoutinesTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_Sheet = ShaderPropertySheet::Create(kMemShader);
        const float floats[3] = {1.5f, 2.5f, -3.0f};
        m_Sheet->SetArrayProperty(kSheetFloats, kShaderPropertyFloat, floats, sizeof(float), 3);
        m_Sheet->SetFloat(kSheetSingle, 7.0f);
        const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        m_Sheet->SetArrayProperty(kSheetVectors, kShaderPropertyVector, vectors, 16, 2);
        float matrix[16];
        for (int i = 0; i < 16; ++i)
            matrix[i] = float(i) * 0.5f;
        m_Sheet->SetArrayProperty(kSheetMatrices, kShaderPropertyMatrix, matrix, 64, 1);
    }
    void TearDown() override
    {
        m_Sheet->Release();
        ObjectBindingTest::TearDown();
    }

    static ScriptingObjectPtr MakeList(const char* method, int32_t capacity)
    {
        return CallTestStatic("ShaderPropertyLists", method, 1, [&](ManagedArgumentList& arguments) { arguments.AddInt(capacity); });
    }
    static ScriptingArrayPtr FloatArray(int32_t length, float first)
    {
        return CallTestStatic("ShaderPropertyLists", "FloatArray", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(length);
            arguments.AddFloat(first);
        });
    }

    ShaderPropertySheet* m_Sheet = nullptr;
};

TEST_F(ShaderPropertyRoutinesTest, ArraysComeOutAsNewManagedArraysOfTheirElementClass)
{
    ScriptingArrayPtr floats = GetFloatArrayManaged(*m_Sheet, kSheetFloats);
    ASSERT_NE(nullptr, floats);
    EXPECT_EQ((std::vector<float>{1.5f, 2.5f, -3.0f}), ManagedFloatsOf(floats, 1));
    ScriptingArrayPtr vectors = GetVectorArrayManaged(*m_Sheet, kSheetVectors, false);
    ScriptingArrayPtr colors = GetVectorArrayManaged(*m_Sheet, kSheetVectors, true);
    ASSERT_NE(nullptr, vectors);
    ASSERT_NE(nullptr, colors);
    EXPECT_EQ(GetCoreManagedClasses().vector4, GetMonoRuntimeFunctions().mono_class_get_element_class(ScriptingObjectGetClass(vectors)));
    EXPECT_EQ(GetCoreManagedClasses().color, GetMonoRuntimeFunctions().mono_class_get_element_class(ScriptingObjectGetClass(colors)));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}), ManagedFloatsOf(colors, 4));
    ScriptingArrayPtr matrices = GetMatrixArrayManaged(*m_Sheet, kSheetMatrices);
    ASSERT_NE(nullptr, matrices);
    const std::vector<float> matrix = ManagedFloatsOf(matrices, 16);
    ASSERT_EQ(16u, matrix.size());
    EXPECT_EQ(7.5f, matrix[15]);
    // A plain value, a name of another kind and a missing name are no arrays.
    EXPECT_EQ(nullptr, GetFloatArrayManaged(*m_Sheet, kSheetSingle));
    EXPECT_EQ(nullptr, GetFloatArrayManaged(*m_Sheet, kSheetVectors));
    EXPECT_EQ(nullptr, GetMatrixArrayManaged(*m_Sheet, kSheetMissing));
}

TEST_F(ShaderPropertyRoutinesTest, AnArrayReadIntoAListKeepsARoomyArrayReplacesAShortOneAndBumpsTheVersion)
{
    struct Case
    {
        const char* label;
        int32_t capacity;
        int32_t name;
        bool keepsItsArray;
        int32_t size;
        const char* seen;
    };
    const Case cases[] = {
        {"roomy", 10, kSheetFloats, true, 3, "3|1.5|2.5|-3"},
        {"short", 2, kSheetFloats, false, 3, "3|1.5|2.5|-3"},
        {"missing", 10, kSheetMissing, true, 0, "0"},
        {"plain value", 10, kSheetSingle, true, 0, "0"},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr list = MakeList("Floats", c.capacity);
        ASSERT_NE(nullptr, list) << c.label;
        const PropertyListState before = ReadPropertyList(list);
        ASSERT_NE(nullptr, before.items) << c.label;
        GetFloatArrayIntoList(*m_Sheet, c.name, list);
        const PropertyListState after = ReadPropertyList(list);
        EXPECT_EQ(c.keepsItsArray, after.items == before.items) << c.label;
        if (!c.keepsItsArray)
        {
            EXPECT_EQ(uintptr_t(c.size), GetScriptingArraySize(after.items)) << c.label;
        }
        EXPECT_EQ(c.size, after.size) << c.label;
        EXPECT_EQ(before.version + 1, after.version) << c.label;
        EXPECT_EQ(c.seen, CallTestString("ShaderPropertyLists", "DescribeFloats", 1,
                                         [&](ManagedArgumentList& arguments) { arguments.AddObject(list); }))
            << c.label;
    }
}

TEST_F(ShaderPropertyRoutinesTest, VectorAndMatrixListsOfTheirOwnElementTypeAreFilledOthersLeftAlone)
{
    ScriptingObjectPtr colors = MakeList("Colors", 0);
    ScriptingObjectPtr matrices = MakeList("Matrices", 0);
    ScriptingObjectPtr vectorsAsColors = MakeList("Vectors", 8);
    ASSERT_NE(nullptr, colors);
    ASSERT_NE(nullptr, matrices);
    ASSERT_NE(nullptr, vectorsAsColors);
    GetVectorArrayIntoList(*m_Sheet, kSheetVectors, colors, true);
    GetMatrixArrayIntoList(*m_Sheet, kSheetMatrices, matrices);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}), ManagedFloatsOf(ReadPropertyList(colors).items, 4));
    EXPECT_EQ(2, ReadPropertyList(colors).size);
    EXPECT_EQ(1, ReadPropertyList(matrices).size);
    // A Vector4 list asked to take colours is of another element type: nothing is written.
    const PropertyListState before = ReadPropertyList(vectorsAsColors);
    GetVectorArrayIntoList(*m_Sheet, kSheetVectors, vectorsAsColors, true);
    const PropertyListState after = ReadPropertyList(vectorsAsColors);
    EXPECT_EQ(before.items, after.items);
    EXPECT_EQ(0, after.size);
    EXPECT_EQ(before.version, after.version);
}

TEST_F(ShaderPropertyRoutinesTest, ArraysGoInUpToTheirCountAndNeverBeyondTheManagedArray)
{
    struct Case
    {
        const char* label;
        int32_t length;
        int32_t count;
        std::vector<float> stored;
    };
    const Case cases[] = {
        {"whole", 4, 4, {10, 11, 12, 13}},
        {"first two", 4, 2, {10, 11}},
        {"nothing", 4, 0, {}},
        {"negative", 4, -3, {}},
        {"count beyond the array", 3, 6, {10, 11, 12}},
    };
    int32_t name = 200;
    for (const Case& c : cases)
    {
        ScriptingArrayPtr values = FloatArray(c.length, 10.0f);
        ASSERT_NE(nullptr, values) << c.label;
        SetFloatArrayFromList(*m_Sheet, name, values, c.count);
        EXPECT_EQ(c.stored, StoredSheetArray(*m_Sheet, kShaderPropertyFloat, name, 1)) << c.label;
        EXPECT_EQ(!c.stored.empty(), m_Sheet->HasProperty(name)) << c.label;
        ++name;
    }
    // Sixteen floats make one matrix, four one vector.
    ScriptingArrayPtr sixteen = FloatArray(16, 0.0f);
    SetVectorArrayFromList(*m_Sheet, 300, nullptr, 2);
    EXPECT_FALSE(m_Sheet->HasProperty(300));
    ASSERT_NE(nullptr, sixteen);
    EXPECT_EQ(nullptr, GetFloatArrayManaged(*m_Sheet, 301));
    SetMatrixArrayFromList(*m_Sheet, 301, sixteen, 1);
    EXPECT_EQ(16u, StoredSheetArray(*m_Sheet, kShaderPropertyMatrix, 301, 16).size());
}

// A material takes the managed arrays the same way, into a private copy of its property data.
TEST_F(ShaderPropertyRoutinesTest, AMaterialTakesManagedArraysIntoItsOwnPropertyData)
{
    Material material(kMemBaseObject, kCreateUnregistered);
    SharedMaterialData* held = material.AcquireSharedMaterialData();
    struct Case
    {
        const char* label;
        int32_t length;
        int32_t count;
        std::vector<float> stored;
    };
    const Case cases[] = {
        {"whole", 4, 4, {10, 11, 12, 13}},
        {"nothing", 4, 0, {}},
        {"count beyond the array", 3, 6, {10, 11, 12}},
    };
    int32_t name = 400;
    for (const Case& c : cases)
    {
        SetFloatArrayFromManaged(material, name, FloatArray(c.length, 10.0f), c.count);
        EXPECT_EQ(c.stored, StoredSheetArray(material.GetProperties(), kShaderPropertyFloat, name, 1)) << c.label;
        ++name;
    }
    SetVectorArrayFromManaged(material, 410, FloatArray(8, 1.0f), 2);
    SetMatrixArrayFromManaged(material, 411, FloatArray(16, 0.0f), 1);
    SetMatrixArrayFromManaged(material, 412, nullptr, 3);
    EXPECT_EQ(8u, StoredSheetArray(material.GetProperties(), kShaderPropertyVector, 410, 4).size());
    EXPECT_EQ(16u, StoredSheetArray(material.GetProperties(), kShaderPropertyMatrix, 411, 16).size());
    EXPECT_FALSE(material.GetProperties().HasProperty(412));
    // The data held before the first change never saw any of it.
    EXPECT_EQ(0, held->GetProperties().GetPropertyCount());
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();
}

TEST_F(ShaderPropertyRoutinesTest, ABlocksTextureIsTheFirstWordOfItsTextureValue)
{
    uint32_t offset = 0;
    m_Sheet->AddNewProperty(kSheetTexture, kShaderPropertyTexture, sizeof(ShaderPropertyTextureValue), 0, 0, &offset);
    ShaderPropertyTextureValue value = {};
    value.textureID = 77;
    value.textureDimension = 2;
    memcpy(m_Sheet->GetValueAddress(m_Sheet->Find(kShaderPropertyTexture, kSheetTexture)), &value, sizeof(value));
    EXPECT_EQ(77u, PropertyBlockGetTexture(*m_Sheet, kSheetTexture));
    // A float of the same block is no texture.
    EXPECT_EQ(0u, PropertyBlockGetTexture(*m_Sheet, kSheetFloats));
    EXPECT_EQ(0u, PropertyBlockGetTexture(*m_Sheet, kSheetMissing));
}

TEST_F(ShaderPropertyRoutinesTest, GlobalValuesRoundTripAndBuiltInNamesGoToTheDevice)
{
    const bool ownsGlobals = GetGlobalShaderPropertySheet() == nullptr;
    if (ownsGlobals)
        CreateShaderPassContext(false);
    ASSERT_NE(nullptr, GetGlobalShaderPropertySheet());
    GfxDevice* savedDevice = GetGfxDevice();
    NullGfxDevice device;
    SetThreadGfxDevice(&device);

    // Missing names: 0, zeros, the identity.
    float vector[4] = {9, 9, 9, 9};
    float matrix[16];
    EXPECT_EQ(0.0f, GetGlobalShaderFloat(kSheetMissing));
    GetGlobalShaderVector(kSheetMissing, vector);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), std::vector<float>(vector, vector + 4));
    GetGlobalShaderMatrix(kSheetMissing, matrix);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), std::vector<float>(matrix, matrix + 16));
    EXPECT_EQ(nullptr, GetGlobalShaderTexture(kSheetMissing));

    // Plain names live in the global sheet.
    SetGlobalShaderFloat(500, 0.25f);
    EXPECT_EQ(0.25f, GetGlobalShaderFloat(500));
    const float set[4] = {1, -2, 3, -4};
    SetGlobalShaderVector(501, set);
    GetGlobalShaderVector(501, vector);
    EXPECT_EQ(std::vector<float>(set, set + 4), std::vector<float>(vector, vector + 4));
    float setMatrix[16];
    for (int i = 0; i < 16; ++i)
        setMatrix[i] = float(20 + i);
    SetGlobalShaderMatrix(502, setMatrix);
    GetGlobalShaderMatrix(502, matrix);
    EXPECT_EQ(std::vector<float>(setMatrix, setMatrix + 16), std::vector<float>(matrix, matrix + 16));

    // Built-in names: the device's tables, not the sheet.
    const int32_t builtinVector = static_cast<int32_t>(kBuiltinPropertyVector | 5u);
    const int32_t builtinMatrix = static_cast<int32_t>(kBuiltinPropertyMatrix | 2u);
    SetGlobalShaderVector(builtinVector, set);
    EXPECT_EQ(-4.0f, device.GetBuiltinVector(5).w);
    EXPECT_FALSE(GetGlobalShaderPropertySheet()->HasProperty(builtinVector));
    device.GetBuiltinVector(5).x = 42.0f;
    GetGlobalShaderVector(builtinVector, vector);
    EXPECT_EQ(42.0f, vector[0]);
    SetGlobalShaderMatrix(builtinMatrix, setMatrix);
    EXPECT_EQ(35.0f, device.GetBuiltinMatrix(2).m_Data[15]);
    EXPECT_FALSE(GetGlobalShaderPropertySheet()->HasProperty(builtinMatrix));
    GetGlobalShaderMatrix(builtinMatrix, matrix);
    EXPECT_EQ(20.0f, matrix[0]);
    // A slot beyond the device's table is no built-in: the sheet keeps it like any name.
    const int32_t beyond = static_cast<int32_t>(kBuiltinPropertyVector | uint32_t(kBuiltinVectorCount));
    SetGlobalShaderVector(beyond, set);
    EXPECT_TRUE(GetGlobalShaderPropertySheet()->HasProperty(beyond));
    // -1 (no name) lies in the texture range: never a built-in vector or matrix.
    SetGlobalShaderMatrix(-1, setMatrix);
    EXPECT_TRUE(GetGlobalShaderPropertySheet()->HasProperty(-1));

    SetThreadGfxDevice(savedDevice);
    if (ownsGlobals)
        DestroyShaderPassContext();
}
// A global texture property names the texture by its id (the wrapper read back is the texture's)
// and carries its texel size; none clears both and leaves the "_ST" companion alone.
TEST_F(ShaderPropertyRoutinesTest, AGlobalTextureIsStoredWithItsCompanionsAndReadBackAsItsWrapper)
{
    const bool ownsGlobals = GetGlobalShaderPropertySheet() == nullptr;
    if (ownsGlobals)
        CreateShaderPassContext(false);
    ShaderPropertySheet& globals = *GetGlobalShaderPropertySheet();
    FastPropertyName name;
    name.Init("_RoutineTestTexture");
    FastPropertyName texelSize;
    texelSize.Init("_RoutineTestTexture_TexelSize");
    FastPropertyName scaleOffset;
    scaleOffset.Init("_RoutineTestTexture_ST");
    const auto vectorOf = [&](int32_t vectorName) {
        const int index = globals.Find(kShaderPropertyVector, vectorName);
        EXPECT_GE(index, 0);
        const float* value = index >= 0 ? reinterpret_cast<const float*>(globals.GetValueAddress(index)) : nullptr;
        return value != nullptr ? std::vector<float>(value, value + 4) : std::vector<float>();
    };

    Texture2D* texture = static_cast<Texture2D*>(
        Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    texture->ResetToDefaults();
    ASSERT_TRUE(texture->Resize(8, 4, kTexFormatRGBA32, false));
    // The upload enters the texture in the id map that turns the property back into the texture.
    texture->UploadToGfxDevice();
    SetGlobalShaderTexture(name.index, texture);
    EXPECT_EQ(texture->Texture::GetTextureID(), PropertyBlockGetTexture(globals, name.index));
    ScriptingObjectPtr wrapper = GetGlobalShaderTexture(name.index);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(texture, GetScriptingObjectNativePointer(wrapper));
    EXPECT_EQ((std::vector<float>{0.125f, 0.25f, 8.0f, 4.0f}), vectorOf(texelSize.index));
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}), vectorOf(scaleOffset.index));

    const float scaled[4] = {2.0f, 3.0f, 0.5f, 0.25f};
    globals.SetVector(scaleOffset.index, scaled);
    SetGlobalShaderTexture(name.index, nullptr);
    EXPECT_EQ(0u, PropertyBlockGetTexture(globals, name.index));
    EXPECT_EQ(nullptr, GetGlobalShaderTexture(name.index));
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}), vectorOf(texelSize.index));
    EXPECT_EQ(std::vector<float>(scaled, scaled + 4), vectorOf(scaleOffset.index));

    DestroyObjectNow(texture);
    if (ownsGlobals)
        DestroyShaderPassContext();
}
} // namespace
