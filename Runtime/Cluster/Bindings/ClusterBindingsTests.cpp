// The cluster binding areas under the real scripting runtime, with a cluster input manager and a
// cluster interface in place: a custom input added by a script takes every value it sets, device
// inputs keep theirs, the refusals answer false with their messages, unknown names read the
// defaults, and the network properties ask the interface.

#include "Runtime/Cluster/Bindings/ClusterBindings.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Cluster/ClusterMessages.h"
#include "Runtime/Cluster/Testing/ClusterTestSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cluster_binding_tests
{
void InstallClusterAreas()
{
    InstallClusterInputScriptingBindings();
    InstallClusterNetworkScriptingBindings();
}

MonoImage* ClusterScriptsImage()
{
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("ClusterBindingScripts.dll", &InstallClusterAreas);
    return image;
}

// A node that reports itself a connected master and keeps the index scripts give it.
struct MasterInterface : ClusterInterface
{
    bool IsFrameSynchronised() override { return true; }
    bool SynchroniseFrame() override { return true; }
    bool IsMasterOfCluster() override { return true; }
    bool IsDisconnected() override { return false; }
    int GetNodeIndex() override { return index; }
    void SetNodeIndex(int value) override { index = value; }
    int index = 2;
};

std::string Printed(const char* format, const char* name)
{
    char text[512];
    snprintf(text, sizeof(text), format, name);
    return text;
}

class ClusterBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, ClusterScriptsImage());
        m_PreviousManager = GetGlobalManager(kClusterInputManagerSlot);
        m_Manager = static_cast<ClusterInputManager*>(
            Object::CreateByFactory(&g_ClusterInputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kClusterInputManagerSlot, m_Manager);
        m_PreviousInterface = GetClusterInterface();
        SetClusterInterface(&m_Interface);
    }
    void TearDown() override
    {
        SetClusterInterface(m_PreviousInterface);
        SetGlobalManager(kClusterInputManagerSlot, m_PreviousManager);
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
    }

    // A static method of ZanthTests.ClusterChecks without arguments; an exception fails.
    static std::string Call(const char* method)
    {
        ScriptingClassPtr klass =
            GetMonoRuntimeFunctions().mono_class_from_name(ClusterScriptsImage(), "ZanthTests", "ClusterChecks");
        EXPECT_NE(nullptr, klass);
        if (klass == nullptr)
            return "(no class)";
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, method, 0));
        EXPECT_TRUE(call.Check()) << method;
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        if (exception != nullptr)
        {
            ManagedExceptionInfo info;
            ExtractExceptionInfo(exception, info);
            ADD_FAILURE() << method << ": " << info.message;
        }
        return result != nullptr ? ScriptingStringToUtf8(result) : "(null)";
    }

    ClusterInputManager* m_Manager = nullptr;
    Object* m_PreviousManager = nullptr;
    MasterInterface m_Interface;
    ClusterInterface* m_PreviousInterface = nullptr;
};

TEST_F(ClusterBindingsTest, ACustomInputAddedByAScriptTakesEveryValueItSets)
{
    EXPECT_EQ("True 0 False (0 0 0) (0 0 0 1) | 0.5 True (1 2 3) (0 0 1 0)", Call("CustomInput"));
    ASSERT_EQ(1u, m_Manager->GetRuntimeInputs().size());
    EXPECT_EQ(0.5f, m_Manager->GetRuntimeInputs()[0].GetAxis());
}

TEST_F(ClusterBindingsTest, DeviceInputsKeepTheirValuesAndRefusalsAnswerFalseWithTheirMessages)
{
    ConsoleCapture console;
    // Added as an axis, the input ignores the script's values; edited into a custom one it takes them.
    EXPECT_EQ("True 0 False False False True 0.25 | 0 False (0 0 0) (0 0 0 1) | False", Call("Refusals"));
    EXPECT_EQ(Printed(ClusterMessages::kInputAddedBefore, "Stick") + Printed(ClusterMessages::kInputNotFound, "Nothing"),
              console.Output());
}

TEST_F(ClusterBindingsTest, TheNetworkPropertiesAskTheClusterInterface)
{
    EXPECT_EQ("True False 2 4", Call("Network"));
    EXPECT_EQ(4, m_Interface.index);
}
} // namespace cluster_binding_tests
