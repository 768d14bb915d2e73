// A coroutine that yields a WWW made through the real download transport, against a server of the
// test on 127.0.0.1: it goes on once the download is done, and not before.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Web/Bindings/Testing/WebBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/FrameStepper/FrameStepper.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace ObjectBindingTestSupport;

namespace
{
std::string YielderLog()
{
    return CallTestString("DownloadYielder", "Log", 0, [](ManagedArgumentList&) {});
}

TEST_F(ObjectBindingTest, ACoroutineYieldingADownloadGoesOnOnceTheDownloadIsDone)
{
    // The server holds its answer until the test lets it go, so the frames in which the download
    // is not done are counted, however fast the machine steps them.
    std::atomic<bool> asked{false};
    std::atomic<bool> answer{false};
    webtest::LocalHttpServer server([&](const webtest::HttpRequestRecord&) {
        asked = true;
        testwait::Until([&] { return answer.load(); });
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
    // Frames go on while the request reaches the server, each a step of the test's own.
    testwait::Until([&] {
        frames.StepFrame();
        return asked.load();
    });
    ASSERT_TRUE(asked);
    for (int frame = 0; frame < 5; ++frame)
    {
        frames.StepFrame();
        EXPECT_EQ("waiting False;", YielderLog()) << "frame " << frame << " before the answer";
    }
    answer = true;
    testwait::Until([&] {
        frames.StepFrame();
        return YielderLog() != "waiting False;";
    });
    EXPECT_EQ("waiting False;continued True slow hello;", YielderLog());
    EXPECT_EQ(1u, server.RequestCount());
    UninstallWWWFunctions();
}
} // namespace
