#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct JsonTextReader
{
    std::vector<char> buffer;
    JsonReader reader;

    explicit JsonTextReader(const std::string& text, uint32_t flags = 0) : buffer(text.begin(), text.end())
    {
        buffer.push_back('\0');
        EXPECT_TRUE(reader.JsonReaderInit(buffer.data(), flags, kMemTempAlloc, true)) << text;
    }
};

// Reads the member "v" of {"v": value} into a field of the named target type that starts at a
// recognisable value (77, 77.0, true or "keep"), and prints what the field holds afterwards.
std::string ReadConverted(const char* target, const char* valueText)
{
    JsonTextReader parsed(std::string("{\"v\":") + valueText + "}");
    JsonReader& reader = parsed.reader;
    std::string t = target;
    char printed[64];
    auto integer = [&](auto value, uint32_t metaFlags) {
        reader.Transfer(value, "v", metaFlags);
        std::snprintf(printed, sizeof(printed), "%lld", static_cast<long long>(value));
        return std::string(printed);
    };
    if (t == "SInt8")
        return integer(int8_t(77), 0);
    if (t == "UInt8")
        return integer(uint8_t(77), 0);
    if (t == "UInt8 boolean")
        return integer(uint8_t(77), kMetaFlagBoolean);
    if (t == "SInt16")
        return integer(int16_t(77), 0);
    if (t == "UInt16")
        return integer(uint16_t(77), 0);
    if (t == "int")
        return integer(int32_t(77), 0);
    if (t == "unsigned int")
        return integer(uint32_t(77), 0);
    if (t == "SInt64" || t == "SInt64 hex")
        return integer(int64_t(77), t == "SInt64" ? 0u : uint32_t(kMetaFlagHex64));
    if (t == "UInt64" || t == "UInt64 hex")
    {
        uint64_t value = 77;
        reader.Transfer(value, "v", t == "UInt64" ? 0u : uint32_t(kMetaFlagHex64));
        std::snprintf(printed, sizeof(printed), "%" PRIu64, value);
        return printed;
    }
    if (t == "float")
    {
        float value = 77.0f;
        reader.Transfer(value, "v");
        std::snprintf(printed, sizeof(printed), "%.9g", value);
        return printed;
    }
    if (t == "double")
    {
        double value = 77.0;
        reader.Transfer(value, "v");
        std::snprintf(printed, sizeof(printed), "%.17g", value);
        return printed;
    }
    if (t == "bool")
    {
        bool value = true;
        reader.Transfer(value, "v");
        return value ? "true" : "false";
    }
    if (t == "string")
    {
        InlineString value("keep");
        reader.Transfer(value, "v");
        return std::string("'") + value.c_str() + "'";
    }
    if (t == "std::string")
    {
        std::string value("keep");
        reader.Transfer(value, "v");
        return "'" + value + "'";
    }
    ADD_FAILURE() << "no target " << target;
    return "";
}

struct JsonStyleStateProbe
{
    int32_t background = -1;
    ColorRGBA textColor = ColorRGBA(0, 0, 0, 0);

    static const char* GetTypeName() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsReading)
            transfer.TransferStyleReference(background, "m_Background", "PPtr<Texture2D>");
        else
            transfer.TransferStyleReference(background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

class RecordingTranslator : public FileReferenceTranslator
{
public:
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        return FileReference{instanceID / 100, int64_t(instanceID % 100) + 0x100000000LL};
    }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        return reference.fileID * 100 + static_cast<int32_t>(reference.localID - 0x100000000LL);
    }
};

template<class T>
std::string WrittenText(T& value, uint32_t flags = 0, uint32_t metaFlags = 0)
{
    JsonWriter writer(flags);
    writer.Transfer(value, "v", metaFlags);
    InlineString text;
    writer.JsonWriterToString(text, false);
    return text.c_str();
}
}

