// Clips fed at run time: the sound type of a download, the refusals of downloads that cannot play,
// the file callbacks over a download that still arrives, a download clip that becomes ready once
// its bytes are all there or plays while they arrive, and the byte queue.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Core/AudioStreamSounds.h"
#include "Runtime/Audio/Core/Testing/ClipQueueProbes.h"
#include "Runtime/Audio/Video/MoviePlayback.h"
#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Web/AudioStreamSource.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A download whose bytes a test hands over in steps.
class SteppedStream final : public AudioStreamSource
{
public:
    explicit SteppedStream(std::vector<uint8_t> bytes, bool* destroyed = nullptr)
        : m_Bytes(std::move(bytes)), m_Destroyed(destroyed)
    {
    }
    ~SteppedStream() override
    {
        if (m_Destroyed != nullptr)
            *m_Destroyed = true;
    }
    bool IsDone() override { return m_Done; }
    void LockData() override
    {
        m_Mutex.Lock();
        ++m_Locks;
    }
    void UnlockData() override { m_Mutex.Unlock(); }
    uint32_t GetEstimatedTotalSize() override { return static_cast<uint32_t>(m_Bytes.size()); }
    const uint8_t* GetData() override { return m_Bytes.data(); }
    uint32_t GetSize() override { return m_Received; }

    // Hands over bytes up to `count` (at most all); done once every byte arrived.
    void Receive(uint32_t count)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Received = count < m_Bytes.size() ? count : static_cast<uint32_t>(m_Bytes.size());
        m_Done = m_Received == m_Bytes.size();
    }

    std::vector<uint8_t> m_Bytes;
    uint32_t m_Received = 0;
    bool m_Done = false;
    int m_Locks = 0;
    bool* m_Destroyed;
    Mutex m_Mutex;
};

SteppedStream* NewStream(std::vector<uint8_t> bytes, bool* destroyed = nullptr)
{
    return ZANTH_NEW(SteppedStream, kMemAudio)(std::move(bytes), destroyed);
}

class AudioClipFeedsTest : public SoundLayerTest
{
protected:
    void SetUp() override
    {
        SoundLayerTest::SetUp();
        m_OwnInterface = GetAudioInterface() == nullptr;
        if (m_OwnInterface)
            CreateAudioInterface();
    }
    void TearDown() override
    {
        for (AudioClip* clip : m_Downloads)
            DestroyObjectNow(clip);
        if (m_OwnInterface)
            DestroyAudioInterface();
        SoundLayerTest::TearDown();
    }
    AudioClip* Download(AudioStreamSource* stream, const char* url, bool playWhileDownloading, int type)
    {
        AudioClip* clip = CreateAudioClipFromDownload(stream, url, false, playWhileDownloading, type);
        if (clip != nullptr)
            m_Downloads.push_back(clip);
        return clip;
    }
    static std::vector<float> Ramp(unsigned int frames, int channels)
    {
        std::vector<float> samples;
        for (unsigned int i = 0; i < frames * channels; ++i)
            samples.push_back(static_cast<float>(i % 200) / 400.0f - 0.25f);
        return samples;
    }
    static std::vector<uint8_t> Wav(unsigned int frames)
    {
        return SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(Ramp(frames, 2), SoundKit::kFormatPCM16),
                                        SoundKit::kFormatPCM16, 2, 22050);
    }

    bool m_OwnInterface = false;
    std::vector<AudioClip*> m_Downloads;
};

