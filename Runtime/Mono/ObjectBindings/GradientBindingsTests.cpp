#include "Runtime/Curves/Gradient.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// The scripting evaluation written out step by step, on its own: clamp, scale, clamp to the first
// and last key, then pick (fixed mode) or blend with an 8-bit weight (blend mode), colour keys
// first and the alpha byte from the alpha keys.
uint32_t ReferencePass(const Gradient& g, const uint16_t* times, int count, float scaled)
{
    float clamped = scaled;
    if (clamped < float(times[0]))
        clamped = float(times[0]);
    if (clamped > float(times[count - 1]))
        clamped = float(times[count - 1]);
    if (g.m_Mode != 0)
    {
        for (int i = 0; i < count; ++i)
        {
            if (float(times[i]) >= clamped)
                return g.m_Keys[i].GetUInt32();
        }
        ADD_FAILURE() << "no key at or after the clamped time";
        return 0;
    }
    for (int i = 1; i < count; ++i)
    {
        if (float(times[i]) < clamped)
            continue;
        const float t0 = float(times[i - 1]);
        const float t1 = float(times[i]);
        const float span = t1 - t0 > 0.00001f ? t1 - t0 : 0.00001f;
        float fraction = (clamped - t0) / span;
        if (fraction > 1.0f)
            fraction = 1.0f;
        const int weight = int(fraction * 255.0f);
        const uint32_t c0 = g.m_Keys[i - 1].GetUInt32();
        const uint32_t c1 = g.m_Keys[i].GetUInt32();
        uint32_t word = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int from = int((c0 >> shift) & 0xFF);
            const int to = int((c1 >> shift) & 0xFF);
            const int step = int(std::floor(double((to - from) * weight + 128) / 256.0));
            word |= uint32_t(from + step) << shift;
        }
        return word;
    }
    ADD_FAILURE() << "no key at or after the clamped time";
    return 0;
}

uint32_t ReferenceEvaluate(const Gradient& g, float t)
{
    if (t < 0.0f)
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    const float scaled = t * 65535.0f + 0.5f;
    uint32_t color = 0xFFFFFFFFu;
    if (g.m_NumColorKeys >= 2)
        color = ReferencePass(g, g.m_ColorTimes, g.m_NumColorKeys, scaled);
    if (g.m_NumAlphaKeys >= 2)
        color = (color & 0x00FFFFFFu) | (ReferencePass(g, g.m_AlphaTimes, g.m_NumAlphaKeys, scaled) & 0xFF000000u);
    return color;
}

// The times every gradient is evaluated at: the ends, outside them, each key's own time and its
// neighbours one 16-bit step and one float step away, and a grid between.
std::vector<float> ProbeTimes(const Gradient& g)
{
    std::vector<float> times = {-1.0f, -0.0f, 0.0f, 1.0f, 2.0f, 1.0f / 65535.0f, 0.5f, 65534.0f / 65535.0f};
    for (int i = 0; i <= 64; ++i)
        times.push_back(float(i) / 64.0f);
    const uint16_t* keyTimes[2] = {g.m_ColorTimes, g.m_AlphaTimes};
    const int counts[2] = {g.m_NumColorKeys, g.m_NumAlphaKeys};
    for (int kind = 0; kind < 2; ++kind)
    {
        for (int k = 0; k < counts[kind]; ++k)
        {
            const float at = float(keyTimes[kind][k]) / 65535.0f;
            times.push_back(at);
            times.push_back(std::nextafter(at, 2.0f));
            times.push_back(std::nextafter(at, -1.0f));
            times.push_back(at + 1.0f / 65535.0f);
            times.push_back(at - 1.0f / 65535.0f);
        }
    }
    return times;
}
} // namespace

