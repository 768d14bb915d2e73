#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
// A hand-made tree: `describe` adds the children of "Base".
StoredScriptData StoreByHand(const std::function<void(TypeTreeGenerator&)>& describe, std::vector<uint8_t> bytes)
{
    StoredScriptData stored;
    TypeTreeGenerator generator(stored.tree, 0);
    generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
    describe(generator);
    generator.EndField();
    stored.bytes = std::move(bytes);
    return stored;
}

void StoredLeaf(TypeTreeGenerator& generator, const char* name, const char* typeName, int32_t size, bool align = false)
{
    generator.BeginField(name, typeName, nullptr, 0);
    generator.SetCurrentByteSize(size);
    generator.EndField();
    if (align)
        generator.Align();
}

// Reads the object's fields by name against the stored tree, as the behaviour's checked read does.
bool SafeReadFields(ScriptingObjectPtr object, const StoredScriptData& stored, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stored.bytes.begin(), stored.bytes.end(), kMemTest);
    MemoryCacheReader memory(bytes);
    return SafeReadSerializedData(
        object,
        [](SafeBinaryReader& reader, void* target) {
            ScriptingObjectPtr behaviour = static_cast<ScriptingObjectPtr>(target);
            ScriptingClassPtr klass = ScriptingObjectGetClass(behaviour);
            if (reader.BeginField("Base", "MonoBehaviour", nullptr, true) == kSafeReadNotFound)
                return;
            reader.SetCurrentTypeName(ScriptingClassGetName(klass));
            TransferScriptFieldsSafeRead(reader, behaviour, klass, nullptr);
            reader.EndField();
        },
        stored.tree.Root(), memory, 0, static_cast<uint32_t>(bytes.size()), flags, kMemTest);
}

template<class T>
std::vector<uint8_t> BytesOf(const T& value, bool swapped = false)
{
    std::vector<uint8_t> bytes(sizeof(T));
    memcpy(bytes.data(), &value, sizeof(T));
    if (swapped)
        std::reverse(bytes.begin(), bytes.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

class ScriptFieldSafeReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, PrepareManager());
        RegisterSafeReadConversions();
    }
};

TEST_F(ScriptFieldSafeReadTest, FieldsAreFoundByNameWhateverTheStoredOrderAndMissingOnesKeepTheirValues)
{
    ScriptingObjectPtr source = NewConstructed(ScriptClass("SafeV1"));
    SetField<int32_t>(source, "removed", 1000);
    SetField<int32_t>(source, "a", 11);
    SetField<float>(source, "f", 2.5f);
    SetReference(source, "s", ScriptingStringNew("text"));
    SetField<float>(source, "v", 4.0f);
    *reinterpret_cast<float*>(FieldAddress(source, "v") + 4) = 5.0f;
    SetField<int32_t>(source, "oldName", 21);
    SetField<int32_t>(source, "kept", 33);
    ScriptingObjectPtr plain = NewConstructed(ScriptClass("Plain"));
    SetField<int32_t>(plain, "a", 44);
    SetReference(source, "plain", plain);
    const StoredScriptData stored = StoreFieldsOf(source);
    RegisterRenamedField("SafeV2", "oldName", "renamed");

    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeV2"));
    *reinterpret_cast<float*>(FieldAddress(target, "v") + 8) = 6.0f;
    ASSERT_TRUE(SafeReadFields(target, stored));
    EXPECT_EQ("text", ScriptingStringToUtf8(GetField<ScriptingStringPtr>(target, "s")));
    EXPECT_EQ(2.5f, GetField<float>(target, "f"));
    EXPECT_EQ(11, GetField<int32_t>(target, "a"));
    // A Vector3 from a stored "Vector2f": x and y read, z kept.
    const float* v = reinterpret_cast<const float*>(FieldAddress(target, "v"));
    EXPECT_EQ(4.0f, v[0]);
    EXPECT_EQ(5.0f, v[1]);
    EXPECT_EQ(6.0f, v[2]);
    EXPECT_EQ(9, GetField<int32_t>(target, "added"));
    EXPECT_EQ(21, GetField<int32_t>(target, "renamed"));
    EXPECT_EQ(33, GetField<int32_t>(target, "kept"));
    ScriptingObjectPtr readPlain = GetField<ScriptingObjectPtr>(target, "plain");
    ASSERT_NE(nullptr, readPlain);
    EXPECT_EQ(44, GetField<int32_t>(readPlain, "a"));
}

// Rows: stored type; columns: the requested types of the Targets fields in this order.
const char* const kRequestedFields[] = {"tSInt8", "tUInt8", "tSInt16", "tUInt16", "tInt", "tUInt", "tSInt64", "tUInt64",
                                        "tFloat", "tDouble"};
const int32_t kRequestedSizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

TEST_F(ScriptFieldSafeReadTest, BasicValuesStoredUnderAnotherTypeAreConvertedOnlyAlongTheTable)
{
    const struct
    {
        const char* storedType;
        int32_t size;
        // 1: the field becomes 1 (stored 1, or 1.0), 0: it keeps 3.
        const char* converts;
    } rows[] = {
        {"SInt8", 1, "1111111100"},        {"UInt8", 1, "1111111100"},  {"SInt16", 2, "1111111100"},
        {"UInt16", 2, "1111111100"},       {"int", 4, "1111111110"},    {"unsigned int", 4, "1111111100"},
        {"SInt64", 8, "0000001000"},       {"UInt64", 8, "1111111100"}, {"bool", 1, "1111111100"},
        {"float", 4, "0000000011"},        {"double", 8, "0000000011"},
    };
    for (const auto& row : rows)
    {
        for (int column = 0; column < 10; ++column)
        {
            ScriptingObjectPtr target = NewConstructed(ScriptClass("Targets"));
            char* field = FieldAddress(target, kRequestedFields[column]);
            // 3 in the field's own type.
            const bool floating = column >= 8;
            if (column == 8)
                SetField<float>(target, kRequestedFields[column], 3.0f);
            else if (column == 9)
                SetField<double>(target, kRequestedFields[column], 3.0);
            else
            {
                memset(field, 0, static_cast<size_t>(kRequestedSizes[column]));
                field[0] = 3;
            }
            std::vector<uint8_t> value;
            if (strcmp(row.storedType, "float") == 0)
                value = BytesOf(1.0f);
            else if (strcmp(row.storedType, "double") == 0)
                value = BytesOf(1.0);
            else
            {
                value.assign(static_cast<size_t>(row.size), 0);
                value[0] = 1;
                while (value.size() % 4 != 0)
                    value.push_back(0);
            }
            const StoredScriptData stored = StoreByHand(
                [&](TypeTreeGenerator& generator) {
                    StoredLeaf(generator, kRequestedFields[column], row.storedType, row.size, row.size < 4);
                },
                value);
            ASSERT_TRUE(SafeReadFields(target, stored));
            const double expected = row.converts[column] == '1' ? 1.0 : 3.0;
            double got;
            if (column == 8)
                got = GetField<float>(target, kRequestedFields[column]);
            else if (column == 9)
                got = GetField<double>(target, kRequestedFields[column]);
            else
            {
                uint64_t bits = 0;
                memcpy(&bits, field, static_cast<size_t>(kRequestedSizes[column]));
                got = static_cast<double>(bits);
            }
            (void)floating;
            EXPECT_EQ(expected, got) << row.storedType << " into " << kRequestedFields[column];
        }
    }
}

