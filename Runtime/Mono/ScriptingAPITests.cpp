#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Threads/Primitives/ThreadSanitizer.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <sys/mman.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ScriptingTestData;

namespace ScriptingAPITestsDetail
{
std::atomic<bool> g_WaiterInNativeCode{false};
std::atomic<bool> g_CollectionDone{false};
} // namespace ScriptingAPITestsDetail

// Waits, for the answer time at most (only a collection held up for good takes it), until another
// thread's collection has finished; answers whether it did.
bool ScriptingTests_WaitWhileACollectionRuns()
{
    using namespace ScriptingAPITestsDetail;
    g_WaiterInNativeCode = true;
    return testwait::Until([] { return g_CollectionDone.load(); });
}

namespace
{
// Counts the runtime's UTF-8 conversions while it lives.
class CountedUtf8Conversions
{
public:
    CountedUtf8Conversions()
    {
        s_Calls = 0;
        s_Real = GetMonoRuntimeFunctions().mono_string_to_utf8;
        GetMonoRuntimeFunctions().mono_string_to_utf8 = &Count;
    }
    ~CountedUtf8Conversions() { GetMonoRuntimeFunctions().mono_string_to_utf8 = s_Real; }
    static int Calls() { return s_Calls; }

private:
    static char* Count(ScriptingStringPtr string)
    {
        ++s_Calls;
        return s_Real(string);
    }
    static inline int s_Calls = 0;
    static inline char* (*s_Real)(ScriptingStringPtr) = nullptr;
};

TEST(ScriptingStrings, ShortAsciiStringsConvertWithoutTheRuntime)
{
    struct Case
    {
        std::string text;
        int runtimeCalls;
    };
    const Case cases[] = {
        {"", 0},
        {std::string(16, 'k'), 0},
        {std::string(256, 'a'), 0},
        {std::string(257, 'a'), 1},
        {"caf\xC3\xA9", 1}, // a unit of 0x80 or more
        {std::string(255, 'b'), 0},
        // Wide units inside a run of eight, in the last of several runs, and in the units after them.
        {"abc\xC3\xA9" "defgh", 1},
        {"abcdefg\xC2\x80", 1},           // U+0080, the first unit that is not ASCII
        {"abcdefghijklmno\xC4\x80", 1},   // U+0100: would narrow to a byte if only the low byte were looked at
        {std::string(16, 'q') + "\xC3\xBF", 1}, // U+00FF after two runs of eight
        {std::string(250, 'r') + "\xE2\x82\xAC", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.size());
        ScriptingStringPtr string = ScriptingStringNewFromStdString(c.text);
        ASSERT_NE(nullptr, string);
        CountedUtf8Conversions counted;
        EXPECT_EQ(c.text, ScriptingStringToUtf8(string));
        EXPECT_EQ(c.runtimeCalls, CountedUtf8Conversions::Calls());
    }
    CountedUtf8Conversions counted;
    EXPECT_EQ("", ScriptingStringToUtf8(nullptr));
    EXPECT_EQ(0, CountedUtf8Conversions::Calls());
}

TEST(ScriptingStrings, AnEmbeddedNulIsKeptByTheConversionAndEndsTheEngineString)
{
    const std::string text("ab\0cd", 5);
    ScriptingObjectRef held;
    StoreScriptingObjectRef(held, ScriptingStringNewLength(text.data(), text.size()));
    EXPECT_EQ(5, ScriptingStringLength(held));
    EXPECT_EQ(text, ScriptingStringToUtf8(held.object));
    EXPECT_EQ("ab", ScriptingStringToCpp(held));
    EXPECT_EQ('c', ScriptingStringChars(held)[3]);
}

TEST(ScriptingStrings, BytesThatAreNotUtf8GiveTheEmptyString)
{
    const char invalid[] = "\xFF\xFE\xFD";
    ScriptingStringPtr made = ScriptingStringNew(invalid);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, ScriptingStringLength(made));
    ScriptingStringPtr sized = ScriptingStringNewLength(invalid, 3);
    ASSERT_NE(nullptr, sized);
    EXPECT_EQ("", ScriptingStringToUtf8(sized));
    ScriptingStringPtr formatted = ScriptingStringNewFormat("%d-%s", 42, "x");
    EXPECT_EQ("42-x", ScriptingStringToUtf8(formatted));
    const uint16_t units[] = {'h', 0x00E9, 0};
    EXPECT_EQ("h\xC3\xA9", ScriptingStringToUtf8(ScriptingStringNewUtf16(units)));
}

namespace
{
// The string's units, or "null".
std::vector<int> UnitsOf(ScriptingStringPtr string)
{
    if (string == nullptr)
        return {-1};
    const uint16_t* units = ScriptingStringChars(string);
    return std::vector<int>(units, units + ScriptingStringLength(string));
}

ScriptingStringPtr RefuseEveryString(const uint16_t*)
{
    return nullptr;
}

bool RefuseScriptingScratch(size_t size, MemoryLabel label)
{
    return label == kMemMono && size >= 64;
}
} // namespace

