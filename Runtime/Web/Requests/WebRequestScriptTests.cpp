// Web requests driven by scripts in the real managed runtime, against a server of the test on
// 127.0.0.1: a POST through a raw upload with its response read back, the headers scripts may not
// set, a script download handler fed through its preallocated buffer, and the download the
// coroutines' hook finds in a managed object. (A coroutine that yields a whole download runs where
// the WWW bindings are: the web bindings' program and the sample game.)

#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Web/Requests/Testing/WebRequestTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// A limit up to 128 is kept as set, -1 as none; one more raises the binding's own refusal and leaves
// the limit as it was.
TEST_F(WebRequestScriptTest, ARedirectLimitUpToTheLargestIsKeptAndOneMoreRaises)
{
    EXPECT_EQ("32 0 5 128 -1 128 ArgumentException:Cannot set a redirect limit higher than 128 redirects 128",
              CallStaticText("WebRequestChecks", "RedirectLimits"));
}

// The download a coroutine waits on is the address in its managed download's field m_Ptr, and not
// one beside it; an object whose field is 0, one of a class without the field and a null one have
// none. The addresses are only handed on, never followed.
TEST_F(WebRequestScriptTest, ACoroutinesDownloadIsTheAddressInItsPointerFieldAndNoneWithout)
{
    const CoroutineDownloadFunctions& hooks = GetCoroutineDownloadFunctions();
    ASSERT_NE(nullptr, hooks.getDownload);
    ScriptingObjectPtr around = CallStatic("DownloadFieldChecks", "Around", {}, {0x1000, 0x2000, 0x3000});
    ASSERT_NE(nullptr, around);
    EXPECT_EQ(reinterpret_cast<WWW*>(static_cast<uintptr_t>(0x2000)), hooks.getDownload(around));
    ScriptingObjectPtr empty = CallStatic("DownloadFieldChecks", "Around", {}, {0x1000, 0, 0x3000});
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, hooks.getDownload(empty));
    ScriptingObjectPtr without = CallStatic("DownloadFieldChecks", "Without", {}, {0x2000});
    ASSERT_NE(nullptr, without);
    EXPECT_EQ(nullptr, hooks.getDownload(without));
    EXPECT_EQ(nullptr, hooks.getDownload(nullptr));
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

// Once the request is under way (-1 before), its download progress is what the script handler
// tells, held to 0 to 1: above 1 (infinity too) it is 1, below 0, at either zero and NaN it is 0;
// the least positive float is kept.
TEST_F(WebRequestScriptTest, AScriptHandlersProgressIsHeldBetweenNoneAndAll)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply = Reply(200);
        reply.neverAnswer = true;
        return reply;
    });
    CallStatic("ScriptProgressChecks", "Start", {server.Url("/never")});
    ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("ScriptProgressChecks", "IsUnderWay"); }));
    EXPECT_EQ("0.25 1 1 1 1.401298E-45 0 0 0 0 0 False", CallStaticText("ScriptProgressChecks", "Read"));
    CallStatic("ScriptProgressChecks", "Finish");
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

// The bytes a script's method answers as a byte array.
std::string CallStaticBytes(const char* className, const char* method, const std::string& argument)
{
    ScriptingObjectPtr bytes = CallStatic(className, method, {argument});
    if (bytes == nullptr)
        return "<null>";
    ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(bytes);
    return std::string(static_cast<const char*>(GetScriptingArrayFirstElementPtr(array)), GetScriptingArraySize(array));
}

// The "multipart" form of FormChecks: two text fields and two binary ones, one with the defaults; a
// quote and the line break of a field's name go escaped.
std::string MultipartFormBody(const std::string& boundary)
{
    return MultipartBody(boundary, {{"player", "", "", "ann"},
                                    {"replay", "run 1.bin", "application/x-replay", std::string("\0\1\r\n\xff", 5)},
                                    {"say %22hi%22%0D%0A", "", "", "\xC3\xA9"},
                                    {"blob", "file.dat", "application/octet-stream", "\x07"}});
}

constexpr const char* kUrlEncoded = "application/x-www-form-urlencoded";
// The "escapes" form: letters, digits and "-_.*" stay, a space is "+", every other byte of the
// UTF-8 goes as "%" and two upper-case digits, in names as in values; an empty name stays empty.
constexpr const char* kEscapesBody =
    "name=Zo%C3%AB+%26+Bo&score=1200&a%3Db%26c=x%2By%2Fz%3F%25%7E&kept=AZaz09-_.*&=+&negative=-7";

