#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"

#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/Gradient.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
uint32_t EVWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

float EVFloat(const std::vector<uint8_t>& bytes, size_t offset)
{
    float value = 0;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

ScriptingObjectPtr EVHeld(ScriptingObjectPtr holder, const char* name)
{
    return GetField<ScriptingObjectPtr>(holder, name);
}

template<class T>
T* EVNative(ScriptingObjectPtr shell)
{
    return static_cast<T*>(GetEngineValueShellNative(shell));
}

ScriptingArrayPtr EVArrayOf(ScriptingClassPtr elementClass, const std::vector<ScriptingObjectPtr>& elements)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        SetScriptingArrayElementRef(array, i, elements[i]);
    return array;
}

ScriptingObjectPtr EVCurve(std::initializer_list<float> times)
{
    ScriptingObjectPtr shell = NewConstructed(GetCoreManagedClasses().animationCurve);
    AnimationCurve* curve = EVNative<AnimationCurve>(shell);
    EXPECT_NE(nullptr, curve);
    if (curve != nullptr)
    {
        for (float time : times)
            curve->AddKey(Keyframe::Construct(time, time * 10.0f));
    }
    return shell;
}

std::vector<float> EVKeyTimes(ScriptingObjectPtr shell)
{
    std::vector<float> times;
    if (AnimationCurve* curve = EVNative<AnimationCurve>(shell))
    {
        for (int i = 0; i < curve->GetKeyCount(); ++i)
            times.push_back(curve->GetKey(i).time);
    }
    return times;
}

// Reverses every 4-byte word: the other byte order of a stream made only of 4-byte items.
std::vector<uint8_t> EVSwapWords(std::vector<uint8_t> bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

bool EVSafeRead(ScriptingObjectPtr object, const StoredScriptData& stored)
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
        stored.tree.Root(), memory, 0, static_cast<uint32_t>(bytes.size()), 0, kMemTest);
}

// A stored style of an older layout: only a name and a font size, no rich-text flag.
struct EVOlderStyle
{
    InlineString name{kMemTest};
    int32_t fontSize = 0;

    static const char* GetTypeName() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(fontSize, "m_FontSize");
    }
};

struct EVOlderHolder
{
    int32_t before = 0;
    EVOlderStyle style;

    static const char* GetTypeName() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(before, "before");
        transfer.Transfer(style, "style");
    }
};

std::string EVNodeLine(const TypeTree& tree, int i)
{
    TypeTreeIterator node(&tree, i);
    char flags[16];
    snprintf(flags, sizeof(flags), "%x", node.GetNode().m_MetaFlag);
    return std::string(node.GetNode().m_Depth, '.') + node.Name() + ":" + node.Type() + ":" +
           std::to_string(node.GetNode().m_ByteSize) + ":v" + std::to_string(node.GetNode().m_Version) + ":" + flags;
}

std::vector<std::string> EVNodeLines(const TypeTree& tree, int maxDepth)
{
    std::vector<std::string> lines;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        if (TypeTreeIterator(&tree, i).GetNode().m_Depth <= maxDepth)
            lines.push_back(EVNodeLine(tree, i));
    }
    return lines;
}

} // namespace

// Named: the tests derive from it (a fixture in an anonymous namespace of an included file gives its
// tests a base of internal linkage).
namespace ScriptFieldEngineValuesTesting
{
// The engine assembly's own style class, as the GUI module hands it out.
ScriptingClassPtr EngineGUIStyleClass()
{
    const ScriptingEngineAssembly* assembly = GetScriptingEngineAssembly();
    if (assembly == nullptr || assembly->image == nullptr)
        return nullptr;
    return GetMonoRuntimeFunctions().mono_class_from_name(assembly->image, "ZanthEngine", "GUIStyle");
}

class ScriptFieldEngineValuesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, PrepareManager());
        static bool registered = false;
        if (!registered)
        {
            RegisterInternalCall("FieldScripts.CountingStyle::Init", reinterpret_cast<const void*>(&GUIStyleInitBinding));
            RegisterInternalCall("FieldScripts.PlainStyle::Init", reinterpret_cast<const void*>(&GUIStyleInitBinding));
            registered = true;
        }
        InstallIMGUIBindingFunctions();
        static StandInGUIInterface engineStyle(nullptr);
        engineStyle = StandInGUIInterface(EngineGUIStyleClass());
        SetGUIInterface(&engineStyle);
        ASSERT_NE(nullptr, GetScriptFieldGUIStyleClass());
    }
    void TearDown() override { SetGUIInterface(nullptr); }
};
} // namespace ScriptFieldEngineValuesTesting
using ScriptFieldEngineValuesTesting::ScriptFieldEngineValuesTest;