// Texts of any size are read as the runtime reads them for the sized conversion: the runtime's own
// answer is the expected one, for well-formed text and for each way bytes can fail to be UTF-8
// (the runtime takes some of them, and the reader must take the same).
TEST(ScriptingStrings, ATextOfAnySizeReadsAsTheRuntimeReadsIt)
{
    const std::string cases[] = {
        "",
        "plain",
        std::string("a\0b", 3),
        "h\xC3\xA9",
        "\xEF\xBF\xBF",          // U+FFFF
        "\xF0\x9F\x98\x80",      // a surrogate pair
        "\xF4\x8F\xBF\xBF",      // U+10FFFF, the last there is
        "\xE0\x80\x80",          // an overlong NUL, which the runtime takes
        "\xC3\x28",              // a second byte that is no continuation, taken too
        "\xE2\x28\xA1",
        "\xE2\x82\x41",
        "\xC0\x80",              // refused leads
        "\x80",
        "\xFF",
        "\xED\xA0\x80",          // a surrogate
        "\xF4\x90\x80\x80",      // past U+10FFFF
        "\xF8\x88\x80\x80\x80",  // five bytes
        "\xFC\x84\x80\x80\x80\x80",
        "ab\xC3",                 // cut off
        "\xF0\x9F\x98",
    };
    for (const std::string& text : cases)
    {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(UnitsOf(ScriptingStringNewLength(text.data(), text.size())),
                  UnitsOf(ScriptingStringTryNewLength(text.data(), text.size())));
    }
    std::string mixed;
    for (int i = 0; i < 20000; ++i)
        mixed += i % 7 == 0 ? "\xF0\x9F\x98\x80" : (i % 3 == 0 ? "\xC3\xA9" : "x");
    EXPECT_EQ(UnitsOf(ScriptingStringNewLength(mixed.data(), mixed.size())),
              UnitsOf(ScriptingStringTryNewLength(mixed.data(), mixed.size())));
}

namespace
{
size_t g_LargestScratchAsked = 0;

bool RefuseAndNoteScriptingScratch(size_t size, MemoryLabel label)
{
    if (label != kMemMono)
        return false;
    g_LargestScratchAsked = std::max(g_LargestScratchAsked, size);
    return true;
}
} // namespace

// When no string can be had for the text, or no scratch to make it, the answer is null rather than
// the end of the process; a text that needs neither still reads. A text of 2^30 units (a gibibyte
// of NULs, pages the system never fills) is not even begun, as the runtime's strings of 2 GiB
// overrun their blocks; one a few units shorter asks for its scratch.
TEST(ScriptingStrings, ATextNoStringCanHoldGivesNull)
{
    const std::string text = "text";
    {
        const size_t gibibyte = size_t(1) << 30;
        void* zeros = mmap(nullptr, gibibyte, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(MAP_FAILED, zeros);
        SetAllocationFailureInjection(&RefuseAndNoteScriptingScratch);
        g_LargestScratchAsked = 0;
        EXPECT_EQ(nullptr, ScriptingStringTryNewLength(static_cast<const char*>(zeros), gibibyte));
        EXPECT_EQ(0u, g_LargestScratchAsked);
        EXPECT_EQ(nullptr, ScriptingStringTryNewLength(static_cast<const char*>(zeros), gibibyte - 64));
        SetAllocationFailureInjection(nullptr);
        EXPECT_EQ(2 * (gibibyte - 64 + 1), g_LargestScratchAsked);
        munmap(zeros, gibibyte);
    }
    {
        ScriptingStringPtr (*real)(const uint16_t*) = GetMonoRuntimeFunctions().mono_string_from_utf16;
        GetMonoRuntimeFunctions().mono_string_from_utf16 = &RefuseEveryString;
        EXPECT_EQ(nullptr, ScriptingStringTryNewLength(text.data(), text.size()));
        EXPECT_EQ(std::vector<int>{}, UnitsOf(ScriptingStringTryNewLength("", 0)));
        EXPECT_EQ(std::vector<int>{}, UnitsOf(ScriptingStringTryNewLength("\xFF", 1)));
        GetMonoRuntimeFunctions().mono_string_from_utf16 = real;
    }
    const std::string longer(100, 'n');
    SetAllocationFailureInjection(&RefuseScriptingScratch);
    EXPECT_EQ(nullptr, ScriptingStringTryNewLength(longer.data(), longer.size()));
    EXPECT_EQ(UnitsOf(ScriptingStringNewLength("ab", 2)), UnitsOf(ScriptingStringTryNewLength("ab", 2)));
    SetAllocationFailureInjection(nullptr);
    EXPECT_EQ(std::vector<int>(100, 'n'), UnitsOf(ScriptingStringTryNewLength(longer.data(), longer.size())));
}

TEST(ScriptingStrings, AsciiCopyStopsAtTheFirstWideUnit)
{
    const uint16_t units[] = {'a', 'b', 0x100, 'c'};
    char narrowed[4] = {'-', '-', '-', '-'};
    EXPECT_TRUE(IsUtf16Ascii(units, 0));
    EXPECT_TRUE(IsUtf16Ascii(units, 2));
    EXPECT_FALSE(IsUtf16Ascii(units, 4));
    EXPECT_FALSE(CopyUtf16Ascii(narrowed, units, 4));
    EXPECT_EQ('a', narrowed[0]);
    EXPECT_EQ('b', narrowed[1]);
    EXPECT_EQ('-', narrowed[2]);
}

TEST(ScriptingLayout, TheRuntimesLayoutNumbersAreReadAtStart)
{
    const ScriptingObjectLayout& layout = GetScriptingObjectLayout();
    // Every object starts with its class table pointer and the synchronisation word.
    EXPECT_EQ(2 * sizeof(void*), layout.headerSize);
    // The pointer-sized count sits right before the elements, behind the bounds pointer.
    EXPECT_EQ(layout.headerSize + sizeof(void*), layout.arrayLengthOffset);
    EXPECT_EQ(layout.arrayLengthOffset + sizeof(uintptr_t), layout.arrayDataOffset);
    EXPECT_EQ(layout.headerSize, layout.stringLengthOffset);
    EXPECT_EQ(layout.headerSize + 4, layout.stringCharsOffset);

    int32_t value = 1234;
    ScriptingObjectPtr boxed = ScriptingBoxValue(GetMonoRuntimeFunctions().mono_get_int32_class(), &value);
    EXPECT_EQ(reinterpret_cast<char*>(boxed) + layout.headerSize, ScriptingObjectUnbox(boxed));
}

TEST(ScriptingArrays, ElementsAreReadAndWrittenInPlace)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    EXPECT_EQ(0u, GetScriptingArraySize(nullptr));
    ScriptingArrayPtr numbers = CreateScriptingArray(runtime.mono_get_int32_class(), 4, 5);
    ASSERT_NE(nullptr, numbers);
    EXPECT_EQ(5u, GetScriptingArraySize(numbers));
    for (uintptr_t i = 0; i < 5; ++i)
        SetScriptingArrayElementInt(numbers, i, static_cast<int32_t>(10 * i + 1));
    EXPECT_EQ(41, GetScriptingArrayElementInt(numbers, 4));
    EXPECT_EQ(4, ScriptingArrayElementSize(numbers));
    EXPECT_EQ(GetScriptingArrayFirstElementPtr(numbers), GetScriptingArrayElementPtr(numbers, 0, 4));
    // The runtime sees the same elements.
    EXPECT_EQ(31, *reinterpret_cast<int32_t*>(runtime.mono_array_addr_with_size(numbers, 4, 3)));

    ScriptingStringPtr strings[] = {ScriptingStringNew("one"), ScriptingStringNew("two")};
    ScriptingArrayPtr references = CreateScriptingArrayFromObjects(strings, 2, runtime.mono_get_string_class());
    EXPECT_EQ("two", ScriptingStringToUtf8(GetScriptingArrayStringElement(references, 1)));
    EXPECT_EQ(strings[0], GetScriptingArrayElementRef(references, 0));

    ScriptingArrayPtr grid = CreateScriptingArray2D(runtime.mono_get_int32_class(), 4, 3, 4);
    ASSERT_NE(nullptr, grid);
    EXPECT_EQ(12u, GetScriptingArraySize(grid));
    EXPECT_EQ(2, runtime.mono_class_get_rank(ScriptingObjectGetClass(grid)));
    ScriptingArrayPtr cube = CreateScriptingArray3D(runtime.mono_get_int32_class(), 4, 2, 3, 4);
    EXPECT_EQ(24u, GetScriptingArraySize(cube));
}

