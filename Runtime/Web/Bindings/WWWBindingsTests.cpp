// The WWW bindings, driven by Testing/WWWBindingScripts.cs over a download transport of the test's
// own: each download it makes answers what the test scripted and records what it was made with. The
// test keeps a reference of its own on every download, so it sees the script's release.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Web/Bindings/Testing/WebBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Web/AudioStreamSource.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
const bool g_TextureClassesForWWWTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
const bool g_AssetBundleClassForWWWTests = AddCoreClassHookInstallerForTests(&AssetBundle::InstallClassHooks);
const bool g_AudioClassesForWWWTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioClasses);

// A PNG of the size, every pixel opaque grey.
std::vector<uint8_t> EncodedPNG(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0x80);
    dynamic_array<uint8_t> png(kMemTest);
    EXPECT_TRUE(EncodeImageToPNG(ImageView(width, height, width * 4, kTexFormatRGBA32, pixels.data()), png));
    return std::vector<uint8_t>(png.begin(), png.end());
}

// What the next download answers.
struct WWWScript
{
    bool done = true;
    const char* error = nullptr;
    std::vector<uint8_t> data;
    const char* responseHeaders = "Content-Type: text/plain";
    float progress = 1.0f;
    float uploadProgress = 0.5f;
    // The bytes received so far, when not those of the data (-1).
    int64_t sizeSoFar = -1;
};

class TestDownload : public ScriptedWWW
{
public:
    TestDownload(const char* url, const WWWScript& script, int32_t kind) : ScriptedWWW(url, kind), m_Holder(*this)
    {
        done = script.done;
        if (script.error != nullptr)
            SetError(script.error);
        data = script.data;
        responseHeaders = script.responseHeaders;
        progress = script.progress;
        uploadProgress = script.uploadProgress;
        m_SizeSoFar = script.sizeSoFar;
        AttachBundleStream(&m_Holder);
    }
    uint32_t GetSizeSoFar() override
    {
        return m_SizeSoFar >= 0 ? static_cast<uint32_t>(m_SizeSoFar) : ScriptedWWW::GetSizeSoFar();
    }
    // The holder goes before the base would release it.
    ~TestDownload() override { AttachBundleStream(nullptr); }

    std::vector<uint8_t> postData;
    int32_t postLength = 0;
    WWWHeaders headers;
    Hash128 version;
    uint32_t crc = 0;
    AssetBundle* bundle = nullptr;

private:
    int64_t m_SizeSoFar;
    // The bundle stream of the test's bundle: done with the download, it hands out the bundle set.
    class BundleHolder : public WWWBundleStream
    {
    public:
        explicit BundleHolder(TestDownload& owner) : m_Owner(owner) {}
        bool IsDone() override { return m_Owner.done; }
        bool HasFailed() override { return false; }
        std::string GetErrorText() override { return std::string(); }
        bool WritesToCache() override { return false; }
        void SetThreadPriority(int32_t) override {}
        void WaitUntilComplete() override {}
        int32_t GetAssetBundleID() override { return m_Owner.bundle != nullptr ? m_Owner.bundle->GetInstanceID() : 0; }
        void Retain() override {}
        void Release() override {}

    private:
        TestDownload& m_Owner;
    };
    BundleHolder m_Holder;
};

WWWScript g_NextDownload;
std::vector<TestDownload*> g_Downloads;

WWW* CreateTestDownload(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers, bool,
                        const Hash128&, uint32_t)
{
    TestDownload* download = ZANTH_NEW(TestDownload, kMemWebRequest)(url, g_NextDownload, kWWWKindPlain);
    download->postLength = postLength;
    if (postData != nullptr && postLength > 0)
        download->postData.assign(static_cast<const uint8_t*>(postData), static_cast<const uint8_t*>(postData) + postLength);
    download->headers = headers;
    download->Retain();
    g_Downloads.push_back(download);
    return download;
}

WWW* CreateTestCachedDownload(const char* url, const Hash128& version, uint32_t crc)
{
    TestDownload* download = ZANTH_NEW(TestDownload, kMemWebRequest)(url, g_NextDownload, kWWWKindCached);
    download->version = version;
    download->crc = crc;
    download->Retain();
    g_Downloads.push_back(download);
    return download;
}

class WWWBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        g_NextDownload = WWWScript();
        SetWWWTransport(WWWTransport{&CreateTestDownload, &CreateTestCachedDownload});
    }
    void TearDown() override
    {
        SetWWWTransport(WWWTransport{nullptr, nullptr});
        for (TestDownload* download : g_Downloads)
            download->Release();
        g_Downloads.clear();
        ObjectBindingTest::TearDown();
    }

    static ScriptingObjectPtr Make(const char* url)
    {
        return CallTestStatic("WWWBindingChecks", "Make", 1, [url](ManagedArgumentList& arguments) { arguments.AddString(url); });
    }
    static std::string On(const char* method, ScriptingObjectPtr www)
    {
        return CallTestString("WWWBindingChecks", method, 1, [www](ManagedArgumentList& arguments) { arguments.AddObject(www); });
    }
    static void Dispose(ScriptingObjectPtr www, bool cancel)
    {
        CallTestStatic("WWWBindingChecks", "Dispose", 2, [=](ManagedArgumentList& arguments) {
            arguments.AddObject(www);
            arguments.AddBoolean(cancel);
        });
    }
};

TEST_F(WWWBindingsTest, AFinishedDownloadAnswersThroughItsQueries)
{
    g_NextDownload.data = {1, 2, 3};
    ScriptingObjectPtr www = Make("http://host/file");
    ASSERT_EQ(1u, g_Downloads.size());
    // The script's reference and the test's.
    EXPECT_EQ(2, g_Downloads[0]->GetReferenceCount());
    EXPECT_EQ(-1, g_Downloads[0]->postLength);
    EXPECT_TRUE(g_Downloads[0]->headers.empty());
    // A new download starts at thread priority 2.
    EXPECT_EQ("True|null|http://host/file|Content-Type: text/plain|1|0.5|3|3|[1,2,3]|2", On("Describe", www));
    EXPECT_EQ("4", CallTestString("WWWBindingChecks", "SetPriority", 2, [www](ManagedArgumentList& arguments) {
                  arguments.AddObject(www);
                  arguments.AddInt(4);
              }));
    EXPECT_EQ(4, g_Downloads[0]->GetThreadPriority());
}

// The bytes downloaded are an int, of a count that reaches 4 GiB - 1: past 2 GiB - 1 they read as
// the largest an int holds instead of wrapping around to a negative count.
TEST_F(WWWBindingsTest, BytesDownloadedStopAtTheLargestIntInsteadOfWrapping)
{
    const struct
    {
        int64_t received;
        const char* read;
    } cases[] = {{0, "0"},
                 {300, "300"},
                 {2147483646, "2147483646"},
                 {2147483647, "2147483647"},
                 {2147483648, "2147483647"},
                 {4294966798, "2147483647"},
                 {4294967295, "2147483647"}};
    for (const auto& c : cases)
    {
        g_NextDownload.sizeSoFar = c.received;
        EXPECT_EQ(c.read, On("BytesDownloaded", Make("http://host/large"))) << c.received;
    }
}

TEST_F(WWWBindingsTest, UnfinishedAndFailedDownloadsGiveTheirEmptyAnswers)
{
    g_NextDownload.done = false;
    g_NextDownload.data = {7, 8};
    ScriptingObjectPtr running = Make("http://host/running");
    {
        LogCapture log;
        EXPECT_EQ("0", On("Size", running));
        EXPECT_EQ("[]", On("BytesOf", running));
        EXPECT_EQ(2, log.Count(WWWMessages::kNotCompleted));
    }
    g_NextDownload.done = true;
    g_NextDownload.error = "404 Not Found";
    g_NextDownload.data = {9};
    ScriptingObjectPtr failed = Make("http://host/failed");
    {
        LogCapture log;
        // A failed download still shows what it received, without a message; its size does not.
        EXPECT_EQ("[9]", On("BytesOf", failed));
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ("0", On("Size", failed));
        EXPECT_EQ(1, log.Count("You are trying to load data from a www stream which had the following error when "
                               "downloading.\n404 Not Found"));
    }
}

