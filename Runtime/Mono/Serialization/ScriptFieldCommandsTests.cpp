#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"

#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
struct TopLevelCommand
{
    std::string name;
    bool isArray;
    uint32_t metaFlags;
    int32_t classTypeCode;
    uint32_t nestedCount;
};

// The commands of the list's top level, nested commands passed over.
std::vector<TopLevelCommand> TopLevel(const ScriptFieldCommandList& list, ScriptFieldCallback arrayCallback)
{
    std::vector<TopLevelCommand> result;
    for (size_t i = 0; i < list.commands.size(); ++i)
    {
        const ScriptFieldCommand& command = list.commands[i];
        result.push_back({command.fieldName != nullptr ? command.fieldName : "<receiver>", command.callback == arrayCallback,
                          command.metaFlags, command.classTypeCode, command.nestedCount});
        i += command.nestedCount;
    }
    return result;
}

ScriptFieldCommandList BuildWriteList(ScriptingClassPtr klass)
{
    ScriptFieldCommandList list;
    ScriptCommandBuildContext context{klass, &GetCoreManagedClasses(), 0, TransferKindKey{kScriptTransferWrite, 0}};
    BuildClassCommandsWrite(context, list, false, nullptr);
    return list;
}

class ScriptFieldCommandsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, PrepareManager()); }
};

TEST_F(ScriptFieldCommandsTest, TheFieldRulesChooseBaseFieldsFirstAndSkipWhatCannotBeStored)
{
    ScriptingClassPtr rules = ScriptClass("Rules");
    ASSERT_NE(nullptr, rules);
    DeliveredLogCapture log;
    const ScriptFieldCommandList list = BuildWriteList(rules);
    // The array callback is the one every array command of the kind shares: the list field's.
    ScriptFieldCallback arrayCallback = nullptr;
    for (const ScriptFieldCommand& command : list.commands)
    {
        if (command.fieldName != nullptr && std::string(command.fieldName) == "intList")
            arrayCallback = command.callback;
    }
    std::string names;
    for (const ScriptFieldCommand& command : list.commands)
        names += std::string(command.fieldName != nullptr ? command.fieldName : "<receiver>") + " ";
    ASSERT_NE(nullptr, arrayCallback) << names;

    const struct
    {
        const char* name;
        bool isArray;
        uint32_t metaFlags;
        int32_t classTypeCode;
        uint32_t nestedCount;
    } expected[] = {
        {"baseFirst", false, 0, 8, 0},
        {"baseMarked", false, 0, 8, 0},
        {"own", false, 0, 8, 0},
        {"ownPrivate", false, 0, 8, 0},
        {"selfBehaviour", false, 0, 18, 0},
        {"intList", true, 0, 8, 0},
        {"abstractBehaviour", false, 0, 18, 0},
        {"plain", false, 0, 18, 2},
        {"pair", false, 0, 17, 2},
        {"flag", false, 0x100, 2, 0},
        {"letter", false, 0x2000000, 3, 0},
        {"intEnum", false, 0, 17, 0},
        {"byteEnums", true, 0, 17, 0},
    };
    const std::vector<TopLevelCommand> actual = TopLevel(list, arrayCallback);
    ASSERT_EQ(std::size(expected), actual.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, actual[i].name);
        EXPECT_EQ(expected[i].isArray, actual[i].isArray);
        EXPECT_EQ(expected[i].metaFlags, actual[i].metaFlags);
        EXPECT_EQ(expected[i].classTypeCode, actual[i].classTypeCode);
        EXPECT_EQ(expected[i].nestedCount, actual[i].nestedCount);
    }

    // The 64-bit enum is reported once per build and yields no field.
    int enumMessages = 0;
    for (const DeliveredLogEntry& entry : log.Entries())
    {
        if (entry.messageAndStackTrace.find("Unsupported enum type 'FieldScripts.WideEnum' used for field 'wideEnum' in class 'Rules'") == 0)
        {
            ++enumMessages;
            EXPECT_EQ(static_cast<uint32_t>(kLogModeError), entry.mode);
        }
    }
    EXPECT_EQ(1, enumMessages);
}