TEST(ScriptingGCHandles, HandlesKeepObjectsAndTheNoneHandleIsHarmless)
{
    EXPECT_EQ(kScriptingGCHandleNone, ScriptingGCHandleNew(nullptr));
    EXPECT_EQ(kScriptingGCHandleNone, ScriptingGCHandleNewWeak(nullptr));
    EXPECT_EQ(nullptr, ScriptingGCHandleGetTarget(kScriptingGCHandleNone));
    ScriptingGCHandleFree(kScriptingGCHandleNone);

    ScriptingStringPtr kept = ScriptingStringNew("kept alive");
    const ScriptingGCHandle strong = ScriptingGCHandleNew(kept);
    const ScriptingGCHandle weak = ScriptingGCHandleNewWeak(kept);
    EXPECT_NE(kScriptingGCHandleNone, strong);
    EXPECT_NE(strong, weak);
    ScriptingGCCollect(ScriptingGCMaxGeneration());
    // Pinned: the collection did not move it.
    EXPECT_EQ(kept, ScriptingGCHandleGetTarget(strong));
    EXPECT_EQ(kept, ScriptingGCHandleGetTarget(weak));
    ScriptingGCHandleFree(weak);
    ScriptingGCHandleFree(strong);
}

TEST(ScriptingClasses, QueriesAnswerForRealClasses)
{
    ScriptingClassPtr dog = TestClass("Dog");
    ScriptingClassPtr animal = TestClass("Animal");
    ScriptingClassPtr walker = TestClass("IWalker");
    ASSERT_NE(nullptr, dog);
    EXPECT_STREQ("Dog", ScriptingClassGetName(dog));
    EXPECT_STREQ("ZanthTests", ScriptingClassGetNamespace(dog));
    EXPECT_STREQ("ScriptingTests", ScriptingClassGetAssemblyName(dog));
    EXPECT_EQ(animal, ScriptingClassGetParent(dog));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(dog, walker));
    EXPECT_FALSE(ScriptingClassIsSubclassOfIgnoringInterfaces(dog, walker));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(dog, dog));
    EXPECT_TRUE(ScriptingClassIsInterface(walker));
    EXPECT_TRUE(ScriptingClassIsAbstract(walker));
    EXPECT_FALSE(ScriptingClassIsAbstract(dog));
    EXPECT_FALSE(ScriptingClassIsInterface(dog));
    EXPECT_TRUE(ScriptingClassIsValueType(TestClass("Pair")));
    EXPECT_EQ(dog, ScriptingClassFromReflectionType(ScriptingClassGetTypeObject(dog)));
    EXPECT_EQ(nullptr, ScriptingClassGetTypeObject(nullptr));
    EXPECT_EQ(nullptr, ScriptingClassFromReflectionType(nullptr));
    EXPECT_EQ(dog, ScriptingFindClass("ScriptingTests.dll", "ZanthTests", "Dog"));
    EXPECT_EQ(GetMonoRuntimeFunctions().mono_get_string_class(), ScriptingFindClass("mscorlib.dll", "System", "String"));
    EXPECT_EQ(nullptr, ScriptingFindClass("Missing.dll", "ZanthTests", "Dog"));
    EXPECT_EQ(nullptr, ScriptingFindClass(nullptr, "ZanthTests", "Dog"));
}

TEST(ScriptingClasses, GenericDefinitionsAndInstancesAreTold)
{
    ScriptingClassPtr generics = TestClass("Generics");
    std::vector<ScriptingClassPtr> nested;
    ScriptingClassGetNestedTypes(generics, nested);
    ASSERT_EQ(1u, nested.size());
    ScriptingClassPtr definition = nested[0];
    EXPECT_STREQ("Box`1", ScriptingClassGetName(definition));
    ManagedMethodCall call;
    call.Init(TestMethod("Generics", "ClosedBox"));
    ScriptingObjectPtr exception = nullptr;
    ScriptingClassPtr closed = ScriptingClassFromReflectionType(call.Invoke(exception));
    ASSERT_NE(nullptr, closed);
    EXPECT_TRUE(ScriptingClassIsGeneric(definition));
    EXPECT_FALSE(ScriptingClassIsInflated(definition));
    EXPECT_FALSE(ScriptingClassIsGeneric(closed));
    EXPECT_TRUE(ScriptingClassIsInflated(closed));
    EXPECT_FALSE(ScriptingClassIsGeneric(generics));
    EXPECT_FALSE(ScriptingClassIsInflated(generics));
    EXPECT_EQ(generics, ScriptingClassGetNestingType(definition));
    EXPECT_EQ(generics, ScriptingClassSkipGenericBases(generics, nullptr));
}