TEST(JsonValueTypes, ScalarsConvertFromEveryKindOfNode)
{
    struct Case
    {
        const char* target;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"bool", "1", "true"},
        {"bool", "0", "false"},
        {"bool", "0.5", "true"},
        {"bool", "\"true\"", "true"},
        {"bool", "\"True\"", "false"},
        {"bool", "null", "false"},
        {"bool", "false", "false"},
        {"bool", "{}", "false"},
        {"UInt8", "true", "0"},
        {"UInt8 boolean", "true", "1"},
        {"UInt8 boolean", "false", "0"},
        {"UInt8 boolean", "2", "2"},
        {"UInt8", "300", "44"},
        {"UInt8", "-1", "255"},
        {"int", "3.9", "3"},
        {"int", "-3.9", "-3"},
        {"int", "\"42abc\"", "42"},
        {"int", "\"abc\"", "0"},
        {"int", "[1]", "0"},
        {"int", "true", "0"},
        {"int", "null", "0"},
        {"int", "3000000000", "-1294967296"},
        {"int", "5000000001", "705032705"},
        // Out of the 32-bit range, or NaN: 0x80000000, then the target's width.
        {"int", "1e10", "-2147483648"},
        {"int", "-1e300", "-2147483648"},
        {"int", "NaN", "-2147483648"},
        {"int", "Infinity", "-2147483648"},
        {"int", "2147483647.5", "2147483647"},
        {"int", "-2147483648.5", "-2147483648"},
        {"unsigned int", "3e9", "2147483648"},
        {"unsigned int", "4294967295", "4294967295"},
        {"unsigned int", "-1", "4294967295"},
        {"SInt16", "70000", "4464"},
        {"SInt16", "1e10", "0"},
        {"SInt8", "NaN", "0"},
        {"SInt8", "-129", "127"},
        {"UInt16", "-1", "65535"},
        {"UInt16", "\"65537\"", "1"},
        {"float", "\"1.5e3\"", "1.5"},
        {"float", "\" 2\"", "0"},
        {"float", "\"-2.25x\"", "-2.25"},
        {"float", "7", "7"},
        {"float", "0.25", "0.25"},
        {"float", "5000000000", "5e+09"},
        {"float", "null", "0"},
        {"float", "true", "0"},
        {"double", "\"0.1\"", "0.10000000149011612"},
        {"double", "0.1", "0.10000000000000001"},
        {"double", "-12", "-12"},
        {"double", "[]", "0"},
        {"string", "12", "'12'"},
        {"string", "-1", "'-1'"},
        {"string", "3000000000", "'3000000000'"},
        {"string", "-5000000000", "'-5000000000'"},
        {"string", "18446744073709551615", "'18446744073709551615'"},
        {"string", "2.5", "'2.500000'"},
        {"string", "true", "'true'"},
        {"string", "false", "'false'"},
        {"string", "{}", "''"},
        {"string", "null", "''"},
        {"string", "\"a\\u00e9\"", "'a\xC3\xA9'"},
        {"std::string", "7", "'7'"},
        {"std::string", "[]", "''"},
        {"SInt64", "5000000000", "5000000000"},
        {"SInt64", "-5000000000", "-5000000000"},
        {"SInt64", "12", "12"},
        {"SInt64", "1.5", "77"},
        {"SInt64", "\"5\"", "77"},
        {"SInt64", "true", "77"},
        {"SInt64", "null", "77"},
        {"UInt64", "18446744073709551615", "18446744073709551615"},
        {"SInt64 hex", "\"0100000000000000\"", "1"},
        {"SInt64 hex", "\"FFFFFFFFFFFFFFFF\"", "-1"},
        {"UInt64 hex", "\"0807060504030201\"", "72623859790382856"},
        {"UInt64 hex", "\"0a0B0c0D0e0F1011\"", "1229499251294997258"},
        // Short, non-hexadecimal or non-string texts leave the value; a longer text decodes its first 16.
        {"SInt64 hex", "\"01\"", "77"},
        {"SInt64 hex", "\"\"", "77"},
        {"SInt64 hex", "\"010000000000000\"", "77"},
        {"SInt64 hex", "\"0100000000000g00\"", "77"},
        {"SInt64 hex", "\"0100000000000000ff\"", "1"},
        {"SInt64 hex", "5", "77"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ReadConverted(c.target, c.value)) << c.target << " from " << c.value;
}

