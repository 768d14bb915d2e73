#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const float* from, const float* to);

namespace
{
// The lines the scripts drew, each "from -> to": DrawLine's native, which draws nothing in the
// player, recording its ends before it runs. Installed with the program's areas, before any script
// calls it.
std::vector<std::string> g_GizmoLines;
void RecordGizmoLine(const float* from, const float* to)
{
    std::string line;
    for (int i = 0; i < 6; ++i)
    {
        char number[32];
        snprintf(number, sizeof(number), "%g", i < 3 ? from[i] : to[i - 3]);
        line += (i == 0 ? "" : i == 3 ? " -> " : ",") + std::string(number);
    }
    g_GizmoLines.push_back(line);
    Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(from, to);
}
const bool g_GizmoLineRecorder = AddBindingInstallerForTests([] {
    RegisterInternalCall("ZanthEngine.Gizmos::INTERNAL_CALL_DrawLine", reinterpret_cast<const void*>(&RecordGizmoLine));
});

// The small classes' scripts, with a TagManager of the test's own whose layer 31 is named "Top".
class SmallBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_PreviousTags = GetGlobalManager(kTagManagerSlot);
        m_Tags = static_cast<TagManager*>(
            Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Tags);
        m_Tags->RegisterDefaultLayer(31, InlineString("Top", kMemString));
        SetGlobalManager(kTagManagerSlot, m_Tags);
    }
    void TearDown() override
    {
        SetGlobalManager(kTagManagerSlot, m_PreviousTags);
        if (m_Tags != nullptr)
            DestroyObjectNow(m_Tags);
        for (size_t i = 0; i < m_Assets.size(); ++i)
        {
            if (Object::FindByInstanceID(m_AssetIDs[i]) == m_Assets[i])
                DestroyObjectNow(m_Assets[i]);
        }
        ObjectBindingTest::TearDown();
    }

    TextAsset* MakeTextAsset(const LabelledString& text)
    {
        TextAsset* asset =
            static_cast<TextAsset*>(Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        asset->SetScriptText(text, true);
        m_Assets.push_back(asset);
        m_AssetIDs.push_back(asset->GetInstanceID());
        return asset;
    }

    static std::string CallWithObject(const char* method, ScriptingObjectPtr object)
    {
        return CallTestString("SmallBindingChecks", method, 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(object); });
    }

    static std::string CallString(const char* method)
    {
        return CallTestString("SmallBindingChecks", method, 0, [](ManagedArgumentList&) {});
    }

    // What a self-checking script threw, "" when it passed.
    static std::string RunCheck(const char* method, int count = 0, const AddArguments& add = [](ManagedArgumentList&) {})
    {
        ScriptingObjectPtr exception = nullptr;
        CallTestStatic("SmallBindingChecks", method, count, add, &exception);
        if (exception == nullptr)
            return "";
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        return info.message.empty() ? std::string("an exception without a message") : info.message;
    }

    static std::vector<std::string> LoggedMessages()
    {
        std::vector<std::string> messages;
        for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
            messages.push_back(entry.messageAndStackTrace.substr(0, entry.messageAndStackTrace.find('\n')));
        return messages;
    }

    Object* m_PreviousTags = nullptr;
    TagManager* m_Tags = nullptr;
    std::vector<TextAsset*> m_Assets;
    std::vector<int32_t> m_AssetIDs;
};

TEST_F(SmallBindingsTest, TextEndsAtTheFirstZeroByteWhileBytesKeepEveryByte)
{
    struct Case
    {
        const char* label;
        LabelledString script;
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"letters around a zero", LabelledString("ab\0cd", 5), "\"ab\"", "[97,98,0,99,100]"},
        {"empty", LabelledString(), "\"\"", "[]"},
        {"not UTF-8", LabelledString("\xFF\xFEz", 3), "\"\"", "[255,254,122]"},
        {"plain", LabelledString("line\n"), "\"line\n\"", "[108,105,110,101,10]"},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr wrapper = GetManagedWrapper(MakeTextAsset(c.script));
        ASSERT_NE(nullptr, wrapper) << c.label;
        EXPECT_EQ(c.text, CallWithObject("TextOf", wrapper)) << c.label;
        EXPECT_EQ(c.bytes, CallWithObject("BytesOf", wrapper)) << c.label;
    }
}

TEST_F(SmallBindingsTest, ADestroyedTextAssetRaisesTheEmptyNullReference)
{
    TextAsset* asset = MakeTextAsset(LabelledString("kept"));
    ScriptingObjectPtr wrapper = GetManagedWrapper(asset);
    ASSERT_NE(nullptr, wrapper);
    const ScriptingGCHandle handle = ScriptingGCHandleNew(wrapper);
    DestroyObjectNow(asset);
    EXPECT_EQ("NullReferenceException:", CallWithObject("TextOf", wrapper));
    EXPECT_EQ("NullReferenceException:", CallWithObject("BytesOf", wrapper));
    ScriptingGCHandleFree(handle);
}