// The bindings evaluate through the curves library's gradient; that is only right while the two
// agree bit for bit on every gradient a script can make.
TEST(GradientBindingsEvaluation, CurvesEvaluationMatchesTheScriptingRuleOnEveryGradientScriptsCanMake)
{
    std::mt19937 random(20261216u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> keyCount(0, Gradient::kMaxKeyCount);
    int compared = 0;
    for (int round = 0; round < 400; ++round)
    {
        Gradient g;
        g.Construct();
        GradientColorKey colors[Gradient::kMaxKeyCount];
        GradientAlphaKey alphas[Gradient::kMaxKeyCount];
        const int colorCount = keyCount(random);
        const int alphaCount = keyCount(random);
        for (int i = 0; i < colorCount; ++i)
        {
            colors[i].color = ColorRGBA(unit(random), unit(random), unit(random), unit(random));
            // Some rounds crowd the keys together or repeat times.
            colors[i].time = round % 5 == 0 ? float(i % 3) / 2.0f : unit(random);
        }
        for (int i = 0; i < alphaCount; ++i)
        {
            alphas[i].alpha = unit(random);
            alphas[i].time = round % 7 == 0 ? 0.5f + float(i) / 65535.0f : unit(random);
        }
        g.SetKeys(colors, unsigned(colorCount), alphas, unsigned(alphaCount));
        g.m_Mode = round % 2 == 0 ? Gradient::kGradientModeBlend : (round % 4 == 1 ? 1 : 7);
        for (float t : ProbeTimes(g))
        {
            const uint32_t expected = ReferenceEvaluate(g, t);
            ASSERT_EQ(expected, g.Evaluate(t).GetUInt32()) << "round " << round << " time " << t;
            ++compared;
        }
    }
    EXPECT_GT(compared, 400 * 70);
}

namespace
{
using namespace ObjectBindingTestSupport;

// Runs one of the scripts' self-checking methods; what it threw, or "" when it passed.
std::string RunGradientCheck(const char* method)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("GradientBindingChecks", method, 0, [](ManagedArgumentList&) {}, &exception);
    if (exception == nullptr)
        return "";
    ManagedExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    return info.message.empty() ? std::string("an exception without a message") : info.message;
}

class GradientBindingsTest : public ObjectBindingTest
{
};

TEST_F(GradientBindingsTest, ScriptsSeeTheGradientRules)
{
    for (const char* method :
         {"NewGradientIsOpaqueWhiteWithTwoKeysOfEachKind", "FixedModePicksTheFirstKeyNotBeforeTheScaledTime",
          "BlendReachesTheLastKeyOnlyTo255Of256", "KeysReadBackAsStoredBytesAndSteps",
          "ASingleKeyBecomesTwoKeysOfItsColourAtBothEnds"})
    {
        DeliveredLogCapture log;
        EXPECT_EQ("", RunGradientCheck(method)) << method;
        EXPECT_TRUE(DeliveredLogCapture::Entries().empty()) << method;
    }
}

TEST_F(GradientBindingsTest, ATimeThatIsNotANumberEvaluatesAsTheStart)
{
    EXPECT_EQ("", RunGradientCheck("ATimeThatIsNotANumberEvaluatesAsZero"));
}

TEST_F(GradientBindingsTest, ReleasedGradientRaisesGetRefFromEveryMember)
{
    EXPECT_EQ("", RunGradientCheck("AReleasedGradientRaisesGetRef"));
}

TEST_F(GradientBindingsTest, BadKeyArraysAreLoggedBeforeTheGradientIsLookedAt)
{
    DeliveredLogCapture log;
    EXPECT_EQ("", RunGradientCheck("RefusedKeyArraysChangeNothingAndRaiseNothing"));
    const std::vector<std::string> expected = {
        "Max number of color keys is 8 (given 9)",
        "SetKeys: Invalid input ColorKey array",
        "Max number of alpha keys is 8 (given 9)",
        "SetKeys: Invalid input AlphaKey array",
        // SetKeys: the colour array fails first, its alpha array is not looked at.
        "SetKeys: Invalid input ColorKey array",
        "SetKeys: Invalid input AlphaKey array",
        // The same on the released gradient, without a raise.
        "Max number of color keys is 8 (given 9)",
        "SetKeys: Invalid input AlphaKey array",
        "Max number of color keys is 8 (given 9)",
    };
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(expected.size(), entries.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i], entries[i].messageAndStackTrace.substr(0, expected[i].size())) << i;
        EXPECT_EQ(kLogModeError, entries[i].mode & 0xFFu) << i;
        EXPECT_EQ(0, entries[i].instanceID) << i;
    }
}