TEST_F(ScriptFieldCommandsTest, AFieldOfItsOwnDeclaringClassIsSkippedUnlessItIsAnEngineObject)
{
    const ScriptFieldCommandList list = BuildWriteList(ScriptClass("HoldsSelf"));
    ASSERT_EQ(2u, list.commands.size());
    EXPECT_STREQ("holder", list.commands[0].fieldName);
    EXPECT_EQ(1u, list.commands[0].nestedCount);
    EXPECT_STREQ("value", list.commands[1].fieldName);
}

TEST_F(ScriptFieldCommandsTest, ReceiverCommandsOpenAndCloseTheirOwnClassesRunsOnly)
{
    const ScriptFieldCommandList list = BuildWriteList(ScriptClass("Receiver"));
    std::vector<std::string> shape;
    for (const ScriptFieldCommand& command : list.commands)
    {
        if (command.fieldName != nullptr)
            shape.push_back(command.fieldName);
        else
            shape.push_back(command.beforeSerialize ? "before" : "after");
    }
    const std::vector<std::string> expected = {"before", "baseValue", "inner", "before", "value", "after", "own", "after"};
    EXPECT_EQ(expected, shape);
    EXPECT_EQ(3u, list.commands[2].nestedCount);
}

TEST_F(ScriptFieldCommandsTest, ACompositionCycleIsCutAtDepthEightAndReportedOncePerCacheBuild)
{
    ScriptingClassPtr cycle = ScriptClass("Cycle");
    const std::string expected =
        "Serialization depth limit 7 exceeded at 'FieldScripts::CycleB.a'. There may be an object composition cycle in "
        "one or more of your serialized classes.\n\nSerialization hierarchy:\n"
        "8: FieldScripts::CycleB.a\n7: FieldScripts::CycleA.b\n6: FieldScripts::CycleB.a\n5: FieldScripts::CycleA.b\n"
        "4: FieldScripts::CycleB.a\n3: FieldScripts::CycleA.b\n2: FieldScripts::CycleB.a\n1: FieldScripts::CycleA.b\n"
        "0: FieldScripts::Cycle.start\n";
    for (int build = 0; build < 2; ++build)
    {
        DeliveredLogCapture log;
        bool reported = false;
        ScriptSerializationCache* cache = BuildScriptSerializationCache(cycle, &reported);
        ASSERT_NE(nullptr, cache);
        EXPECT_TRUE(reported);
        EXPECT_EQ(5u, cache->count);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(0u, log.Entries()[0].messageAndStackTrace.find(expected)) << log.Entries()[0].messageAndStackTrace;
        EXPECT_EQ(static_cast<uint32_t>(kLogModeWarning), log.Entries()[0].mode);
        // Eight nested commands down to the class walked at depth 8, and one int per walked class.
        const ScriptFieldCommandList* write = nullptr;
        for (uint32_t i = 0; i < cache->count; ++i)
        {
            if (cache->entries[i].key == TransferKindKey{kScriptTransferWrite, 0})
                write = &cache->entries[i].commands;
        }
        ASSERT_NE(nullptr, write);
        EXPECT_EQ(16u, write->commands.size());
        FreeScriptSerializationCache(cache);
    }
}

