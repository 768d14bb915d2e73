// The upload and download handlers, alone and behind a request to a server of the test: bodies
// kept in memory with their progress and bounds, textures, audio clips through their stream,
// asset bundles streamed in, files, and the raw upload.

#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/Testing/WebRequestTestSupport.h"
#include "Runtime/Web/Requests/UploadHandler.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace webtest;
using namespace WebRequestTestSupport;

template<class Handler, class... Arguments>
Handler* NewHandler(Arguments... arguments)
{
    return ZANTH_NEW(Handler, kMemWebRequest)(arguments...);
}

// The request ends; the test keeps its reference to the handler and the request is released.
ZanthWebRequest* Fetch(const std::string& url, DownloadHandler* handler, UploadHandler* upload = nullptr,
                       int32_t method = kWebRequestGET)
{
    ZanthWebRequest* request = NewRequest(url, method, handler, upload);
    EXPECT_TRUE(SendAndWait(*request)) << url;
    return request;
}

TEST(DownloadHandlers, MemoryBytesReportProgressAgainstTheAnnouncedLength)
{
    DownloadHandlerBuffer* buffer = NewHandler<DownloadHandlerBuffer>();
    EXPECT_FLOAT_EQ(0.0f, buffer->GetProgress());
    buffer->ReceiveContentLength(1000);
    EXPECT_EQ(1000u, buffer->GetCapacity());
    const std::string quarter(250, 'q');
    EXPECT_EQ(250u, buffer->ReceiveData(quarter.data(), 250));
    EXPECT_FLOAT_EQ(0.25f, buffer->GetProgress());
    EXPECT_EQ(250u, buffer->GetReceivedCount());
    buffer->CompleteContent();
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_FLOAT_EQ(1.0f, buffer->GetProgress());
    EXPECT_EQ(quarter, BodyOf(*buffer));
    buffer->Release();

    // Whatever is announced, at most 64 MiB past what arrived are reserved.
    DownloadHandlerBuffer* announced = NewHandler<DownloadHandlerBuffer>();
    announced->ReceiveContentLength(4294967295u);
    EXPECT_LE(announced->GetCapacity(), 64u << 20);
    EXPECT_EQ(5u, announced->ReceiveData("hello", 5));
    EXPECT_GT(announced->GetProgress(), 0.0f);
    EXPECT_LT(announced->GetProgress(), 0.001f);
    announced->Release();

    // Without an announced length the capacity doubles.
    DownloadHandlerBuffer* growing = NewHandler<DownloadHandlerBuffer>();
    for (int i = 0; i < 5; ++i)
        growing->ReceiveData("abcdefgh", 8);
    EXPECT_EQ(40u, growing->GetDataLength());
    EXPECT_EQ(64u, growing->GetCapacity());
    EXPECT_FLOAT_EQ(40.0f / 64.0f, growing->GetProgress());
    growing->Release();
}

TEST(DownloadHandlers, MemoryProgressReachesOneAtTheAnnouncedLengthAndStaysThereWhenMoreArrives)
{
    // 10 bytes announced: 9 give 0.9, 10 give 1, and 5 more than announced still give 1.
    DownloadHandlerBuffer* buffer = NewHandler<DownloadHandlerBuffer>();
    buffer->ReceiveContentLength(10);
    const struct
    {
        const char* text;
        uint32_t bytes;
        float progress;
    } steps[] = {{"012345678", 9, 0.9f}, {"Z", 1, 1.0f}, {"abcde", 5, 1.0f}};
    for (const auto& step : steps)
    {
        ASSERT_EQ(step.bytes, buffer->ReceiveData(step.text, step.bytes));
        EXPECT_FLOAT_EQ(step.progress, buffer->GetProgress()) << buffer->GetDataLength() << " bytes";
    }
    EXPECT_FALSE(buffer->IsDone());
    // Every piece is kept, the single byte as well.
    EXPECT_EQ("012345678Zabcde", BodyOf(*buffer));
    buffer->Release();
}

