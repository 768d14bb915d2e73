// A service handler's folders, its file store and its conditional downloads against a local
// server: the ETag decides whether a download changed the file, a 304 keeps it, downloads run one
// at a time in order, and reads run on the worker when asked.

#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using namespace cloudtest;

struct Finished
{
    std::string fileName;
    std::string etag;
    bool changed;
    int32_t status;
    size_t serverRequests;
};

class RecordingServiceListener : public CloudServiceListener
{
public:
    void OnDownloadFinished(const std::string& fileName, const std::string& etag, bool changed,
                            int32_t statusCode) override
    {
        downloads.push_back(Finished{fileName, etag, changed, statusCode, server != nullptr ? server->RequestCount() : 0});
    }
    void OnFileRead(const std::string& fileName, const std::string& content, bool success) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        reads.push_back(fileName + "=" + content + (success ? ":1" : ":0"));
    }
    std::vector<std::string> Reads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reads;
    }
    webtest::LocalHttpServer* server = nullptr;
    std::vector<Finished> downloads;
    std::mutex mutex;
    std::vector<std::string> reads;
};

class CloudServiceHandlerTest : public CloudTest
{
protected:
    std::string Service() const { return m_Folder / "Zanth/project/Analytics"; }
    ScopedHandler m_Handler;
    RecordingServiceListener m_Listener;
};

TEST_F(CloudServiceHandlerTest, StartMakesTheFoldersAndItsFlagsClearThem)
{
    EXPECT_EQ(m_Handler.operator->(), m_Handler->SetListener(&m_Listener));
    EXPECT_EQ(0, m_Handler->WriteFile("values", "x"));
    ASSERT_EQ(1, m_Handler->Start("project", 0));
    EXPECT_EQ(0, m_Handler->Start("project", 0));
    EXPECT_EQ(Service(), m_Handler->GetServiceFolder());
    EXPECT_EQ(Service() + "/ArchivedEvents", m_Handler->GetArchiveFolder());
    EXPECT_TRUE(filetest::IsDirectoryForTest(Service() + "/ArchivedEvents"));
    ASSERT_EQ(1, m_Handler->WriteFile("values", "kept"));
    ASSERT_EQ(0, mkdir((Service() + "/ArchivedEvents/1.00000000").c_str(), 0755));
    m_Handler->Stop();

    ScopedHandler again;
    ASSERT_EQ(1, again->Start("project", kCloudFolderClearArchive));
    EXPECT_TRUE(ListFolders(Service() + "/ArchivedEvents").empty());
    EXPECT_EQ("kept", filetest::ReadFileForTest(Service() + "/values"));
    again->Stop();

    ScopedHandler cleared;
    ASSERT_EQ(1, cleared->Start("project", kCloudFolderClearArchive | kCloudFolderClearService));
    EXPECT_FALSE(filetest::ExistsForTest(Service() + "/values"));
    EXPECT_TRUE(filetest::IsDirectoryForTest(Service() + "/ArchivedEvents"));
}

TEST_F(CloudServiceHandlerTest, WithoutAPersistentPathTheFoldersGoBelowTheCachePath)
{
    SetCloudServiceFolderFunctions(CloudServiceFolderFunctions{&NoFolder, &ServiceBaseForTests});
    ScopedHandler editor(kCloudServiceEditor);
    ASSERT_EQ(1, editor->Start("p", 0));
    EXPECT_EQ(m_Folder / "Zanth/p/Editor", editor->GetServiceFolder());
    EXPECT_TRUE(filetest::IsDirectoryForTest(m_Folder / "Zanth/p/Editor/ArchivedEvents"));
    // An editor handler is never stepped.
    EXPECT_TRUE(editor->Update());
}

TEST_F(CloudServiceHandlerTest, FilesAreWrittenWholeAndReadBack)
{
    ASSERT_EQ(1, m_Handler->Start("project", 0));
    std::string out = "unchanged";
    EXPECT_EQ(0, m_Handler->ReadFile("missing", out));
    ASSERT_EQ(1, m_Handler->WriteFile("sub/values", "a longer content"));
    ASSERT_EQ(1, m_Handler->WriteFile("sub/values", "short"));
    EXPECT_EQ(1, m_Handler->ReadFile("sub/values", out));
    EXPECT_EQ("short", out);
    ASSERT_EQ(1, m_Handler->WriteFile("empty", "", 0));
    out = "unchanged";
    EXPECT_EQ(0, m_Handler->ReadFile("empty", out));
    EXPECT_EQ("unchanged", out);
    EXPECT_EQ(0, m_Handler->WriteFile("sub", "a folder is there"));

    m_Handler->SetListener(&m_Listener);
    ASSERT_EQ(1, m_Handler->ReadFileAsync("sub/values"));
    ASSERT_EQ(1, m_Handler->ReadFileAsync("missing"));
    WaitForWorker(m_Handler->GetScheduler());
    EXPECT_EQ((std::vector<std::string>{"sub/values=short:1", "missing=:0"}), m_Listener.Reads());
    m_Handler->Stop();
    EXPECT_EQ(0, m_Handler->ReadFileAsync("sub/values"));
    EXPECT_EQ(0, m_Handler->ReadFile("sub/values", out));
}