TEST_F(ScriptFieldSafeReadTest, ConversionsExtendByTheStoredSignAndCutToTheRequestedWidth)
{
    const struct
    {
        const char* storedType;
        std::vector<uint8_t> stored;
        const char* field;
        uint64_t expected;
    } cases[] = {
        {"UInt64", BytesOf(uint64_t(5) | (uint64_t(1) << 32)), "tInt", 5},
        {"UInt64", BytesOf(uint64_t(5) | (uint64_t(1) << 32)), "tBool", 1},
        {"SInt8", BytesOf(int8_t(-1)), "tUInt16", 0xFFFF},
        {"UInt8", BytesOf(uint8_t(255)), "tSInt16", 255},
        {"bool", BytesOf(uint8_t(1)), "tBool", 1},
        {"int", BytesOf(int32_t(-2)), "tSInt64", uint64_t(-2)},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr target = NewConstructed(ScriptClass("Targets"));
        const int32_t size = strcmp(item.storedType, "UInt64") == 0 ? 8 : strcmp(item.storedType, "int") == 0 ? 4 : 1;
        const StoredScriptData stored = StoreByHand(
            [&](TypeTreeGenerator& generator) { StoredLeaf(generator, item.field, item.storedType, size, size < 4); },
            item.stored);
        ASSERT_TRUE(SafeReadFields(target, stored));
        uint64_t bits = 0;
        const size_t width = strcmp(item.field, "tSInt64") == 0 ? 8 : strcmp(item.field, "tInt") == 0 ? 4
                             : strcmp(item.field, "tBool") == 0                                      ? 1
                                                                                                     : 2;
        memcpy(&bits, FieldAddress(target, item.field), width);
        EXPECT_EQ(item.expected, bits) << item.storedType << " into " << item.field;
    }
    // int to float is the nearest float.
    ScriptingObjectPtr target = NewConstructed(ScriptClass("Targets"));
    const StoredScriptData stored =
        StoreByHand([](TypeTreeGenerator& generator) { StoredLeaf(generator, "tFloat", "int", 4); }, BytesOf(int32_t(16777217)));
    ASSERT_TRUE(SafeReadFields(target, stored));
    EXPECT_EQ(16777216.0f, GetField<float>(target, "tFloat"));
}

TEST_F(ScriptFieldSafeReadTest, CompositeFieldsReadTheirStoredChildrenOrBecomeEmptyOrNull)
{
    // "tString" stored as an int; "tVector" as a vector of ints; "tText" a reference without its
    // children; "tMatrix" with only e01, which is its second column's first float.
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredLeaf(generator, "tString", "int", 4);
            generator.BeginField("tVector", "vector", nullptr, 0);
            generator.BeginArray("Array", "Array", nullptr, 0);
            StoredLeaf(generator, "data", "int", 4);
            generator.EndArray();
            generator.EndField();
            generator.BeginField("tText", "PPtr<$TextAsset>", nullptr, 0);
            generator.EndField();
            generator.BeginField("tMatrix", "Matrix4x4f", nullptr, 0);
            StoredLeaf(generator, "e01", "float", 4);
            generator.EndField();
        },
        [] {
            std::vector<uint8_t> bytes;
            PutInt32(bytes, 7);
            PutInt32(bytes, 1);
            PutInt32(bytes, 5);
            PutFloat(bytes, 8.0f);
            return bytes;
        }());
    ScriptingObjectPtr target = NewConstructed(ScriptClass("Targets"));
    SetReference(target, "tString", ScriptingStringNew("before"));
    float* vector = reinterpret_cast<float*>(FieldAddress(target, "tVector"));
    vector[0] = 1.0f;
    vector[1] = 2.0f;
    vector[2] = 3.0f;
    SetReference(target, "tText", ScriptingStringNew("not a text asset, but any object"));
    float* matrix = reinterpret_cast<float*>(FieldAddress(target, "tMatrix"));
    for (int i = 0; i < 16; ++i)
        matrix[i] = 100.0f + static_cast<float>(i);
    ASSERT_TRUE(SafeReadFields(target, stored));
    EXPECT_EQ("", ScriptingStringToUtf8(GetField<ScriptingStringPtr>(target, "tString")));
    EXPECT_NE(nullptr, GetField<ScriptingStringPtr>(target, "tString"));
    EXPECT_EQ(1.0f, vector[0]);
    EXPECT_EQ(2.0f, vector[1]);
    EXPECT_EQ(3.0f, vector[2]);
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(target, "tText"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i == 4 ? 8.0f : 100.0f + static_cast<float>(i), matrix[i]) << i;
}

TEST_F(ScriptFieldSafeReadTest, SwappedDataIsReversedButColourBytesKeepTheirStoredOrder)
{
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredLeaf(generator, "tInt", "int", 4);
            generator.BeginField("tColor", "ColorRGBA", nullptr, 0);
            generator.SetVersion(2);
            StoredLeaf(generator, "rgba", "unsigned int", 4);
            generator.EndField();
            StoredLeaf(generator, "tSInt16", "SInt16", 2, true);
        },
        {0x00, 0x00, 0x00, 0x2A, 0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x00, 0x00});
    for (const uint32_t flags : {0u, uint32_t(kTransferFlagSwapEndian)})
    {
        ScriptingObjectPtr target = NewConstructed(ScriptClass("Targets"));
        ASSERT_TRUE(SafeReadFields(target, stored, flags));
        const bool swapped = flags != 0;
        EXPECT_EQ(swapped ? 42 : 0x2A000000, GetField<int32_t>(target, "tInt"));
        EXPECT_EQ(swapped ? 0x0102 : 0x0201, GetField<int16_t>(target, "tSInt16"));
        const uint8_t* colour = reinterpret_cast<const uint8_t*>(FieldAddress(target, "tColor"));
        EXPECT_EQ(std::vector<uint8_t>({0x11, 0x22, 0x33, 0x44}), std::vector<uint8_t>(colour, colour + 4)) << flags;
    }
}