TEST_F(WWWBindingsTest, ACachedDownloadGetsTheVersionAndRefusesByteReads)
{
    ScriptingObjectPtr www = CallTestStatic("WWWBindingChecks", "MakeCached", 3, [](ManagedArgumentList& arguments) {
        arguments.AddString("http://host/bundle");
        arguments.AddString("0102030405060708090a0b0c0d0e0f10");
        arguments.AddInt(0x1234);
    });
    ASSERT_EQ(1u, g_Downloads.size());
    EXPECT_EQ(kWWWKindCached, g_Downloads[0]->GetKind());
    EXPECT_EQ(0x04030201u, g_Downloads[0]->version.hashData.u32[0]);
    EXPECT_EQ(0x100f0e0du, g_Downloads[0]->version.hashData.u32[3]);
    EXPECT_EQ(0x1234u, g_Downloads[0]->crc);
    LogCapture log;
    EXPECT_EQ("null", On("BytesOf", www));
    EXPECT_EQ(1, log.Count("WWWCached data can only be accessed using the assetBundle property!"));
}

TEST_F(WWWBindingsTest, HeaderArraysGiveCompletePairsWithTheLaterValueOfAKey)
{
    struct Row
    {
        std::vector<const char*> elements;
        WWWHeaders expected;
    };
    const Row rows[] = {
        {{"A", "1", "B", "2", "A", "3"}, {{"A", "3"}, {"B", "2"}}},
        // A trailing single element is ignored.
        {{"K", "V", "Trailing"}, {{"K", "V"}}},
        {{"Only"}, {}},
        {{}, {}},
    };
    for (const Row& row : rows)
    {
        ScriptingArrayPtr headers = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(),
                                                         sizeof(ScriptingObjectPtr), row.elements.size());
        for (size_t i = 0; i < row.elements.size(); ++i)
            SetScriptingArrayElementRef(headers, i, ScriptingStringNew(row.elements[i]));
        ScriptingArrayPtr post = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_byte_class(), 1, 2);
        static_cast<uint8_t*>(GetScriptingArrayFirstElementPtr(post))[0] = 5;
        static_cast<uint8_t*>(GetScriptingArrayFirstElementPtr(post))[1] = 6;
        const size_t before = g_Downloads.size();
        CallTestStatic("WWWBindingChecks", "MakeWithHeaders", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddString("http://host/post");
            arguments.AddObject(post);
            arguments.AddObject(headers);
        });
        ASSERT_EQ(before + 1, g_Downloads.size());
        EXPECT_EQ(row.expected, g_Downloads.back()->headers) << row.elements.size();
        EXPECT_EQ(2, g_Downloads.back()->postLength);
        EXPECT_EQ((std::vector<uint8_t>{5, 6}), g_Downloads.back()->postData);
    }
}

// A form posts its data under its own content type: url-encoded text fields, multipart once a field
// is binary (the bytes of the form's own rules are held by the web request's tests). A form without
// fields hands over its empty data, which the transport refuses as every empty post.
TEST_F(WWWBindingsTest, AFormGoesAsThePostDataAndContentTypeOfTheDownload)
{
    for (const char* fields : {"none", "text", "binary"})
    {
        const size_t before = g_Downloads.size();
        CallTestStatic("WWWBindingChecks", "MakeWithForm", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddString("http://host/form");
            arguments.AddString(fields);
        });
        ASSERT_EQ(before + 1, g_Downloads.size()) << fields;
        const TestDownload& download = *g_Downloads.back();
        ASSERT_EQ(1u, download.headers.size()) << fields;
        const std::string type = download.headers.begin()->second;
        EXPECT_EQ("Content-Type", download.headers.begin()->first);
        const std::string body(download.postData.begin(), download.postData.end());
        if (std::string(fields) == "binary")
        {
            EXPECT_EQ(0u, type.find("multipart/form-data; boundary=")) << type;
            EXPECT_NE(std::string::npos, body.find("filename=\"shot.png\"\r\nContent-Type: image/png\r\n\r\n\x09\x08\r\n"));
            continue;
        }
        EXPECT_EQ("application/x-www-form-urlencoded", type) << fields;
        EXPECT_EQ(std::string(fields) == "none" ? "" : "who=Ann+B&score=30", body);
        EXPECT_EQ(static_cast<int32_t>(body.size()), download.postLength) << fields;
    }
    EXPECT_EQ("ArgumentNullException:Value cannot be null.\nParameter name: form", CallTestString("WWWBindingChecks", "MakeWithNullForm", 0, [](ManagedArgumentList&) {}));
}

