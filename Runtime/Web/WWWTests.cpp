// The download object's shared rules over a scripted download: readiness and its messages, the
// error rule with a failed bundle stream, the reference count, the release from scripts with and
// without the job pool, and the transport hook.

#include "Runtime/Web/WWW.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
std::atomic<int> g_DestroyedDownloads{0};

class CountedDownload : public ScriptedWWW
{
public:
    explicit CountedDownload(const char* url, int32_t kind = kWWWKindPlain) : ScriptedWWW(url, kind) {}
    ~CountedDownload() override { g_DestroyedDownloads.fetch_add(1); }
};

CountedDownload* NewDownload(const char* url, int32_t kind = kWWWKindPlain)
{
    return ZANTH_NEW(CountedDownload, kMemWebRequest)(url, kind);
}

// A bundle stream whose state the test sets; it counts the references the download holds.
class FakeBundleStream : public WWWBundleStream
{
public:
    bool IsDone() override { return done; }
    bool HasFailed() override { return failed; }
    std::string GetErrorText() override { return failed ? errorText : std::string(); }
    bool WritesToCache() override { return writesToCache; }
    void SetThreadPriority(int32_t priority) override { this->priority = priority; }
    void WaitUntilComplete() override {}
    int32_t GetAssetBundleID() override { return 0; }
    void Retain() override { ++references; }
    void Release() override { --references; }

    bool done = false;
    bool failed = false;
    bool writesToCache = false;
    std::string errorText;
    int32_t priority = -1;
    int references = 0;
};

const char* const kErrorPrefix =
    "You are trying to load data from a www stream which had the following error when downloading.\n";

TEST(WWWDownload, CheckDataReadyTestsTheErrorFirstAndTakesFileURLsInAnyCase)
{
    struct Row
    {
        const char* url;
        bool done;
        const char* error;
        bool expected;
        std::string logged;
    };
    const Row rows[] = {
        {"http://host/a", true, nullptr, true, ""},
        {"http://host/a", false, nullptr, false, WWWMessages::kNotCompleted},
        {"http://host/a", true, "404 Not Found", false, std::string(kErrorPrefix) + "404 Not Found"},
        {"http://host/a", false, "Cannot resolve", false, std::string(kErrorPrefix) + "Cannot resolve"},
        // Local files may be read before their transfer ends, in any letter case of the scheme...
        {"file:///data/a", false, nullptr, true, ""},
        {"FILE:///data/a", false, nullptr, true, ""},
        {"File:///data/a", false, nullptr, true, ""},
        // ...but a failed one is refused like any other.
        {"file:///data/a", true, "Couldn't read a file:// file", false,
         std::string(kErrorPrefix) + "Couldn't read a file:// file"},
        {"files:/x", false, nullptr, false, WWWMessages::kNotCompleted},
    };
    for (const Row& row : rows)
    {
        CountedDownload* download = NewDownload(row.url);
        download->done = row.done;
        if (row.error != nullptr)
            download->SetError(row.error);
        LogCapture log;
        EXPECT_EQ(row.expected, download->CheckDataReady()) << row.url << " " << row.done;
        if (!row.logged.empty())
            EXPECT_EQ(1, log.Count(row.logged.c_str())) << row.url << " " << row.done;
        else
            EXPECT_TRUE(log.Entries().empty()) << row.url << " " << row.done;
        download->Release();
    }
}

TEST(WWWDownload, AFailedBundleStreamBecomesTheErrorAndDecidesDoneAndCaching)
{
    FakeBundleStream stream;
    CountedDownload* download = NewDownload("http://host/b.bundle");
    download->done = true;
    EXPECT_TRUE(download->IsDone());
    EXPECT_FALSE(download->WritesToCache());
    download->AttachBundleStream(&stream);
    EXPECT_EQ(1, stream.references);
    // While a stream exists it decides: done and caching are its answers, not the transfer's.
    EXPECT_FALSE(download->IsDone());
    stream.writesToCache = true;
    EXPECT_TRUE(download->WritesToCache());
    EXPECT_EQ(nullptr, download->GetError());

    stream.failed = true;
    stream.done = true;
    stream.errorText = "CRC Mismatch";
    const char* error = download->GetError();
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("CRC Mismatch URL: http://host/b.bundle", error);
    // From then on the download's own text answers, even when the stream would say otherwise.
    stream.errorText = "something else";
    EXPECT_EQ(error, download->GetError());
    EXPECT_STREQ("CRC Mismatch URL: http://host/b.bundle", download->GetError());
    download->Release();
    EXPECT_EQ(0, stream.references);
}

TEST(WWWDownload, AReplacedErrorLeavesTheEarlierTextReadable)
{
    CountedDownload* download = NewDownload("http://host/a");
    EXPECT_EQ(nullptr, download->GetError());
    download->SetError("404 Not Found");
    const char* first = download->GetError();
    download->SetError("WWW request was cancelled");
    EXPECT_STREQ("404 Not Found", first);
    EXPECT_STREQ("WWW request was cancelled", download->GetError());
    download->Release();
}

