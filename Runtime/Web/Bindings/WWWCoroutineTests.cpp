// A coroutine that yields a WWW made through the real download transport, against a server of the
// test on 127.0.0.1: it goes on once the download is done, and not before.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Web/Bindings/Testing/WebBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Tools/Testing/FrameStepper/FrameStepper.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
std::string YielderLog()
{
    return CallTestString("DownloadYielder", "Log", 0, [](ManagedArgumentList&) {});
}

TEST_F(ObjectBindingTest, ACoroutineYieldingADownloadGoesOnOnceTheDownloadIsDone)
{
    // Two bytes every 30 ms: the download spans several frames.
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord&) {
        webtest::HttpReply reply = webtest::Reply(200, "slow hello");
        reply.pieceSize = 2;
        reply.pieceDelayMs = 30;
        return reply;
    });
    InstallWWWFunctions();
    FrameStepper frames;
    const std::string url = server.Url("/hello");
    CallTestStatic("DownloadYielder", "Reset", 1, [&](ManagedArgumentList& arguments) { arguments.AddString(url.c_str()); });
    ScriptingClassPtr klass = TestClass("DownloadYielder");
    ASSERT_NE(nullptr, klass);
    if (FindMonoScriptForClass(klass) == nullptr)
        CreateMonoScriptForClass(klass);
    GameObject* gameObject = MakeGameObject("Yielder");
    std::string error;
    ASSERT_NE(nullptr, AddComponent(*gameObject, g_MonoBehaviourClassRecord.classID, klass, &error)) << error;
    frames.StepFrame();
    EXPECT_EQ("waiting False;", YielderLog());
    int framesWaited = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (YielderLog() == "waiting False;" && std::chrono::steady_clock::now() < end)
    {
        frames.StepFrame();
        ++framesWaited;
        ThreadSleep(0.005);
    }
    EXPECT_EQ("waiting False;continued True slow hello;", YielderLog());
    EXPECT_GT(framesWaited, 3);
    EXPECT_EQ(1u, server.RequestCount());
    UninstallWWWFunctions();
}
} // namespace