// The dictionary of the response headers: the last response's block (every response of a redirect
// chain starts with its status line), names in upper case and found in any case, repeats joined,
// values without the white space around them; lines without a name are passed over.
TEST_F(WWWBindingsTest, ResponseHeadersHoldTheLastResponsesHeadersByNameInAnyCase)
{
    struct Row
    {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\n\r\nContent-Type: text/plain\r\n\r\nX-Two: a\r\n\r\nx-two: b\r\n\r\n\r\n\r\n",
         "CONTENT-TYPE=text/plain;STATUS=HTTP/1.1 200 OK;X-TWO=a, b;|text/plain"},
        {"HTTP/1.1 302 Found\r\n\r\nLocation: /next\r\n\r\nContent-Type: text/html\r\n\r\n\r\n\r\n"
         "HTTP/1.1 200 OK\r\n\r\nX-New:  spaced out \t\r\n\r\n\r\n\r\n",
         "STATUS=HTTP/1.1 200 OK;X-NEW=spaced out;|none"},
        {"no colon here\r\n:nameless\r\nEmpty:\r\n", "EMPTY=;|none"},
        {"", "|none"},
    };
    for (const Row& row : rows)
    {
        g_NextDownload.responseHeaders = row.text;
        ScriptingObjectPtr www = Make("http://host/headers");
        EXPECT_EQ(row.expected, On("ResponseHeaders", www)) << row.text;
    }
}

