#include "Runtime/Mono/Serialization/JsonScriptFields.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"

#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/RenamedFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
std::string JsonOf(ScriptingObjectPtr object, bool pretty = false)
{
    JsonWriter writer(0x4000);
    TransferScriptFieldsJsonWrite(writer, object, ScriptingObjectGetClass(object), nullptr);
    InlineString text(kMemTest);
    writer.JsonWriterToString(text, pretty);
    return std::string(text.c_str(), text.size());
}

// Reads the text into the object; the number of "Unexpected node type." messages it logged.
size_t ReadJsonInto(ScriptingObjectPtr object, const char* text)
{
    DeliveredLogCapture log;
    JsonReader reader;
    EXPECT_TRUE(reader.JsonReaderInit(text, 0x4000, kMemDefault)) << text;
    TransferScriptFieldsJsonRead(reader, object, ScriptingObjectGetClass(object), nullptr);
    size_t unexpected = 0;
    for (const DeliveredLogEntry& entry : log.Entries())
        unexpected += entry.messageAndStackTrace.rfind("Unexpected node type.", 0) == 0 ? 1 : 0;
    return unexpected;
}

ScriptingArrayPtr JsonArrayField(ScriptingObjectPtr object, const char* name)
{
    return GetField<ScriptingArrayPtr>(object, name);
}

int32_t JsonArrayLength(ScriptingObjectPtr object, const char* name)
{
    ScriptingArrayPtr array = JsonArrayField(object, name);
    return array != nullptr ? static_cast<int32_t>(ScriptingArrayLength(array)) : -1;
}

// The size of a list field, -1 for a null list.
int32_t JsonListSize(ScriptingObjectPtr object, const char* name)
{
    ScriptingObjectPtr list = GetField<ScriptingObjectPtr>(object, name);
    return list != nullptr ? GetField<int32_t>(list, "_size") : -1;
}

std::string JsonStringField(ScriptingObjectPtr object, const char* name)
{
    ScriptingStringPtr string = GetField<ScriptingStringPtr>(object, name);
    return string != nullptr ? ScriptingStringToUtf8(string) : std::string("<null>");
}

class JsonScriptFieldsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, PrepareManager()); }
};

TEST_F(JsonScriptFieldsTest, MembersFollowTheFieldOrderInTheShapeOfEachCategory)
{
    ScriptingObjectPtr shapes = NewConstructed(ScriptClass("JsonShapes"));
    ASSERT_NE(nullptr, shapes);
    ASSERT_EQ(nullptr, GetField<ScriptingObjectPtr>(shapes, "inner"));
    EXPECT_EQ("{\"baseValue\":1,\"text\":\"\",\"flag\":true,\"letter\":65,\"numbers\":[],\"list\":[],"
              "\"inner\":{\"x\":3,\"label\":\"in\"},"
              "\"rect\":{\"serializedVersion\":\"2\",\"x\":0.0,\"y\":0.0,\"width\":0.0,\"height\":0.0},"
              "\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":0},\"flags\":[true,false],\"half\":0.5,\"big\":-5,"
              "\"tint\":{\"r\":0,\"g\":0,\"b\":0,\"a\":0}}",
              JsonOf(shapes));
    // Null arrays and lists are written as [] and stay null; the null nested object is created and kept.
    EXPECT_EQ(nullptr, JsonArrayField(shapes, "numbers"));
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(shapes, "list"));
    ScriptingObjectPtr inner = GetField<ScriptingObjectPtr>(shapes, "inner");
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(3, GetField<int32_t>(inner, "x"));

    // Read back into a fresh object: every member lands in its field.
    SetField<int32_t>(inner, "x", -8);
    SetField<uint8_t>(shapes, "flag", 0);
    SetField<uint16_t>(shapes, "letter", 'Q');
    SetField<int64_t>(shapes, "big", 1234567890123LL);
    SetField<uint32_t>(shapes, "mask", 0x40u);
    const std::string text = JsonOf(shapes);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("JsonShapes"));
    EXPECT_EQ(0u, ReadJsonInto(fresh, text.c_str()));
    EXPECT_EQ(0, GetField<uint8_t>(fresh, "flag"));
    EXPECT_EQ('Q', GetField<uint16_t>(fresh, "letter"));
    EXPECT_EQ(1234567890123LL, GetField<int64_t>(fresh, "big"));
    EXPECT_EQ(0x40u, GetField<uint32_t>(fresh, "mask"));
    EXPECT_EQ("", JsonStringField(fresh, "text"));
    ASSERT_NE(nullptr, GetField<ScriptingObjectPtr>(fresh, "inner"));
    EXPECT_EQ(-8, GetField<int32_t>(GetField<ScriptingObjectPtr>(fresh, "inner"), "x"));
    EXPECT_EQ(text, JsonOf(fresh));
}

