#include "Runtime/Utilities/SerializedFileCommonStrings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The names in block order, as the file format fixes them.
const char* const kExpectedCommonStrings[] = {
    "AABB", "AnimationClip", "AnimationCurve", "AnimationState", "Array", "Base", "BitField", "bitset", "bool",
    "char", "ColorRGBA", "Component", "data", "deque", "double", "dynamic_array", "FastPropertyName", "first",
    "float", "Font", "GameObject", "Generic Mono", "GradientNEW", "GUID", "GUIStyle", "int", "list", "long long",
    "map", "Matrix4x4f", "MdFour", "MonoBehaviour", "MonoScript", "m_ByteSize", "m_Curve",
    "m_EditorClassIdentifier", "m_EditorHideFlags", "m_Enabled", "m_ExtensionPtr", "m_GameObject", "m_Index",
    "m_IsArray", "m_IsStatic", "m_MetaFlag", "m_Name", "m_ObjectHideFlags", "m_PrefabInternal",
    "m_PrefabParentObject", "m_Script", "m_StaticEditorFlags", "m_Type", "m_Version", "Object", "pair",
    "PPtr<Component>", "PPtr<GameObject>", "PPtr<Material>", "PPtr<MonoBehaviour>", "PPtr<MonoScript>",
    "PPtr<Object>", "PPtr<Prefab>", "PPtr<Sprite>", "PPtr<TextAsset>", "PPtr<Texture>", "PPtr<Texture2D>",
    "PPtr<Transform>", "Prefab", "Quaternionf", "Rectf", "RectInt", "RectOffset", "second", "set", "short", "size",
    "SInt16", "SInt32", "SInt64", "SInt8", "staticvector", "string", "TextAsset", "TextMesh", "Texture",
    "Texture2D", "Transform", "TypelessData", "UInt16", "UInt32", "UInt64", "UInt8", "unsigned int",
    "unsigned long long", "unsigned short", "vector", "Vector2f", "Vector3f", "Vector4f",
    "m_ScriptingClassIdentifier", "Gradient",
};

TEST(SerializedFileCommonStrings, BlockHoldsTheHundredNamesInOrderThenTheEmptyString)
{
    ASSERT_EQ(100u, sizeof(kExpectedCommonStrings) / sizeof(kExpectedCommonStrings[0]));
    const char* begin = GetSerializedFileCommonStringsBegin();
    const char* end = GetSerializedFileCommonStringsEnd();
    EXPECT_EQ(1052, end - begin);
    EXPECT_EQ(1052u, sizeof(SerializedFileCommonStrings));

    std::vector<std::string> names;
    for (const char* p = begin; p < end; p += strlen(p) + 1)
        names.emplace_back(p);
    ASSERT_EQ(101u, names.size());
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(kExpectedCommonStrings[i], names[i]) << i;
    EXPECT_EQ("", names[100]);
    EXPECT_EQ('\0', begin[1051]);
    EXPECT_EQ('\0', begin[1050]);
}

TEST(SerializedFileCommonStrings, StoredOffsetsOfTheFileFormat)
{
    struct OffsetCase
    {
        const char* name;
        int offset;
    };
    const OffsetCase cases[] = {
        {"AABB", 0},        {"Array", 49},         {"Base", 55},    {"data", 106},   {"int", 222},
        {"m_Name", 427},    {"size", 795},         {"SInt32", 807}, {"string", 840}, {"TypelessData", 894},
        {"UInt32", 914},    {"UInt8", 928},        {"unsigned int", 934}, {"Gradient", 1042},
    };
    for (const OffsetCase& c : cases)
        EXPECT_STREQ(c.name, SerializedFileCommonStrings + c.offset) << c.name;
}

TEST(SerializedFileCommonStrings, BoundsCoverTheFinalEmptyString)
{
    const char* begin = GetSerializedFileCommonStringsBegin();
    EXPECT_TRUE(IsSerializedFileCommonString(begin));
    EXPECT_TRUE(IsSerializedFileCommonString(begin + 1051));
    EXPECT_FALSE(IsSerializedFileCommonString(begin + 1052));
    EXPECT_FALSE(IsSerializedFileCommonString(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(begin) - 1)));
    const char elsewhere[] = "m_Name";
    EXPECT_FALSE(IsSerializedFileCommonString(elsewhere));
    EXPECT_FALSE(IsSerializedFileCommonString(nullptr));
}
} // namespace