TEST_F(GradientBindingsTest, KeyCountsBeyondTheSlotsReadAsEightKeys)
{
    ScriptingObjectPtr managed = CallTestStatic("GradientBindingChecks", "NewGradient", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, managed);
    const ScriptingGCHandle handle = ScriptingGCHandleNew(managed);
    Gradient* native = nullptr;
    std::memcpy(&native, reinterpret_cast<char*>(managed) + GetScriptingObjectLayout().headerSize, sizeof(native));
    ASSERT_NE(nullptr, native);
    // A count as a damaged stored gradient could carry it; the slots past eight do not exist.
    ColorRGBA32 red(255, 0, 0, 255);
    for (ColorRGBA32& key : native->m_Keys)
        key = red;
    native->m_NumColorKeys = 200;
    native->m_NumAlphaKeys = 9;
    EXPECT_EQ("8 8 (1, 0, 0, 1)", CallTestString("GradientBindingChecks", "DescribeKeys", 1, [&](ManagedArgumentList& arguments) {
                  arguments.AddObject(managed);
              }));
    ScriptingGCHandleFree(handle);
}
} // namespace

namespace
{
ScriptingObjectPtr NewGradientHolder()
{
    ScriptingObjectPtr holder = ScriptingObjectNew(TestClass("GradientHolder"));
    ScriptingObjectInvokeDefaultConstructor(holder);
    return holder;
}

char* GradientHolderField(ScriptingObjectPtr holder, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(TestClass("GradientHolder"), name);
    return reinterpret_cast<char*>(holder) + ScriptingFieldGetOffset(field);
}

ScriptingObjectPtr HeldGradient(ScriptingObjectPtr holder)
{
    ScriptingObjectPtr held;
    memcpy(&held, GradientHolderField(holder, "gradient"), sizeof(held));
    return held;
}

void DropGradient(ScriptingObjectPtr holder)
{
    ScriptingStoreReference(GradientHolderField(holder, "gradient"), nullptr);
}

Gradient* NativeGradient(ScriptingObjectPtr shell)
{
    return static_cast<Gradient*>(GetEngineValueShellNative(shell));
}

uint32_t StoredWord(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t word;
    memcpy(&word, bytes.data() + offset, 4);
    return word;
}

void ExpectSameGradient(const Gradient& expected, const Gradient& actual)
{
    EXPECT_EQ(0, memcmp(expected.m_Keys, actual.m_Keys, sizeof(expected.m_Keys)));
    EXPECT_EQ(0, memcmp(expected.m_ColorTimes, actual.m_ColorTimes, sizeof(expected.m_ColorTimes)));
    EXPECT_EQ(0, memcmp(expected.m_AlphaTimes, actual.m_AlphaTimes, sizeof(expected.m_AlphaTimes)));
    EXPECT_EQ(expected.m_Mode, actual.m_Mode);
    EXPECT_EQ(expected.m_NumColorKeys, actual.m_NumColorKeys);
    EXPECT_EQ(expected.m_NumAlphaKeys, actual.m_NumAlphaKeys);
}

// A script's gradient field is the shell the Gradient class makes with its native gradient: every
// binary kind copies the stored value into that gradient (a null field gets a new shell), never
// replacing the native one.
TEST_F(GradientBindingsTest, GradientFieldsCopyIntoTheShellsOwnGradientInEveryBinaryKind)
{
    ScriptingClassPtr holderClass = TestClass("GradientHolder");
    ASSERT_NE(nullptr, holderClass);
    ScriptingObjectPtr source = NewGradientHolder();
    Gradient* written = NativeGradient(HeldGradient(source));
    ASSERT_NE(nullptr, written) << "the constructor made the native gradient";
    written->m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    written->m_Keys[2] = ColorRGBA32(9, 8, 7, 6);
    written->m_ColorTimes[1] = 0x1234;
    written->m_ColorTimes[2] = 0xFFFF;
    written->m_AlphaTimes[1] = 0x0102;
    written->m_NumColorKeys = 3;
    written->m_Mode = 1;

    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter memory(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(memory);
        TransferScriptFieldsWrite(writer, source, holderClass, nullptr);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    ASSERT_EQ(4u + 72u + 4u, bytes.size());
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetUInt32(), StoredWord(bytes, 4));
    EXPECT_EQ(1u, StoredWord(bytes, 4 + 64)) << "m_Mode";
    EXPECT_EQ(4u, StoredWord(bytes, 76));

    // The plain read: a null field gets a new shell holding the values.
    ScriptingObjectPtr plain = NewGradientHolder();
    DropGradient(plain);
    {
        MemoryCacheReader memory(bytes);
        StreamedBinaryReader reader(0, kMemTest);
        reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(bytes.size()));
        TransferScriptFieldsRead(reader, plain, holderClass, nullptr);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
    ASSERT_NE(nullptr, NativeGradient(HeldGradient(plain)));
    EXPECT_NE(HeldGradient(source), HeldGradient(plain));
    ExpectSameGradient(*written, *NativeGradient(HeldGradient(plain)));

    // The other byte order: numbers reversed, colour bytes and the key counts as they are; the
    // field's own shell and gradient stay.
    dynamic_array<uint8_t> swapped = bytes;
    std::reverse(swapped.begin(), swapped.begin() + 4);
    for (size_t i = 4 + 32; i < 4 + 64; i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    std::reverse(swapped.begin() + 68, swapped.begin() + 72);
    std::reverse(swapped.begin() + 76, swapped.begin() + 80);
    ScriptingObjectPtr fromSwapped = NewGradientHolder();
    ScriptingObjectPtr ownShell = HeldGradient(fromSwapped);
    Gradient* ownGradient = NativeGradient(ownShell);
    {
        MemoryCacheReader memory(swapped);
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(swapped.size()));
        TransferScriptFieldsReadSwapped(reader, fromSwapped, holderClass, nullptr);
        EXPECT_EQ(swapped.size(), reader.GetCachedReader().End());
    }
    EXPECT_EQ(ownShell, HeldGradient(fromSwapped));
    EXPECT_EQ(ownGradient, NativeGradient(ownShell));
    ExpectSameGradient(*written, *ownGradient);

    // The checked read against the class's own tree.
    TypeTree tree(kMemTest);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFieldsTypeTree(generator, source, holderClass, nullptr);
        generator.EndField();
    }
    ScriptingObjectPtr checked = NewGradientHolder();
    DropGradient(checked);
    MemoryCacheReader memory(bytes);
    EXPECT_TRUE(SafeReadSerializedData(
        checked,
        [](SafeBinaryReader& reader, void* object) {
            if (reader.BeginField("Base", "MonoBehaviour", nullptr, true) == kSafeReadNotFound)
                return;
            TransferScriptFieldsSafeRead(reader, static_cast<ScriptingObjectPtr>(object), TestClass("GradientHolder"), nullptr);
            reader.EndField();
        },
        tree.Root(), memory, 0, static_cast<uint32_t>(bytes.size()), 0, kMemTest));
    ASSERT_NE(nullptr, NativeGradient(HeldGradient(checked)));
    ExpectSameGradient(*written, *NativeGradient(HeldGradient(checked)));
    EXPECT_EQ(4, *reinterpret_cast<int32_t*>(GradientHolderField(checked, "after")));
}
} // namespace