TEST_F(JsonScriptFieldsTest, AValueArrayOfOneElementIsWrittenWithThatElement)
{
    ScriptingObjectPtr shapes = NewConstructed(ScriptClass("JsonShapes"));
    ASSERT_NE(nullptr, shapes);
    EXPECT_EQ(0u, ReadJsonInto(shapes, "{\"numbers\":[7]}"));
    const std::string text = JsonOf(shapes);
    EXPECT_NE(std::string::npos, text.find("\"numbers\":[7],")) << text;
}

TEST_F(JsonScriptFieldsTest, AnEmptyObjectEmptiesOnlyValueArraysAndCreatesNullListsAndNestedObjects)
{
    ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonOverwrite"));
    ASSERT_NE(nullptr, object);
    ScriptingArrayPtr texts = JsonArrayField(object, "texts");
    ScriptingArrayPtr inners = JsonArrayField(object, "inners");
    ScriptingArrayPtr pairs = JsonArrayField(object, "pairs");
    SetField<int32_t>(object, "pair", 41);
    EXPECT_EQ(0u, ReadJsonInto(object, "{}"));

    EXPECT_EQ(4, GetField<int32_t>(object, "number"));
    EXPECT_EQ("kept", JsonStringField(object, "text"));
    const float point[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(0, memcmp(point, FieldAddress(object, "point"), sizeof(point)));
    EXPECT_EQ(41, GetField<int32_t>(object, "pair"));
    for (const char* emptied : {"numbers", "flags", "letters", "points"})
        EXPECT_EQ(0, JsonArrayLength(object, emptied)) << emptied;
    EXPECT_EQ(0, JsonListSize(object, "floatList"));
    EXPECT_EQ(0, JsonListSize(object, "innerList"));
    EXPECT_EQ(texts, JsonArrayField(object, "texts"));
    EXPECT_EQ(2, JsonArrayLength(object, "texts"));
    EXPECT_EQ(inners, JsonArrayField(object, "inners"));
    EXPECT_EQ(pairs, JsonArrayField(object, "pairs"));
    ScriptingObjectPtr inner = GetField<ScriptingObjectPtr>(object, "inner");
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(3, GetField<int32_t>(inner, "x"));
}

TEST_F(JsonScriptFieldsTest, ArrayMembersThatAreNullOrNoArray)
{
    const struct
    {
        const char* text;
        const char* field;
        size_t logged;
        int32_t length;
        bool sameArray;
    } cases[] = {
        {"{\"numbers\":5}", "numbers", 1, 0, false},
        {"{\"numbers\":null}", "numbers", 0, 0, false},
        {"{\"numbers\":[7,8,9]}", "numbers", 0, 3, false},
        {"{\"numbers\":[7,8]}", "numbers", 0, 2, true},
        {"{\"texts\":5}", "texts", 1, 0, false},
        {"{\"texts\":null}", "texts", 0, 0, false},
        {"{\"inners\":5}", "inners", 1, 1, true},
        {"{\"inners\":null}", "inners", 0, 0, false},
        {"{\"inners\":\"x\"}", "inners", 1, 1, true},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonOverwrite"));
        ScriptingArrayPtr before = JsonArrayField(object, item.field);
        EXPECT_EQ(item.logged, ReadJsonInto(object, item.text)) << item.text;
        EXPECT_EQ(item.length, JsonArrayLength(object, item.field)) << item.text;
        EXPECT_EQ(item.sameArray, before == JsonArrayField(object, item.field)) << item.text;
    }
    ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonOverwrite"));
    ReadJsonInto(object, "{\"numbers\":[7,-1,9],\"flags\":[false,true,1],\"letters\":[66]}");
    ScriptingArrayPtr numbers = JsonArrayField(object, "numbers");
    ASSERT_EQ(3, JsonArrayLength(object, "numbers"));
    const int32_t* values = static_cast<const int32_t*>(GetScriptingArrayFirstElementPtr(numbers));
    EXPECT_EQ(7, values[0]);
    EXPECT_EQ(-1, values[1]);
    EXPECT_EQ(9, values[2]);
    ASSERT_EQ(3, JsonArrayLength(object, "flags"));
    const uint8_t* flags = static_cast<const uint8_t*>(GetScriptingArrayFirstElementPtr(JsonArrayField(object, "flags")));
    EXPECT_EQ(0, flags[0]);
    EXPECT_EQ(1, flags[1]);
    EXPECT_EQ(1, flags[2]);
    ASSERT_EQ(1, JsonArrayLength(object, "letters"));
    EXPECT_EQ('B', *static_cast<const uint16_t*>(GetScriptingArrayFirstElementPtr(JsonArrayField(object, "letters"))));
}

TEST_F(JsonScriptFieldsTest, ANestedMemberThatIsNoObjectLeavesEveryNestedFieldAlone)
{
    const struct
    {
        const char* text;
        int32_t length;
    } cases[] = {
        {"{\"holder\":5}", 2},
        {"{\"holder\":[1]}", 2},
        {"{\"holder\":null}", 2},
        {"{\"holder\":{}}", 0},
        {"{\"holder\":{\"values\":[4,5,6]}}", 3},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonOverwrite"));
        ScriptingObjectPtr holder = GetField<ScriptingObjectPtr>(object, "holder");
        ASSERT_NE(nullptr, holder);
        ReadJsonInto(object, item.text);
        EXPECT_EQ(holder, GetField<ScriptingObjectPtr>(object, "holder")) << item.text;
        EXPECT_EQ(item.length, JsonArrayLength(holder, "values")) << item.text;
    }
}

TEST_F(JsonScriptFieldsTest, NestedArraysOfTheSameLengthKeepTheirElements)
{
    ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonOverwrite"));
    ScriptingArrayPtr inners = JsonArrayField(object, "inners");
    ScriptingObjectPtr first = GetScriptingArrayElementRef(inners, 0);
    SetReference(first, "label", ScriptingStringNew("mine"));
    ReadJsonInto(object, "{\"inners\":[{\"x\":8}],\"pairs\":[{\"px\":5}]}");
    EXPECT_EQ(inners, JsonArrayField(object, "inners"));
    EXPECT_EQ(first, GetScriptingArrayElementRef(inners, 0));
    EXPECT_EQ(8, GetField<int32_t>(first, "x"));
    EXPECT_EQ("mine", JsonStringField(first, "label"));
    EXPECT_EQ(5, *static_cast<const int32_t*>(GetScriptingArrayFirstElementPtr(JsonArrayField(object, "pairs"))));

    // Another length: new elements made by their constructor, then read; non-objects keep them so.
    ReadJsonInto(object, "{\"inners\":[{\"x\":1},7]}");
    ASSERT_EQ(2, JsonArrayLength(object, "inners"));
    ScriptingObjectPtr renewed = GetScriptingArrayElementRef(JsonArrayField(object, "inners"), 0);
    ASSERT_NE(nullptr, renewed);
    EXPECT_NE(first, renewed);
    EXPECT_EQ(1, GetField<int32_t>(renewed, "x"));
    EXPECT_EQ("in", JsonStringField(renewed, "label"));
    ScriptingObjectPtr second = GetScriptingArrayElementRef(JsonArrayField(object, "inners"), 1);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(3, GetField<int32_t>(second, "x"));
}

TEST_F(JsonScriptFieldsTest, SingleValuesConvertWhatTheyFind)
{
    const struct
    {
        const char* text;
        const char* field;
        double number;
        const char* string;
    } cases[] = {
        {"{\"f\":\"1.5\"}", "f", 1.5, nullptr},   {"{\"f\":\"1e3\"}", "f", 1.0, nullptr},
        {"{\"f\":true}", "f", 0.0, nullptr},      {"{\"f\":null}", "f", 0.0, nullptr},
        {"{\"f\":{}}", "f", 0.0, nullptr},        {"{\"f\":[]}", "f", 0.0, nullptr},
        {"{\"F\":1}", "f", 9.0, nullptr},         {"{\"d\":\"2.25\"}", "d", 2.25, nullptr},
        {"{\"i\":\"42\"}", "i", 42.0, nullptr},   {"{\"i\":-3.75}", "i", -3.0, nullptr},
        {"{\"b\":false}", "b", 0.0, nullptr},     {"{\"l\":1.5}", "l", 77.0, nullptr},
        {"{\"l\":-12}", "l", -12.0, nullptr},     {"{\"s\":12}", "s", 0.0, "12"},
        {"{\"s\":true}", "s", 0.0, "true"},       {"{\"s\":null}", "s", 0.0, ""},
        {"{\"s\":[1]}", "s", 0.0, ""},            {"{\"s\":\"a\\u0041\"}", "s", 0.0, "aA"},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonScalars"));
        ReadJsonInto(object, item.text);
        if (item.string != nullptr)
            EXPECT_EQ(item.string, JsonStringField(object, item.field)) << item.text;
        else if (item.field[0] == 'f')
            EXPECT_EQ(static_cast<float>(item.number), GetField<float>(object, item.field)) << item.text;
        else if (item.field[0] == 'd')
            EXPECT_EQ(item.number, GetField<double>(object, item.field)) << item.text;
        else if (item.field[0] == 'i')
            EXPECT_EQ(static_cast<int32_t>(item.number), GetField<int32_t>(object, item.field)) << item.text;
        else if (item.field[0] == 'b')
            EXPECT_EQ(static_cast<uint8_t>(item.number), GetField<uint8_t>(object, item.field)) << item.text;
        else
            EXPECT_EQ(static_cast<int64_t>(item.number), GetField<int64_t>(object, item.field)) << item.text;
    }
}

TEST_F(JsonScriptFieldsTest, ALayerMaskOfVersionOneWithBit0x20GetsTheHighBits)
{
    const struct
    {
        const char* text;
        uint32_t bits;
    } cases[] = {
        {"{\"mask\":{\"m_Bits\":32}}", 0xFFFF0020u},
        {"{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", 32u},
        {"{\"mask\":{\"serializedVersion\":1,\"m_Bits\":32}}", 0xFFFF0020u},
        {"{\"mask\":{\"m_Bits\":16}}", 16u},
        // Bits the text does not give are not widened.
        {"{\"mask\":5}", 0x1234u},
        {"{\"mask\":{\"bits\":1}}", 0x1234u},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonScalars"));
        SetField<uint32_t>(object, "mask", 0x1234u);
        ReadJsonInto(object, item.text);
        EXPECT_EQ(item.bits, GetField<uint32_t>(object, "mask")) << item.text;
    }
}

TEST_F(JsonScriptFieldsTest, ReferencesAreInstanceIDsResolvedToTheFieldsClass)
{
    Object* asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, asset);
    ScriptingObjectPtr wrapper = GetManagedWrapper(asset);
    ASSERT_NE(nullptr, wrapper);
    const int32_t id = asset->GetInstanceID();
    const std::string idText = std::to_string(id);

    ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonReferences"));
    SetReference(object, "text", wrapper);
    ScriptingObjectPtr elements[2] = {nullptr, wrapper};
    SetReference(object, "texts", CreateScriptingArrayFromObjects(elements, 2, ScriptingObjectGetClass(wrapper)));
    EXPECT_EQ("{\"text\":{\"m_FileID\":" + idText + ",\"m_PathID\":0},\"texts\":[{\"m_FileID\":0,\"m_PathID\":0},{\"m_FileID\":" +
                  idText + ",\"m_PathID\":0}]}",
              JsonOf(object));

    const std::string found = "{\"text\":{\"m_FileID\":" + idText + "}}";
    const std::string elementsText = "{\"texts\":[{\"m_FileID\":" + idText + "},{\"m_FileID\":0},7]}";
    const struct
    {
        const char* text;
        bool startsSet;
        bool endsSet;
    } cases[] = {
        {"{\"text\":{\"m_FileID\":0}}", true, false},
        {found.c_str(), false, true},
        {"{\"text\":5}", true, false},
        {"{}", true, true},
        {"{\"text\":{\"m_FileID\":987654321}}", true, false},
    };
    for (const auto& item : cases)
    {
        ScriptingObjectPtr fresh = NewConstructed(ScriptClass("JsonReferences"));
        SetReference(fresh, "text", item.startsSet ? wrapper : nullptr);
        ReadJsonInto(fresh, item.text);
        EXPECT_EQ(item.endsSet ? wrapper : nullptr, GetField<ScriptingObjectPtr>(fresh, "text")) << item.text;
    }
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("JsonReferences"));
    ReadJsonInto(fresh, elementsText.c_str());
    ScriptingArrayPtr texts = JsonArrayField(fresh, "texts");
    ASSERT_EQ(3, JsonArrayLength(fresh, "texts"));
    EXPECT_EQ(wrapper, GetScriptingArrayElementRef(texts, 0));
    EXPECT_EQ(nullptr, GetScriptingArrayElementRef(texts, 1));
    EXPECT_EQ(nullptr, GetScriptingArrayElementRef(texts, 2));
    DestroyObjectNow(asset);
}