TEST_F(ScriptFieldEngineValuesTest, NullFieldsWriteTheDefaultsStayNullAndReadBackAsNewObjects)
{
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("EngineValues"));
    SetField<int32_t>(holder, "before", 0x11);
    SetField<int32_t>(holder, "after", 0x55);
    const std::vector<uint8_t> bytes = WriteFields(holder);
    ASSERT_EQ(4u + 16u + 16u + 4u + 344u + 4u, bytes.size());
    // The curve: no keys, clamp at both ends, rotation order 4.
    EXPECT_EQ(0u, EVWord(bytes, 4));
    EXPECT_EQ(2u, EVWord(bytes, 8));
    EXPECT_EQ(2u, EVWord(bytes, 12));
    EXPECT_EQ(4u, EVWord(bytes, 16));
    for (size_t offset = 20; offset < 36; offset += 4)
        EXPECT_EQ(0u, EVWord(bytes, offset)) << offset;
    // The style: an empty name, then state 0's opaque text colour, rich text and stretch width on.
    EXPECT_EQ(0u, EVWord(bytes, 36));
    EXPECT_EQ(1.0f, EVFloat(bytes, 40 + 24));
    EXPECT_EQ(0x00000100u, EVWord(bytes, 40 + 312));
    EXPECT_EQ(0x00000001u, EVWord(bytes, 40 + 340));
    EXPECT_EQ(0x55u, EVWord(bytes, 384));
    EXPECT_EQ(nullptr, EVHeld(holder, "curve"));
    EXPECT_EQ(nullptr, EVHeld(holder, "offset"));
    EXPECT_EQ(nullptr, EVHeld(holder, "style"));

    ScriptingObjectPtr read = NewConstructed(ScriptClass("EngineValues"));
    EXPECT_EQ(bytes.size(), ReadFields(read, bytes));
    EXPECT_EQ(0x55, GetField<int32_t>(read, "after"));
    AnimationCurve* curve = EVNative<AnimationCurve>(EVHeld(read, "curve"));
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_EQ(2, curve->m_PreInfinity);
    EXPECT_EQ(2, curve->m_PostInfinity);
    EXPECT_EQ(4, curve->m_RotationOrder);
    ASSERT_NE(nullptr, EVNative<RectOffset>(EVHeld(read, "offset")));
    GUIStyle* style = EVNative<GUIStyle>(EVHeld(read, "style"));
    ASSERT_NE(nullptr, style);
    EXPECT_TRUE(style->m_RichText);
}

TEST_F(ScriptFieldEngineValuesTest, ValuesCopyIntoTheFieldsOwnObjectInEitherByteOrder)
{
    ScriptingObjectPtr source = NewConstructed(ScriptClass("CurveField"));
    ScriptingObjectPtr sourceCurve = EVCurve({0.5f, 2.0f});
    EVNative<AnimationCurve>(sourceCurve)->m_PreInfinity = kInternalRepeat;
    SetReference(source, "curve", sourceCurve);
    const std::vector<uint8_t> bytes = WriteFields(source);
    ASSERT_EQ(4u + 2 * 16u + 12u, bytes.size());
    EXPECT_EQ(2u, EVWord(bytes, 0));
    EXPECT_EQ(2.0f, EVFloat(bytes, 4 + 16));
    EXPECT_EQ(20.0f, EVFloat(bytes, 4 + 16 + 4));
    EXPECT_EQ(uint32_t(kInternalRepeat), EVWord(bytes, 36));

    for (const bool swapped : {false, true})
    {
        ScriptingObjectPtr target = NewConstructed(ScriptClass("CurveField"));
        ScriptingObjectPtr existing = EVCurve({7.0f, 8.0f, 9.0f});
        SetReference(target, "curve", existing);
        EXPECT_EQ(bytes.size(), ReadFields(target, swapped ? EVSwapWords(bytes) : bytes, swapped));
        EXPECT_EQ(existing, EVHeld(target, "curve")) << "the field keeps its object";
        EXPECT_EQ((std::vector<float>{0.5f, 2.0f}), EVKeyTimes(existing)) << swapped;
        EXPECT_EQ(kInternalRepeat, EVNative<AnimationCurve>(existing)->m_PreInfinity);
        EXPECT_NE(EVNative<AnimationCurve>(sourceCurve), EVNative<AnimationCurve>(existing));
    }
}

