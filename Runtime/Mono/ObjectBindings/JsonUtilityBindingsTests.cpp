#include "Runtime/Mono/ObjectBindings/JsonUtilityBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Startup/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
typedef ObjectBindingTest JsonUtilityBindingsTest;

std::string FromJsonOutcome(const char* json, int typeKind)
{
    return CallTestString("JsonUtilityChecks", "FromJsonOutcome", 2, [&](ManagedArgumentList& arguments) {
        if (json != nullptr)
            arguments.AddString(json);
        else
            arguments.AddManagedString(nullptr);
        arguments.AddInt(typeKind);
    });
}

std::string OverwriteOutcome(const char* json, int objectKind)
{
    return CallTestString("JsonUtilityChecks", "FromJsonOverwriteOutcome", 2, [&](ManagedArgumentList& arguments) {
        if (json != nullptr)
            arguments.AddString(json);
        else
            arguments.AddManagedString(nullptr);
        arguments.AddInt(objectKind);
    });
}

std::string ToJsonOutcome(int objectKind, bool pretty)
{
    return CallTestString("JsonUtilityChecks", "ToJsonOutcome", 2, [&](ManagedArgumentList& arguments) {
        arguments.AddInt(objectKind);
        arguments.AddBoolean(pretty);
    });
}

// Type kinds of the script: 0 none, 1 a plain class, 2 an abstract one, 3 Transform, 4 a behaviour.
TEST_F(JsonUtilityBindingsTest, FromJsonRefusesWhatItCannotCreateAndReportsTheParseError)
{
    const struct
    {
        const char* json;
        int typeKind;
        const char* outcome;
    } cases[] = {
        {nullptr, 0, "null"},
        {"", 1, "null"},
        {"{}", 0, "ArgumentNullException: type"},
        {"{}", 2, "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonUtilityAbstract.'"},
        {"{}", 3, "ArgumentException: Cannot deserialize JSON to new instances of type 'Transform.'"},
        {"{}", 4, "ArgumentException: Cannot deserialize JSON to new instances of type 'JsonUtilityBehaviour.'"},
        {"{", 1, "ArgumentException: JSON parse error: Missing a name for object member."},
        {"{}x", 1, "ArgumentException: JSON parse error: The document root must not follow by other values."},
        {"[]", 1, "ArgumentException: JSON must represent an object type."},
        {"{\"a\":Infin}", 1, "ArgumentException: JSON parse error: Invalid value."},
        {"  ", 1, "ArgumentException: JSON parse error: The document is empty."},
        {"{}", 1, "a=1"},
        {"{\"a\":9,\"b\":3}", 1, "a=9"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.outcome, FromJsonOutcome(item.json, item.typeKind)) << (item.json != nullptr ? item.json : "null");
    EXPECT_EQ("a=5 {\"a\":1}", CallTestString("JsonUtilityChecks", "GenericFromJson", 0, [](ManagedArgumentList&) {}));
}

// Object kinds: 0 null, 1 a plain object (a=1, b=2), 2 a transform, 3 a script component.
TEST_F(JsonUtilityBindingsTest, FromJsonOverwriteChangesOnlyTheNamedFieldsOfAcceptedObjects)
{
    const struct
    {
        const char* json;
        int objectKind;
        const char* outcome;
    } cases[] = {
        {"{\"b\":7}", 1, "a=1 b=7"},
        {"", 1, "a=1 b=2"},
        {nullptr, 0, "null"},
        {"{}", 0, "ArgumentNullException: objectToOverwrite / null"},
        {"{}", 2, "ArgumentException: Engine types cannot be overwritten from JSON outside of the Editor. / Transform"},
        {"{\"score\":11}", 3, "score=11"},
        {"{\"a\":5", 1, "ArgumentException: JSON parse error: Missing a comma or '}' after an object member. / a=1 b=2"},
        {"[1]", 1, "ArgumentException: JSON must represent an object type. / a=1 b=2"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(item.outcome, OverwriteOutcome(item.json, item.objectKind)) << (item.json != nullptr ? item.json : "null");
}

TEST_F(JsonUtilityBindingsTest, ToJsonPrintsCompactOrIndentedAndRefusesEngineTypes)
{
    EXPECT_EQ("", ToJsonOutcome(0, false));
    EXPECT_EQ("{}", ToJsonOutcome(4, false));
    EXPECT_EQ("{\"a\":1,\"b\":2}", ToJsonOutcome(1, false));
    EXPECT_EQ("{\n    \"a\": 1,\n    \"b\": 2\n}", ToJsonOutcome(1, true));
    EXPECT_EQ("{\"score\":3}", ToJsonOutcome(3, false));
    EXPECT_EQ("ArgumentException: JsonUtility.ToJson does not support engine types.", ToJsonOutcome(2, false));
}

// A script's double reads every zero as a zero of its sign, and the doubles that need the parser's
// full precision bit for bit (the bits written out as the signed 64-bit words they are).
TEST_F(JsonUtilityBindingsTest, ADoubleFromJsonIsExactAndAZeroIsZero)
{
    const struct
    {
        const char* number;
        const char* bits;
    } cases[] = {
        {"0e300", "0"},
        {"-0e300", "-9223372036854775808"},
        {"0.0e300", "0"},
        {"0e-300", "0"},
        {"2.2250738585072014e-308", "4503599627370496"},
        {"4.9406564584124654e-324", "1"},
        {"1.7976931348623157e308", "9218868437227405311"},
        {"0.30000000000000004", "4599075939470750516"},
    };
    for (const auto& c : cases)
    {
        const std::string bits = CallTestString("JsonUtilityChecks", "DoubleBitsFromJson", 1,
                                                [&](ManagedArgumentList& arguments) { arguments.AddString(c.number); });
        EXPECT_EQ(c.bits, bits) << c.number;
    }
}

TEST_F(JsonUtilityBindingsTest, ParseMessagesFollowTheParsersCodes)
{
    EXPECT_STREQ("No error.", JsonParseErrorMessage(0));
    EXPECT_STREQ("The document root must not follow by other values.", JsonParseErrorMessage(2));
    EXPECT_STREQ("Incorrect hex digit after \\u escape in string.", JsonParseErrorMessage(8));
    EXPECT_STREQ("Unspecific syntax error.", JsonParseErrorMessage(17));
    EXPECT_STREQ("Unknown error.", JsonParseErrorMessage(18));
    EXPECT_STREQ("Unknown error.", JsonParseErrorMessage(-1));
}

TEST_F(JsonUtilityBindingsTest, TheCallbacksGoToTheModuleLists)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const auto initialize = callbacks.moduleInitialize.GetCount();
    const auto bindings = callbacks.moduleRegisterBindings.GetCount();
    const auto cleanup = callbacks.moduleCleanup.GetCount();
    RegisterJsonUtilityCallbacks();
    EXPECT_EQ(initialize + 1, callbacks.moduleInitialize.GetCount());
    EXPECT_EQ(bindings + 1, callbacks.moduleRegisterBindings.GetCount());
    EXPECT_EQ(cleanup + 1, callbacks.moduleCleanup.GetCount());
    // Registering the bindings again keeps scripts working.
    callbacks.moduleRegisterBindings.Invoke();
    EXPECT_EQ("{\"a\":1,\"b\":2}", ToJsonOutcome(1, false));
}
} // namespace