TEST(JsonValueTypes, ValuesRoundTripThroughText)
{
    TestNested nested;
    nested.position = Vector3f(1.5f, -2.0f, 1e-3f);
    nested.rotation = Quaternionf(0.5f, -0.5f, 0.25f, 0.75f);
    nested.tint = ColorRGBA32(1, 2, 3, 250);
    TestElement element;
    element.id = -9;
    element.weight = 0.1f;
    element.enabled = true;
    element.label = "label \"quoted\"\n";
    std::vector<TestElement> elements = {element, element};
    elements[1].id = 4;
    AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    ColorRGBA color(0.25f, 0.5f, 0.75f, 1.0f);
    Vector2f vector2(3.0f, 4.0f);
    Vector4f vector4(1.0f, 2.0f, 3.0f, 4.0f);
    int64_t hexValue = -1234567890123456789LL;
    uint64_t plainValue = 0xFEDCBA9876543210ULL;

    JsonWriter writer(0);
    writer.Transfer(nested, "nested");
    writer.Transfer(elements, "elements");
    writer.Transfer(bounds, "bounds");
    writer.Transfer(color, "color");
    writer.Transfer(vector2, "vector2");
    writer.Transfer(vector4, "vector4");
    writer.Transfer(hexValue, "hex", kMetaFlagHex64);
    writer.Transfer(plainValue, "plain");
    InlineString text;
    writer.JsonWriterToString(text, true);

    JsonTextReader parsed(text.c_str());
    TestNested nestedRead;
    std::vector<TestElement> elementsRead;
    AABB boundsRead(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ColorRGBA colorRead(0, 0, 0, 0);
    Vector2f vector2Read(0, 0);
    Vector4f vector4Read(0, 0, 0, 0);
    int64_t hexRead = 0;
    uint64_t plainRead = 0;
    parsed.reader.Transfer(nestedRead, "nested");
    parsed.reader.Transfer(elementsRead, "elements");
    parsed.reader.Transfer(boundsRead, "bounds");
    parsed.reader.Transfer(colorRead, "color");
    parsed.reader.Transfer(vector2Read, "vector2");
    parsed.reader.Transfer(vector4Read, "vector4");
    parsed.reader.Transfer(hexRead, "hex", kMetaFlagHex64);
    parsed.reader.Transfer(plainRead, "plain");
    EXPECT_TRUE(nested == nestedRead) << text.c_str();
    ASSERT_EQ(2u, elementsRead.size());
    EXPECT_TRUE(elements[0] == elementsRead[0]);
    EXPECT_TRUE(elements[1] == elementsRead[1]);
    EXPECT_TRUE(bounds.m_Center == boundsRead.m_Center && bounds.m_Extent == boundsRead.m_Extent);
    EXPECT_TRUE(color.r == colorRead.r && color.g == colorRead.g && color.b == colorRead.b && color.a == colorRead.a);
    EXPECT_TRUE(vector2 == vector2Read);
    EXPECT_TRUE(vector4.x == vector4Read.x && vector4.w == vector4Read.w);
    EXPECT_EQ(hexValue, hexRead);
    EXPECT_EQ(plainValue, plainRead);
}

TEST(JsonValueTypes, BitFieldsOfTheFirstVersionWidenBitFive)
{
    struct Case
    {
        const char* text;
        uint32_t expected;
    };
    const Case cases[] = {
        {"{\"v\":{\"m_Bits\":32}}", 0xFFFF0020u},
        {"{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", 32u},
        {"{\"v\":{\"serializedVersion\":2,\"m_Bits\":32}}", 32u},
        {"{\"v\":{\"m_Bits\":31}}", 31u},
        {"{\"v\":{\"serializedVersion\":\"1\",\"m_Bits\":33}}", 0xFFFF0021u},
    };
    for (const Case& c : cases)
    {
        JsonTextReader parsed(c.text);
        BitField bits(0);
        parsed.reader.Transfer(bits, "v");
        EXPECT_EQ(c.expected, bits.m_Bits) << c.text;
    }
    // A mask the text does not give keeps its bits, bit 5 included: only bits just read widen.
    for (const char* text : {"{\"v\":{}}", "{\"v\":{\"serializedVersion\":1}}"})
    {
        JsonTextReader parsed(text);
        BitField kept(0x20u);
        parsed.reader.Transfer(kept, "v");
        EXPECT_EQ(0x20u, kept.m_Bits) << text;
    }
    // The written form reads back unchanged.
    BitField mask(0x20u);
    JsonTextReader parsed(WrittenText(mask));
    BitField read(0);
    parsed.reader.Transfer(read, "v");
    EXPECT_EQ(0x20u, read.m_Bits);
}

TEST(JsonValueTypes, ArraysOfBitFieldsTakeTheVersionOfTheirFirstElement)
{
    struct Case
    {
        const char* text;
        uint32_t first;
        uint32_t second;
    };
    const Case cases[] = {
        {"{\"v\":[{\"m_Bits\":32},{\"serializedVersion\":\"2\",\"m_Bits\":32}]}", 0xFFFF0020u, 0xFFFF0020u},
        {"{\"v\":[{\"serializedVersion\":2,\"m_Bits\":32},{\"m_Bits\":32}]}", 32u, 32u},
    };
    for (const Case& c : cases)
    {
        JsonTextReader parsed(c.text);
        dynamic_array<BitField> masks(kMemTempAlloc);
        parsed.reader.Transfer(masks, "v");
        ASSERT_EQ(2u, masks.size()) << c.text;
        EXPECT_EQ(c.first, masks[0].m_Bits) << c.text;
        EXPECT_EQ(c.second, masks[1].m_Bits) << c.text;
    }
}

TEST(JsonValueTypes, ArraysAreEmptiedByNullAndKeptOnOtherNodes)
{
    dynamic_array<Vector3f> vectors(kMemTempAlloc);
    vectors.push_back(Vector3f(5, 5, 5));
    {
        LogCapture capture;
        JsonTextReader parsed("{\"v\":{}}");
        parsed.reader.Transfer(vectors, "v");
        EXPECT_EQ(1, capture.Count("Unexpected node type."));
        ASSERT_EQ(1u, vectors.size());
        EXPECT_TRUE(vectors[0] == Vector3f(5, 5, 5));
        EXPECT_TRUE(parsed.reader.DidReadLastProperty());
    }
    {
        JsonTextReader parsed("{\"v\":null}");
        parsed.reader.Transfer(vectors, "v");
        EXPECT_EQ(0u, vectors.size());
    }
    {
        JsonTextReader parsed("{\"v\":[{\"x\":1}]}");
        parsed.reader.Transfer(vectors, "v");
        ASSERT_EQ(1u, vectors.size());
        EXPECT_TRUE(vectors[0] == Vector3f(1, 0, 0));
    }
    {
        // Grown: the kept element keeps what the text does not name, the new one starts zeroed, and an
        // element that is not an object leaves it so.
        vectors[0] = Vector3f(5, 5, 5);
        JsonTextReader parsed("{\"v\":[{\"y\":2},7]}");
        parsed.reader.Transfer(vectors, "v");
        ASSERT_EQ(2u, vectors.size());
        EXPECT_TRUE(vectors[0] == Vector3f(5, 2, 5));
        EXPECT_TRUE(vectors[1] == Vector3f(0, 0, 0));
    }
    {
        // Scalars are read from the element nodes themselves; the array's flags reach them.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        JsonTextReader parsed("{\"b\":[true,false,3],\"n\":[true,4]}");
        parsed.reader.Transfer(bytes, "b", kMetaFlagBoolean);
        ASSERT_EQ(3u, bytes.size());
        EXPECT_EQ(1, bytes[0]);
        EXPECT_EQ(0, bytes[1]);
        EXPECT_EQ(3, bytes[2]);
        parsed.reader.Transfer(bytes, "n");
        ASSERT_EQ(2u, bytes.size());
        EXPECT_EQ(0, bytes[0]);
        EXPECT_EQ(4, bytes[1]);
    }
    {
        dynamic_array<int64_t> ids(kMemTempAlloc);
        JsonTextReader parsed("{\"ids\":[\"0200000000000000\",1.5,\"short\"]}");
        parsed.reader.Transfer(ids, "ids", kMetaFlagHex64);
        ASSERT_EQ(3u, ids.size());
        EXPECT_EQ(2, ids[0]);
        EXPECT_EQ(0, ids[1]);
        EXPECT_EQ(0, ids[2]);
    }
}

TEST(JsonValueTypes, RectsAndCurvesCarryTheirVersionAndVectorsNone)
{
    Rectf rect(1, 2, 3, 4);
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0}}",
              WrittenText(rect));
    Vector3f vector(1, 2, 3);
    EXPECT_EQ("{\"v\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}}", WrittenText(vector));
    AnimationCurve curve;
    curve.AddKey(Keyframe::Construct(0.0f, 1.0f));
    curve.GetKey(0).inSlope = 0.5f;
    curve.GetKey(0).outSlope = -0.5f;
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Curve\":[{\"serializedVersion\":\"2\",\"time\":0.0,"
              "\"value\":1.0,\"inSlope\":0.5,\"outSlope\":-0.5}],\"m_PreInfinity\":2,\"m_PostInfinity\":2,"
              "\"m_RotationOrder\":4}}",
              WrittenText(curve));
}