TEST_F(ScriptFieldEngineValuesTest, AGradientIs72BytesWithTheModeBeforeTheKeyCounts)
{
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("GradientField"));
    SetField<int32_t>(holder, "before", 1);
    SetField<int32_t>(holder, "after", 2);
    const std::vector<uint8_t> bytes = WriteFields(holder);
    ASSERT_EQ(4u + 72u + 4u, bytes.size());
    EXPECT_EQ(0xFFFFFFFFu, EVWord(bytes, 4)) << "key0";
    EXPECT_EQ(0xFFFFFFFFu, EVWord(bytes, 8)) << "key1";
    for (size_t offset = 12; offset < 36; offset += 4)
        EXPECT_EQ(0u, EVWord(bytes, offset)) << offset;
    EXPECT_EQ(0xFFFF0000u, EVWord(bytes, 36)) << "ctime0, ctime1";
    EXPECT_EQ(0xFFFF0000u, EVWord(bytes, 52)) << "atime0, atime1";
    EXPECT_EQ(0u, EVWord(bytes, 68)) << "m_Mode";
    EXPECT_EQ(0x00000202u, EVWord(bytes, 72)) << "the two key counts, then padding";
    EXPECT_EQ(2u, EVWord(bytes, 76));
}

TEST_F(ScriptFieldEngineValuesTest, GradientsReadSwappedKeepTheirColourBytes)
{
    Gradient gradient;
    gradient.Construct();
    gradient.m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    gradient.m_ColorTimes[1] = 0x1234;
    gradient.m_Mode = 1;
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteValueToVector(gradient, bytes));
    ASSERT_EQ(72u, bytes.size());
    // The other byte order: times and the mode reversed, colour bytes as they are.
    dynamic_array<uint8_t> swapped = bytes;
    for (size_t i = 32; i < 64; i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    std::swap(swapped[64], swapped[67]);
    std::swap(swapped[65], swapped[66]);
    MemoryCacheReader memory(swapped);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(swapped.size()));
    Gradient readBack;
    readBack.Construct();
    SerializeTraits<Gradient>::Transfer(readBack, reader);
    EXPECT_EQ(72u, reader.GetCachedReader().End());
    EXPECT_EQ(gradient.m_Keys[0].GetUInt32(), readBack.m_Keys[0].GetUInt32());
    EXPECT_EQ(0x1234, readBack.m_ColorTimes[1]);
    EXPECT_EQ(1, readBack.m_Mode);
}