TEST(DownloadHandlers, AnEmptyBodyCompletesTheBufferButLeavesTheTextureUndoneAndFailsTheBundle)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, ""); });
    DownloadHandlerBuffer* buffer = NewHandler<DownloadHandlerBuffer>();
    ZanthWebRequest* request = Fetch(server.Url("/empty"), buffer);
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    EXPECT_TRUE(buffer->IsDone());
    EXPECT_EQ("", BodyOf(*buffer));
    request->Release();
    buffer->Release();

    DownloadHandlerTexture* texture = NewHandler<DownloadHandlerTexture>(true);
    request = Fetch(server.Url("/empty"), texture);
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    EXPECT_FALSE(texture->IsDone());
    EXPECT_EQ(nullptr, texture->GetTexture());
    request->Release();
    texture->Release();

    LogCapture log;
    DownloadHandlerAssetBundle* bundle = NewHandler<DownloadHandlerAssetBundle>("http://host/empty.bundle", 0u);
    request = Fetch(server.Url("/empty"), bundle);
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(19, request->GetError());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, bundle->GetState());
    EXPECT_EQ(1, log.Count(DownloadHandlerMessages::kBundleNoData));
    EXPECT_EQ(nullptr, bundle->GetAssetBundle());
    request->Release();
    bundle->Release();
}

std::string EncodedPNG(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0x40);
    dynamic_array<uint8_t> png(kMemTest);
    EXPECT_TRUE(EncodeImageToPNG(ImageView(width, height, width * 4, kTexFormatRGBA32, pixels.data()), png));
    return std::string(png.begin(), png.end());
}

TEST(DownloadHandlers, ATextureHandlerMakesItsTextureOnTheMainThreadAndFallsBackForGarbage)
{
    const std::string png = EncodedPNG(4, 2);
    LocalHttpServer server([&](const HttpRequestRecord& request) {
        return Reply(200, request.target == "/image.png" ? png : std::string("not an image"));
    });
    struct Row
    {
        const char* target;
        int width;
        int height;
    };
    const Row rows[] = {{"/image.png", 4, 2}, {"/garbage", 8, 8}};
    for (const Row& row : rows)
    {
        DownloadHandlerTexture* handler = NewHandler<DownloadHandlerTexture>(false);
        ZanthWebRequest* request = Fetch(server.Url(row.target), handler);
        EXPECT_TRUE(handler->IsDone()) << row.target;
        Texture2D* texture = handler->GetTexture();
        ASSERT_NE(nullptr, texture) << row.target;
        EXPECT_NE(0, texture->GetInstanceID()) << row.target;
        EXPECT_EQ(row.width, texture->GetDataWidth()) << row.target;
        EXPECT_EQ(row.height, texture->GetDataHeight()) << row.target;
        EXPECT_EQ(texture, handler->GetTexture()) << row.target;
        request->Release();
        handler->Release();
        DestroyObjectNow(texture);
    }
}