TEST(AudioClipTypes, TheSoundTypeComesFromTheExtensionInAnyLetterCase)
{
    struct Case
    {
        const char* extension;
        int type;
        bool streamable;
    };
    const Case cases[] = {
        {"ogg", 14, true}, {"OGG", 14, true}, {"Mp3", 13, false}, {"mp2", 13, false}, {"wav", 20, true},
        {"it", 10, true},  {"XM", 21, true},  {"s3m", 17, true},  {"mod", 12, true},  {"aac", 0, false},
        {"", 0, false},    {"wave", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(c.type, AudioClip::GetAudioTypeFromExtension(c.extension));
        EXPECT_EQ(c.streamable, AudioClip::IsStreamableExtension(c.extension));
    }
}

TEST(AudioClipTypes, ADownloadedSoundsModeFollowsItsTypeAndFlags)
{
    struct Case
    {
        int32_t type;
        bool stream;
        bool compressed;
        uint32_t mode;
    };
    const Case cases[] = {
        {14, false, false, 0x2000151}, {14, true, false, 0x20000D1}, {14, false, true, 0x2000251},
        {14, true, true, 0x20000D1},   {13, false, false, 0x8151},   {16, true, false, 0x20010D1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.mode, StreamSoundMode(c.type, c.stream, c.compressed));
    }
}

TEST_F(AudioClipFeedsTest, DownloadsThatCannotPlayAreRefusedWithTheirMessagesAndLeaveNoClip)
{
    struct Case
    {
        const char* name;
        const char* url;
        bool playWhileDownloading;
        int type;
        const char* message;
    };
    const Case cases[] = {
        {"no extension", "http://host/sound", false, 0,
         "Unable to determine the audio type from the URL (http://host/sound) . Please specify the type."},
        {"unknown extension", "http://host/a.b/sound.aac", false, 0,
         "Unable to determine the audio type from the URL (http://host/a.b/sound.aac) . Please specify the type."},
        {"no URL", nullptr, false, 0, "Unable to determine the audio type from the URL () . Please specify the type."},
        {"MPEG", "http://host/Song.Mp3", false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"MPEG by type", "http://host/song.ogg", false, 13, "Streaming of 'ogg' on this platform is not supported"},
        {"tracker while downloading", "http://host/tune.xm", true, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"tracker by type", "http://host/tune", true, 17,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        LogCapture log;
        EXPECT_EQ(nullptr, Download(NewStream(Wav(100), &destroyed), c.url, c.playWhileDownloading, c.type));
        // The caller destroys the stream the clip did not take.
        EXPECT_TRUE(destroyed);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(kLogModeError, entries[0].mode);
    }
    // A tracker downloaded completely is accepted.
    bool destroyed = false;
    SteppedStream* stream = NewStream(Wav(100), &destroyed);
    AudioClip* clip = Download(stream, "http://host/tune.XM", false, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(21, clip->GetLegacyData()->audioType);
    EXPECT_FALSE(destroyed);
    DestroyObjectNow(clip);
    m_Downloads.clear();
    EXPECT_TRUE(destroyed);
}

TEST_F(AudioClipFeedsTest, TheFileCallbacksShowTheFinalSizeButOnlyTheReceivedBytes)
{
    SteppedStream stream(Wav(1000));
    const char* name = reinterpret_cast<const char*>(static_cast<AudioStreamSource*>(&stream));
    unsigned int size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    // Before any byte arrived: no cursor.
    EXPECT_EQ(SoundKit::kErrNotReady, StreamFileOpen(name, 0, &size, &handle, &cursor));
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ(SoundKit::kErrInvalidParam, StreamFileOpen(nullptr, 0, &size, &handle, &cursor));

    stream.Receive(1000);
    ASSERT_EQ(SoundKit::kOK, StreamFileOpen(name, 0, &size, &handle, &cursor));
    EXPECT_EQ(stream.m_Bytes.size(), size);
    EXPECT_EQ(static_cast<void*>(static_cast<AudioStreamSource*>(&stream)), handle);
    ASSERT_NE(nullptr, cursor);

    std::vector<uint8_t> buffer(800, 0);
    unsigned int read = 0;
    ASSERT_EQ(SoundKit::kOK, StreamFileRead(handle, buffer.data(), 600, &read, cursor));
    EXPECT_EQ(600u, read);
    EXPECT_EQ(0, memcmp(buffer.data(), stream.m_Bytes.data(), 600));
    // At the end of what arrived: what there is, with the end-of-file answer.
    EXPECT_EQ(SoundKit::kErrFileEOF, StreamFileRead(handle, buffer.data(), 800, &read, cursor));
    EXPECT_EQ(400u, read);
    EXPECT_EQ(0, memcmp(buffer.data(), stream.m_Bytes.data() + 600, 400));
    // Inside the final size but past the received bytes: no seek.
    EXPECT_EQ(SoundKit::kErrFileCouldNotSeek, StreamFileSeek(handle, 1001, cursor));
    EXPECT_EQ(SoundKit::kErrFileCouldNotSeek, StreamFileSeek(handle, size + 1, cursor));
    ASSERT_EQ(SoundKit::kOK, StreamFileSeek(handle, 10, cursor));
    ASSERT_EQ(SoundKit::kOK, StreamFileRead(handle, buffer.data(), 4, &read, cursor));
    EXPECT_EQ(0, memcmp(buffer.data(), stream.m_Bytes.data() + 10, 4));
    // Never the bytes past those received, even when more are asked for.
    stream.Receive(1200);
    ASSERT_EQ(SoundKit::kOK, StreamFileSeek(handle, 1190, cursor));
    EXPECT_EQ(SoundKit::kErrFileEOF, StreamFileRead(handle, buffer.data(), 100, &read, cursor));
    EXPECT_EQ(10u, read);

    EXPECT_EQ(SoundKit::kErrInvalidParam, StreamFileRead(nullptr, buffer.data(), 4, &read, cursor));
    EXPECT_EQ(SoundKit::kErrInvalidParam, StreamFileSeek(nullptr, 0, cursor));
    EXPECT_EQ(SoundKit::kErrInvalidParam, StreamFileClose(nullptr, cursor));
    EXPECT_EQ(SoundKit::kOK, StreamFileClose(handle, cursor));
    EXPECT_GT(stream.m_Locks, 0);
}

TEST_F(AudioClipFeedsTest, ADownloadedWavBecomesReadyOnceItsDownloadIsDone)
{
    SteppedStream* stream = NewStream(Wav(4410));
    AudioClip* clip = Download(stream, "http://host/sounds/hit.WAV", false, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(20, clip->GetLegacyData()->audioType);
    EXPECT_EQ(65536u, AudioClipQueueCapacity(*clip));
    const uint32_t steps[] = {0, 44, 5000, static_cast<uint32_t>(stream->m_Bytes.size()) - 1};
    for (uint32_t received : steps)
    {
        SCOPED_TRACE(received);
        stream->Receive(received);
        EXPECT_FALSE(clip->IsReadyToPlay());
        EXPECT_EQ(nullptr, clip->GetSound().GetInstance());
        EXPECT_EQ(3, clip->GetLegacyData()->soundPending);
    }
    stream->Receive(static_cast<uint32_t>(stream->m_Bytes.size()));
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(0, clip->GetLegacyData()->soundPending);
    ASSERT_EQ(3, UpdateUntilFinal(clip->GetSound().GetInstance()));
    // A clip fed at run time answers from its sound.
    EXPECT_EQ(4410u, clip->GetSampleCount());
    EXPECT_EQ(22050u, clip->GetFrequency());
    EXPECT_EQ(2, clip->GetChannelCount());
    std::vector<float> data(4410 * 2);
    ASSERT_TRUE(clip->GetData(data.data(), 4410, 0));
    const std::vector<float> ramp = Ramp(4410, 2);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR(ramp[i], data[i], 1.0f / 16384.0f) << i;
}

TEST_F(AudioClipFeedsTest, AnOggPlayedWhileDownloadingStartsBeforeItsEnd)
{
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(SoundBankWriter::MakeSine(176400, 2, 44100, 440.0f, 0.5f),
                                                                      2, 44100, 0.4f);
    SteppedStream* stream = NewStream(ogg);
    // The codebooks fill the first few kilobytes; past them the bytes that arrived hold audio.
    stream->Receive(static_cast<uint32_t>(ogg.size() * 3 / 4));
    AudioClip* clip = Download(stream, "http://host/music.ogg", true, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_FALSE(stream->IsDone());
    ASSERT_TRUE(clip->IsReadyToPlay());
    SoundHandle::Instance* instance = clip->GetSound().GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(0u, instance->m_Mode & SoundKit::kModeCreateStream);
    ASSERT_EQ(3, UpdateUntilFinal(instance));
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_FALSE(channel.IsNull());
    // The voice plays from the half that arrived.
    unsigned int position = 0;
    testwait::Until([&] {
        if (!(position == 0 && channel.GetInstance() != nullptr))
            return true;
        m_Sounds->Update();
        Kit()->update();
        if (channel.GetInstance() != nullptr)
            channel->GetPositionPCM(&position);
        return false;
    });
    EXPECT_GT(position, 0u);
    EXPECT_FALSE(stream->IsDone());
}

// A download whose sound the kit refuses (4000 bytes of noise, an Ogg Vorbis sound with a codebook of
// 2^20 entries, past the kit's stack budget) leaves its clip without a sound, unready however often
// it is asked. While the download runs that is said of none (the rest may make it a sound; a clip
// played while downloading tries at once), and once it has ended, in one error naming its URL with
// the kit's answer, however often the clip is asked again. The same download of a whole sound is
// ready with nothing said.
TEST_F(AudioClipFeedsTest, ADownloadThatHasEndedAndCannotBeOpenedIsNamedByItsURLOnce)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(44100, 1, 44100, 440.0f, 0.5f);
    const std::vector<uint8_t> plain = SoundBankWriter::EncodeOggVorbis(sine, 1, 44100, 0.4f);
    const std::vector<uint8_t> codebook = SoundBankWriter::EncodeOggVorbis(sine, 1, 44100, 0.4f, 1, {1L << 20, false});
    ASSERT_FALSE(plain.empty());
    ASSERT_GT(codebook.size(), plain.size());
    const struct
    {
        const char* url;
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {{"http://host/noise.ogg", SoundBankWriter::MakeNoise(4000), false},
                 {"http://host/codebook.ogg", codebook, false},
                 {"http://host/plain.ogg", plain, true}};
    for (const auto& c : cases)
    {
        for (bool playWhileDownloading : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.url << (playWhileDownloading ? ", played while downloading" : ""));
            LogCapture log;
            SteppedStream* stream = NewStream(c.bytes);
            stream->Receive(static_cast<uint32_t>(c.bytes.size() / 2));
            AudioClip* clip = Download(stream, c.url, playWhileDownloading, 0);
            ASSERT_NE(nullptr, clip);
            if (!c.opens)
            {
                EXPECT_FALSE(clip->IsReadyToPlay());
            }
            EXPECT_EQ(0u, log.Entries().size()) << "while the download runs";
            stream->Receive(static_cast<uint32_t>(c.bytes.size()));
            for (int ask = 0; ask < 3; ++ask)
                EXPECT_EQ(c.opens, clip->IsReadyToPlay()) << ask;
            EXPECT_EQ(c.opens, clip->GetSound().GetInstance() != nullptr);
            const std::vector<CapturedLogEntry> entries = log.Entries();
            ASSERT_EQ(c.opens ? 0u : 1u, entries.size());
            if (c.opens)
                continue;
            EXPECT_EQ(std::string("Error: Cannot create FMOD::Sound instance for resource ") + c.url +
                          ", (The data is not in a format the kit can open.)",
                      entries[0].message);
            EXPECT_EQ(kLogModeError, entries[0].mode);
        }
    }
}

TEST_F(AudioClipFeedsTest, TheQueueTakesWholeWritesUpToItsLimitAndReadsExactCounts)
{
    SoundTestClip* clip = NewClip();
    clip->CreateLegacyData();
    std::vector<uint8_t> bytes(65000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 65000));
    EXPECT_TRUE(clip->QueueAudioData(bytes.data(), 535));
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 1));
    EXPECT_EQ(65535u, clip->GetQueuedByteCount());
    EXPECT_LE(AudioClipQueueCapacity(*clip), 65535u);

    clip->ClearQueue();
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 4095));
    std::vector<uint8_t> out(4096, 0xAB);
    void* destination = out.data();
    EXPECT_FALSE(clip->GetQueuedAudioData(&destination, 4096));
    EXPECT_EQ(4095u, clip->GetQueuedByteCount());
    EXPECT_EQ(0xAB, out[0]);

    clip->ClearQueue();
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 5000));
    ASSERT_TRUE(clip->GetQueuedAudioData(&destination, 4096));
    EXPECT_EQ(0, memcmp(out.data(), bytes.data(), 4096));
    EXPECT_EQ(904u, clip->GetQueuedByteCount());
    // The rest moved to the front.
    ASSERT_TRUE(clip->GetQueuedAudioData(&destination, 904));
    EXPECT_EQ(0, memcmp(out.data(), bytes.data() + 4096, 904));
    EXPECT_EQ(0u, clip->GetQueuedByteCount());

    // A download clip's queue keeps its storage through a clear.
    AudioClip* download = Download(NewStream(Wav(100)), "http://host/a.wav", false, 0);
    ASSERT_NE(nullptr, download);
    ASSERT_TRUE(download->QueueAudioData(bytes.data(), 100));
    download->ClearQueue();
    EXPECT_EQ(0u, download->GetQueuedByteCount());
    EXPECT_EQ(65536u, AudioClipQueueCapacity(*download));

    m_Manager->SetDisableAudio(true);
    EXPECT_FALSE(clip->QueueAudioData(bytes.data(), 1));
    EXPECT_EQ(0u, clip->GetQueuedByteCount());
    m_Manager->SetDisableAudio(false);
}

