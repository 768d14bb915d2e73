// The download object's own rules over a scripted download: the reference count, the release from
// scripts, the transport hook and the answer and messages of HasDownloadedOK.

#include "Runtime/Web/WWW.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
int g_DestroyedDownloads = 0;

class ScriptedDownload : public WWW
{
public:
    explicit ScriptedDownload(const char* url) : m_Url(url) {}
    ~ScriptedDownload() override { ++g_DestroyedDownloads; }

    const uint8_t* GetData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    const uint8_t* GetDataSoFar() override { return nullptr; }
    bool IsDone() override { return done; }
    float GetProgress() override { return 0.0f; }
    float GetUploadProgress() override { return 0.0f; }
    const char* GetError() override { return error; }
    const char* GetUrl() override { return m_Url.c_str(); }
    const char* GetResponseHeaders() override { return ""; }

    bool done = false;
    const char* error = nullptr;

private:
    std::string m_Url;
};

ScriptedDownload* NewDownload(const char* url)
{
    return ZANTH_NEW(ScriptedDownload, kMemWebRequest)(url);
}

TEST(WWWDownload, HasDownloadedOKAnswersAndExplainsEachState)
{
    struct Row
    {
        const char* url;
        bool done;
        const char* error;
        bool expected;
        const char* logged;
    };
    const Row rows[] = {
        {"http://host/a", true, nullptr, true, nullptr},
        {"http://host/a", false, nullptr, false, WWWMessages::kNotCompleted},
        {"http://host/a", true, "404 Not Found",  false,
         "You are trying to load data from a www stream which had the following error when downloading.\n404 Not Found"},
        {"http://host/a", false, "Cannot resolve", false,
         "You are trying to load data from a www stream which had the following error when downloading.\nCannot resolve"},
        // Local files count as downloaded whatever the transfer says.
        {"file:///data/a", false, nullptr, true, nullptr},
        {"file:///data/a", true, "failed", true, nullptr},
    };
    for (const Row& row : rows)
    {
        ScriptedDownload* download = NewDownload(row.url);
        download->done = row.done;
        download->error = row.error;
        LogCapture log;
        EXPECT_EQ(row.expected, download->HasDownloadedOK()) << row.url << " " << row.done;
        if (row.logged != nullptr)
            EXPECT_EQ(1, log.Count(row.logged)) << row.url << " " << row.done;
        else
            EXPECT_TRUE(log.Entries().empty()) << row.url << " " << row.done;
        download->Release();
    }
}

TEST(WWWDownload, TheLastReleaseDestroysAndScriptReleasesWithoutAPoolAreImmediate)
{
    g_DestroyedDownloads = 0;
    ScriptedDownload* download = NewDownload("http://host/a");
    download->Retain();
    EXPECT_EQ(2, download->GetReferenceCount());
    WWW::ReleaseFromScript(download, true);
    EXPECT_EQ(0, g_DestroyedDownloads);
    EXPECT_EQ(1, download->GetReferenceCount());
    WWW::ReleaseFromScript(download, false);
    EXPECT_EQ(1, g_DestroyedDownloads);
    WWW::ReleaseFromScript(nullptr, true);
    EXPECT_EQ(1, g_DestroyedDownloads);
}

const char* g_CreatedUrl = nullptr;
int32_t g_CreatedLength = 0;
uint32_t g_CachedVersion[4] = {};

WWW* CreateScripted(const char* url, const void*, int32_t postLength, const WWWHeaders&)
{
    g_CreatedUrl = url;
    g_CreatedLength = postLength;
    return NewDownload(url);
}

WWW* CreateScriptedCached(const char* url, const uint32_t version[4], uint32_t)
{
    g_CreatedUrl = url;
    for (int i = 0; i < 4; ++i)
        g_CachedVersion[i] = version[i];
    return NewDownload(url);
}

TEST(WWWDownload, DownloadsComeFromTheInstalledTransportAndNoneWithout)
{
    {
        LogCapture log;
        EXPECT_EQ(nullptr, WWW::Create("http://host/a", nullptr, -1, WWWHeaders()));
        const uint32_t version[4] = {1, 2, 3, 4};
        EXPECT_EQ(nullptr, WWW::CreateCached("http://host/a", version, 7));
        EXPECT_EQ(2, log.Count(WWWMessages::kNoTransport));
    }
    SetWWWTransport(WWWTransport{&CreateScripted, &CreateScriptedCached});
    WWW* plain = WWW::Create("http://host/plain", nullptr, -1, WWWHeaders());
    ASSERT_NE(nullptr, plain);
    EXPECT_STREQ("http://host/plain", g_CreatedUrl);
    EXPECT_EQ(-1, g_CreatedLength);
    const uint32_t version[4] = {0xdeadbeefu, 2, 3, 0x80000000u};
    WWW* cached = WWW::CreateCached(nullptr, version, 9);
    ASSERT_NE(nullptr, cached);
    EXPECT_STREQ("", g_CreatedUrl);
    EXPECT_EQ(0xdeadbeefu, g_CachedVersion[0]);
    EXPECT_EQ(0x80000000u, g_CachedVersion[3]);
    plain->Release();
    cached->Release();
    SetWWWTransport(WWWTransport{nullptr, nullptr});
}
} // namespace