// An audio module that makes a clip of any stream it is given, keeping the stream as the clip would.
class StreamingAudioModule : public AudioInterface
{
public:
    void SetApplicationPause(bool) override {}
    AudioClip* CreateAudioClipFromStream(AudioStreamSource& source, const char* url, bool threeD, bool stream,
                                         int audioType) override
    {
        asked = std::string(url) + (threeD ? " 3d" : " 2d") + (stream ? " stream " : " whole ") + std::to_string(audioType);
        AudioClip* clip =
            static_cast<AudioClip*>(Object::CreateByFactory(&g_AudioClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (clip == nullptr)
            return nullptr;
        clip->ResetToDefaults();
        kept = &source;
        return clip;
    }

    std::string asked;
    AudioStreamSource* kept = nullptr;
};

TEST(DownloadHandlers, AClipHandlerAsksTheAudioModuleUntilItHasAClipThatReadsThroughItsStream)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "RIFF....WAVE"); });
    AudioInterface* previous = GetAudioInterface();
    SetAudioInterface(nullptr);
    DownloadHandlerAudioClip* handler = NewHandler<DownloadHandlerAudioClip>("http://host/song.wav", 20);
    ZanthWebRequest* request = Fetch(server.Url("/song.wav"), handler);
    // Without an audio module: nothing, asked again next time.
    EXPECT_EQ(nullptr, handler->GetAudioClip());
    StreamingAudioModule audio;
    SetAudioInterface(&audio);
    const int32_t referencesBefore = handler->GetReferenceCount();
    AudioClip* clip = handler->GetAudioClip();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ("http://host/song.wav 2d whole 20", audio.asked);
    EXPECT_EQ(clip, handler->GetAudioClip());
    ASSERT_NE(nullptr, audio.kept);
    // The stream reads the handler, whose lock does nothing, and holds one reference to it.
    AudioStreamSource& stream = *audio.kept;
    EXPECT_TRUE(stream.IsDone());
    stream.LockData();
    EXPECT_EQ("RIFF....WAVE", std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));
    stream.UnlockData();
    EXPECT_EQ(handler->GetCapacity(), stream.GetEstimatedTotalSize());
    EXPECT_EQ(referencesBefore + 1, handler->GetReferenceCount());
    ZANTH_DELETE(audio.kept, kMemAudio);
    EXPECT_EQ(referencesBefore, handler->GetReferenceCount());
    SetAudioInterface(previous);
    DestroyObjectNow(clip);
    request->Release();
    handler->Release();
}

TEST(DownloadHandlers, ABundleHandlerStreamsTheArchiveInMakesTheBundleWhenFirstAskedAndLogsABadStream)
{
    const std::vector<uint8_t> archive = MakeBundleArchive("handled", 77);
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, AsText(archive));
        reply.chunked = true;
        reply.pieceSize = 5000;
        return reply;
    });
    DownloadHandlerAssetBundle* handler = NewHandler<DownloadHandlerAssetBundle>("http://host/handled.bundle", 0u);
    ZanthWebRequest* request = Fetch(server.Url("/handled.bundle"), handler);
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateLoaded, handler->GetState());
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(archive.size(), handler->GetDataLength());
    EXPECT_EQ(nullptr, handler->GetData());
    AssetBundle* bundle = handler->GetAssetBundle();
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(77, CrateValue(*bundle));
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateHandedOut, handler->GetState());
    EXPECT_EQ(bundle, handler->GetAssetBundle());
    request->Release();
    handler->Release();
    UnloadAssetBundle(bundle, true);
    DestroyObjectNow(bundle);

    // Bytes that are no archive, refused only once the stream ends: the request completes, the
    // log and a null bundle show the failure.
    LocalHttpServer garbage([](const HttpRequestRecord&) { return Reply(200, std::string(20000, 'g')); });
    LogCapture log;
    DownloadHandlerAssetBundle* refused = NewHandler<DownloadHandlerAssetBundle>("http://host/garbage.bundle", 0u);
    request = Fetch(garbage.Url("/garbage.bundle"), refused);
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStateFailed, refused->GetState());
    int streamErrors = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        streamErrors += entry.message.rfind("Error while downloading Asset Bundle: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, streamErrors);
    EXPECT_EQ(nullptr, refused->GetAssetBundle());
    request->Release();
    refused->Release();
}

TEST(DownloadHandlers, AFileHandlerWritesTheBodyIntoItsLockedTarget)
{
    const std::string body(30000, 'f');
    LocalHttpServer server([&](const HttpRequestRecord&) { return Reply(200, body); });
    const std::string path = MakeTemporaryFolderForTest() + "/download.bin";
    FileDownloadHandler* handler = NewHandler<FileDownloadHandler>();
    ASSERT_TRUE(handler->OpenTarget(path.c_str()));
    EXPECT_TRUE(FileEntry(path.c_str()).IsLocked());
    ZanthWebRequest* request = Fetch(server.Url("/file"), handler);
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    EXPECT_TRUE(handler->IsDone());
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    EXPECT_EQ(body.size(), handler->GetDataLength());
    EXPECT_FALSE(FileEntry(path.c_str()).IsLocked());
    std::ostringstream written;
    written << std::ifstream(path).rdbuf();
    EXPECT_EQ(body, written.str());
    request->Release();
    handler->Release();
}