TEST_F(SmallBindingsTest, LayerNamesComeFromTheTagManagerAndBadIndicesAreLogged)
{
    DeliveredLogCapture log;
    EXPECT_EQ("Default|Water||Top|||", CallString("LayerNames"));
    EXPECT_EQ((std::vector<std::string>{"Layer index out of bounds", "Layer index out of bounds", "Layer index out of bounds"}),
              LoggedMessages());
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
        EXPECT_EQ(kLogModeError, entry.mode & 0xFFu);
}

TEST_F(SmallBindingsTest, LayerIndicesMatchExactNamesOnly)
{
    DeliveredLogCapture log;
    EXPECT_EQ("31,0,4,-1,-1", CallString("LayerIndices"));
    EXPECT_EQ("", RunCheck("ANullLayerNameCountsAsTheEmptyName"));
    EXPECT_TRUE(LoggedMessages().empty());
}

// Default is layer 0, Water 4 and Top 31 (the sign bit); a name no layer has adds nothing.
TEST_F(SmallBindingsTest, LayerMaskOfNamesSetsTheirLayersBits)
{
    EXPECT_EQ("17,-2147483648,0,0,16", CallString("LayerMasksOfNames"));
}

TEST_F(SmallBindingsTest, CrashReportsProfilerAndGizmosAnswerTheirFixedValues)
{
    DeliveredLogCapture log;
    EXPECT_EQ("", RunCheck("ThePlayerKeepsNoCrashReports"));
    EXPECT_EQ("", RunCheck("GizmosDrawNothingAndReadFixedValues"));
    EXPECT_TRUE(LoggedMessages().empty());
    EXPECT_EQ("", RunCheck("TheProfilerAnswersFixedValuesAndRefusesItsSwitches"));
    const std::string refusal = "Profiler is not supported in this build";
    EXPECT_EQ((std::vector<std::string>{refusal, refusal, refusal}), LoggedMessages());
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
    {
        EXPECT_EQ(kLogModeError, entry.mode & 0xFFu);
        EXPECT_EQ(0, entry.instanceID);
        EXPECT_EQ("", entry.file);
    }
}

// A ray is drawn as the line from its origin to its origin plus its direction, of the direction's
// length, in both forms.
TEST_F(SmallBindingsTest, GizmoRaysAreTheLinesFromTheirOriginAlongTheirDirection)
{
    (void)g_GizmoLineRecorder;
    g_GizmoLines.clear();
    EXPECT_EQ("", RunCheck("GizmoRaysDrawTheirLines"));
    EXPECT_EQ((std::vector<std::string>{"1,2,3 -> 1,2,8", "1,2,3 -> 5,2.5,3"}), g_GizmoLines);
}

TEST_F(SmallBindingsTest, TemporaryAllocatorRequestsBelowOneMebibyteAreRefused)
{
    // Only a thread with a temporary allocator can grow it (the system-allocator build has none).
    const bool hasTempAllocator = GetMemoryManager().GetTempAllocatorSize() != 0;
    const std::string answer = CallString("TempAllocatorRequests");
    const std::string expectedStart = std::string("False,") + (hasTempAllocator ? "True," : "False,");
    EXPECT_EQ(expectedStart, answer.substr(0, expectedStart.size()));
    EXPECT_EQ(std::to_string(GetMemoryManager().GetTempAllocatorSize()), answer.substr(expectedStart.size()));
}

TEST_F(SmallBindingsTest, MemoryTotalsAddUp)
{
    const std::string totals = CallString("MemoryTotals");
    unsigned long allocated = 0, unused = 0, reserved = 0;
    ASSERT_EQ(3, sscanf(totals.c_str(), "%lu,%lu,%lu", &allocated, &unused, &reserved)) << totals;
    // Blocks come and go between the three reads; the totals stay in their order.
    EXPECT_LE(unused, reserved);
    EXPECT_LE(allocated, reserved + (1ul << 20));
    const size_t nativeAllocated = GetMemoryManager().GetTotalAllocatedMemory();
    EXPECT_NEAR(double(uint32_t(nativeAllocated)), double(allocated), double(1 << 20));
}

TEST_F(SmallBindingsTest, UndoChangesNeitherTheHierarchyNorTheObjects)
{
    GameObject* parentObject = MakeGameObject("Parent");
    GameObject* childObject = MakeGameObject("Child");
    std::string error;
    Transform* parent = static_cast<Transform*>(AddComponent(*parentObject, g_TransformClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, parent) << error;
    Transform* child = static_cast<Transform*>(AddComponent(*childObject, g_TransformClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, child) << error;

    DeliveredLogCapture log;
    EXPECT_EQ("", RunCheck("UndoRecordsNothing", 3, [&](ManagedArgumentList& arguments) {
                  arguments.AddObject(GetManagedWrapper(child));
                  arguments.AddObject(GetManagedWrapper(parent));
                  arguments.AddObject(GetManagedWrapper(childObject));
              }));
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(0u, parent->GetChildrenCount());
    EXPECT_STREQ("Child", childObject->GetName());
    EXPECT_TRUE(LoggedMessages().empty());
}
} // namespace