TEST_F(ScriptFieldSafeReadTest, LayerMasksOfTheFirstVersionWithBitFiveGetTheUpperLayers)
{
    const struct
    {
        int version;
        uint32_t stored;
        uint32_t expected;
    } cases[] = {{1, 0x20, 0xFFFF0020u}, {1, 0x1F, 0x1F}, {2, 0x20, 0x20}};
    for (const auto& item : cases)
    {
        const StoredScriptData stored = StoreByHand(
            [&](TypeTreeGenerator& generator) {
                generator.BeginField("tMask", "BitField", nullptr, 0);
                generator.SetVersion(item.version);
                StoredLeaf(generator, "m_Bits", "unsigned int", 4);
                generator.EndField();
            },
            BytesOf(item.stored));
        ScriptingObjectPtr target = NewConstructed(ScriptClass("Targets"));
        ASSERT_TRUE(SafeReadFields(target, stored));
        EXPECT_EQ(item.expected, GetField<uint32_t>(target, "tMask")) << item.version << " " << item.stored;
    }
}

TEST_F(ScriptFieldSafeReadTest, NestedFieldsReadOnlyInsideTheirNodeAndANullAbsentOneIsConstructed)
{
    // The stored "a" lies beside "plain", not inside it: the nested field's own "a" is not read.
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredLeaf(generator, "a", "int", 4);
            generator.BeginField("pair", "Pair", nullptr, 0);
            StoredLeaf(generator, "y", "float", 4);
            generator.EndField();
        },
        [] {
            std::vector<uint8_t> bytes;
            PutInt32(bytes, 55);
            PutFloat(bytes, 0.5f);
            return bytes;
        }());
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    CallStaticMethod(callLog, "Clear", nullptr);
    ScriptingObjectPtr target = NewConstructed(ScriptClass("TreeNested"));
    SetField<int32_t>(target, "pair", 12);
    ASSERT_TRUE(SafeReadFields(target, stored));
    ScriptingObjectPtr plain = GetField<ScriptingObjectPtr>(target, "plain");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(7, GetField<int32_t>(plain, "a"));
    EXPECT_EQ(12, GetField<int32_t>(target, "pair"));
    EXPECT_EQ(0.5f, *reinterpret_cast<const float*>(FieldAddress(target, "pair") + 4));
    // The class's after-deserialize callback once, after its fields.
    EXPECT_EQ("after", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));
}
// A stored "vector" > "Array" > "size", "data" of `elementType`; small elements align after the array.
void StoredVector(TypeTreeGenerator& generator, const char* name, const char* elementType, int32_t elementSize)
{
    generator.BeginField(name, "vector", nullptr, 0);
    generator.BeginArray("Array", "Array", nullptr, 0);
    StoredLeaf(generator, "data", elementType, elementSize);
    generator.EndArray();
    if (elementSize < 4)
        generator.Align();
    generator.EndField();
}

int32_t ArrayLength(ScriptingObjectPtr object, const char* field)
{
    ScriptingArrayPtr array = GetField<ScriptingArrayPtr>(object, field);
    return array != nullptr ? static_cast<int32_t>(ScriptingArrayLength(array)) : -1;
}

// The elements' values, `perElement` of them in each element.
template<class T>
std::vector<T> ArrayValues(ScriptingObjectPtr object, const char* field, size_t perElement = 1)
{
    ScriptingArrayPtr array = GetField<ScriptingArrayPtr>(object, field);
    if (array == nullptr)
        return {};
    const T* first = static_cast<const T*>(GetScriptingArrayFirstElementPtr(array));
    return std::vector<T>(first, first + ScriptingArrayLength(array) * perElement);
}

TEST_F(ScriptFieldSafeReadTest, ValueArraysAreRebuiltFromTheStoredElementsAndEmptiedWhenNoneAreStored)
{
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredVector(generator, "ints", "int", 4);
            StoredVector(generator, "shorts", "UInt8", 1);
            StoredVector(generator, "fromFloats", "float", 4);
            generator.BeginField("points", "vector", nullptr, 0);
            generator.BeginArray("Array", "Array", nullptr, 0);
            generator.BeginField("data", "Vector2f", nullptr, kMetaFlagVectorValue);
            StoredLeaf(generator, "x", "float", 4);
            StoredLeaf(generator, "y", "float", 4);
            generator.EndField();
            generator.EndArray();
            generator.EndField();
            StoredLeaf(generator, "fromSingle", "int", 4);
            StoredVector(generator, "strings", "string", -1);
        },
        [] {
            std::vector<uint8_t> bytes;
            PutInt32(bytes, 3);
            PutInt32(bytes, 1);
            PutInt32(bytes, 2);
            PutInt32(bytes, 3);
            PutInt32(bytes, 2);
            bytes.push_back(200);
            bytes.push_back(7);
            bytes.push_back(0);
            bytes.push_back(0);
            PutInt32(bytes, 2);
            PutFloat(bytes, 1.5f);
            PutFloat(bytes, 2.5f);
            PutInt32(bytes, 2);
            for (float value : {1.0f, 2.0f, 3.0f, 4.0f})
                PutFloat(bytes, value);
            PutInt32(bytes, 99);
            PutInt32(bytes, 0);
            return bytes;
        }());
    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeArrays"));
    CallMethod(target, "Fill");
    ScriptingArrayPtr emptyBefore = GetField<ScriptingArrayPtr>(target, "emptyInts");
    ASSERT_TRUE(SafeReadFields(target, stored));
    // A null array gets the stored count.
    EXPECT_EQ(std::vector<int32_t>({1, 2, 3}), ArrayValues<int32_t>(target, "ints"));
    // Converted element by element; no conversion from float to int leaves zeros of the stored count.
    EXPECT_EQ(std::vector<int16_t>({200, 7}), ArrayValues<int16_t>(target, "shorts"));
    EXPECT_EQ(std::vector<int32_t>({0, 0}), ArrayValues<int32_t>(target, "fromFloats"));
    // Vector3 elements from "Vector2f" ones: z is 0.
    const std::vector<float> points = ArrayValues<float>(target, "points", 3);
    EXPECT_EQ(std::vector<float>({1.0f, 2.0f, 0.0f, 3.0f, 4.0f, 0.0f}), points);
    // A single value where an array is stored: empty. Not stored at all: empty; an empty array is kept.
    EXPECT_EQ(0, ArrayLength(target, "fromSingle"));
    EXPECT_EQ(0, ArrayLength(target, "colours"));
    EXPECT_EQ(emptyBefore, GetField<ScriptingArrayPtr>(target, "emptyInts"));
    // A null list not stored gets a new empty list.
    EXPECT_EQ(0, CallIntMethod(target, "FloatsCount"));
    // A stored empty string array replaces the strings; one not stored stays null.
    EXPECT_EQ(0, ArrayLength(target, "strings"));
    EXPECT_EQ(-1, ArrayLength(target, "nullStrings"));
}

