// Web requests driven by scripts in the real managed runtime, against a server of the test on
// 127.0.0.1: a POST through a raw upload with its response read back, the headers scripts may not
// set, and a script download handler fed through its preallocated buffer. (A coroutine that yields a
// download runs in the sample game, whose player has the WWW bindings.)

#include "Runtime/Web/Requests/Testing/WebRequestTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace webtest;
using namespace WebRequestTestSupport;
using namespace BehaviourTestSupport;

ScriptingClassPtr ScriptClass(const char* name)
{
    return ScriptingFindClass("WebRequestTests.dll", "ZanthTests", name);
}

ScriptingObjectPtr CallStatic(const char* className, const char* method, const std::vector<std::string>& strings = {},
                              const std::vector<int>& ints = {})
{
    ScriptingClassPtr klass = ScriptClass(className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return nullptr;
    return CallManagedMethod(klass, nullptr, method, static_cast<int>(strings.size() + ints.size()),
                             [&](ManagedArgumentList& arguments) {
                                 for (const std::string& text : strings)
                                     arguments.AddString(text.c_str());
                                 for (int value : ints)
                                     arguments.AddInt(value);
                             },
                             nullptr);
}

bool CallStaticBoolean(const char* className, const char* method)
{
    ScriptingObjectPtr boxed = CallStatic(className, method);
    return boxed != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(boxed));
}

std::string CallStaticText(const char* className, const char* method, const std::vector<std::string>& strings = {})
{
    ScriptingObjectPtr text = CallStatic(className, method, strings);
    return text != nullptr ? ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(text)) : std::string("<null>");
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

class WebRequestScriptTest : public BehaviourTest
{
};

TEST_F(WebRequestScriptTest, AScriptPostsARawUploadAndReadsTheBodyCodeAndAHeaderOfTheResponse)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        HttpReply reply = Reply(201, request.method + " " + request.body);
        reply.reason = "Created";
        reply.headers.push_back({"X-Echo", request.Header("Content-Type") + (request.chunked ? ";chunked" : ";whole")});
        return reply;
    });
    CallStatic("WebRequestChecks", "StartPost", {server.Url("/echo")});
    ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("WebRequestChecks", "IsDone"); }));
    EXPECT_EQ("201|POST 0123456789|application/octet-stream;chunked", CallStaticText("WebRequestChecks", "Describe"));
    EXPECT_FALSE(CallStaticBoolean("WebRequestChecks", "IsError"));
    CallStatic("WebRequestChecks", "Finish");
    ASSERT_EQ(1u, server.RequestCount());

    // The other side: a request that failed says so.
    CallStatic("WebRequestChecks", "StartAborted", {server.Url("/aborted")});
    ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("WebRequestChecks", "IsDone"); }));
    EXPECT_TRUE(CallStaticBoolean("WebRequestChecks", "IsError"));
    CallStatic("WebRequestChecks", "Finish");
    EXPECT_EQ(1u, server.RequestCount());
}

TEST_F(WebRequestScriptTest, AScriptReadsABodyOfOneByteAndOfNoneAsItsBytes)
{
    LocalHttpServer server([](const HttpRequestRecord& request) { return Reply(200, request.target == "/one" ? "x" : ""); });
    for (const auto& [path, length] : {std::pair<const char*, const char*>{"/one", "1"}, {"/none", "0"}})
    {
        CallStatic("WebRequestChecks", "StartPost", {server.Url(path)});
        ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("WebRequestChecks", "IsDone"); })) << path;
        EXPECT_EQ(length, CallStaticText("WebRequestChecks", "DataLength")) << path;
        CallStatic("WebRequestChecks", "Finish");
    }
}