TEST_F(ScriptFieldEngineValuesTest, ArraysKeepTheirObjectsOnEqualCountsAndGetNewOnesOtherwise)
{
    ScriptingClassPtr curveClass = GetCoreManagedClasses().animationCurve;
    ScriptingObjectPtr source = NewConstructed(ScriptClass("EngineValueArrays"));
    SetReference(source, "curves", EVArrayOf(curveClass, {EVCurve({1.0f}), EVCurve({2.0f}), EVCurve({3.0f, 4.0f})}));
    const std::vector<uint8_t> bytes = WriteFields(source);

    // Five curves become a new array of three new curves.
    ScriptingObjectPtr five = NewConstructed(ScriptClass("EngineValueArrays"));
    const std::vector<ScriptingObjectPtr> old = {EVCurve({}), EVCurve({}), EVCurve({}), EVCurve({}), EVCurve({})};
    ScriptingArrayPtr oldArray = EVArrayOf(curveClass, old);
    SetReference(five, "curves", oldArray);
    EXPECT_EQ(bytes.size(), ReadFields(five, bytes));
    ScriptingArrayPtr replaced = EVHeld(five, "curves");
    ASSERT_NE(nullptr, replaced);
    EXPECT_NE(oldArray, replaced);
    ASSERT_EQ(3u, GetScriptingArraySize(replaced));
    for (uintptr_t i = 0; i < 3; ++i)
    {
        for (ScriptingObjectPtr previous : old)
            EXPECT_NE(previous, GetScriptingArrayElementRef(replaced, i));
    }
    EXPECT_EQ((std::vector<float>{3.0f, 4.0f}), EVKeyTimes(GetScriptingArrayElementRef(replaced, 2)));

    // Three with a null second element: the array and the other two objects stay.
    ScriptingObjectPtr three = NewConstructed(ScriptClass("EngineValueArrays"));
    ScriptingObjectPtr first = EVCurve({9.0f});
    ScriptingObjectPtr third = EVCurve({});
    ScriptingArrayPtr kept = EVArrayOf(curveClass, {first, nullptr, third});
    SetReference(three, "curves", kept);
    EXPECT_EQ(bytes.size(), ReadFields(three, bytes));
    EXPECT_EQ(kept, EVHeld(three, "curves"));
    EXPECT_EQ(first, GetScriptingArrayElementRef(kept, 0));
    EXPECT_EQ(third, GetScriptingArrayElementRef(kept, 2));
    EXPECT_EQ((std::vector<float>{1.0f}), EVKeyTimes(first));
    EXPECT_EQ((std::vector<float>{2.0f}), EVKeyTimes(GetScriptingArrayElementRef(kept, 1)));

    // Stored empty arrays give null array fields new empty arrays.
    ScriptingObjectPtr empty = NewConstructed(ScriptClass("EngineValueArrays"));
    const std::vector<uint8_t> emptyBytes = WriteFields(empty);
    EXPECT_EQ((std::vector<uint8_t>(12, 0)), emptyBytes);
    EXPECT_EQ(emptyBytes.size(), ReadFields(empty, emptyBytes));
    ASSERT_NE(nullptr, EVHeld(empty, "curves"));
    EXPECT_EQ(0u, GetScriptingArraySize(EVHeld(empty, "curves")));
    EXPECT_EQ(0u, GetScriptingArraySize(EVHeld(empty, "styles")));
}

TEST_F(ScriptFieldEngineValuesTest, NullArrayElementsAreWrittenAsDefaultsAndStayNull)
{
    ScriptingClassPtr offsetClass = GetCoreManagedClasses().rectOffset;
    ASSERT_NE(nullptr, offsetClass);
    ScriptingObjectPtr offset = NewConstructed(offsetClass);
    ASSERT_NE(nullptr, EVNative<RectOffset>(offset));
    *EVNative<RectOffset>(offset) = RectOffset{5, 6, 7, 8};
    ScriptingArrayPtr offsets = EVArrayOf(offsetClass, {nullptr, offset});
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("EngineValueArrays"));
    SetReference(holder, "offsets", offsets);
    const std::vector<uint8_t> bytes = WriteFields(holder);
    std::vector<uint8_t> expected(4, 0);
    PutInt32(expected, 2);
    for (uint32_t value : {0u, 0u, 0u, 0u, 5u, 6u, 7u, 8u})
        PutInt32(expected, value);
    PutInt32(expected, 0);
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ(nullptr, GetScriptingArrayElementRef(offsets, 0));
}