TEST_F(ScriptFieldSafeReadTest, AValueArrayOfASingleStoredElementHoldsThatElement)
{
    const StoredScriptData stored = StoreByHand([](TypeTreeGenerator& generator) { StoredVector(generator, "ints", "int", 4); },
                                                [] {
                                                    std::vector<uint8_t> bytes;
                                                    PutInt32(bytes, 1);
                                                    PutInt32(bytes, 42);
                                                    return bytes;
                                                }());
    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeArrays"));
    ASSERT_TRUE(SafeReadFields(target, stored));
    EXPECT_EQ(std::vector<int32_t>({42}), ArrayValues<int32_t>(target, "ints"));
}

TEST_F(ScriptFieldSafeReadTest, StringArraysAreReadOnlyWhenStoredAndSwappedColourElementsKeepTheirBytes)
{
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            generator.BeginField("strings", "vector", nullptr, 0);
            generator.BeginArray("Array", "Array", nullptr, 0);
            generator.BeginField("data", "string", nullptr, 0);
            generator.BeginArray("Array", "Array", nullptr, kMetaFlagHidden);
            StoredLeaf(generator, "data", "char", 1);
            generator.EndArray();
            generator.Align();
            generator.EndField();
            generator.EndArray();
            generator.EndField();
            generator.BeginField("colours", "vector", nullptr, 0);
            generator.BeginArray("Array", "Array", nullptr, 0);
            generator.BeginField("data", "ColorRGBA", nullptr, 0);
            generator.SetVersion(2);
            StoredLeaf(generator, "rgba", "unsigned int", 4);
            generator.EndField();
            generator.EndArray();
            generator.EndField();
        },
        {0, 0, 0, 2, 0, 0, 0, 2, 'h', 'i', 0, 0, 0, 0, 0, 1, 'x', 0, 0, 0, 0, 0, 0, 2, 0x11, 0x22, 0x33, 0x44, 0x55,
         0x66, 0x77, 0x88});
    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeArrays"));
    ASSERT_TRUE(SafeReadFields(target, stored, kTransferFlagSwapEndian));
    ScriptingArrayPtr strings = GetField<ScriptingArrayPtr>(target, "strings");
    ASSERT_EQ(2, ArrayLength(target, "strings"));
    EXPECT_EQ("hi", ScriptingStringToUtf8(GetScriptingArrayStringElement(strings, 0)));
    EXPECT_EQ("x", ScriptingStringToUtf8(GetScriptingArrayStringElement(strings, 1)));
    EXPECT_EQ(std::vector<uint32_t>({0x44332211u, 0x88776655u}), ArrayValues<uint32_t>(target, "colours"));
}
TEST_F(ScriptFieldSafeReadTest, ReferenceFieldsAndArraysResolveTheirStoredIDsAndAbsentArraysStay)
{
    Object* asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, asset);
    ScriptingObjectPtr wrapper = GetManagedWrapper(asset);
    ASSERT_NE(nullptr, wrapper);
    ScriptingObjectPtr source = NewConstructed(ScriptClass("References"));
    SetReference(source, "text", wrapper);
    ScriptingObjectPtr elements[3] = {wrapper, nullptr, wrapper};
    SetReference(source, "texts", CreateScriptingArrayFromObjects(elements, 3, ScriptingObjectGetClass(wrapper)));
    const StoredScriptData stored = StoreFieldsOf(source);

    ScriptingObjectPtr target = NewConstructed(ScriptClass("References"));
    ASSERT_TRUE(SafeReadFields(target, stored));
    EXPECT_EQ(wrapper, GetField<ScriptingObjectPtr>(target, "text"));
    ScriptingArrayPtr texts = GetField<ScriptingArrayPtr>(target, "texts");
    ASSERT_NE(nullptr, texts);
    ASSERT_EQ(3u, static_cast<size_t>(ScriptingArrayLength(texts)));
    EXPECT_EQ(wrapper, GetScriptingArrayElementRef(texts, 0));
    EXPECT_EQ(nullptr, GetScriptingArrayElementRef(texts, 1));
    EXPECT_EQ(wrapper, GetScriptingArrayElementRef(texts, 2));

    // Nothing stored: the reference and the array keep what they hold.
    const StoredScriptData nothing = StoreByHand([](TypeTreeGenerator&) {}, {});
    ASSERT_TRUE(SafeReadFields(target, nothing));
    EXPECT_EQ(wrapper, GetField<ScriptingObjectPtr>(target, "text"));
    EXPECT_EQ(texts, GetField<ScriptingArrayPtr>(target, "texts"));
    DestroyObjectNow(asset);
}
TEST_F(ScriptFieldSafeReadTest, StoredCountsThatCannotFitLeaveValueArraysEmpty)
{
    for (const uint32_t storedCount : {0xFFFFFFFFu, 0x40000000u})
    {
        const StoredScriptData stored =
            StoreByHand([](TypeTreeGenerator& generator) { StoredVector(generator, "ints", "int", 4); },
                        [&] {
                            std::vector<uint8_t> bytes;
                            PutInt32(bytes, storedCount);
                            PutInt32(bytes, 1);
                            return bytes;
                        }());
        ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeArrays"));
        QuietConsole quiet;
        // The reader reports the damage; the field gets no element.
        EXPECT_FALSE(SafeReadFields(target, stored)) << storedCount;
        EXPECT_EQ(0, ArrayLength(target, "ints")) << storedCount;
    }
}
// A stored "vector" of nested elements whose "data" (typed `className`) holds the int "a", or the ints
// "x" when `className` is "Pair"; `withSize` false leaves out the array's "size".
void StoredNestedVector(TypeTreeGenerator& generator, const char* name, const char* className, bool withSize = true)
{
    generator.BeginField(name, "vector", nullptr, 0);
    if (withSize)
        generator.BeginArray("Array", "Array", nullptr, 0);
    else
        generator.BeginField("Array", "Array", nullptr, 0);
    generator.BeginField("data", className, nullptr, 0);
    StoredLeaf(generator, strcmp(className, "Pair") == 0 ? "x" : "a", "int", 4);
    generator.EndField();
    if (withSize)
        generator.EndArray();
    else
        generator.EndField();
    generator.EndField();
}