// Where the queue's bytes lie in the stream of the sound that reads them, for a clip of 16-bit
// stereo (4 bytes a frame): every read moves the stream on by its frames, a refused one too (the kit
// plays it as silence), and the end is the frame after the last read that took bytes: 10 refused
// frames, then 4 read, end 14; 2 more refused after them leave it there; 2 read make it 18. A seek
// goes on from its frame (100, then 101 after a frame read). Another sound reading starts from its
// own beginning, the first one's end then unknown (-1), and a clear forgets the reader. Sounds
// stand for themselves by their addresses only.
TEST_F(AudioClipFeedsTest, TheQueueEndsInTheReadingSoundsStreamAfterItsLastReadThatTookBytes)
{
    SoundTestClip* clip = NewClip();
    clip->CreateLegacyData().sampleFormat = SoundKit::kFormatPCM16;
    clip->SetModeFields(2, 0.0f, 0, 0, false, false);
    const SoundKit::Sound* first = reinterpret_cast<const SoundKit::Sound*>(&clip);
    const SoundKit::Sound* second = first + 1;
    std::vector<uint8_t> bytes(64, 7);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(-1, clip->GetQueueEndFrame(first));
    EXPECT_FALSE(clip->ReadQueueFor(first, out.data(), 32));
    EXPECT_FALSE(clip->ReadQueueFor(first, out.data(), 8));
    EXPECT_EQ(0, clip->GetQueueEndFrame(first));
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 16));
    ASSERT_TRUE(clip->ReadQueueFor(first, out.data(), 16));
    EXPECT_EQ(7, out[15]);
    EXPECT_EQ(14, clip->GetQueueEndFrame(first));
    EXPECT_FALSE(clip->ReadQueueFor(first, out.data(), 8));
    EXPECT_EQ(14, clip->GetQueueEndFrame(first));
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 8));
    ASSERT_TRUE(clip->ReadQueueFor(first, out.data(), 8));
    EXPECT_EQ(18, clip->GetQueueEndFrame(first));

    clip->SeekQueueReader(first, 100);
    EXPECT_EQ(100, clip->GetQueueEndFrame(first));
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 4));
    ASSERT_TRUE(clip->ReadQueueFor(first, out.data(), 4));
    EXPECT_EQ(101, clip->GetQueueEndFrame(first));

    EXPECT_FALSE(clip->ReadQueueFor(second, out.data(), 4));
    ASSERT_TRUE(clip->QueueAudioData(bytes.data(), 4));
    ASSERT_TRUE(clip->ReadQueueFor(second, out.data(), 4));
    EXPECT_EQ(2, clip->GetQueueEndFrame(second));
    EXPECT_EQ(-1, clip->GetQueueEndFrame(first));

    clip->ClearQueue();
    EXPECT_EQ(-1, clip->GetQueueEndFrame(second));
    EXPECT_EQ(-1, clip->GetQueueEndFrame(nullptr));
}