TEST_F(JsonScriptFieldsTest, ACurveFieldIsWrittenAsItsDefaultsWhenNullAndReplacedWhenRead)
{
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("CurveField"));
    ASSERT_NE(nullptr, holder);
    const std::string empty = JsonOf(holder);
    EXPECT_EQ(0u, empty.find("{\"curve\":{\"serializedVersion\":\"2\",\"m_Curve\":[],")) << empty;
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(holder, "curve"));
    ReadJsonInto(holder, "{}");
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(holder, "curve"));

    ScriptingObjectPtr source = NewConstructed(ScriptClass("CurveField"));
    ScriptingObjectPtr shell = NewConstructed(GetCoreManagedClasses().animationCurve);
    AnimationCurve* curve = static_cast<AnimationCurve*>(GetEngineValueShellNative(shell));
    ASSERT_NE(nullptr, curve);
    curve->AddKey(Keyframe::Construct(1.0f, 10.0f));
    curve->AddKey(Keyframe::Construct(2.0f, 20.0f));
    SetReference(source, "curve", shell);
    const std::string text = JsonOf(source);
    ReadJsonInto(holder, text.c_str());
    AnimationCurve* read = static_cast<AnimationCurve*>(GetEngineValueShellNative(GetField<ScriptingObjectPtr>(holder, "curve")));
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(2, read->GetKeyCount());
    EXPECT_EQ(1.0f, read->GetKey(0).time);
    EXPECT_EQ(20.0f, read->GetKey(1).value);
}