TEST_F(WebRequestScriptTest, ScriptsCannotSetTheHeadersTheSystemSetsItself)
{
    struct Row
    {
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        {"Content-Length", "Cannot override system-specified headers"},
        {"User-Agent", "Cannot override system-specified headers"},
        // The reserved names compare with their case.
        {"content-length", "none"},
        {"X-Allowed", "none"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, CallStaticText("WebRequestChecks", "SetHeader", {row.name, "5"})) << row.name;
}

TEST_F(WebRequestScriptTest, TheSwitchesOfARequestReadBackWhatAScriptSetBothWays)
{
    EXPECT_EQ("continue TFT chunked TFT", CallStaticText("WebRequestChecks", "Switches"));
}

TEST_F(WebRequestScriptTest, AScriptHandlerGetsAHundredKilobytesInPiecesOfItsBufferThatNeverCrossTheRingEnd)
{
    std::string body(100 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i % 251);
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, body);
        reply.pieceSize = 7000;
        reply.pieceDelayMs = 2;
        return reply;
    });
    CallStatic("ScriptHandlerChecks", "Start", {server.Url("/body")}, {16 * 1024, -1});
    ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("ScriptHandlerChecks", "IsDone"); }));
    // The last pump delivers the completion the request waited for.
    Pump();
    const std::vector<std::string> fields = Split(CallStaticText("ScriptHandlerChecks", "Describe"), '|');
    ASSERT_EQ(8u, fields.size());
    EXPECT_LE(std::stoi(fields[1]), 16 * 1024);
    EXPECT_EQ(std::to_string(body.size()), fields[2]);
    EXPECT_EQ(std::to_string(body.size()), fields[3]);
    EXPECT_EQ("1", CallStaticText("ScriptHandlerChecks", "ContentLengthCalls")) << "the length is told once, not per progress call";
    EXPECT_EQ("True", fields[4]);
    EXPECT_EQ("True", fields[5]);
    EXPECT_EQ("", fields[6]);
    EXPECT_EQ("end", fields[7]);
    uint64_t offset = 0;
    for (const std::string& piece : Split(fields[0], ','))
    {
        const uint64_t length = std::stoull(piece);
        EXPECT_GT(length, 0u);
        EXPECT_LE(offset % DownloadHandlerScript::kRingSize + length, static_cast<uint64_t>(DownloadHandlerScript::kRingSize))
            << "at " << offset;
        offset += length;
    }
    EXPECT_EQ(body.size(), offset);
    CallStatic("ScriptHandlerChecks", "Finish");
}

TEST_F(WebRequestScriptTest, AnEmptyPreallocatedArrayCountsAsNoneAndARefusedPieceEndsTheRequest)
{
    const std::string body(100 * 1024, 'e');
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, body);
        reply.pieceSize = 8000;
        reply.pieceDelayMs = 2;
        return reply;
    });
    // An empty array would deliver nothing and never drain the ring: each delivery gets a new array.
    CallStatic("ScriptHandlerChecks", "Start", {server.Url("/empty-buffer")}, {0, -1});
    ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("ScriptHandlerChecks", "IsDone"); }));
    Pump();
    std::vector<std::string> fields = Split(CallStaticText("ScriptHandlerChecks", "Describe"), '|');
    ASSERT_EQ(8u, fields.size());
    EXPECT_EQ(std::to_string(body.size()), fields[2]);
    EXPECT_EQ("", fields[6]);
    CallStatic("ScriptHandlerChecks", "Finish");

    // A script that answers false detaches its handler: the worker stops waiting for room and the
    // request fails, however much of the body is still to come.
    CallStatic("ScriptHandlerChecks", "Start", {server.Url("/refused")}, {4096, 2});
    ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("ScriptHandlerChecks", "IsDone"); }));
    Pump();
    fields = Split(CallStaticText("ScriptHandlerChecks", "Describe"), '|');
    ASSERT_EQ(8u, fields.size());
    EXPECT_EQ(2u, Split(fields[0], ',').size()) << fields[0];
    EXPECT_LE(std::stoi(fields[2]), 2 * 4096);
    EXPECT_EQ("False", fields[4]);
    EXPECT_EQ("Unable to write data", fields[6]);
    CallStatic("ScriptHandlerChecks", "Finish");
}

} // namespace