TEST_F(AudioClipFeedsTest, QueueOperationsOnAnAssetClipLogAndFail)
{
    SoundTestClip* clip = NewClip();
    uint8_t byte = 1;
    void* destination = &byte;
    LogCapture log;
    EXPECT_FALSE(clip->QueueAudioData(&byte, 1));
    EXPECT_FALSE(clip->GetQueuedAudioData(&destination, 1));
    clip->ClearQueue();
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    const char* const signatures[] = {"bool AudioClip::QueueAudioData(const void*, unsigned int)",
                                      "bool AudioClip::GetQueuedAudioData(void**, unsigned int)",
                                      "void AudioClip::ClearQueue()"};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::string("Trying to call ") + signatures[i] + " on non-legacy AudioClip!", entries[i].message);
        EXPECT_EQ(kLogModeError, entries[i].mode);
        EXPECT_EQ(clip->GetInstanceID(), entries[i].instanceID);
    }
    EXPECT_EQ(nullptr, clip->GetLegacyData());
}

TEST_F(AudioClipFeedsTest, AMovieClipTakesTheMoviesLayoutAndCountsEveryChannelsSamples)
{
    MoviePlayback movie;
    movie.SetAudioLayout(2, 22050);
    SoundTestClip* clip = NewClip();
    bool destroyed = false;
    ASSERT_TRUE(clip->InitStream(NewStream(Wav(100), &destroyed), "http://host/a.wav", nullptr, false, false, 0));
    EXPECT_FALSE(destroyed);
    movie.SetAudioClip(clip);
    // The movie replaces the download, whose stream goes.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, clip->GetLegacyData()->downloadStream);
    EXPECT_EQ(&movie, clip->GetMoviePlayback());
    EXPECT_EQ(16, clip->GetBitsPerSample());
    EXPECT_EQ(22050u, clip->GetFrequency());
    EXPECT_EQ(SoundKit::kFormatPCM16, clip->GetLegacyData()->sampleFormat);
    EXPECT_EQ(16, clip->GetLegacyData()->audioType);
    // Not yet ready: the movie's sound is made when its data is loaded.
    EXPECT_EQ(3, clip->GetLegacyData()->soundPending);
    EXPECT_EQ(0u, clip->GetSampleCount());
    movie.m_Duration = 2.0f;
    EXPECT_EQ(2u * 22050u * 2u, clip->GetSampleCount());
    EXPECT_EQ(2.0f, clip->GetLengthSec());
    movie.DetachAudioClip();
    EXPECT_EQ(nullptr, clip->GetMoviePlaybackIfAny());
    EXPECT_EQ(nullptr, movie.GetAudioClip());
}