TEST_F(WebRequestScriptTest, AFormIsUrlEncodedWhileAllItsFieldsAreTextAndMultipartOnceOneIsBinary)
{
    struct Row
    {
        const char* form;
        std::string head;
        std::string data;
    };
    const Row rows[] = {
        {"empty", std::string("1 ") + kUrlEncoded, ""},
        {"escapes", std::string("1 ") + kUrlEncoded, kEscapesBody},
        // A value in another encoding goes as that encoding's bytes; the name stays UTF-8.
        {"utf-16", std::string("1 ") + kUrlEncoded, "%C3%A9=%E9%00"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.head + "\n" + row.data, CallStaticBytes("FormChecks", "Describe", row.form)) << row.form;

    for (const char* form : {"multipart", "empty file"})
    {
        const std::string described = CallStaticBytes("FormChecks", "Describe", form);
        const std::string head = described.substr(0, described.find('\n'));
        ASSERT_EQ(0u, head.find("1 multipart/form-data; boundary=")) << head;
        const std::string boundary = BoundaryOf(head);
        const std::string expected = std::string(form) == "multipart"
                                         ? MultipartFormBody(boundary)
                                         : MultipartBody(boundary, {{"nothing", "none.bin", "application/octet-stream", ""}});
        EXPECT_EQ(expected, described.substr(head.size() + 1)) << form;
    }
    EXPECT_EQ("kept True own True length 40 plain True", CallStaticText("FormChecks", "Boundaries"));
    EXPECT_EQ("ArgumentNullException ArgumentNullException ArgumentNullException ArgumentNullException "
              "ArgumentNullException ArgumentNullException ArgumentNullException",
              CallStaticText("FormChecks", "Refusals"));
}

TEST_F(WebRequestScriptTest, EscapedUrlTextReadsBackAsItWasAndOnlyWholeEscapesAreRead)
{
    struct Row
    {
        const char* text;
        const char* escaped;
    };
    const Row rows[] = {
        {"", ""},
        {"a b", "a+b"},
        {"AZaz09-_.*", "AZaz09-_.*"},
        // The neighbours of the letters and digits kept.
        {"@[`{/:", "%40%5B%60%7B%2F%3A"},
        {"~!'()\r\n", "%7E%21%27%28%29%0D%0A"},
        {"\xC3\xA9/?=&+%", "%C3%A9%2F%3F%3D%26%2B%25"},
        // A character beyond the first plane: its pair of surrogates as one character's four bytes.
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.escaped, CallStaticText("FormChecks", "Escape", {row.text})) << row.text;
        EXPECT_EQ(row.text, CallStaticText("FormChecks", "Unescape", {row.escaped})) << row.escaped;
    }
    const Row unescaped[] = {
        {"\xC3\xA9", "%c3%a9"},
        // A "%" without two hexadecimal digits after it stays as it is.
        {"100%", "100%"},
        {"%4", "%4"},
        {"%zz%", "%zz%"},
        {"A%2", "%41%2"},
        {"//%0g%G0", "%2f%2F%0g%G0"},
        // Characters that were never escaped stay, beside those that were.
        {"\xC3\xA9  \xF0\x9F\x98\x80x", "\xC3\xA9+%20%F0%9F%98%80x"},
    };
    for (const Row& row : unescaped)
        EXPECT_EQ(row.text, CallStaticText("FormChecks", "Unescape", {row.escaped})) << row.escaped;
    EXPECT_EQ("%E9%00 \xC3\xA9", CallStaticText("FormChecks", "InUtf16", {"\xC3\xA9"}));
}