TEST_F(JsonScriptFieldsTest, ReceiversHearBeforeWritingAndAfterReading)
{
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    ASSERT_NE(nullptr, callLog);
    ScriptingObjectPtr receiver = NewConstructed(ScriptClass("Receiver"));
    SetField<int32_t>(receiver, "baseValue", 1);
    CallStaticMethod(callLog, "Clear", nullptr);
    // OnBeforeSerialize ran before the base field was written: it wrote 5 over the 1.
    EXPECT_EQ("{\"baseValue\":5,\"inner\":{\"value\":0},\"own\":0}", JsonOf(receiver));
    EXPECT_EQ("outer.before:1,inner.before", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));

    CallStaticMethod(callLog, "Clear", nullptr);
    ScriptingObjectPtr fresh = NewConstructed(ScriptClass("Receiver"));
    ReadJsonInto(fresh, "{\"inner\":{\"value\":2},\"own\":3}");
    EXPECT_EQ("inner.after:2,outer.after:3", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));
}

TEST_F(JsonScriptFieldsTest, FormerFieldNamesCountOnlyInsideNestedObjects)
{
    RegisterRenamedField("JsonInner", "oldX", "x");
    RegisterRenamedField("JsonShapes", "oldBase", "baseValue");
    ScriptingObjectPtr object = NewConstructed(ScriptClass("JsonShapes"));
    ReadJsonInto(object, "{\"oldBase\":9,\"inner\":{\"oldX\":4}}");
    EXPECT_EQ(1, GetField<int32_t>(object, "baseValue"));
    ScriptingObjectPtr inner = GetField<ScriptingObjectPtr>(object, "inner");
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(4, GetField<int32_t>(inner, "x"));
    // The current name wins over a former one.
    ReadJsonInto(object, "{\"inner\":{\"oldX\":6,\"x\":7}}");
    EXPECT_EQ(7, GetField<int32_t>(inner, "x"));
}