std::vector<uint8_t> StoredInts(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values)
        PutInt32(bytes, value);
    return bytes;
}

ScriptingObjectPtr ElementOf(ScriptingObjectPtr object, const char* field, uintptr_t index)
{
    return GetScriptingArrayElementRef(GetField<ScriptingArrayPtr>(object, field), index);
}

TEST_F(ScriptFieldSafeReadTest, NestedArraysOfTheStoredCountKeepTheirElementsAndOthersGetNewOnes)
{
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredNestedVector(generator, "plains", "Plain");
            StoredNestedVector(generator, "pairs", "Pair");
            StoredNestedVector(generator, "grown", "Plain");
            StoredNestedVector(generator, "plainList", "Plain");
        },
        StoredInts({2, 10, 20, 2, 30, 40, 2, 50, 60, 1, 70}));
    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeNestedArrays"));
    CallMethod(target, "Fill");
    ScriptingArrayPtr plainsBefore = GetField<ScriptingArrayPtr>(target, "plains");
    ScriptingObjectPtr firstBefore = ElementOf(target, "plains", 0);
    ScriptingArrayPtr pairsBefore = GetField<ScriptingArrayPtr>(target, "pairs");
    ScriptingArrayPtr grownBefore = GetField<ScriptingArrayPtr>(target, "grown");
    ScriptingObjectPtr grownFirstBefore = ElementOf(target, "grown", 0);
    ASSERT_TRUE(SafeReadFields(target, stored));

    // Equal count: the same array and element object; what the stored elements lack is kept, and a
    // null element becomes a constructed one (its initializer ran) filled from the data.
    EXPECT_EQ(plainsBefore, GetField<ScriptingArrayPtr>(target, "plains"));
    ASSERT_EQ(firstBefore, ElementOf(target, "plains", 0));
    EXPECT_EQ(10, GetField<int32_t>(firstBefore, "a"));
    EXPECT_EQ(5, GetField<int32_t>(firstBefore, "notStored"));
    ScriptingObjectPtr second = ElementOf(target, "plains", 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(20, GetField<int32_t>(second, "a"));
    EXPECT_EQ(0, GetField<int32_t>(second, "notStored"));

    // Struct elements are read in place: "y" is not stored and keeps its value.
    EXPECT_EQ(pairsBefore, GetField<ScriptingArrayPtr>(target, "pairs"));
    struct PairElement { int32_t x; float y; };
    const std::vector<int32_t> pairWords = ArrayValues<int32_t>(target, "pairs", 2);
    ASSERT_EQ(4u, pairWords.size());
    PairElement pairs[2];
    memcpy(pairs, pairWords.data(), sizeof(pairs));
    EXPECT_EQ(30, pairs[0].x);
    EXPECT_EQ(0.5f, pairs[0].y);
    EXPECT_EQ(40, pairs[1].x);
    EXPECT_EQ(1.5f, pairs[1].y);

    // Another count: a new array of new constructed elements.
    EXPECT_NE(grownBefore, GetField<ScriptingArrayPtr>(target, "grown"));
    ASSERT_EQ(2, ArrayLength(target, "grown"));
    EXPECT_NE(grownFirstBefore, ElementOf(target, "grown", 0));
    EXPECT_EQ(50, GetField<int32_t>(ElementOf(target, "grown", 0), "a"));
    EXPECT_EQ(0, GetField<int32_t>(ElementOf(target, "grown", 0), "notStored"));
    EXPECT_EQ(60, GetField<int32_t>(ElementOf(target, "grown", 1), "a"));

    // A null list gets one holding the stored element; an absent array stays null.
    ASSERT_EQ(1, CallIntMethod(target, "ListCount"));
    EXPECT_EQ(70, CallIntMethod(target, "ListFirstA"));
    EXPECT_EQ(-1, ArrayLength(target, "nullPlains"));

    // Nothing stored: every nested array keeps its array and elements.
    const StoredScriptData nothing = StoreByHand([](TypeTreeGenerator&) {}, {});
    ScriptingArrayPtr grownAfter = GetField<ScriptingArrayPtr>(target, "grown");
    ASSERT_TRUE(SafeReadFields(target, nothing));
    EXPECT_EQ(plainsBefore, GetField<ScriptingArrayPtr>(target, "plains"));
    EXPECT_EQ(grownAfter, GetField<ScriptingArrayPtr>(target, "grown"));
    EXPECT_EQ(firstBefore, ElementOf(target, "plains", 0));
}

TEST_F(ScriptFieldSafeReadTest, NestedArraysWrittenByTheClassReadBackElementByElement)
{
    ScriptingObjectPtr source = NewConstructed(ScriptClass("SafeNestedArrays"));
    CallMethod(source, "Fill");
    const StoredScriptData stored = StoreFieldsOf(source);
    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeNestedArrays"));
    ASSERT_TRUE(SafeReadFields(target, stored));
    ASSERT_EQ(2, ArrayLength(target, "plains"));
    EXPECT_EQ(1, GetField<int32_t>(ElementOf(target, "plains", 0), "a"));
    EXPECT_EQ(5, GetField<int32_t>(ElementOf(target, "plains", 0), "notStored"));
    // The source's null element was written as a constructed one.
    EXPECT_EQ(7, GetField<int32_t>(ElementOf(target, "plains", 1), "a"));
    const std::vector<int32_t> pairWords = ArrayValues<int32_t>(target, "pairs", 2);
    ASSERT_EQ(4u, pairWords.size());
    EXPECT_EQ(1, pairWords[0]);
    EXPECT_EQ(2, pairWords[2]);
    ASSERT_EQ(1, ArrayLength(target, "grown"));
    EXPECT_EQ(5, GetField<int32_t>(ElementOf(target, "grown", 0), "notStored"));
}