// Each shortcut of the web request against a server that answers with the method it got: what the
// server received (method, body, content type, chunked or not) and what the script reads back (the
// handlers the shortcut made, the code, the text, the two kinds of error). POST bodies go chunked
// (the request's default) unless empty; PUT bodies with their length; an upload without a content
// type of its own goes as "application/octet-stream".
TEST_F(WebRequestScriptTest, EachShortcutSendsItsMethodBodyAndTypeAndReadsItsAnswer)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        if (request.target == "/missing")
            return Reply(404, "no such page");
        HttpReply reply = Reply(200, request.method == "HEAD" ? "" : "got " + request.method);
        reply.neverAnswer = request.target == "/never";
        return reply;
    });
    struct Row
    {
        const char* kind;
        const char* path;
        const char* method;
        std::string body;
        std::string contentType;
        bool chunked;
        std::string described;
    };
    const std::string buffer = "DownloadHandlerBuffer";
    const std::string urlEncoded = kUrlEncoded;
    const Row rows[] = {
        {"get", "/get", "GET", "", "", false, "GET|" + buffer + "|none|200|got GET|False|False"},
        {"post text", "/post", "POST", "name=bob&score=3 \xC3\xA9", urlEncoded, true,
         "POST|" + buffer + "|" + urlEncoded + "|200|got POST|False|False"},
        {"post form", "/post", "POST", kEscapesBody, urlEncoded, true, "POST|" + buffer + "|" + urlEncoded + "|200|got POST|False|False"},
        {"post multipart", "/post", "POST", "", "multipart", true, ""},
        {"post fields", "/post", "POST", "level=3-b&who=a+b", urlEncoded, true,
         "POST|" + buffer + "|" + urlEncoded + "|200|got POST|False|False"},
        {"post empty", "/post", "POST", "", urlEncoded, false, "POST|" + buffer + "|" + urlEncoded + "|200|got POST|False|False"},
        {"put bytes", "/put", "PUT", "\x01\x02\x03", "application/octet-stream", false, "PUT|" + buffer + "||200|got PUT|False|False"},
        {"put text", "/put", "PUT", "\xC3\xA9", "application/octet-stream", false, "PUT|" + buffer + "||200|got PUT|False|False"},
        {"put empty", "/put", "PUT", "", "application/octet-stream", false, "PUT|" + buffer + "||200|got PUT|False|False"},
        {"delete", "/delete", "DELETE", "", "", false, "DELETE|none|none|200||False|False"},
        {"head", "/head", "HEAD", "", "", false, "HEAD|none|none|200||False|False"},
        // The two kinds of error: the server's answer, and none in time.
        {"get", "/missing", "GET", "", "", false, "GET|" + buffer + "|none|404|no such page|False|True"},
        {"timed out", "/never", "GET", "", "", false, "GET|" + buffer + "|none|0||True|False"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const size_t before = server.RequestCount();
        CallStatic("ShortcutChecks", "Start", {row.kind, server.Url(row.path)});
        ASSERT_TRUE(PumpUntil([] { return CallStaticBoolean("ShortcutChecks", "IsDone"); }));
        const std::string described = CallStaticText("ShortcutChecks", "Describe");
        CallStatic("ShortcutChecks", "Finish");
        ASSERT_EQ(before + 1, server.RequestCount());
        const HttpRequestRecord received = server.Requests().back();
        EXPECT_EQ(row.method, received.method);
        EXPECT_EQ(row.path, received.target);
        EXPECT_EQ(row.chunked, received.chunked);
        // A DELETE goes as a PUT of its own verb: with the length of its empty body.
        const bool uploads = row.method != std::string("GET") && row.method != std::string("HEAD");
        EXPECT_EQ(uploads && !row.chunked ? std::to_string(row.body.size()) : "", received.Header("Content-Length"));
        if (row.contentType == "multipart")
        {
            const std::string type = received.Header("Content-Type");
            ASSERT_EQ(0u, type.find("multipart/form-data; boundary=")) << type;
            EXPECT_EQ(MultipartFormBody(BoundaryOf(type)), received.body);
            EXPECT_EQ("POST|" + buffer + "|" + type + "|200|got POST|False|False", described);
            continue;
        }
        EXPECT_EQ(row.body, received.body);
        EXPECT_EQ(row.contentType, received.Header("Content-Type"));
        EXPECT_EQ(row.described, described);
    }
}

TEST_F(WebRequestScriptTest, AScriptSetsATimeoutOfWholeSecondsOnlyBeforeTheRequestIsSent)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "sent"); });
    EXPECT_EQ("0 5 0 InvalidOperationException:ZanthWebRequest has already been sent and its timeout cannot be altered",
              CallStaticText("ShortcutChecks", "Timeouts", {server.Url("/sent")}));
}

} // namespace