TEST_F(ScriptFieldEngineValuesTest, StylesHearOfEachReadOnceAndStylesWithoutTheMethodSayNothing)
{
    ScriptingClassPtr countingClass = ScriptClass("CountingStyle");
    StandInGUIInterface counting(countingClass);
    SetGUIInterface(&counting);
    ScriptingObjectPtr source = NewConstructed(ScriptClass("StandInStyles"));
    ScriptingObjectPtr named = NewConstructed(countingClass);
    ASSERT_NE(nullptr, EVNative<GUIStyle>(named));
    EVNative<GUIStyle>(named)->m_Name = "Box";
    SetReference(source, "counting", named);
    SetReference(source, "countingArray", EVArrayOf(countingClass, {NewConstructed(countingClass), nullptr}));
    const std::vector<uint8_t> bytes = WriteFields(source);
    EXPECT_EQ(8u + 344u + 4u + 2 * (4u + 344u), bytes.size());

    ScriptingObjectPtr read = NewConstructed(ScriptClass("StandInStyles"));
    EXPECT_EQ(bytes.size(), ReadFields(read, bytes));
    ScriptingObjectPtr style = EVHeld(read, "counting");
    ASSERT_NE(nullptr, style);
    EXPECT_STREQ("Box", EVNative<GUIStyle>(style)->m_Name.c_str());
    EXPECT_EQ(1, GetField<int32_t>(style, "afterDeserializeCalls"));
    ScriptingArrayPtr array = EVHeld(read, "countingArray");
    ASSERT_EQ(2u, GetScriptingArraySize(array));
    for (uintptr_t i = 0; i < 2; ++i)
        EXPECT_EQ(1, GetField<int32_t>(GetScriptingArrayElementRef(array, i), "afterDeserializeCalls")) << i;
    ReadFields(read, bytes);
    EXPECT_EQ(style, EVHeld(read, "counting"));
    EXPECT_EQ(2, GetField<int32_t>(style, "afterDeserializeCalls"));

    StandInGUIInterface plain(ScriptClass("PlainStyle"));
    SetGUIInterface(&plain);
    ScriptingObjectPtr plainHolder = NewConstructed(ScriptClass("PlainStyles"));
    const std::vector<uint8_t> plainBytes = WriteFields(plainHolder);
    ASSERT_EQ(4u + 344u, plainBytes.size());
    DeliveredLogCapture log;
    EXPECT_EQ(plainBytes.size(), ReadFields(plainHolder, plainBytes));
    EXPECT_NE(nullptr, EVNative<GUIStyle>(EVHeld(plainHolder, "plain")));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ScriptFieldEngineValuesTest, AShellWithoutANativeValueIsNeitherWrittenThroughNorStored)
{
    StandInGUIInterface broken(ScriptClass("BrokenStyle"));
    SetGUIInterface(&broken);
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("BrokenStyles"));
    SetField<int32_t>(holder, "after", 3);
    const std::vector<uint8_t> bytes = WriteFields(holder);
    ASSERT_EQ(4u + 344u + 4u, bytes.size()) << "the defaults keep the layout";
    ScriptingObjectPtr read = NewConstructed(ScriptClass("BrokenStyles"));
    EXPECT_EQ(bytes.size(), ReadFields(read, bytes));
    EXPECT_EQ(nullptr, EVHeld(read, "broken"));
    EXPECT_EQ(3, GetField<int32_t>(read, "after"));
    // An existing shell without a value stays as it is.
    ScriptingObjectPtr shell = ScriptingObjectNew(ScriptClass("BrokenStyle"));
    SetReference(read, "broken", shell);
    EXPECT_EQ(bytes.size(), ReadFields(read, bytes));
    EXPECT_EQ(shell, EVHeld(read, "broken"));
    EXPECT_EQ(nullptr, GetField<void*>(shell, "m_Ptr"));

    // A class with no room for the address at all is never looked into.
    StandInGUIInterface tiny(ScriptClass("TinyStyle"));
    SetGUIInterface(&tiny);
    ScriptingObjectPtr tinyHolder = NewConstructed(ScriptClass("TinyStyles"));
    SetField<int32_t>(tinyHolder, "after", 6);
    const std::vector<uint8_t> tinyBytes = WriteFields(tinyHolder);
    ASSERT_EQ(4u + 344u + 4u, tinyBytes.size());
    ScriptingObjectPtr tinyRead = NewConstructed(ScriptClass("TinyStyles"));
    EXPECT_EQ(tinyBytes.size(), ReadFields(tinyRead, tinyBytes));
    EXPECT_EQ(nullptr, EVHeld(tinyRead, "tiny"));
    EXPECT_EQ(6, GetField<int32_t>(tinyRead, "after"));
    // An existing one, with another object right behind it where its address field would be.
    ScriptingObjectPtr tinyShell = ScriptingObjectNew(ScriptClass("TinyStyle"));
    ScriptingObjectPtr behind = ScriptingObjectNew(ScriptClass("TinyStyle"));
    SetReference(tinyHolder, "tiny", tinyShell);
    EXPECT_EQ(tinyBytes, WriteFields(tinyHolder)) << "written as the defaults";
    EXPECT_EQ(tinyBytes.size(), ReadFields(tinyHolder, tinyBytes));
    EXPECT_EQ(tinyShell, EVHeld(tinyHolder, "tiny"));
    EXPECT_EQ(ScriptClass("TinyStyle"), ScriptingObjectGetClass(behind));
}