TEST(WWWDownload, NewDownloadsStartAtTheDefaultPriorityWithOneReference)
{
    CountedDownload* download = NewDownload("http://host/a");
    EXPECT_EQ(2, download->GetThreadPriority());
    EXPECT_EQ(1, download->GetReferenceCount());
    EXPECT_EQ(nullptr, download->GetAttachedObject());
    download->Release();
}

TEST(WWWDownload, WithoutAJobPoolTheScriptReleaseCancelsAndReleasesAtOnce)
{
    ASSERT_FALSE(HasJobWorkerPool());
    g_DestroyedDownloads = 0;
    CountedDownload* download = NewDownload("http://host/a");
    download->done = false;
    download->Retain();
    ReleaseWWW(download, true);
    EXPECT_EQ(1, download->cancels);
    EXPECT_STREQ("WWW request was cancelled", download->GetError());
    EXPECT_EQ(1, download->GetReferenceCount());
    ReleaseWWW(download, false);
    EXPECT_EQ(1, g_DestroyedDownloads.load());
    ReleaseWWW(nullptr, true);
    EXPECT_EQ(1, g_DestroyedDownloads.load());
}

TEST(WWWDownload, WithAJobPoolTheScriptReleaseWithCancelRunsOnAJob)
{
    CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
    g_DestroyedDownloads = 0;
    // A plain download goes to a worker; the caller returns without waiting for it.
    CountedDownload* plain = NewDownload("http://host/a");
    ReleaseWWW(plain, true);
    testwait::Until([&] { return g_DestroyedDownloads.load() != 0; });
    EXPECT_EQ(1, g_DestroyedDownloads.load());
    // A cached download's job waits for the main thread.
    CountedDownload* cached = NewDownload("http://host/b", kWWWKindCached);
    cached->Retain();
    ReleaseWWW(cached, true);
    // The workers have all gone back to sleep, and left the job for the main thread.
    testwait::Until([] { return GetJobWorkerPool()->GetAwakeWorkerCount() == 0; });
    EXPECT_EQ(0, cached->cancels);
    EXPECT_TRUE(RunOneMainThreadJobGroup());
    EXPECT_EQ(1, cached->cancels);
    EXPECT_EQ(1, cached->GetReferenceCount());
    cached->Release();
    EXPECT_EQ(2, g_DestroyedDownloads.load());
    DestroyMainJobWorkerPool();
}

WWW* CreateScripted(const char* url, const void*, int32_t bodyLength, const WWWHeaders& headers, bool storeInCache,
                    const Hash128& versionHash, uint32_t crc)
{
    CountedDownload* download = NewDownload(url);
    download->data.assign(static_cast<size_t>(bodyLength > 0 ? bodyLength : 0), 7);
    download->responseHeaders = std::to_string(headers.size()) + (storeInCache ? " cached " : " plain ") +
                                std::to_string(versionHash.hashData.u32[0]) + " " + std::to_string(crc);
    return download;
}

WWW* CreateScriptedCached(const char* url, const Hash128& versionHash, uint32_t crc)
{
    CountedDownload* download = NewDownload(url, kWWWKindCached);
    download->responseHeaders = std::to_string(versionHash.hashData.u32[3]) + " " + std::to_string(crc);
    return download;
}

TEST(WWWDownload, DownloadsComeFromTheInstalledTransportAndNoneWithout)
{
    {
        LogCapture log;
        EXPECT_EQ(nullptr, CreateWWW("http://host/a", nullptr, -1, WWWHeaders()));
        EXPECT_EQ(nullptr, CreateCachedWWW("http://host/a", Hash128(1, 2), 7));
        EXPECT_EQ(2, log.Count(WWWMessages::kNoTransport));
    }
    SetWWWTransport(WWWTransport{&CreateScripted, &CreateScriptedCached});
    WWWHeaders headers;
    headers["A"] = "1";
    Hash128 version;
    version.hashData.u32[0] = 0xdeadbeefu;
    version.hashData.u32[3] = 0x80000000u;
    WWW* plain = CreateWWW("http://host/plain", "abc", 3, headers, true, version, 9);
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("http://host/plain", plain->GetUrl());
    EXPECT_EQ(3u, plain->WaitAndGetSize());
    EXPECT_EQ("1 cached 3735928559 9", plain->GetResponseHeaders());
    WWW* cached = CreateCachedWWW(nullptr, version, 11);
    ASSERT_NE(nullptr, cached);
    EXPECT_STREQ("", cached->GetUrl());
    EXPECT_EQ(kWWWKindCached, cached->GetKind());
    EXPECT_EQ("2147483648 11", cached->GetResponseHeaders());
    plain->Release();
    cached->Release();
    SetWWWTransport(WWWTransport{nullptr, nullptr});
}

TEST(WWWDownload, SchemePrefixesCompareAsciiLettersWithoutCase)
{
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("HtTp://x", "http://"));
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("file://", "file://"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("file:/", "file://"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase(nullptr, "file://"));
    // Only ASCII letters fold: a byte above 0x7F never matches a letter.
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("\xC6ile://", "file://"));
    // Both ends of the alphabet fold; the characters beside them do not.
    EXPECT_TRUE(StartsWithIgnoringAsciiCase("AZaz", "azAZ"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("@", "`"));
    EXPECT_FALSE(StartsWithIgnoringAsciiCase("[", "{"));
}
} // namespace