TEST_F(WWWBindingsTest, DisposedAndNeverInitialisedObjectsRaiseOnEveryQuery)
{
    const std::string disposed = "NullReferenceException:WWW class has already been disposed.";
    std::string expected;
    for (int i = 0; i < 12; ++i)
        expected += (i == 0 ? "" : "|") + disposed;

    ScriptingObjectPtr www = Make("http://host/file");
    ASSERT_EQ(1u, g_Downloads.size());
    Dispose(www, false);
    // Only the test's reference is left.
    EXPECT_EQ(1, g_Downloads[0]->GetReferenceCount());
    EXPECT_EQ(expected, On("DisposedQueries", www));
    // A second dispose finds nothing to release.
    Dispose(www, false);
    EXPECT_EQ(1, g_Downloads[0]->GetReferenceCount());

    ScriptingObjectPtr blank = CallTestStatic("WWWBindingChecks", "MakeUninitialised", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ(expected, On("DisposedQueries", blank));

    // Without a transport no download is made, and the object answers as disposed.
    SetWWWTransport(WWWTransport{nullptr, nullptr});
    LogCapture log;
    ScriptingObjectPtr none = Make("http://host/none");
    EXPECT_EQ(1, log.Count(WWWMessages::kNoTransport));
    EXPECT_EQ(expected, On("DisposedQueries", none));
}

TEST_F(WWWBindingsTest, GetURLGivesTheTextOnlyOfADownloadCompleteAtOnce)
{
    auto getURL = [](const char* url) {
        return CallTestString("WWWBindingChecks", "GetURL", 1, [url](ManagedArgumentList& arguments) { arguments.AddString(url); });
    };
    g_NextDownload.data = {'h', 'i'};
    g_NextDownload.done = false;
    EXPECT_EQ("\"hi\"", getURL("file:///data/greeting"));
    {
        LogCapture log;
        EXPECT_EQ("\"\"", getURL("http://remote/greeting"));
        EXPECT_EQ(1, log.Count(WWWMessages::kNotCompleted));
    }
    ASSERT_EQ(2u, g_Downloads.size());
    // The binding dropped its reference.
    EXPECT_EQ(1, g_Downloads[0]->GetReferenceCount());
    EXPECT_EQ(1, g_Downloads[1]->GetReferenceCount());
    EXPECT_EQ(-1, g_Downloads[1]->postLength);
}

// A second InitWWW on the same object would otherwise lose the first download's reference for good.
TEST_F(WWWBindingsTest, ADownloadMadeAgainForTheSameObjectReleasesTheFirst)
{
    ScriptingObjectPtr www = Make("http://host/first");
    CallTestStatic("WWWBindingChecks", "Reinit", 2, [www](ManagedArgumentList& arguments) {
        arguments.AddObject(www);
        arguments.AddString("http://host/second");
    });
    ASSERT_EQ(2u, g_Downloads.size());
    EXPECT_EQ(1, g_Downloads[0]->GetReferenceCount());
    EXPECT_EQ(2, g_Downloads[1]->GetReferenceCount());
    EXPECT_EQ("True|null|http://host/second|Content-Type: text/plain|1|0.5|0|0|[]|2", On("Describe", www));
}

struct TextureCase
{
    const char* name;
    bool done;
    bool png;
    int width;
    int height;
    bool logsNotCompleted;
};

// Undecodable bytes and an unfinished download both give the 8 x 8 fallback image.
TEST_F(WWWBindingsTest, TextureIsANewTextureOfTheDownloadedImage)
{
    const TextureCase rows[] = {
        {"png", true, true, 4, 2, false},
        {"garbage", true, false, 8, 8, false},
        {"unfinished", false, true, 8, 8, true},
    };
    for (const TextureCase& row : rows)
    {
        // The non-readable texture keeps no pixels of its own, finished or not.
        for (const bool nonReadable : {false, true})
        {
            SCOPED_TRACE(nonReadable ? "non-readable" : "readable");
            g_NextDownload.done = row.done;
            g_NextDownload.data = row.png ? EncodedPNG(4, 2) : std::vector<uint8_t>{1, 2, 3, 4};
            ScriptingObjectPtr www = Make("http://host/image");
            LogCapture log;
            ScriptingObjectPtr wrapper =
                CallTestStatic("WWWBindingChecks", "TextureOf", 2, [www, nonReadable](ManagedArgumentList& arguments) {
                    arguments.AddObject(www);
                    arguments.AddBoolean(nonReadable);
                });
            Texture2D* texture = static_cast<Texture2D*>(GetScriptingObjectNativePointer(wrapper));
            ASSERT_NE(nullptr, texture) << row.name;
            EXPECT_EQ(row.width, texture->GetDataWidth()) << row.name;
            EXPECT_EQ(row.height, texture->GetDataHeight()) << row.name;
            EXPECT_EQ(!nonReadable, texture->IsReadable()) << row.name;
            EXPECT_EQ(row.logsNotCompleted ? 1 : 0, log.Count(WWWMessages::kNotCompleted)) << row.name;
            DestroyObjectNow(texture);
        }
    }
}

TEST_F(WWWBindingsTest, LoadImageIntoTextureNeedsAReadableFinishedDownloadAndATexture)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    texture->ResetToDefaults();
    ScriptingObjectPtr wrapper = GetManagedWrapper(texture);
    auto loadInto = [](ScriptingObjectPtr www, ScriptingObjectPtr target) {
        return CallTestString("WWWBindingChecks", "LoadInto", 2, [=](ManagedArgumentList& arguments) {
            arguments.AddObject(www);
            arguments.AddObject(target);
        });
    };
    const int width = texture->GetDataWidth();
    g_NextDownload.data = EncodedPNG(4, 2);
    g_NextDownload.done = false;
    ScriptingObjectPtr unfinished = Make("http://host/unfinished");
    // Not downloaded: nothing happens, not even the check of the texture.
    EXPECT_EQ("loaded", loadInto(unfinished, nullptr));
    EXPECT_EQ(width, texture->GetDataWidth());
    g_NextDownload.done = true;
    ScriptingObjectPtr finished = Make("http://host/finished");
    EXPECT_EQ("NullReferenceException:", loadInto(finished, nullptr));
    EXPECT_EQ("loaded", loadInto(finished, wrapper));
    EXPECT_EQ(4, texture->GetDataWidth());
    EXPECT_EQ(2, texture->GetDataHeight());

    ScriptingObjectPtr cached = CallTestStatic("WWWBindingChecks", "MakeCached", 3, [](ManagedArgumentList& arguments) {
        arguments.AddString("http://host/bundle");
        arguments.AddString("00");
        arguments.AddInt(0);
    });
    LogCapture log;
    EXPECT_EQ("loaded", loadInto(cached, wrapper));
    EXPECT_EQ(nullptr, CallTestStatic("WWWBindingChecks", "TextureOf", 2, [cached](ManagedArgumentList& arguments) {
        arguments.AddObject(cached);
        arguments.AddBoolean(true);
    }));
    EXPECT_EQ(2, log.Count("WWWCached data can only be accessed using the assetBundle property!"));
    DestroyObjectNow(texture);
}