TEST(JsonValueTypes, CurvesReadTheirKeysAndKeepThemOnAWrongNode)
{
    JsonTextReader parsed("{\"c\":{\"m_Curve\":[{\"time\":1,\"value\":2,\"inSlope\":3,\"outSlope\":4},5],"
                          "\"m_PreInfinity\":0,\"m_PostInfinity\":1},\"bad\":{\"m_Curve\":{}}}");
    AnimationCurve curve;
    parsed.reader.Transfer(curve, "c");
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(1.0f, curve.GetKey(0).time);
    EXPECT_EQ(4.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(0.0f, curve.GetKey(1).time);
    EXPECT_EQ(0.0f, curve.GetKey(1).value);
    EXPECT_EQ(0, curve.m_PreInfinity);
    EXPECT_EQ(1, curve.m_PostInfinity);
    EXPECT_EQ(4, curve.m_RotationOrder);
    LogCapture capture;
    parsed.reader.Transfer(curve, "bad");
    EXPECT_EQ(1, capture.Count("Unexpected node type."));
    EXPECT_EQ(2, curve.GetKeyCount());
    // Curves added to an array start as default curves.
    dynamic_array<AnimationCurve> curves(kMemTempAlloc);
    JsonTextReader arrays("{\"a\":[{}]}");
    arrays.reader.Transfer(curves, "a");
    ASSERT_EQ(1u, curves.size());
    EXPECT_EQ(0, curves[0].GetKeyCount());
    EXPECT_EQ(2, curves[0].m_PreInfinity);
    EXPECT_EQ(4, curves[0].m_RotationOrder);
}

TEST(JsonValueTypes, GradientsRepairTooFewKeys)
{
    Gradient gradient;
    gradient.Construct();
    JsonTextReader parsed("{\"g\":{\"key0\":{\"r\":10,\"g\":20,\"b\":30,\"a\":40},\"ctime0\":500,"
                          "\"m_NumColorKeys\":1,\"m_NumAlphaKeys\":2,\"atime1\":65535}}");
    parsed.reader.Transfer(gradient, "g");
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(0, gradient.m_ColorTimes[0]);
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    EXPECT_EQ(10, gradient.m_Keys[1].r);
    EXPECT_EQ(30, gradient.m_Keys[1].b);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    // The written form names every member in order, keys as four numbers.
    std::string text = WrittenText(gradient);
    EXPECT_EQ(0u, text.find("{\"v\":{\"key0\":{\"r\":10,\"g\":20,\"b\":30,\"a\":40},\"key1\":")) << text;
    size_t ctime0 = text.find("\"ctime0\":0");
    size_t atime7 = text.find("\"atime7\":");
    size_t mode = text.find("\"m_Mode\":");
    size_t counts = text.find("\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2}}");
    EXPECT_NE(std::string::npos, ctime0);
    EXPECT_LT(ctime0, atime7);
    EXPECT_LT(atime7, mode);
    EXPECT_LT(mode, counts);
    EXPECT_NE(std::string::npos, counts);
}

TEST(JsonValueTypes, ReferencesRoundTripAsInstanceIDsOrFileReferences)
{
    TestReference reference;
    reference.instanceID = 1234;
    EXPECT_EQ("{\"v\":{\"m_FileID\":1234,\"m_PathID\":0}}", WrittenText(reference));
    {
        JsonTextReader parsed(WrittenText(reference));
        TestReference read;
        parsed.reader.Transfer(read, "v");
        EXPECT_EQ(1234, read.instanceID);
    }
    RecordingTranslator translator;
    SetFileReferenceTranslator(&translator);
    std::string text = WrittenText(reference, kTransferFlagFileReferences);
    EXPECT_EQ("{\"v\":{\"m_FileID\":12,\"m_PathID\":4294967330}}", text);
    {
        JsonTextReader parsed(text, kTransferFlagFileReferences);
        TestReference read;
        parsed.reader.Transfer(read, "v");
        EXPECT_EQ(1234, read.instanceID);
    }
    {
        // Without "m_FileID" the reference keeps its value.
        JsonTextReader parsed("{\"v\":{\"m_PathID\":3}}", kTransferFlagFileReferences);
        TestReference read;
        read.instanceID = 55;
        parsed.reader.Transfer(read, "v");
        EXPECT_EQ(55, read.instanceID);
    }
    SetFileReferenceTranslator(nullptr);
}

TEST(JsonValueTypes, StyleReferencesAreInstanceIDObjects)
{
    JsonStyleStateProbe state;
    state.background = 31;
    state.textColor = ColorRGBA(1, 0, 0, 1);
    std::string text = WrittenText(state);
    EXPECT_EQ("{\"v\":{\"m_Background\":{\"instanceID\":31},\"m_TextColor\":{\"r\":1.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}}}",
              text);
    JsonTextReader parsed(text);
    JsonStyleStateProbe read;
    parsed.reader.Transfer(read, "v");
    EXPECT_EQ(31, read.background);
    EXPECT_EQ(1.0f, read.textColor.a);
}

TEST(JsonValueTypes, MatricesReadByRowAndColumnNames)
{
    JsonTextReader parsed("{\"m\":{\"e03\":7,\"e13\":8,\"e23\":9,\"e10\":2}}");
    Matrix4x4f matrix;
    for (float& element : matrix.m_Data)
        element = 0.0f;
    parsed.reader.Transfer(matrix, "m");
    EXPECT_EQ(7.0f, matrix.m_Data[12]);
    EXPECT_EQ(8.0f, matrix.m_Data[13]);
    EXPECT_EQ(9.0f, matrix.m_Data[14]);
    EXPECT_EQ(2.0f, matrix.m_Data[1]);
    EXPECT_EQ(0.0f, matrix.m_Data[4]);
}

TEST(JsonValueTypes, HexadecimalTextIsNeverReadPastItsLength)
{
    // A node may refer to text it does not own and that has no terminator: exactly two characters.
    for (const char* digits : {"01", "0g"})
    {
        char* text = new char[2];
        text[0] = digits[0];
        text[1] = digits[1];
        JsonValue node(rapidjson::StringRef(text, 2));
        JsonReader reader;
        reader.SetCurrentNode(&node);
        int64_t value = 77;
        reader.Transfer(value, nullptr, kMetaFlagHex64);
        EXPECT_EQ(77, value) << digits;
        EXPECT_TRUE(reader.DidReadLastProperty());
        delete[] text;
    }
}