// A disk that takes fewer bytes than it was given: only what was written counts as received, so
// the transfer ends instead of losing the rest unseen.
TEST(DownloadHandlers, AFileHandlerCountsOnlyTheBytesItsTargetTook)
{
    FileDownloadHandler* handler = NewHandler<FileDownloadHandler>();
    ASSERT_TRUE(handler->OpenTarget("/dev/full"));
    const std::string piece(4 << 20, 'p');
    const uint32_t taken = handler->ReceiveData(piece.data(), static_cast<uint32_t>(piece.size()));
    EXPECT_LT(taken, piece.size());
    EXPECT_EQ(taken, handler->GetDataLength());
    handler->Release();
}

bool RefuseLargeWebRequestBlocks(size_t size, MemoryLabel label)
{
    return label == kMemWebRequest && size >= (1u << 20);
}

// The buffer cannot hold the body (its memory refused): the request fails with 11 and the player
// goes on; the same body is received whole once memory is there again. A deflated body announces
// its encoded length, far below what it decodes to.
TEST(DownloadHandlers, ABodyPastWhatTheBufferCanHoldFailsTheRequestWithUnableToWriteData)
{
    const size_t size = 4u << 20;
    const std::string plain(size, 'p');
    const std::string deflated = DeflatedZeros(size);
    ASSERT_LT(deflated.size(), size / 64);
    LocalHttpServer server([&](const HttpRequestRecord& request) {
        if (request.target == "/deflated")
            return Reply(200, deflated, {{"Content-Encoding", "deflate"}});
        HttpReply reply = Reply(200, plain);
        reply.contentLength = request.target != "/unannounced";
        reply.closeConnection = !reply.contentLength;
        return reply;
    });
    for (const char* target : {"/announced", "/unannounced", "/deflated"})
    {
        const std::string expected = std::string(target) == "/deflated" ? std::string(size, '\0') : plain;
        DownloadHandlerBuffer* refused = NewHandler<DownloadHandlerBuffer>();
        SetAllocationFailureInjection(&RefuseLargeWebRequestBlocks);
        ZanthWebRequest* request = Fetch(server.Url(target), refused);
        SetAllocationFailureInjection(nullptr);
        EXPECT_EQ(kWebRequestFailed, request->GetState()) << target;
        EXPECT_EQ(11, request->GetError()) << target;
        EXPECT_STREQ("Unable to write data", GetWebRequestErrorText(request->GetError())) << target;
        EXPECT_LT(refused->GetDataLength(), 1u << 20) << target;
        EXPECT_EQ(expected.substr(0, refused->GetDataLength()), BodyOf(*refused)) << target;
        request->Release();
        refused->Release();

        DownloadHandlerBuffer* whole = NewHandler<DownloadHandlerBuffer>();
        request = Fetch(server.Url(target), whole);
        EXPECT_EQ(kWebRequestCompleted, request->GetState()) << target;
        EXPECT_EQ(0, request->GetError()) << target;
        EXPECT_TRUE(expected == BodyOf(*whole)) << target << ": " << whole->GetDataLength() << " bytes";
        request->Release();
        whole->Release();
    }
}

// The largest body a handler holds in memory.
constexpr uint32_t kHeldBodyBound = 256u << 20;