TEST_F(CloudServiceHandlerTest, AnETagDecidesWhetherTheDownloadChangedTheFile)
{
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord& request) {
        if (request.Header("If-None-Match") == "abc")
            return webtest::Reply(304, "", {{"ETag", "abc"}});
        return webtest::Reply(200, "{\"connect\":1}", {{"ETag", "abc"}});
    });
    m_Listener.server = &server;
    m_Handler->SetListener(&m_Listener);
    ASSERT_EQ(0, m_Handler->DownloadFile("config", server.Url("/config"), nullptr));
    ASSERT_EQ(1, m_Handler->Start("project", 0));
    ASSERT_EQ(1, m_Handler->DownloadFile("config", server.Url("/config"), nullptr));
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Listener.downloads.size() == 1; }));
    EXPECT_EQ("config", m_Listener.downloads[0].fileName);
    EXPECT_EQ("abc", m_Listener.downloads[0].etag);
    EXPECT_TRUE(m_Listener.downloads[0].changed);
    EXPECT_EQ(200, m_Listener.downloads[0].status);
    EXPECT_EQ("{\"connect\":1}", filetest::ReadFileForTest(Service() + "/config"));

    // The stored ETag goes back as the condition, exactly.
    const CloudHeaderMap condition = {{"If-None-Match", m_Listener.downloads[0].etag}};
    ASSERT_EQ(1, m_Handler->DownloadFile("config", server.Url("/config"), &condition));
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Listener.downloads.size() == 2; }));
    EXPECT_EQ("abc", server.Requests()[1].Header("If-None-Match"));
    EXPECT_FALSE(m_Listener.downloads[1].changed);
    EXPECT_EQ(304, m_Listener.downloads[1].status);
    EXPECT_EQ("{\"connect\":1}", filetest::ReadFileForTest(Service() + "/config"));
    EXPECT_EQ(0u, m_Handler->GetDownloadCount());
}

TEST_F(CloudServiceHandlerTest, DownloadsRunOneAtATimeAndMatchTheConditionByItsExactName)
{
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord& request) {
        if (request.target == "/slow")
        {
            webtest::HttpReply reply = webtest::Reply(200, "slow body", {{"etag", "xyz"}});
            reply.pieceSize = 3;
            reply.pieceDelayMs = 40;
            return reply;
        }
        return webtest::Reply(200, "plain");
    });
    m_Listener.server = &server;
    m_Handler->SetListener(&m_Listener);
    ASSERT_EQ(1, m_Handler->Start("project", 0));
    const CloudHeaderMap otherSpelling = {{"if-none-match", "xyz"}};
    ASSERT_EQ(1, m_Handler->DownloadFile("first", server.Url("/slow"), &otherSpelling));
    ASSERT_EQ(1, m_Handler->DownloadFile("second", server.Url("/plain"), nullptr));
    EXPECT_EQ(0, m_Handler->DownloadFile("", server.Url("/plain"), nullptr));
    ASSERT_TRUE(StepUntil(*m_Handler, [&] { return m_Listener.downloads.size() == 2; }));
    EXPECT_EQ("first", m_Listener.downloads[0].fileName);
    EXPECT_EQ(1u, m_Listener.downloads[0].serverRequests);
    EXPECT_EQ("xyz", m_Listener.downloads[0].etag);
    EXPECT_TRUE(m_Listener.downloads[0].changed);
    EXPECT_EQ("second", m_Listener.downloads[1].fileName);
    EXPECT_EQ("", m_Listener.downloads[1].etag);
    EXPECT_TRUE(m_Listener.downloads[1].changed);
    EXPECT_EQ("slow body", filetest::ReadFileForTest(Service() + "/first"));
    EXPECT_EQ("plain", filetest::ReadFileForTest(Service() + "/second"));
}
} // namespace