TEST_F(ScriptFieldSafeReadTest, NestedArrayCountsTheDataCannotHoldOrWithoutASizeReadAsEmpty)
{
    struct Case
    {
        uint32_t storedCount;
        bool withSize;
        bool readSucceeds;
    };
    // -1 and a count past the 4 bytes that follow are damage; a missing "size" under a null array is
    // the -1 preset, which must not reach the bound as a count.
    const Case cases[] = {{0xFFFFFFFFu, true, false}, {1000u, true, false}, {0x40000000u, true, false}, {0u, false, true}};
    for (const Case& c : cases)
    {
        const StoredScriptData stored = StoreByHand(
            [&](TypeTreeGenerator& generator) {
                StoredNestedVector(generator, "plains", "Plain");
                StoredNestedVector(generator, "sizeless", "Plain", c.withSize);
            },
            c.withSize ? StoredInts({c.storedCount, 1, 0}) : StoredInts({0, 1}));
        ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeNestedArrays"));
        CallMethod(target, "Fill");
        QuietConsole quiet;
        EXPECT_EQ(c.readSucceeds, SafeReadFields(target, stored)) << c.storedCount;
        if (c.withSize)
            EXPECT_EQ(0, ArrayLength(target, "plains")) << c.storedCount;
        else
            EXPECT_EQ(0, ArrayLength(target, "sizeless"));
    }
}

// Three "Pair" elements (int "x", float "y") and three "Plain" elements (ints "a", "notStored"), each
// 8 bytes, then "after". With alignFlag the element nodes align after themselves: the same bytes,
// but elements that must be walked rather than placed by index.
StoredScriptData StoredEightByteElements(uint32_t alignFlag)
{
    return StoreByHand(
        [alignFlag](TypeTreeGenerator& generator) {
            const struct
            {
                const char* field;
                const char* element;
                const char* first;
                const char* firstType;
                const char* second;
                const char* secondType;
            } arrays[] = {{"pairs", "Pair", "x", "int", "y", "float"}, {"plains", "Plain", "a", "int", "notStored", "int"}};
            for (const auto& array : arrays)
            {
                generator.BeginField(array.field, "vector", nullptr, 0);
                generator.BeginArray("Array", "Array", nullptr, 0);
                generator.BeginField("data", array.element, nullptr, alignFlag);
                StoredLeaf(generator, array.first, array.firstType, 4);
                StoredLeaf(generator, array.second, array.secondType, 4);
                generator.EndField();
                generator.EndArray();
                generator.EndField();
            }
            StoredLeaf(generator, "after", "int", 4);
        },
        [] {
            std::vector<uint8_t> bytes;
            PutInt32(bytes, 3);
            for (int i = 0; i < 3; ++i)
            {
                PutInt32(bytes, static_cast<uint32_t>(10 + i));
                PutFloat(bytes, 0.25f * float(i));
            }
            PutInt32(bytes, 3);
            for (int i = 0; i < 3; ++i)
            {
                PutInt32(bytes, static_cast<uint32_t>(20 + i));
                PutInt32(bytes, static_cast<uint32_t>(30 + i));
            }
            PutInt32(bytes, 99);
            return bytes;
        }());
}

TEST_F(ScriptFieldSafeReadTest, NestedElementsPlacedByTheirIndexReadAsTheWalkedOnes)
{
    for (const uint32_t alignFlag : {0u, uint32_t(kMetaFlagAlignAfter)})
    {
        SCOPED_TRACE(alignFlag);
        ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeNestedArrays"));
        CallMethod(target, "Fill");
        // One element of the equal-count array is null and becomes a constructed one.
        ScriptingArrayPtr plains = CreateScriptingArray(ScriptClass("Plain"), sizeof(void*), 3);
        ScriptingObjectPtr kept = NewConstructed(ScriptClass("Plain"));
        SetScriptingArrayElementRef(plains, 0, kept);
        SetScriptingArrayElementRef(plains, 2, NewConstructed(ScriptClass("Plain")));
        SetReference(target, "plains", plains);
        ASSERT_TRUE(SafeReadFields(target, StoredEightByteElements(alignFlag)));

        ASSERT_EQ(3, ArrayLength(target, "pairs"));
        struct PairElement { int32_t x; float y; };
        const std::vector<int32_t> pairWords = ArrayValues<int32_t>(target, "pairs", 2);
        ASSERT_EQ(6u, pairWords.size());
        PairElement pairs[3];
        memcpy(pairs, pairWords.data(), sizeof(pairs));
        EXPECT_EQ(plains, GetField<ScriptingArrayPtr>(target, "plains"));
        EXPECT_EQ(kept, ElementOf(target, "plains", 0));
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(10 + i, pairs[i].x);
            EXPECT_EQ(0.25f * float(i), pairs[i].y);
            ScriptingObjectPtr plain = ElementOf(target, "plains", static_cast<uintptr_t>(i));
            ASSERT_NE(nullptr, plain);
            EXPECT_EQ(20 + i, GetField<int32_t>(plain, "a"));
            EXPECT_EQ(30 + i, GetField<int32_t>(plain, "notStored"));
        }
    }
}

// Runs a command list over the object, as the checked read of a behaviour does, through the plan.
struct ListRead
{
    const ScriptFieldCommandList* list;
    ScriptingObjectPtr object;
};

// Object `index` of equal-sized objects stored one after another under one tree.
bool SafeReadWithList(const StoredScriptData& stored, uint32_t index, uint32_t objectBytes, ListRead& read,
                      SafeReadPlan& plan, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(stored.bytes.begin(), stored.bytes.end(), kMemTest);
    MemoryCacheReader memory(bytes);
    return SafeReadSerializedData(
        &read,
        [](SafeBinaryReader& reader, void* target) {
            const ListRead& run = *static_cast<const ListRead*>(target);
            if (reader.BeginField("Base", "MonoBehaviour", nullptr, true) == kSafeReadNotFound)
                return;
            ScriptFieldTarget fields;
            fields.isObject = true;
            fields.data = run.object;
            fields.klass = ScriptingObjectGetClass(run.object);
            fields.offset = -1;
            RunScriptFieldCommands(*run.list, fields, &reader);
            reader.EndField();
        },
        stored.tree.Root(), memory, index * objectBytes, objectBytes, flags, kMemTest, &plan);
}