TEST(ScriptingClasses, UserDataIsKeptPerClassAcrossThreads)
{
    ScriptingClassPtr dog = TestClass("Dog");
    ScriptingClassPtr animal = TestClass("Animal");
    int dogRecord = 0, animalRecord = 0;
    EXPECT_EQ(nullptr, ScriptingClassGetUserData(TestClass("Witness")));
    ScriptingClassSetUserData(dog, &dogRecord);
    ScriptingClassSetUserData(animal, &animalRecord);
    void* seenOnAnotherThread = nullptr;
    std::thread reader([&]() { seenOnAnotherThread = ScriptingClassGetUserData(dog); });
    reader.join();
    EXPECT_EQ(&dogRecord, seenOnAnotherThread);
    EXPECT_EQ(&animalRecord, ScriptingClassGetUserData(animal));
    ScriptingClassSetUserData(dog, nullptr);
    EXPECT_EQ(nullptr, ScriptingClassGetUserData(dog));
    ScriptingClassSetUserData(animal, nullptr);
}

TEST(ScriptingClasses, OnlyTheCoreLibrarysListIsAList)
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    ScriptingClassPtr coreList = runtime.mono_class_from_name(runtime.mono_get_corlib(), "System.Collections.Generic", "List`1");
    ScriptingClassPtr coreDictionary =
        runtime.mono_class_from_name(runtime.mono_get_corlib(), "System.Collections.Generic", "Dictionary`2");
    ScriptingClassPtr userList = TestClass("List`1");
    ASSERT_NE(nullptr, coreList);
    ASSERT_NE(nullptr, userList);
    EXPECT_TRUE(IsManagedListClass(coreList));
    EXPECT_FALSE(IsManagedListClass(userList));
    EXPECT_TRUE(IsManagedDictionaryClass(coreDictionary));
    EXPECT_FALSE(IsManagedDictionaryClass(coreList));
    ScriptingFieldPtr items = GetManagedListItemsField(coreList);
    ASSERT_NE(nullptr, items);
    EXPECT_STREQ("_items", ScriptingFieldGetName(items));
    EXPECT_EQ(nullptr, GetManagedListItemsField(userList));
}

struct SearchCase
{
    const char* className;
    const char* methodName;
    int parameterCount;
    int flags;
    const char* declaringClass; // null: not found
    int foundParameterCount;
};

TEST(ScriptingMethods, SearchFindsTheMostDerivedAcceptedMethod)
{
    const SearchCase cases[] = {
        // An open generic method is passed over for the base's plain one.
        {"SearchDerived", "Pick", -1, 0, "SearchBase", 0},
        // Exact counts skip overloads of other counts, in the class and its bases.
        {"SearchDerived", "Overload", 2, 0, "SearchDerived", 2},
        {"SearchDerived", "Overload", 1, 0, "SearchBase", 1},
        {"SearchDerived", "Overload", 3, 0, nullptr, 0},
        // Instance only skips the static one declared first; static only finds it.
        {"SearchDerived", "Mixed", -1, kScriptingMethodInstanceOnly, "SearchDerived", 0},
        {"SearchDerived", "Mixed", -1, kScriptingMethodStaticOnly, "SearchDerived", 1},
        {"SearchDerived", "Mixed", -1, kScriptingMethodNoParameters, "SearchDerived", 0},
        // This class only: no base classes.
        {"SearchDerived", "OnlyInBase", -1, kScriptingMethodThisClassOnly, nullptr, 0},
        {"SearchDerived", "OnlyInBase", -1, 0, "SearchBase", 0},
        {"SearchDerived", "NoSuchMethod", -1, 0, nullptr, 0},
    };
    for (const SearchCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.methodName) + " " + std::to_string(c.parameterCount) + " " + std::to_string(c.flags));
        ScriptingMethod found = ScriptingFindMethodWithFlags(TestClass(c.className), c.methodName, c.parameterCount, c.flags);
        if (c.declaringClass == nullptr)
        {
            EXPECT_TRUE(found.IsNull());
            continue;
        }
        ASSERT_FALSE(found.IsNull());
        EXPECT_STREQ(c.declaringClass, ScriptingClassGetName(ScriptingMethodGetClass(found)));
        EXPECT_EQ(c.foundParameterCount, ScriptingMethodParamCount(found));
        EXPECT_TRUE(found.isInstance || c.flags == kScriptingMethodStaticOnly);
    }
    EXPECT_TRUE(ScriptingFindMethod(TestClass("SearchBase"), nullptr, -1).IsNull());
    EXPECT_TRUE(ScriptingClassFindMethod(nullptr, "Pick").IsNull());
    EXPECT_TRUE(FindManagedMethodInHierarchy(nullptr, "Pick", 0).IsNull());
    EXPECT_STREQ("SearchBase", ScriptingClassGetName(ScriptingMethodGetClass(
                                   ScriptingFindMethodByFullName("ScriptingTests.dll", "ZanthTests", "SearchDerived", "Pick"))));
    EXPECT_TRUE(ScriptingFindMethodBelowClass("Pick", TestClass("SearchDerived"), TestClass("SearchBase")).IsNull());
    EXPECT_FALSE(ScriptingFindMethodBelowClass("Pick", TestClass("SearchDerived"), nullptr).IsNull());
}