// A body is held up to 256 MiB; the byte past it (or a count that would wrap the size around, or
// bytes there is no memory for) is refused, and the body held so far is dropped: the request fails
// and the handler holds no data.
TEST(DownloadHandlers, AMemoryBodyIsHeldUpToItsBoundAndDroppedWhenRefused)
{
    const std::string mebibyte(1u << 20, 'm');
    DownloadHandlerBuffer* bounded = NewHandler<DownloadHandlerBuffer>();
    for (uint32_t held = 0; held < kHeldBodyBound; held += mebibyte.size())
        ASSERT_EQ(mebibyte.size(), bounded->ReceiveData(mebibyte.data(), static_cast<uint32_t>(mebibyte.size())));
    EXPECT_EQ(kHeldBodyBound, bounded->GetDataLength());
    EXPECT_EQ(0u, bounded->ReceiveData("x", 0));
    EXPECT_EQ(kHeldBodyBound, bounded->GetDataLength());
    EXPECT_EQ(0u, bounded->ReceiveData("x", 1));
    EXPECT_EQ(0u, bounded->GetDataLength());
    EXPECT_EQ(nullptr, bounded->GetData());
    bounded->Release();

    struct Case
    {
        const char* what;
        uint32_t refused;
        bool withoutMemory;
    };
    const Case cases[] = {
        {"a count that would wrap around", 0xFFFFFFF0u, false},
        {"no memory for the bytes", 1u << 20, true},
    };
    for (const Case& c : cases)
    {
        DownloadHandlerBuffer* buffer = NewHandler<DownloadHandlerBuffer>();
        ASSERT_EQ(250u, buffer->ReceiveData(mebibyte.data(), 250));
        if (c.withoutMemory)
            SetAllocationFailureInjection(&RefuseLargeWebRequestBlocks);
        EXPECT_EQ(0u, buffer->ReceiveData(mebibyte.data(), c.refused)) << c.what;
        SetAllocationFailureInjection(nullptr);
        EXPECT_EQ(0u, buffer->GetDataLength()) << c.what;
        EXPECT_EQ(0u, buffer->GetCapacity()) << c.what;
        buffer->Release();
    }
}

TEST(UploadHandlers, ARawUploadSendsItsCopyOnceAndAnEmptyOneSendsNothing)
{
    LocalHttpServer server([](const HttpRequestRecord& request) { return Reply(200, request.method + ":" + request.body); });
    std::string payload = "0123456789";
    UploadHandlerRaw* upload = NewHandler<UploadHandlerRaw>(payload.data(), static_cast<uint32_t>(payload.size()));
    payload[0] = 'X';
    DownloadHandlerBuffer* buffer = NewHandler<DownloadHandlerBuffer>();
    ZanthWebRequest* request = Fetch(server.Url("/upload"), buffer, upload, kWebRequestPOST);
    EXPECT_EQ("POST:0123456789", BodyOf(*buffer));
    EXPECT_EQ(10u, upload->GetBytesSent());
    EXPECT_EQ(10u, request->GetUploadedBytes());
    EXPECT_FLOAT_EQ(1.0f, upload->GetProgress());
    EXPECT_EQ("0123456789", std::string(reinterpret_cast<const char*>(upload->GetData()), upload->GetSize()));
    request->Release();
    buffer->Release();
    upload->Release();

    // No payload: a body of size 0 (chunked or not), and a read asking for bytes of size 0 fails.
    for (bool chunked : {true, false})
    {
        UploadHandlerRaw* empty = NewHandler<UploadHandlerRaw>(nullptr, 0u);
        EXPECT_EQ(0u, empty->GetRemaining());
        EXPECT_FLOAT_EQ(1.0f, empty->GetProgress());
        char sink[4];
        EXPECT_EQ(-1, empty->Read(sink, 0, 4));
        DownloadHandlerBuffer* answer = NewHandler<DownloadHandlerBuffer>();
        ZanthWebRequest* post = NewRequest(server.Url("/empty-upload"), kWebRequestPOST, answer, empty);
        ASSERT_EQ(0, post->SetChunkedTransfer(chunked));
        ASSERT_TRUE(SendAndWait(*post)) << chunked;
        EXPECT_EQ(kWebRequestCompleted, post->GetState()) << chunked;
        EXPECT_EQ("POST:", BodyOf(*answer)) << chunked;
        post->Release();
        answer->Release();
        empty->Release();
    }
}
} // namespace