// Where the device takes compressed textures, a compressed one is loaded compressed and any other
// keeps the decoded pixels.
TEST_F(WWWBindingsTest, LoadImageIntoTextureKeepsACompressedTextureCompressedAndAnotherDecoded)
{
    const GraphicsCaps saved = *GetGraphicsCaps();
    GetGraphicsCaps()->supportsTextureFormat[kTexFormatDXT1] = true;
    GetGraphicsCaps()->supportsTextureFormat[kTexFormatDXT5] = true;
    CopyGraphicsCapsToTextureDeviceCaps();
    g_NextDownload.data = EncodedPNG(4, 4);
    ScriptingObjectPtr www = Make("http://host/image");
    for (const TextureFormat format : {kTexFormatRGBA32, kTexFormatDXT1})
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, texture);
        texture->ResetToDefaults();
        ASSERT_TRUE(texture->InitTexture(4, 4, format, 0, 1, -1, 0));
        const std::string loaded = CallTestString("WWWBindingChecks", "LoadInto", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(www);
            arguments.AddObject(GetManagedWrapper(texture));
        });
        EXPECT_EQ("loaded", loaded);
        const TextureFormat after = texture->GetTextureFormat();
        const bool compressed = after == kTexFormatDXT1 || after == kTexFormatDXT3 || after == kTexFormatDXT5;
        EXPECT_EQ(format == kTexFormatDXT1, compressed) << format << " became " << after;
        EXPECT_EQ(4, texture->GetDataWidth()) << format;
        DestroyObjectNow(texture);
    }
    *GetGraphicsCaps() = saved;
    CopyGraphicsCapsToTextureDeviceCaps();
}

// Disposing cancels the download only when asked to; either way the script's reference goes.
TEST_F(WWWBindingsTest, DisposingCancelsTheDownloadOnlyWhenAskedTo)
{
    ASSERT_EQ(nullptr, GetJobWorkerPool()) << "without a job pool the cancel happens at once";
    g_NextDownload.done = false;
    for (const bool cancel : {false, true})
    {
        ScriptingObjectPtr www = Make(cancel ? "http://host/cancelled" : "http://host/kept");
        TestDownload* download = g_Downloads.back();
        ASSERT_EQ(2, download->GetReferenceCount());
        Dispose(www, cancel);
        EXPECT_EQ(cancel ? 1 : 0, download->cancels) << cancel;
        EXPECT_EQ(1, download->GetReferenceCount()) << cancel;
    }
}

TEST_F(WWWBindingsTest, AssetBundleIsTheWrapperOfTheDownloadsBundle)
{
    ScriptingObjectPtr www = Make("http://host/bundle");
    ASSERT_EQ(1u, g_Downloads.size());
    EXPECT_EQ("null", On("BundleOf", www));
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::CreateByFactory(&g_AssetBundleClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, bundle);
    bundle->SetName("Levels");
    g_Downloads[0]->bundle = bundle;
    EXPECT_EQ("AssetBundle:Levels", On("BundleOf", www));
    Dispose(www, false);
    EXPECT_EQ("NullReferenceException:WWW class has already been disposed.", On("BundleOf", www));
    g_Downloads[0]->bundle = nullptr;
    DestroyObjectNow(bundle);
}

TEST_F(WWWBindingsTest, WebSecurityIsNeverEnforced)
{
    EXPECT_EQ("False", CallTestString("WWWBindingChecks", "EnforcesWebSecurity", 0, [](ManagedArgumentList&) {}));
}