TEST(ScriptingMethods, SignaturesAreReadThroughTheHandle)
{
    ScriptingMethod echo = TestMethod("Calls", "Echo");
    ASSERT_FALSE(echo.IsNull());
    EXPECT_FALSE(ScriptingMethodIsInstance(echo));
    EXPECT_STREQ("Echo", ScriptingMethodGetName(echo));
    EXPECT_EQ(1, ScriptingMethodParamCount(echo));
    const int32_t kStringTypeCode = 0x0e;
    EXPECT_EQ(kStringTypeCode, ScriptingTypeGetType(ScriptingMethodGetReturnType(echo)));
    EXPECT_EQ(kStringTypeCode, ScriptingTypeGetType(ScriptingMethodGetParamType(echo, 0)));
    EXPECT_EQ(nullptr, ScriptingMethodGetParamType(echo, -1));
    std::vector<ScriptingMethod> methods;
    ScriptingClassGetMethods(TestClass("SearchBase"), methods);
    std::set<std::string> names;
    for (ScriptingMethod method : methods)
        names.insert(ScriptingMethodGetName(method));
    EXPECT_EQ((std::set<std::string>{"Pick", "OnlyInBase", "Overload", ".ctor"}), names);
}

TEST(ScriptingObjects, TheParameterlessConstructorIsTheClassesOwn)
{
    ScriptingClassPtr constructed = TestClass("Constructed");
    ScriptingFieldPtr runsField = ScriptingClassGetFieldByName(constructed, "Runs");
    ScriptingFieldPtr valueField = ScriptingClassGetFieldByName(constructed, "Value");
    MonoVTable* table = GetMonoRuntimeFunctions().mono_class_vtable(ScriptingDomainGet(), constructed);
    auto runs = [&]() {
        int32_t value = 0;
        GetMonoRuntimeFunctions().mono_field_static_get_value(table, runsField, &value);
        return value;
    };
    const int32_t before = runs();

    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x10));
    ScriptingObjectPtr object = ScriptingObjectNewAndConstruct(constructed, exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(before + 1, runs());
    int32_t value = 0;
    GetMonoRuntimeFunctions().mono_field_get_value(object, valueField, &value);
    EXPECT_EQ(42, value);

    // Declared only in the base: nothing runs and the slot is cleared.
    exception = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x10));
    ScriptingObjectPtr derived = ScriptingObjectNew(TestClass("ConstructorOnlyInBase"));
    ScriptingObjectCallDefaultConstructor(derived, exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(before + 1, runs());

    ScriptingObjectCallDefaultConstructor(ScriptingObjectNew(TestClass("ThrowingConstructor")), exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", ScriptingClassGetName(ScriptingObjectGetClass(exception)));

    DeliveredLogCapture delivered;
    ScriptingObjectInvokeDefaultConstructor(nullptr);
    ScriptingObjectInvokeDefaultConstructor(ScriptingObjectNew(TestClass("ThrowingConstructor")));
    ASSERT_EQ(1u, delivered.Entries().size());
    EXPECT_EQ(0x20104u, delivered.Entries()[0].mode);
    EXPECT_EQ(0, delivered.Entries()[0].instanceID);
}

TEST(ScriptingObjects, AConstructorOnAThreadTheRuntimeDoesNotKnowRunsNothing)
{
    ScriptingObjectPtr object = ScriptingObjectNew(TestClass("Constructed"));
    ScriptingGCHandle held = ScriptingGCHandleNew(object);
    ScriptingObjectPtr exception = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x20));
    LogCapture log;
    std::thread stranger([&]() { ScriptingObjectCallDefaultConstructor(object, exception); });
    stranger.join();
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x20)), exception);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Thread is not attached to scripting runtime", log.Entries()[0].message);
    EXPECT_EQ(0x40001u, log.Entries()[0].mode);
    ScriptingGCHandleFree(held);
}

TEST(ScriptingObjects, AFieldObjectIsMadeWhenMissingAndStoredOnlyWhenAsked)
{
    ScriptingClassPtr holderClass = TestClass("FieldHolder");
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(holderClass, "Held");
    ScriptingObjectPtr holder = ScriptingObjectNew(holderClass);
    ScriptingGCHandle pin = ScriptingGCHandleNew(holder);
    ScriptingFieldValue container;
    container.data = holder;
    container.klass = holderClass;

    auto held = [&]() {
        ScriptingObjectPtr value = nullptr;
        GetMonoRuntimeFunctions().mono_field_get_value(holder, field, &value);
        return value;
    };
    ScriptingFieldValue made = GetOrCreateManagedFieldObject(field, container, false);
    EXPECT_TRUE(made.isObject);
    ASSERT_NE(nullptr, made.data);
    EXPECT_EQ(TestClass("Constructed"), made.klass);
    EXPECT_EQ(nullptr, held());

    ScriptingFieldValue stored = GetOrCreateManagedFieldObject(field, container, true);
    EXPECT_EQ(stored.data, held());
    EXPECT_NE(made.data, stored.data);
    // Present now: answered without making another.
    EXPECT_EQ(stored.data, GetOrCreateManagedFieldObject(field, container, true).data);

    ScriptingFieldValue none = GetOrCreateManagedFieldObject(field, ScriptingFieldValue(), true);
    EXPECT_EQ(nullptr, none.data);
    EXPECT_EQ(-1, none.offset);
    ScriptingGCHandleFree(pin);
}