// The checked-read list of the class's cache, its two fields renamed to the texts at `names`.
const ScriptFieldCommandList* RenamedSafeReadList(ScriptSerializationCache& cache, char (*names)[4])
{
    for (uint32_t i = 0; i < cache.count; ++i)
    {
        if (!(cache.entries[i].key == TransferKindKey{kScriptTransferSafeRead, 0}))
            continue;
        ScriptFieldCommandList& list = cache.entries[i].commands;
        EXPECT_EQ(2u, list.size());
        for (size_t command = 0; command < list.size() && command < 2; ++command)
            list.commands[command].fieldName = names[command];
        return &list;
    }
    return nullptr;
}

TEST_F(ScriptFieldSafeReadTest, AListRebuiltWithOtherNamesAtTheSameAddressesIsNotAnsweredByTheOldPlan)
{
    ScriptingClassPtr plainClass = ScriptClass("Plain");
    EXPECT_STREQ("Plain", GetScriptFieldsClassName(nullptr, plainClass));
    static char names[2][4] = {"p", "q"};
    // Three objects of one stored type: "p" and "q" hold 1 and 5, 2 and 6, 3 and 7.
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredLeaf(generator, "p", "int", 4);
            StoredLeaf(generator, "q", "int", 4);
        },
        StoredInts({1, 5, 2, 6, 3, 7}));
    SafeReadPlan plan(kMemTest);
    bool depthReported = false;
    ScriptSerializationCache* first = BuildScriptSerializationCache(plainClass, &depthReported);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("Plain", first->className);
    for (int seed : {1, 2})
    {
        ListRead read{RenamedSafeReadList(*first, names), NewConstructed(plainClass)};
        ASSERT_NE(nullptr, read.list);
        ASSERT_TRUE(SafeReadWithList(stored, uint32_t(seed - 1), 8, read, plan));
        EXPECT_EQ(seed, GetField<int32_t>(read.object, "a"));
        EXPECT_EQ(seed + 4, GetField<int32_t>(read.object, "notStored"));
    }
    EXPECT_EQ(2u, plan.GetReplayedCount()) << "the second object was answered by the plan";
    // A cached list's names are known by their addresses alone: texts rewritten while the cache
    // lives (which nothing but this test does) are not looked at.
    strcpy(names[0], "q");
    strcpy(names[1], "p");
    {
        ListRead read{RenamedSafeReadList(*first, names), NewConstructed(plainClass)};
        ASSERT_TRUE(SafeReadWithList(stored, 2, 8, read, plan));
        EXPECT_EQ(3, GetField<int32_t>(read.object, "a"));
        EXPECT_EQ(7, GetField<int32_t>(read.object, "notStored"));
    }
    EXPECT_EQ(4u, plan.GetReplayedCount());

    // The cache goes; a new list holds the other names at the same addresses.
    FreeScriptSerializationCache(first);
    ScriptSerializationCache* second = BuildScriptSerializationCache(plainClass, &depthReported);
    ASSERT_NE(nullptr, second);
    ListRead read{RenamedSafeReadList(*second, names), NewConstructed(plainClass)};
    ASSERT_NE(nullptr, read.list);
    ASSERT_TRUE(SafeReadWithList(stored, 2, 8, read, plan));
    EXPECT_EQ(7, GetField<int32_t>(read.object, "a"));
    EXPECT_EQ(3, GetField<int32_t>(read.object, "notStored"));
    EXPECT_EQ(4u, plan.GetReplayedCount()) << "recorded again";
    FreeScriptSerializationCache(second);
    strcpy(names[0], "p");
    strcpy(names[1], "q");
}

// The values object `seed` of PlanNumbers holds, in field order, each with its byte width.
struct PlanNumberValues
{
    uint64_t bits[13];
    static constexpr uint32_t kWidths[13] = {4, 4, 4, 4, 8, 8, 8, 4, 2, 2, 2, 1, 1};
    static constexpr const char* kNames[13] = {"i", "e", "u", "f", "l", "ul", "d", "last", "sh", "us", "letter", "by", "sb"};
    explicit PlanNumberValues(int seed)
    {
        const float f = 1.5f * float(seed);
        const double d = -0.25 * seed;
        uint32_t fBits;
        uint64_t dBits;
        memcpy(&fBits, &f, 4);
        memcpy(&dBits, &d, 8);
        const uint64_t values[13] = {uint64_t(uint32_t(-seed)), uint64_t(seed % 3), 0xF0000000u + uint64_t(seed), fBits,
                                     (uint64_t(seed) << 36) | 5u, ~uint64_t(seed), dBits, 77u + uint64_t(seed),
                                     uint64_t(uint16_t(-3 * seed)), 60000u + uint64_t(seed), 'A' + uint64_t(seed),
                                     200u + uint64_t(seed), uint64_t(uint8_t(-seed))};
        memcpy(bits, values, sizeof(bits));
    }
    // As a file of the class stores it: the small values each padded to 4 bytes.
    void AppendStored(std::vector<uint8_t>& bytes, bool swapped) const
    {
        for (int field = 0; field < 13; ++field)
        {
            uint8_t value[8];
            memcpy(value, &bits[field], 8);
            if (swapped)
                std::reverse(value, value + kWidths[field]);
            bytes.insert(bytes.end(), value, value + kWidths[field]);
            while (kWidths[field] < 4 && bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
    }
    void ExpectIn(ScriptingObjectPtr object) const
    {
        for (int field = 0; field < 13; ++field)
        {
            uint64_t read = 0;
            memcpy(&read, FieldAddress(object, kNames[field]), kWidths[field]);
            EXPECT_EQ(bits[field], read) << kNames[field];
        }
    }
};

TEST_F(ScriptFieldSafeReadTest, NumberFieldsOfACachedListReadThroughAPlanAsFieldByField)
{
    ScriptingClassPtr klass = ScriptClass("PlanNumbers");
    ASSERT_NE(nullptr, klass);
    const int kObjects = 5;
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "host order");
        StoredScriptData stored = StoreFieldsOf(NewConstructed(klass));
        const uint32_t objectBytes = static_cast<uint32_t>(stored.bytes.size());
        ASSERT_EQ(64u, objectBytes);
        stored.bytes.clear();
        for (int seed = 1; seed <= kObjects; ++seed)
            PlanNumberValues(seed).AppendStored(stored.bytes, swapped);
        if (!swapped)
        {
            ScriptingObjectPtr written = NewConstructed(klass);
            std::vector<uint8_t> bytes;
            PlanNumberValues(1).AppendStored(bytes, false);
            ReadFields(written, bytes);
            EXPECT_EQ(bytes, WriteFields(written)) << "the class stores its numbers as the test does";
        }
        bool depthReported = false;
        ScriptSerializationCache* cache = BuildScriptSerializationCache(klass, &depthReported);
        ASSERT_NE(nullptr, cache);
        const ScriptFieldCommandList* list = nullptr;
        for (uint32_t i = 0; i < cache->count; ++i)
        {
            if (cache->entries[i].key == TransferKindKey{kScriptTransferSafeRead, 0})
                list = &cache->entries[i].commands;
        }
        ASSERT_NE(nullptr, list);
        SafeReadPlan plan(kMemTest);
        const uint32_t flags = swapped ? uint32_t(kTransferFlagSwapEndian) : 0u;
        for (int seed = 1; seed <= kObjects; ++seed)
        {
            SCOPED_TRACE(seed);
            ListRead read{list, NewConstructed(klass)};
            ASSERT_TRUE(SafeReadWithList(stored, uint32_t(seed - 1), objectBytes, read, plan, flags));
            PlanNumberValues(seed).ExpectIn(read.object);
            // The temporary list's read, field by field by text.
            StoredScriptData one;
            one.tree = stored.tree;
            PlanNumberValues(seed).AppendStored(one.bytes, swapped);
            ScriptingObjectPtr byText = NewConstructed(klass);
            ASSERT_TRUE(SafeReadFields(byText, one, flags));
            PlanNumberValues(seed).ExpectIn(byText);
        }
        // Every field up to the first small one lies where the plan recorded it; the fields after an
        // aligned one are searched.
        EXPECT_EQ(13u, plan.GetStepCount());
        EXPECT_EQ(9u, plan.GetReplayableStepCount());
        EXPECT_EQ(uint64_t(kObjects - 1) * 9u, plan.GetReplayedCount());
        FreeScriptSerializationCache(cache);
    }
}