TEST_F(JsonScriptFieldsTest, ACacheHoldsSevenListsOnceTheJsonKindsAreRegistered)
{
    ScriptingClassPtr klass = ScriptClass("JsonShapes");
    bool depthReported = false;
    ScriptSerializationCache* before = BuildScriptSerializationCache(klass, &depthReported);
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(5u, before->count);
    FreeScriptSerializationCache(before);

    RegisterJsonScriptTransfers();
    RegisterJsonScriptTransfers();
    ScriptSerializationCache* cache = BuildScriptSerializationCache(klass, &depthReported);
    UnregisterJsonScriptTransfers();
    ASSERT_NE(nullptr, cache);
    ASSERT_EQ(7u, cache->count);
    const TransferKindKey jsonRead{kScriptTransferJsonRead, 0};
    const TransferKindKey jsonWrite{kScriptTransferJsonWrite, 0};
    EXPECT_EQ(jsonRead, cache->entries[5].key);
    EXPECT_EQ(jsonWrite, cache->entries[6].key);
    ScriptFieldCommandList temporary;
    ScriptCommandBuildContext context{klass, &GetCoreManagedClasses(), 0, jsonWrite};
    BuildClassCommandsJsonWrite(context, temporary, false, nullptr);
    // Every field of the class, base first, and the nested class's one behind its command.
    EXPECT_EQ(temporary.size(), cache->entries[6].commands.size());
    EXPECT_EQ(15u, temporary.size());
    FreeScriptSerializationCache(cache);

    // A class record built while the kinds are registered holds their lists, and runs from it read
    // and write as the temporary lists do.
    RegisterJsonScriptTransfers();
    MonoScriptCache* record = GetOrCreateScriptCache(ScriptClass("JsonScalars"), false, nullptr, 0);
    ASSERT_NE(nullptr, record);
    record->Retain();
    depthReported = false;
    const ScriptFieldCommandList* cachedWrite = GetScriptFieldCommands(record, jsonWrite, &depthReported);
    UnregisterJsonScriptTransfers();
    ASSERT_NE(nullptr, cachedWrite);
    EXPECT_EQ(cachedWrite, GetScriptFieldCommands(record, jsonWrite, &depthReported));
    ScriptingObjectPtr scalars = NewConstructed(ScriptClass("JsonScalars"));
    SetField<int32_t>(scalars, "i", -6);
    JsonWriter writer(0);
    TransferScriptFieldsJsonWrite(writer, scalars, ScriptClass("JsonScalars"), record);
    InlineString cachedText(kMemTest);
    writer.JsonWriterToString(cachedText, false);
    EXPECT_EQ(JsonOf(scalars), std::string(cachedText.c_str(), cachedText.size()));
    ScriptingObjectPtr read = NewConstructed(ScriptClass("JsonScalars"));
    JsonReader reader;
    ASSERT_TRUE(reader.JsonReaderInit(cachedText.c_str(), 0, kMemDefault));
    TransferScriptFieldsJsonRead(reader, read, ScriptClass("JsonScalars"), record);
    EXPECT_EQ(-6, GetField<int32_t>(read, "i"));
    record->Release();

    ScriptSerializationCache* after = BuildScriptSerializationCache(klass, &depthReported);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(5u, after->count);
    FreeScriptSerializationCache(after);
}
} // namespace