// Bindings run as the runtime's own calls, without a switch into its collector-safe mode: one that
// waits in native code must still let another thread's collection suspend it and finish.
TEST(ScriptingThreads, ABindingThatWaitsInNativeCodeDoesNotHoldUpACollection)
{
#if ZANTH_THREAD_SANITIZER
    // The collection stops each thread by a signal, which the thread sanitizer holds back while the
    // thread waits on a lock: the runtime's finalizer thread, come to the collector's lock as the
    // collection takes it, then never stops, and the collection waits for it for good.
    GTEST_SKIP() << "a collection stalls under the thread sanitizer's signal handling when the finalizer waits on its lock";
#endif
    using namespace ScriptingAPITestsDetail;
    g_WaiterInNativeCode = false;
    g_CollectionDone = false;
    ScriptingDomainPtr domain = ScriptingDomainGet();
    std::thread collector([&]() {
        testwait::Until([] { return g_WaiterInNativeCode.load(); });
        AttachCurrentThreadToScripting(domain);
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        runtime.mono_gc_collect(runtime.mono_gc_max_generation());
        g_CollectionDone = true;
        DetachCurrentThreadFromScripting();
    });
    ManagedMethodCall call;
    call.Init(TestMethod("Calls", "WaitInNativeCode", 0));
    ScriptingObjectPtr exception = nullptr;
    const bool collected = call.InvokeBoolean(exception);
    collector.join();
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(collected) << "the collection waited for the binding to return";
}

TEST(ScriptingThreads, AtMostFourForeignThreadsAttachAndCountsNest)
{
    // A thread the runtime does not know has no current domain: the domain is taken here.
    ScriptingDomainPtr domain = ScriptingDomainGet();
    std::mutex lock;
    std::condition_variable changed;
    int attached = 0;
    bool release = false;
    std::vector<uintptr_t> answers(4, 0);
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i)
    {
        holders.emplace_back([&, i]() {
            answers[i] = AttachCurrentThreadToScripting(domain);
            std::unique_lock<std::mutex> hold(lock);
            ++attached;
            changed.notify_all();
            changed.wait(hold, [&]() { return release; });
            hold.unlock();
            DetachCurrentThreadFromScripting();
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&]() { return attached == 4; });
    }
    uintptr_t fifth = 1;
    int fifthDetach = -1;
    std::thread late([&]() {
        fifth = AttachCurrentThreadToScripting(domain);
        fifthDetach = DetachCurrentThreadFromScripting();
    });
    late.join();
    EXPECT_EQ(0u, fifth);
    EXPECT_EQ(0, fifthDetach);
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    for (std::thread& holder : holders)
        holder.join();
    for (uintptr_t answer : answers)
        EXPECT_NE(0u, answer);

    // The same thread twice uses one slot; its first detach leaves it attached.
    bool stillAttached = false, detachedAtLast = false;
    std::thread twice([&]() {
        const uintptr_t first = AttachCurrentThreadToScripting(domain);
        const uintptr_t second = AttachCurrentThreadToScripting(domain);
        EXPECT_EQ(first, second);
        EXPECT_EQ(1, DetachCurrentThreadFromScripting());
        stillAttached = ScriptingThreadCurrent() != nullptr;
        EXPECT_EQ(1, DetachCurrentThreadFromScripting());
        detachedAtLast = ScriptingThreadCurrent() == nullptr;
    });
    twice.join();
    EXPECT_TRUE(stillAttached);
    EXPECT_TRUE(detachedAtLast);
}

// Another thread holds the runtime's domain lock while the main thread asks for its runtime thread:
// the runtime makes a class's run-time record with the domain lock held and tells the profiler so
// first, and the profiler callback below keeps the lock held until the main thread sleeps on it.
// The main thread sits in native mode between calls; a lock that is taken without waiting never
// shows a missing mode switch, a contended one ends the process when the switch was left out.
std::atomic<pid_t> g_DomainLockHolder{0};
std::atomic<pid_t> g_DomainLockWaiter{0};
std::atomic<bool> g_DomainLockHeld{false};
std::atomic<bool> g_WaiterAsks{false};

bool ThreadSleeps(pid_t thread)
{
    const std::string stat = ReadWholeFileForTest("/proc/self/task/" + std::to_string(thread) + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && (stat[name + 2] == 'S' || stat[name + 2] == 'D');
}

// The runtime raises its vtable-loading event with the domain lock held and its class-loading event
// with the loader lock held.
template <typename Record>
void HoldTheLockUntilTheWaiterSleeps(void* /*profiler*/, Record* /*record*/)
{
    if (gettid() != g_DomainLockHolder.load() || g_DomainLockHeld.exchange(true))
        return;
    while (!g_WaiterAsks.load())
        std::this_thread::yield();
    while (!ThreadSleeps(g_DomainLockWaiter.load()))
        std::this_thread::yield();
}

// Runs `ask` on the main thread while another runtime thread holds one of the runtime's locks, until
// the main thread sleeps on it.
enum class HeldLock
{
    kDomain,
    kLoader
};

// `prepare` runs first, before any lock is held.
template <typename Prepare, typename Ask>
void AskWhileAnotherThreadHolds(HeldLock held, Prepare prepare, Ask ask)
{
    ASSERT_TRUE(LoadRuntime(ManagedFolder(), RuntimeFolder(), ConfigurationFolder()));
    TestImage() = PrepareAssemblies();
    ASSERT_NE(nullptr, TestImage());
    using CreateProfiler = void* (*)(void*);
    using SetVTableLoading = void (*)(void*, void (*)(void*, MonoVTable*));
    using SetClassLoading = void (*)(void*, void (*)(void*, MonoClass*));
    // The runtime made its symbols global when it started.
    const auto createProfiler = reinterpret_cast<CreateProfiler>(dlsym(RTLD_DEFAULT, "mono_profiler_create"));
    const auto setVTableLoading =
        reinterpret_cast<SetVTableLoading>(dlsym(RTLD_DEFAULT, "mono_profiler_set_vtable_loading_callback"));
    const auto setClassLoading =
        reinterpret_cast<SetClassLoading>(dlsym(RTLD_DEFAULT, "mono_profiler_set_class_loading_callback"));
    ASSERT_NE(nullptr, createProfiler);
    ASSERT_NE(nullptr, setVTableLoading);
    ASSERT_NE(nullptr, setClassLoading);
    void* profiler = createProfiler(nullptr);
    if (held == HeldLock::kDomain)
        setVTableLoading(profiler, &HoldTheLockUntilTheWaiterSleeps<MonoVTable>);
    else
        setClassLoading(profiler, &HoldTheLockUntilTheWaiterSleeps<MonoClass>);

    ScriptingDomainPtr domain = ScriptingDomainGet();
    // A class nothing in this process has made a record for.
    ScriptingClassPtr fresh = TestClass("Constructed");
    ASSERT_NE(nullptr, fresh);
    prepare();
    g_DomainLockWaiter = gettid();
    std::thread holder([&]() {
        g_DomainLockHolder = gettid();
        ScriptingThreadAttach(domain);
        if (held == HeldLock::kDomain)
            GetMonoRuntimeFunctions().mono_class_vtable(domain, fresh);
        else
            TestClass("NeverTouched");
        ScriptingThreadDetach(ScriptingThreadCurrent());
    });
    while (!g_DomainLockHeld.load())
        std::this_thread::yield();
    g_WaiterAsks = true;
    ask();
    holder.join();
    setVTableLoading(profiler, nullptr);
    setClassLoading(profiler, nullptr);
}

TEST(ScriptingThreadsChild, TheCurrentThreadIsAnsweredWhileAnotherThreadHoldsTheDomainLock)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    bool attached = false;
    AskWhileAnotherThreadHolds(HeldLock::kDomain, []() {}, [&]() { attached = ScriptingThreadCurrent() != nullptr; });
    EXPECT_TRUE(attached);
    printf("answered: %d\n", attached ? 1 : 0);
}