TEST_F(ScriptFieldEngineValuesTest, CheckedReadStartsFromTheDefaultsAndLeavesAbsentFieldsAlone)
{
    RegisterSafeReadConversions();
    EVOlderHolder older;
    older.before = 4;
    older.style.name = "Old";
    older.style.fontSize = 12;
    StoredScriptData stored;
    {
        TypeTreeGenerator generator(stored.tree, 0);
        generator.Transfer(older, "Base");
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteValueToVector(older, bytes, 0));
        stored.bytes.assign(bytes.begin(), bytes.end());
    }
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("EngineValues"));
    ScriptingObjectPtr style = NewConstructed(GetScriptFieldGUIStyleClass());
    ASSERT_NE(nullptr, EVNative<GUIStyle>(style));
    EVNative<GUIStyle>(style)->m_RichText = false;
    EVNative<GUIStyle>(style)->m_FontStyle = 2;
    SetReference(holder, "style", style);
    ScriptingObjectPtr curve = EVCurve({5.0f});
    SetReference(holder, "curve", curve);
    EXPECT_TRUE(EVSafeRead(holder, stored));
    EXPECT_EQ(4, GetField<int32_t>(holder, "before"));
    EXPECT_EQ(style, EVHeld(holder, "style"));
    EXPECT_STREQ("Old", EVNative<GUIStyle>(style)->m_Name.c_str());
    EXPECT_EQ(12, EVNative<GUIStyle>(style)->m_FontSize);
    EXPECT_TRUE(EVNative<GUIStyle>(style)->m_RichText) << "not stored: the default, not the old value";
    EXPECT_EQ(0, EVNative<GUIStyle>(style)->m_FontStyle);
    EXPECT_EQ(curve, EVHeld(holder, "curve"));
    EXPECT_EQ((std::vector<float>{5.0f}), EVKeyTimes(curve)) << "a field not stored stays as it was";
    EXPECT_EQ(nullptr, EVHeld(holder, "offset"));
    UnregisterSafeReadConversions();
}