TEST_F(ScriptFieldSafeReadTest, ValueArraysOfTheStoredCountAreFilledInPlaceFromZeros)
{
    const StoredScriptData stored = StoreByHand(
        [](TypeTreeGenerator& generator) {
            StoredVector(generator, "fromFloats", "float", 4);
            generator.BeginField("points", "vector", nullptr, 0);
            generator.BeginArray("Array", "Array", nullptr, 0);
            generator.BeginField("data", "Vector2f", nullptr, kMetaFlagVectorValue);
            StoredLeaf(generator, "x", "float", 4);
            StoredLeaf(generator, "y", "float", 4);
            generator.EndField();
            generator.EndArray();
            generator.EndField();
            StoredVector(generator, "ints", "int", 4);
        },
        [] {
            std::vector<uint8_t> bytes;
            PutInt32(bytes, 2);
            PutFloat(bytes, 1.5f);
            PutFloat(bytes, 2.5f);
            PutInt32(bytes, 2);
            for (float value : {1.0f, 2.0f, 3.0f, 4.0f})
                PutFloat(bytes, value);
            PutInt32(bytes, 2);
            PutInt32(bytes, 7);
            PutInt32(bytes, 8);
            return bytes;
        }());
    ScriptingObjectPtr target = NewConstructed(ScriptClass("SafeArrays"));
    ScriptingClassPtr intClass = ScriptingTypeToClass(ScriptingFieldGetType(ScriptingClassGetFieldByName(ScriptClass("SafeArrays"), "fromSingle")));
    ScriptingClassPtr pointsClass = ScriptingTypeToClass(ScriptingFieldGetType(ScriptingClassGetFieldByName(ScriptClass("SafeArrays"), "points")));
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingArrayPtr fromFloats = CreateScriptingArray(runtime.mono_class_get_element_class(intClass), 4, 2);
    ScriptingArrayPtr points = CreateScriptingArray(runtime.mono_class_get_element_class(pointsClass), 12, 2);
    ScriptingArrayPtr ints = CreateScriptingArray(runtime.mono_class_get_element_class(intClass), 4, 2);
    for (ScriptingArrayPtr array : {fromFloats, points, ints})
        memset(GetScriptingArrayFirstElementPtr(array), 0x41, ScriptingArrayLength(array) * (array == points ? 12 : 4));
    SetReference(target, "fromFloats", fromFloats);
    SetReference(target, "points", points);
    SetReference(target, "ints", ints);
    ASSERT_TRUE(SafeReadFields(target, stored));
    // The same arrays, every element rebuilt: no conversion from float to int, no stored z.
    EXPECT_EQ(fromFloats, GetField<ScriptingArrayPtr>(target, "fromFloats"));
    EXPECT_EQ(std::vector<int32_t>({0, 0}), ArrayValues<int32_t>(target, "fromFloats"));
    EXPECT_EQ(points, GetField<ScriptingArrayPtr>(target, "points"));
    EXPECT_EQ(std::vector<float>({1.0f, 2.0f, 0.0f, 3.0f, 4.0f, 0.0f}), ArrayValues<float>(target, "points", 3));
    EXPECT_EQ(ints, GetField<ScriptingArrayPtr>(target, "ints"));
    EXPECT_EQ(std::vector<int32_t>({7, 8}), ArrayValues<int32_t>(target, "ints"));
}

TEST_F(ScriptFieldSafeReadTest, TheCheckedReadCallsOnlyOnAfterDeserializeAfterTheFields)
{
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    ASSERT_NE(nullptr, callLog);
    ScriptingObjectPtr source = NewConstructed(ScriptClass("Receiver"));
    SetField<int32_t>(source, "own", 3);
    const StoredScriptData stored = StoreFieldsOf(source);
    CallStaticMethod(callLog, "Clear", nullptr);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Receiver"));
    EXPECT_TRUE(SafeReadFields(fresh, stored));
    // The stored base value is the 5 that OnBeforeSerialize wrote while storing.
    EXPECT_EQ(5, GetField<int32_t>(fresh, "baseValue"));
    EXPECT_EQ(3, GetField<int32_t>(fresh, "own"));
    EXPECT_EQ("inner.after:0,outer.after:3",
              ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(CallStaticMethod(callLog, "Joined", nullptr))));
}
} // namespace