// An audio module as the download bindings reach it: it records what it was asked for, makes a clip
// (and keeps the stream source the clip would own) only while the test lets it, and makes movies as
// the module does.
class RecordingAudioInterface : public AudioInterface
{
public:
    void SetApplicationPause(bool) override {}
    void StopVideoTextures() override {}
    AudioClip* CreateAudioClipFromStream(AudioStreamSource& source, const char* url, bool threeD, bool stream,
                                         int audioType) override
    {
        asked.push_back(std::string(url) + "|" + (threeD ? "3D" : "2D") + "|" + (stream ? "stream" : "whole") + "|" +
                        std::to_string(audioType));
        if (!makesClips)
            return nullptr;
        AudioClip* clip = static_cast<AudioClip*>(
            Object::CreateByFactory(&g_AudioClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (clip == nullptr)
            return nullptr;
        clip->ResetToDefaults();
        keptSources.push_back(&source);
        clips.push_back(clip);
        return clip;
    }
    MovieTexture* CreateMovieTextureFromDownload(WWW& download) override
    {
        MovieTexture* movie = NewMovieTextureFromDownload(download);
        movies.push_back(movie);
        return movie;
    }

    // What the clips own goes first: the sources drop their downloads' references.
    void DestroyEverythingMade()
    {
        for (AudioStreamSource* source : keptSources)
            ZANTH_DELETE(source, kMemAudio);
        keptSources.clear();
        for (MovieTexture* movie : movies)
        {
            if (Object* clip = Object::FindByInstanceID(movie->GetAudioClipInstanceID()))
                DestroyObjectNow(clip);
            DestroyObjectNow(movie);
        }
        movies.clear();
        for (AudioClip* clip : clips)
            DestroyObjectNow(clip);
        clips.clear();
    }

    bool makesClips = true;
    std::vector<std::string> asked;
    std::vector<AudioStreamSource*> keptSources;
    std::vector<AudioClip*> clips;
    std::vector<MovieTexture*> movies;
};

class WWWAudioBindingsTest : public WWWBindingsTest
{
protected:
    void SetUp() override
    {
        WWWBindingsTest::SetUp();
        m_PreviousAudio = GetAudioInterface();
        SetAudioInterface(nullptr);
    }
    void TearDown() override
    {
        SetAudioInterface(m_PreviousAudio);
        m_Audio.DestroyEverythingMade();
        WWWBindingsTest::TearDown();
    }

    static std::string ClipOf(ScriptingObjectPtr www, int way, bool threeD = false, bool stream = false, int type = 0)
    {
        return CallTestString("WWWBindingChecks", "ClipOf", 5, [=](ManagedArgumentList& arguments) {
            arguments.AddObject(www);
            arguments.AddInt(way);
            arguments.AddBoolean(threeD);
            arguments.AddBoolean(stream);
            arguments.AddInt(type);
        });
    }
    static std::string Described(Object* made) { return std::string(made->GetClassName()) + ":" + std::to_string(made->GetInstanceID()); }

    RecordingAudioInterface m_Audio;
    AudioInterface* m_PreviousAudio = nullptr;
};

const char* const kDisposedText = "NullReferenceException:WWW class has already been disposed.";
const char* const kCachedDataText = "WWWCached data can only be accessed using the assetBundle property!";

// The clip asks for the module before the download; the movie asks for the download first.
TEST_F(WWWAudioBindingsTest, WithoutAnAudioModuleAClipIsNullEvenWhenDisposedButAMovieChecksTheDownloadFirst)
{
    ScriptingObjectPtr www = Make("http://host/song.ogg");
    ASSERT_EQ(1u, g_Downloads.size());
    EXPECT_EQ("null", ClipOf(www, 0));
    EXPECT_EQ("null", On("MovieOf", www));
    EXPECT_EQ(2, g_Downloads[0]->GetReferenceCount());
    EXPECT_EQ(nullptr, g_Downloads[0]->GetAttachedObject());
    Dispose(www, false);
    for (int way = 0; way < 4; ++way)
        EXPECT_EQ("null", ClipOf(www, way)) << way;
    EXPECT_EQ(kDisposedText, On("MovieOf", www));
}

TEST_F(WWWAudioBindingsTest, WithAnAudioModuleADisposedOrCachedDownloadGivesNoClipOrMovie)
{
    SetAudioInterface(&m_Audio);
    ScriptingObjectPtr disposed = Make("http://host/song.ogg");
    Dispose(disposed, false);
    EXPECT_EQ(kDisposedText, ClipOf(disposed, 0));
    EXPECT_EQ(kDisposedText, ClipOf(disposed, 3, true, true, 14));
    EXPECT_EQ(kDisposedText, On("MovieOf", disposed));

    ScriptingObjectPtr cached = CallTestStatic("WWWBindingChecks", "MakeCached", 3, [](ManagedArgumentList& arguments) {
        arguments.AddString("http://host/bundle");
        arguments.AddString("00");
        arguments.AddInt(0);
    });
    LogCapture log;
    EXPECT_EQ("null", ClipOf(cached, 0));
    EXPECT_EQ("null", On("MovieOf", cached));
    EXPECT_EQ(2, log.Count(kCachedDataText));
    EXPECT_TRUE(m_Audio.asked.empty());
    EXPECT_TRUE(m_Audio.movies.empty());
    EXPECT_EQ(nullptr, g_Downloads.back()->GetAttachedObject());
}

TEST_F(WWWAudioBindingsTest, TheModulesClipIsReturnedAndNamedByTheDownloadWhoseHolderItKeeps)
{
    SetAudioInterface(&m_Audio);
    struct Row
    {
        int way;
        bool threeD;
        bool stream;
        int type;
        const char* asked;
    };
    // The property is 3D and whole; each overload passes what it is given and defaults the rest.
    const Row rows[] = {
        {0, false, true, 20, "http://host/song.ogg|3D|whole|0"},
        {1, false, true, 20, "http://host/song.ogg|2D|whole|0"},
        {2, true, true, 20, "http://host/song.ogg|3D|stream|0"},
        {3, false, true, 20, "http://host/song.ogg|2D|stream|20"},
    };
    for (const Row& row : rows)
    {
        m_Audio.asked.clear();
        ScriptingObjectPtr www = Make("http://host/song.ogg");
        TestDownload* download = g_Downloads.back();
        const size_t clipsBefore = m_Audio.clips.size();
        const std::string answer = ClipOf(www, row.way, row.threeD, row.stream, row.type);
        ASSERT_EQ(clipsBefore + 1, m_Audio.clips.size()) << row.way;
        AudioClip* clip = m_Audio.clips.back();
        EXPECT_EQ(Described(clip), answer) << row.way;
        EXPECT_EQ(std::vector<std::string>{row.asked}, m_Audio.asked) << row.way;
        EXPECT_EQ(static_cast<Object*>(clip), download->GetAttachedObject()) << row.way;
        // The script's, the test's and the holder's.
        EXPECT_EQ(3, download->GetReferenceCount()) << row.way;
    }
}

TEST_F(WWWAudioBindingsTest, WhenTheModuleMakesNoClipTheHolderGoesAndTheDownloadNamesNone)
{
    SetAudioInterface(&m_Audio);
    m_Audio.makesClips = false;
    ScriptingObjectPtr www = Make("http://host/noise.xyz");
    TestDownload* download = g_Downloads.back();
    EXPECT_EQ("null", ClipOf(www, 3, true, false, 0));
    EXPECT_EQ(std::vector<std::string>{"http://host/noise.xyz|3D|whole|0"}, m_Audio.asked);
    EXPECT_EQ(nullptr, download->GetAttachedObject());
    EXPECT_EQ(2, download->GetReferenceCount());
}

TEST_F(WWWAudioBindingsTest, TheModulesMovieIsReturnedAndKeepsTheDownloadUntilItGoes)
{
    SetAudioInterface(&m_Audio);
    ScriptingObjectPtr www = Make("http://host/intro.ogv");
    TestDownload* download = g_Downloads.back();
    const std::string answer = On("MovieOf", www);
    ASSERT_EQ(1u, m_Audio.movies.size());
    MovieTexture* movie = m_Audio.movies[0];
    EXPECT_EQ(Described(movie), answer);
    EXPECT_EQ(download, movie->GetDownload());
    // The movie's reference and its decoder's, which tried to open the movie.
    EXPECT_EQ(4, download->GetReferenceCount());
    Object* clip = Object::FindByInstanceID(movie->GetAudioClipInstanceID());
    ASSERT_NE(nullptr, clip);
    EXPECT_TRUE(clip->IsDerivedFrom(g_AudioClipClassRecord));
    // The download is not told of the movie's clip: only clips made from it are its own.
    EXPECT_EQ(nullptr, download->GetAttachedObject());

    // Each read makes a new movie.
    On("MovieOf", www);
    EXPECT_EQ(2u, m_Audio.movies.size());
    EXPECT_EQ(6, download->GetReferenceCount());
    m_Audio.DestroyEverythingMade();
    EXPECT_EQ(2, download->GetReferenceCount());
}
} // namespace