// A class's nested types are loaded under the loader lock the holder keeps.
TEST(ScriptingThreadsChild, NestedTypesAreListedWhileAnotherThreadHoldsTheLoaderLock)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    int nested = -1;
    ScriptingClassPtr generics = nullptr;
    AskWhileAnotherThreadHolds(
        HeldLock::kLoader, [&]() { generics = TestClass("Generics"); },
        [&]() {
            void* iterator = nullptr;
            nested = 0;
            while (GetMonoRuntimeFunctions().mono_class_get_nested_types(generics, &iterator) != nullptr)
                ++nested;
        });
    printf("nested: %d\n", nested);
}

TEST(ScriptingThreads, TheCurrentThreadIsAnsweredWhileAnotherThreadHoldsTheDomainLock)
{
    ChildResult child =
        RunChildCase("ScriptingThreadsChild.TheCurrentThreadIsAnsweredWhileAnotherThreadHoldsTheDomainLock");
    EXPECT_TRUE(ChildPassed(child));
    EXPECT_NE(std::string::npos, child.output.find("answered: 1\n")) << child.output << child.errors;
}

TEST(ScriptingThreads, NestedTypesAreListedWhileAnotherThreadHoldsTheLoaderLock)
{
    ChildResult child = RunChildCase("ScriptingThreadsChild.NestedTypesAreListedWhileAnotherThreadHoldsTheLoaderLock");
    EXPECT_TRUE(ChildPassed(child));
    EXPECT_NE(std::string::npos, child.output.find("nested: 1\n")) << child.output << child.errors;
}

// What a liveness walk reports, per batch.
struct Reached
{
    std::vector<ScriptingObjectPtr> objects;
    int batches = 0;
    static void Collect(ScriptingObjectPtr* objects, int32_t count, void* userData)
    {
        Reached* reached = static_cast<Reached*>(userData);
        ++reached->batches;
        reached->objects.insert(reached->objects.end(), objects, objects + count);
    }
    bool Has(ScriptingObjectPtr object) const
    {
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
};

void SetField(ScriptingObjectPtr object, const char* name, ScriptingObjectPtr value)
{
    GetMonoRuntimeFunctions().mono_field_set_value(object, ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), name),
                                                   value);
}

TEST(ScriptingLiveness, WrappersHeldByAGraphAreFoundAndUnreachableOnesAreNot)
{
    ScriptingClassPtr thingClass = TestClass("EngineThing");
    ScriptingClassPtr wrapperClass = GetScriptingEngineAssembly()->objectClass;
    ScriptingClassPtr nodeClass = TestClass("Node");
    ScriptingObjectPtr first = ScriptingObjectNew(nodeClass);
    ScriptingObjectPtr second = ScriptingObjectNew(nodeClass);
    ScriptingObjectPtr viaNext = ScriptingObjectNew(thingClass);
    ScriptingObjectPtr viaArray = ScriptingObjectNew(thingClass);
    ScriptingObjectPtr viaStruct = ScriptingObjectNew(thingClass);
    ScriptingObjectPtr unreachable = ScriptingObjectNew(thingClass);
    std::vector<ScriptingGCHandle> pins;
    for (ScriptingObjectPtr object : {first, second, viaNext, viaArray, viaStruct, unreachable})
        pins.push_back(ScriptingGCHandleNew(object));

    SetField(first, "Next", second);
    SetField(second, "Payload", viaNext);
    ScriptingArrayPtr items = CreateScriptingArrayFromObjects(&viaArray, 1, wrapperClass);
    SetField(second, "Items", items);
    // The struct field lies inline in the node: its reference is at the struct's own offset.
    ScriptingFieldPtr inlineField = ScriptingClassGetFieldByName(nodeClass, "Inline");
    ScriptingFieldPtr referenceField = ScriptingClassGetFieldByName(TestClass("Pair"), "Reference");
    char* pairAddress = reinterpret_cast<char*>(first) + ScriptingFieldGetOffset(inlineField);
    ScriptingStoreReference(pairAddress + ScriptingFieldGetOffset(referenceField) - GetScriptingObjectLayout().headerSize,
                            viaStruct);

    Reached reached;
    // Batches of two, so that the callback sees several.
    ScriptingLivenessState* state = ScriptingLivenessBegin(wrapperClass, 2, &Reached::Collect, &reached, nullptr, nullptr);
    ASSERT_NE(nullptr, state);
    ScriptingLivenessFromRoot(first, state);
    ScriptingLivenessEnd(state);
    EXPECT_TRUE(reached.Has(viaNext));
    EXPECT_TRUE(reached.Has(viaArray));
    EXPECT_TRUE(reached.Has(viaStruct));
    EXPECT_FALSE(reached.Has(unreachable));
    // Only objects of the filter class are reported, each once.
    EXPECT_FALSE(reached.Has(first));
    EXPECT_EQ(3u, reached.objects.size());
    EXPECT_EQ(2, reached.batches);
    for (ScriptingGCHandle pin : pins)
        ScriptingGCHandleFree(pin);
}