TEST_F(ScriptFieldEngineValuesTest, CheckedReadOfTheClassOwnFormGivesTheWrittenValues)
{
    ScriptingObjectPtr source = NewConstructed(ScriptClass("EngineValueArrays"));
    ScriptingClassPtr curveClass = GetCoreManagedClasses().animationCurve;
    SetReference(source, "curves", EVArrayOf(curveClass, {EVCurve({1.0f, 2.0f}), EVCurve({3.0f})}));
    ScriptingObjectPtr style = NewConstructed(GetScriptFieldGUIStyleClass());
    EVNative<GUIStyle>(style)->m_FixedWidth = 40.0f;
    SetReference(source, "styles", EVArrayOf(GetScriptFieldGUIStyleClass(), {style}));
    const StoredScriptData stored = StoreFieldsOf(source);

    ScriptingObjectPtr read = NewConstructed(ScriptClass("EngineValueArrays"));
    EXPECT_TRUE(EVSafeRead(read, stored));
    ScriptingArrayPtr curves = EVHeld(read, "curves");
    ASSERT_EQ(2u, GetScriptingArraySize(curves));
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), EVKeyTimes(GetScriptingArrayElementRef(curves, 0)));
    EXPECT_EQ((std::vector<float>{3.0f}), EVKeyTimes(GetScriptingArrayElementRef(curves, 1)));
    ScriptingArrayPtr styles = EVHeld(read, "styles");
    ASSERT_EQ(1u, GetScriptingArraySize(styles));
    EXPECT_EQ(40.0f, EVNative<GUIStyle>(GetScriptingArrayElementRef(styles, 0))->m_FixedWidth);
    EXPECT_EQ(0u, GetScriptingArraySize(EVHeld(read, "offsets")));

    // Nothing stored: every array field stays as it was.
    StoredScriptData nothing;
    {
        TypeTreeGenerator generator(nothing.tree, 0);
        generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
        generator.EndField();
    }
    ScriptingObjectPtr untouched = NewConstructed(ScriptClass("EngineValueArrays"));
    EXPECT_TRUE(EVSafeRead(untouched, nothing));
    EXPECT_EQ(nullptr, EVHeld(untouched, "curves"));
    EXPECT_EQ(nullptr, EVHeld(untouched, "styles"));
}

TEST_F(ScriptFieldEngineValuesTest, TypeTreesDescribeEachValueTypeAndArraysOfThem)
{
    ScriptingObjectPtr holder = NewConstructed(ScriptClass("EngineValues"));
    TypeTree tree(kMemTest);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFieldsTypeTree(generator, holder, ScriptingObjectGetClass(holder), nullptr);
        generator.EndField();
    }
    const std::vector<std::string> expected = {
        "Base:MonoBehaviour:-1:v1:8000",
        ".before:int:4:v1:0",
        ".curve:AnimationCurve:-1:v2:0",
        "..m_Curve:vector:-1:v1:0",
        "..m_PreInfinity:int:4:v1:0",
        "..m_PostInfinity:int:4:v1:0",
        "..m_RotationOrder:int:4:v1:0",
        ".offset:RectOffset:16:v1:0",
        "..m_Left:int:4:v1:0",
        "..m_Right:int:4:v1:0",
        "..m_Top:int:4:v1:0",
        "..m_Bottom:int:4:v1:0",
        ".style:GUIStyle:-1:v1:8000",
        ".after:int:4:v1:0",
    };
    std::vector<std::string> lines;
    for (const std::string& line : EVNodeLines(tree, 2))
    {
        // The style's own children are checked by the style's tests.
        if (line.rfind("..m_", 0) == 0 && lines.size() > 0 && lines.back().find("style:") != std::string::npos)
            continue;
        if (line.rfind("..", 0) == 0 && !lines.empty() && lines.back().rfind(".style:", 0) == 0)
            continue;
        lines.push_back(line);
    }
    EXPECT_EQ(expected, lines);

    ScriptingObjectPtr arrays = NewConstructed(ScriptClass("EngineValueArrays"));
    TypeTree arrayTree(kMemTest);
    {
        TypeTreeGenerator generator(arrayTree, 0);
        generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFieldsTypeTree(generator, arrays, ScriptingObjectGetClass(arrays), nullptr);
        generator.EndField();
    }
    const std::vector<std::string> arrayLines = EVNodeLines(arrayTree, 3);
    const std::vector<std::string> expectedArrays = {
        "Base:MonoBehaviour:-1:v1:8000",
        ".curves:vector:-1:v1:0",
        "..Array:Array:-1:v1:0",
        "...size:int:4:v1:0",
        "...data:AnimationCurve:-1:v2:0",
        ".offsets:vector:-1:v1:0",
        "..Array:Array:-1:v1:0",
        "...size:int:4:v1:0",
        "...data:RectOffset:16:v1:0",
        ".styles:vector:-1:v1:8000",
        "..Array:Array:-1:v1:8000",
        "...size:int:4:v1:0",
        "...data:GUIStyle:-1:v1:8000",
    };
    EXPECT_EQ(expectedArrays, arrayLines);
}
