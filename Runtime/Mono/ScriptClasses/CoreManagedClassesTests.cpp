#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Every row of the table as (namespace, type, method or null), written out independently of the
// table's own list; the same order.
struct CoreRow
{
    const char* classNamespace;
    const char* type;
    const char* method;
};

// A few rows by field, checked against what the runtime says the class or method is.
TEST(CoreManagedClasses, TheShippedEngineAssemblyFillsEveryRowWithoutAMessage)
{
    ReleaseCoreManagedClasses();
    LogCapture log;
    BuildCoreManagedClasses();
    EXPECT_TRUE(log.Entries().empty());
    const CoreManagedClasses& table = GetCoreManagedClasses();

    int missing = 0;
#define COUNT_MISSING_CLASS(field, classNamespace, type, logged) missing += table.field == nullptr ? 1 : 0;
#define COUNT_MISSING_METHOD(field, classNamespace, type, method, logged) missing += table.field.IsNull() ? 1 : 0;
    ZANTH_CORE_MANAGED_CLASS_ROWS(COUNT_MISSING_CLASS, COUNT_MISSING_METHOD)
#undef COUNT_MISSING_CLASS
#undef COUNT_MISSING_METHOD
    EXPECT_EQ(0, missing);

    const CoreRow kClassRows[] = {
        {"ZanthEngine", "_AndroidJNIHelper", nullptr},
        {"ZanthEngine.Experimental.Director", "Playable", nullptr},
        {"ZanthEngine.Rendering", "GraphicsDeviceType", nullptr},
        {"ZanthEngine", "Object", nullptr},
        {"ZanthEngine", "WWW", nullptr},
    };
    const ScriptingClassPtr classes[] = {table.androidJNIHelperInternal, table.playable, table.graphicsDeviceType,
                                         table.object, table.www};
    for (size_t i = 0; i < sizeof(kClassRows) / sizeof(kClassRows[0]); ++i)
    {
        SCOPED_TRACE(kClassRows[i].type);
        EXPECT_STREQ(kClassRows[i].classNamespace, ScriptingClassGetNamespace(classes[i]));
        EXPECT_STREQ(kClassRows[i].type, ScriptingClassGetName(classes[i]));
        EXPECT_STREQ("ZanthEngine", ScriptingClassGetAssemblyName(classes[i]));
    }

    const CoreRow kMethodRows[] = {
        {"ZanthEngine", "Application", "CallLogCallback"},
        {"ZanthEngine", "CullingGroup", "SendEvents"},
        {"ZanthEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize"},
        {"ZanthEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded"},
        {"ZanthEngine.Windows.Speech", "PhraseRecognizer", "MarshalSemanticMeaning"},
    };
    const ScriptingMethod methods[] = {table.application_CallLogCallback, table.cullingGroup_SendEvents,
                                       table.iSerializationCallbackReceiver_OnBeforeSerialize,
                                       table.sceneManager_Internal_SceneUnloaded, table.phraseRecognizer_MarshalSemanticMeaning};
    const bool instance[] = {false, true, true, false, false};
    for (size_t i = 0; i < sizeof(kMethodRows) / sizeof(kMethodRows[0]); ++i)
    {
        SCOPED_TRACE(kMethodRows[i].method);
        ScriptingClassPtr owner = ScriptingMethodGetClass(methods[i]);
        EXPECT_STREQ(kMethodRows[i].classNamespace, ScriptingClassGetNamespace(owner));
        EXPECT_STREQ(kMethodRows[i].type, ScriptingClassGetName(owner));
        EXPECT_STREQ(kMethodRows[i].method, ScriptingMethodGetName(methods[i]));
        EXPECT_EQ(instance[i], methods[i].isInstance);
    }
}

TEST(CoreManagedClasses, TheTableStaysCurrentUntilItIsReleased)
{
    ReleaseCoreManagedClasses();
    const CoreManagedClasses* first = &GetCoreManagedClasses();
    // The first build on demand registered the rebuild and release (here or in an earlier test).
    const int registered = GetScriptingInitCallbackCount();
    EXPECT_EQ(first, &GetCoreManagedClasses());
    EXPECT_EQ(registered, GetScriptingInitCallbackCount());
    ReleaseCoreManagedClasses();
    EXPECT_FALSE(HasCoreManagedClasses());
    // Built again on demand; the rebuild and release were registered once for the process.
    EXPECT_NE(nullptr, GetCoreManagedClasses().object);
    EXPECT_EQ(registered, GetScriptingInitCallbackCount());
}

TEST(CoreManagedClasses, Child_AnEngineAssemblyWithoutSpeechTypesLogsTheEightSpeechRows)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    QuietConsole quiet;
    const std::string folder = ScriptingTestData::DataFolder() + "/WithoutSpeech/Managed";
    ASSERT_TRUE(ScriptClassTestSupport::StartRuntimeWithEngineAssembly(folder));
    EXPECT_EQ(0, GetScriptingInitCallbackCount());
    LogCapture log;
    const CoreManagedClasses& table = GetCoreManagedClasses();
    // The first use registered the rebuild and the release once.
    EXPECT_EQ(1, GetScriptingInitCallbackCount());
    EXPECT_EQ(1, GetScriptingCleanupCallbackCount());
    const char* const kSpeech[][2] = {
        {"DictationRecognizer_InvokeCompletedEvent", "DictationRecognizer"},
        {"DictationRecognizer_InvokeErrorEvent", "DictationRecognizer"},
        {"DictationRecognizer_InvokeHypothesisGeneratedEvent", "DictationRecognizer"},
        {"DictationRecognizer_InvokeResultGeneratedEvent", "DictationRecognizer"},
        {"PhraseRecognitionSystem_InvokeErrorEvent", "PhraseRecognitionSystem"},
        {"PhraseRecognitionSystem_InvokeStatusChangedEvent", "PhraseRecognitionSystem"},
        {"InvokePhraseRecognizedEvent", "PhraseRecognizer"},
        {"MarshalSemanticMeaning", "PhraseRecognizer"},
    };
    ASSERT_EQ(8u, log.Entries().size());
    for (size_t i = 0; i < 8; ++i)
    {
        const std::string expected = std::string("Unable to find method ") + kSpeech[i][0] +
                                     " in [ZanthEngine.dll]ZanthEngine.Windows.Speech." + kSpeech[i][1];
        EXPECT_EQ(expected, log.Entries()[i].message);
        EXPECT_EQ(1u, log.Entries()[i].mode);
    }
    EXPECT_TRUE(table.dictationRecognizer_InvokeCompletedEvent.IsNull());
    EXPECT_TRUE(table.phraseRecognizer_MarshalSemanticMeaning.IsNull());
    EXPECT_NE(nullptr, table.www);
    EXPECT_FALSE(table.stackTraceUtility_SetProjectFolder.IsNull());
    // Clearing before a reload frees the table; the init list builds a new one, logging again.
    CommonScriptingClasses classes = {};
    ClearCommonScriptingClasses(classes);
    EXPECT_FALSE(HasCoreManagedClasses());
    log.Clear();
    SetupCommonScriptingClasses(classes);
    EXPECT_TRUE(HasCoreManagedClasses());
    EXPECT_EQ(8u, log.Entries().size());
}

TEST(CoreManagedClasses, AnEngineAssemblyWithoutSpeechTypesLogsEightErrors)
{
    ScriptingTestData::ChildResult child =
        ScriptingTestData::RunChildCase("CoreManagedClasses.Child_AnEngineAssemblyWithoutSpeechTypesLogsTheEightSpeechRows");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
}
} // namespace