TEST_F(AudioClipFeedsTest, TheMoviesSoundPullsTheQueuedSamplesAsTheDecoderFeedsThem)
{
    MoviePlayback movie;
    movie.SetAudioLayout(1, 22050);
    SoundTestClip* clip = NewClip();
    movie.SetAudioClip(clip);
    // As the decoder does once its data is loaded.
    ASSERT_TRUE(clip->InitStream(nullptr, nullptr, &movie, false, false, 0));
    SoundHandle::Instance* instance = clip->GetSound().GetInstance();
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(0x20004D1u, instance->m_Mode);
    ASSERT_TRUE(clip->IsReadyToPlay());
    ASSERT_EQ(3, UpdateUntilFinal(instance));
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_EQ(22050u, clip->GetFrequency());
    SoundKit::Sound* sound = instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB;
    ASSERT_NE(nullptr, sound);

    std::vector<int16_t> pcm(3000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(i * 11);
    ASSERT_TRUE(clip->QueueAudioData(pcm.data(), 2000));
    std::vector<uint8_t> read(4096, 0x5A);
    // Fewer bytes queued than asked: not ready, the buffer as it was.
    EXPECT_EQ(SoundKit::kErrNotReady, AudioClip::moviepcmread(sound, read.data(), 4096));
    EXPECT_EQ(0x5A, read[0]);
    EXPECT_EQ(2000u, clip->GetQueuedByteCount());
    ASSERT_TRUE(clip->QueueAudioData(reinterpret_cast<const uint8_t*>(pcm.data()) + 2000, 4000));
    EXPECT_EQ(SoundKit::kOK, AudioClip::moviepcmread(sound, read.data(), 4096));
    EXPECT_EQ(0, memcmp(read.data(), pcm.data(), 4096));
    EXPECT_EQ(6000u - 4096u, clip->GetQueuedByteCount());
    // A sound that belongs to no clip.
    SoundHandle other = SilentSound(100, 1);
    EXPECT_EQ(SoundKit::kErrFileNotFound, AudioClip::moviepcmread(other.GetInstance()->m_Sound, read.data(), 2));

    // Played, the sound takes what the decoder queues.
    clip->ClearQueue();
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_FALSE(channel.IsNull());
    std::vector<int16_t> second(8000, 1000);
    size_t fed = 0;
    testwait::Until([&] {
        if (fed >= 4)
            return true;
        if (clip->QueueAudioData(second.data(), static_cast<unsigned int>(second.size() * 2)))
            ++fed;
        m_Sounds->Update();
        Kit()->update();
        return false;
    });
    EXPECT_EQ(4u, fed);
    EXPECT_LT(clip->GetQueuedByteCount(), 4u * second.size() * 2);
}

TEST_F(AudioClipFeedsTest, AClipAndItsMovieForgetEachOtherWhenEitherGoes)
{
    SoundTestClip* clip = NewClip();
    {
        MoviePlayback movie;
        movie.SetAudioLayout(2, 44100);
        movie.SetAudioClip(clip);
        ASSERT_EQ(&movie, clip->GetMoviePlaybackIfAny());
    }
    EXPECT_EQ(nullptr, clip->GetMoviePlaybackIfAny());
    MoviePlayback movie;
    movie.SetAudioClip(clip);
    DestroyObjectNow(clip);
    m_Clips.clear();
    EXPECT_EQ(nullptr, movie.GetAudioClip());
}

TEST_F(AudioClipFeedsTest, WithoutASoundSystemNoDownloadedSoundIsMade)
{
    SteppedStream stream(Wav(100));
    stream.Receive(1 << 20);
    m_Manager->ShutdownSoundSystem();
    EXPECT_EQ(nullptr, CreateSoundFromStream(&stream, 20, 0, 0, 0, false, false, nullptr));
    EXPECT_EQ(0, stream.m_Locks);
    MoviePlayback movie;
    movie.SetAudioLayout(2, 44100);
    SoundTestClip* clip = NewClip();
    movie.SetAudioClip(clip);
    EXPECT_EQ(nullptr, CreateSoundForMovie(clip));
}
} // namespace