TEST_F(ScriptFieldCommandsTest, TheCacheHoldsTheFiveBuiltInKindsAndNeverTheSwappedRead)
{
    ScriptingClassPtr golden = ScriptClass("Golden");
    MonoScriptCache* scriptCache = GetOrCreateScriptCache(golden, false, nullptr, 0);
    ASSERT_NE(nullptr, scriptCache);
    scriptCache->Retain();
    bool reported = false;
    EXPECT_EQ(nullptr, GetScriptFieldCommands(scriptCache, TransferKindKey{kScriptTransferReadSwapped, 0}, &reported));
    ASSERT_NE(nullptr, scriptCache->serializationRecord);
    const ScriptSerializationCache& cache = *static_cast<ScriptSerializationCache*>(scriptCache->serializationRecord);
    ASSERT_EQ(5u, cache.count);
    const TransferKindKey keys[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(cache.entries[i].key == keys[i]) << i;
    const ScriptFieldCommandList* read = GetScriptFieldCommands(scriptCache, TransferKindKey{kScriptTransferRead, 0}, &reported);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(10u, read->commands.size());
    EXPECT_EQ(&cache.entries[0].commands, read);
    scriptCache->Release();
}

int g_ExtensionCalls = 0;
bool g_ExtensionSawBuiltInKinds = false;
void AppendJsonLikeEntry(ScriptingClassPtr, ScriptSerializationCache& cache, bool* depthReported)
{
    ++g_ExtensionCalls;
    g_ExtensionSawBuiltInKinds = cache.count == 5 && depthReported != nullptr;
    cache.entries[cache.count].key = TransferKindKey{kScriptTransferJsonWrite, 0};
    ++cache.count;
}

TEST_F(ScriptFieldCommandsTest, ExtensionsAddTheirEntriesAfterTheBuiltInKindsOfEveryBuild)
{
    g_ExtensionCalls = 0;
    ASSERT_TRUE(AddScriptSerializationExtension(&AppendJsonLikeEntry));
    ASSERT_TRUE(AddScriptSerializationExtension(&AppendJsonLikeEntry));
    MonoScriptCache* scriptCache = GetOrCreateScriptCache(ScriptClass("Plain"), false, nullptr, 0);
    ASSERT_NE(nullptr, scriptCache);
    scriptCache->Retain();
    bool reported = false;
    const ScriptFieldCommandList* json = GetScriptFieldCommands(scriptCache, TransferKindKey{kScriptTransferJsonWrite, 0}, &reported);
    RemoveScriptSerializationExtension(&AppendJsonLikeEntry);
    EXPECT_EQ(1, g_ExtensionCalls);
    EXPECT_TRUE(g_ExtensionSawBuiltInKinds);
    ASSERT_NE(nullptr, json);
    EXPECT_EQ(&static_cast<ScriptSerializationCache*>(scriptCache->serializationRecord)->entries[5].commands, json);
    scriptCache->Release();

    bool again = false;
    ScriptSerializationCache* cache = BuildScriptSerializationCache(ScriptClass("Plain"), &again);
    EXPECT_EQ(1, g_ExtensionCalls);
    EXPECT_EQ(5u, cache->count);
    FreeScriptSerializationCache(cache);
}

TEST_F(ScriptFieldCommandsTest, TwoThreadsBuildingOneClassesCacheLeaveOneInstalled)
{
    ScriptingClassPtr scalars = ScriptClass("Scalars");
    for (int round = 0; round < 5; ++round)
    {
        MonoScriptCache* scriptCache = GetOrCreateScriptCache(scalars, false, nullptr, 0);
        ASSERT_NE(nullptr, scriptCache);
        scriptCache->Retain();
        ASSERT_EQ(nullptr, scriptCache->serializationRecord);
        const ScriptFieldCommandList* seen[2] = {nullptr, nullptr};
        // A thread the runtime does not know has no current domain: it is taken here.
        ScriptingDomainPtr domain = ScriptingDomainGet();
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            threads.emplace_back([&, t] {
                AttachCurrentThreadToScripting(domain);
                bool reported = false;
                seen[t] = GetScriptFieldCommands(scriptCache, TransferKindKey{kScriptTransferWrite, 0}, &reported);
                DetachCurrentThreadFromScripting();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(nullptr, seen[0]);
        EXPECT_EQ(seen[0], seen[1]);
        const ScriptSerializationCache* installed = static_cast<ScriptSerializationCache*>(scriptCache->serializationRecord);
        EXPECT_EQ(&installed->entries[1].commands, seen[0]);
        EXPECT_EQ(20u, seen[0]->commands.size());
        // The last release frees the installed cache with the entry (the sanitizer build sees a leak
        // or a double free otherwise).
        scriptCache->Release();
    }
}
} // namespace