TEST(ScriptingLiveness, WrappersHeldByStaticsAreFoundWithoutRunningClassConstructors)
{
    ScriptingClassPtr wrapperClass = GetScriptingEngineAssembly()->objectClass;
    ScriptingObjectPtr held = ScriptingObjectNew(TestClass("EngineThing"));
    ScriptingObjectPtr notHeld = ScriptingObjectNew(TestClass("EngineThing"));
    ScriptingGCHandle pins[] = {ScriptingGCHandleNew(held), ScriptingGCHandleNew(notHeld)};
    ManagedMethodCall hold;
    hold.Init(TestMethod("StaticRoots", "Hold"));
    hold.arguments.AddObject(held);
    ScriptingObjectPtr exception = nullptr;
    hold.Invoke(exception);
    ASSERT_EQ(nullptr, exception);

    auto walkStatics = [&]() {
        Reached reached;
        ScriptingLivenessState* state = ScriptingLivenessBegin(wrapperClass, 64, &Reached::Collect, &reached, nullptr, nullptr);
        ScriptingLivenessFromStatics(state);
        ScriptingLivenessEnd(state);
        return reached;
    };
    Reached whileHeld = walkStatics();
    EXPECT_TRUE(whileHeld.Has(held));
    EXPECT_FALSE(whileHeld.Has(notHeld));

    ManagedMethodCall release;
    release.Init(TestMethod("StaticRoots", "Release"));
    release.Invoke(exception);
    EXPECT_FALSE(walkStatics().Has(held));

    // A class nobody used keeps its constructor unrun through the walks.
    ScriptingClassPtr witness = TestClass("Witness");
    int32_t runs = -1;
    GetMonoRuntimeFunctions().mono_field_static_get_value(GetMonoRuntimeFunctions().mono_class_vtable(ScriptingDomainGet(), witness),
                                                          ScriptingClassGetFieldByName(witness, "NeverTouchedRuns"), &runs);
    EXPECT_EQ(0, runs);
    for (ScriptingGCHandle pin : pins)
        ScriptingGCHandleFree(pin);
}

struct FakeWrapper
{
    void* header[2];
    Object* native;
};

TEST(ScriptingWrapper, NativePointerIsWrittenAtTheRuntimesOffsetOnlyOnceItIsKnown)
{
    const size_t previous = GetScriptingObjectNativePointerOffset();
    Object* native = reinterpret_cast<Object*>(uintptr_t(0x1000));
    FakeWrapper wrapper = {{nullptr, nullptr}, native};
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(&wrapper);

    SetScriptingObjectNativePointerOffset(0);
    {
        QuietConsole quiet;
        LogCapture capture;
        SetScriptingObjectNativePointer(managed, nullptr);
        EXPECT_EQ(1u, capture.Entries().size());
    }
    EXPECT_EQ(native, wrapper.native);
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(managed));

    SetScriptingObjectNativePointerOffset(offsetof(FakeWrapper, native));
    EXPECT_EQ(native, GetScriptingObjectNativePointer(managed));
    SetScriptingObjectNativePointer(managed, nullptr);
    EXPECT_EQ(nullptr, wrapper.native);
    SetScriptingObjectNativePointer(managed, native);
    EXPECT_EQ(native, wrapper.native);
    EXPECT_EQ(nullptr, wrapper.header[0]);
    EXPECT_EQ(nullptr, wrapper.header[1]);
    SetScriptingObjectNativePointer(nullptr, native);
    SetScriptingObjectNativePointerOffset(previous);
}

TEST(ScriptingWrapper, NativePointerIsReadAtTheCurrentOffsetAndNullWithoutAWrapperOrAnObject)
{
    const size_t previous = GetScriptingObjectNativePointerOffset();
    Object* native = reinterpret_cast<Object*>(uintptr_t(0x1000));
    Object* inHeader = reinterpret_cast<Object*>(uintptr_t(0x2000));
    FakeWrapper wrapper = {{nullptr, inHeader}, native};
    ScriptingObjectPtr managed = reinterpret_cast<ScriptingObjectPtr>(&wrapper);

    SetScriptingObjectNativePointerOffset(offsetof(FakeWrapper, native));
    EXPECT_EQ(native, GetScriptingObjectNativePointer(managed));
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(nullptr));
    // A later offset is honoured by the next read, not the one seen first.
    SetScriptingObjectNativePointerOffset(offsetof(FakeWrapper, header) + sizeof(void*));
    EXPECT_EQ(inHeader, GetScriptingObjectNativePointer(managed));
    SetScriptingObjectNativePointerOffset(offsetof(FakeWrapper, native));
    wrapper.native = nullptr;
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(managed));
    SetScriptingObjectNativePointerOffset(previous);
}

TEST(ScriptingWrapper, TheEngineAssemblyGivesTheNativePointersOffset)
{
    // ZanthEngine.Object's first field follows the header directly.
    EXPECT_EQ(GetScriptingObjectLayout().headerSize, GetScriptingObjectNativePointerOffset());
    const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
    ASSERT_NE(nullptr, engine);
    EXPECT_FALSE(engine->extractStringFromException.IsNull());
    EXPECT_FALSE(engine->postprocessStacktrace.IsNull());
}
} // namespace
