// The clip's sound: the kit mode chosen from its fields, the two load hooks, loading and unloading
// on demand with the modified-clip list, the queries answered from the fields or the live sound,
// sample access and the clip's voices.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const kTrackerInBackgroundMessage =
    "At present background loading of tracked music files is not supported and will therefore block the system. "
    "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.";
const char* const kUnloadWhileLoadingMessage =
    "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be "
    "doing too many dynamic load/unload operations which will negatively affect performance.";

class AudioClipSoundTest : public SoundLayerTest
{
protected:
    // A bank of one stereo PCM16 entry of 22050 frames at 44100 Hz: left a 441 Hz square of ±8192,
    // right silence.
    StreamedResource ToneResource(const char* name = "tone.resource")
    {
        std::vector<float> samples;
        for (unsigned int frame = 0; frame < 22050; ++frame)
        {
            samples.push_back((frame / 50) % 2 == 0 ? 0.25f : -0.25f);
            samples.push_back(0.0f);
        }
        const std::vector<uint8_t> bank = SoundBankWriter::MakeBank(
            {SoundBankWriter::MakePCMEntry(samples, SoundKit::kFormatPCM16, 2, 44100)});
        return WholeFile(WriteFile(name, bank), bank.size());
    }
    // A preloaded stereo clip of the tone, decompressed on load.
    SoundTestClip* ToneClip(bool preload = true, int32_t loadType = kDecompressOnLoad)
    {
        SoundTestClip* clip = NewClip("Tone");
        clip->SetModeFields(2, 0.5f, loadType, 0, false, false);
        clip->SetSoundFields(44100, 0.5f, 0, preload);
        clip->SetResource(ToneResource());
        return clip;
    }
    bool IsModified(const SampleClip* clip) const
    {
        return m_Sounds->GetModifiedClips().Contains(clip->m_ModifiedClipNode);
    }
    bool IsDisposed(const SoundHandle::Instance* instance) const
    {
        return m_Sounds->GetDisposedSounds().Contains(instance->m_ManagerNode);
    }
};

TEST_F(AudioClipSoundTest, TheKitModeAndHandleFlagsFollowTheClipsFields)
{
    struct Case
    {
        const char* name;
        int32_t channels;
        float length;
        int32_t loadType;
        int32_t compression;
        bool tracker;
        bool background;
        uint32_t mode;
        uint32_t flags;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"stereo, 1 s, compressed in memory", 2, 1.0f, 1, 1, false, false, 0x252, 0},
        {"decompressed on load", 2, 1.0f, 0, 0, false, false, 0x152, 0},
        {"short stereo stream kept compressed", 2, 0.3f, 2, 0, false, false, 0x252, 0},
        {"half a second streams", 2, 0.5f, 2, 0, false, false, 0xD2, 2},
        {"a NaN length is not short", 2, nan, 2, 0, false, false, 0xD2, 2},
        {"short six-channel stream", 6, 0.3f, 2, 0, false, false, 0xD2, 2},
        {"compressed six channels stream", 6, 1.0f, 1, 1, false, false, 0xD2, 2},
        {"uncompressed six channels stay compressed", 6, 1.0f, 1, 0, false, false, 0x252, 0},
        {"format 4 in hardware", 2, 1.0f, 0, 4, false, false, 0x132, 0},
        {"format 5 in hardware", 2, 1.0f, 0, 5, false, false, 0x132, 0},
        {"format 8 in hardware", 2, 1.0f, 0, 8, false, false, 0x132, 0},
        {"format 6 in software", 2, 1.0f, 0, 6, false, false, 0x152, 0},
        {"a negative format in software", 2, 1.0f, 0, -4, false, false, 0x152, 0},
        {"background loading", 2, 1.0f, 0, 0, false, true, 0x10152, 0},
        {"an unknown load type adds no creation kind", 2, 1.0f, 7, 0, false, false, 0x52, 0},
        {"tracker kept compressed", 2, 1.0f, 1, 0, true, false, 0x4252, 2},
        {"tracker decompressed", 2, 1.0f, 0, 0, true, false, 0x4152, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundTestClip* clip = NewClip();
        clip->SetModeFields(c.channels, c.length, c.loadType, c.compression, c.tracker, c.background);
        LogCapture log;
        EXPECT_EQ(c.mode, clip->GetFMODMode());
        EXPECT_EQ(c.flags, clip->GetHandleFlags());
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(AudioClipSoundTest, ATrackerClipLoadedInBackgroundLogsEachTimeAndOpensSynchronously)
{
    SoundTestClip* clip = NewClip();
    clip->SetModeFields(2, 1.0f, kDecompressOnLoad, 0, true, true);
    LogCapture log;
    EXPECT_EQ(0x4152u, clip->GetFMODMode());
    EXPECT_EQ(0x4152u, clip->GetFMODMode());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    for (const CapturedLogEntry& entry : entries)
    {
        EXPECT_EQ(kTrackerInBackgroundMessage, entry.message);
        EXPECT_EQ(kLogModeError, entry.mode);
        EXPECT_EQ(clip->GetInstanceID(), entry.instanceID);
    }
}

TEST_F(AudioClipSoundTest, TheThreadedHookOpensThePendingSoundAndAfterLoadIntegratesIt)
{
    SoundTestClip* clip = ToneClip();
    clip->AfterLoadThreaded();
    // The loading thread leaves the handle and the manager's lists alone.
    ASSERT_NE(nullptr, clip->GetPendingSoundInstance());
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_TRUE(m_Sounds->GetLoadedSounds().IsEmpty());
    EXPECT_TRUE(m_Sounds->GetLoadingSounds().IsEmpty());

    clip->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(nullptr, clip->GetPendingSoundInstance());
    EXPECT_EQ(3, clip->GetLoadState());
    EXPECT_TRUE(clip->IsReadyToPlay());
    std::vector<float> data(22050 * 2, 1.0f);
    ASSERT_TRUE(clip->GetData(data.data(), 22050, 0));
    for (unsigned int frame = 0; frame < 22050; ++frame)
    {
        ASSERT_EQ((frame / 50) % 2 == 0 ? 0.25f : -0.25f, data[frame * 2]) << frame;
        ASSERT_EQ(0.0f, data[frame * 2 + 1]) << frame;
    }
    // An asset clip answers from its fields, even with its sound loaded.
    EXPECT_EQ(0.5f, clip->GetLengthSec());
    EXPECT_EQ(44100u, clip->GetFrequency());
    EXPECT_EQ(22050u, clip->GetSampleCount());
    EXPECT_EQ(2, clip->GetChannelCount());
}

TEST_F(AudioClipSoundTest, OnlyPreloadedClipsThatDoNotStreamAreLoadedByTheHooks)
{
    struct Case
    {
        const char* name;
        bool preload;
        int32_t loadType;
        bool emptyPath;
        int32_t afterLoadMode;
        int loadState;
    };
    const Case cases[] = {
        {"preloaded, read by a thread", true, kDecompressOnLoad, false, 3, 3},
        {"preloaded, changed in place", true, kDecompressOnLoad, false, 0, 3},
        {"streaming", true, kStreaming, false, 3, 0},
        {"streaming, changed in place", true, kStreaming, false, 0, 0},
        {"not preloaded", false, kDecompressOnLoad, false, 3, 0},
        {"not preloaded, changed in place", false, kDecompressOnLoad, false, 0, 0},
        {"no resource", true, kDecompressOnLoad, true, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundTestClip* clip = ToneClip(c.preload, c.loadType);
        if (c.emptyPath)
            clip->SetResource(StreamedResource());
        if ((c.afterLoadMode & 2) != 0)
            clip->AfterLoadThreaded();
        clip->AfterLoad(c.afterLoadMode);
        EXPECT_EQ(c.loadState, clip->GetLoadState());
        EXPECT_FALSE(IsModified(clip));
    }
}

TEST_F(AudioClipSoundTest, AStreamingClipLoadsWhenAskedAndGetsItsOwnInstancePerVoice)
{
    SoundTestClip* clip = ToneClip(true, kStreaming);
    clip->AfterLoadThreaded();
    clip->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_TRUE(clip->LoadAudioData());
    ASSERT_NE(nullptr, clip->GetSound().GetInstance());
    EXPECT_EQ(kSoundFlagInstancePerChannel, clip->GetSound().GetInstance()->m_Flags);
    EXPECT_NE(0u, clip->GetSound().GetInstance()->m_Mode & SoundKit::kModeCreateStream);
}

TEST_F(AudioClipSoundTest, TwoLoadsInARowDisposeTheFirstInstance)
{
    SoundTestClip* clip = ToneClip();
    ASSERT_TRUE(clip->LoadAudioData());
    SoundHandle::Instance* first = clip->GetSound().GetInstance();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(clip->LoadAudioData());
    SoundHandle::Instance* second = clip->GetSound().GetInstance();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsDisposed(first));
    EXPECT_FALSE(IsDisposed(second));
    m_Sounds->Update();
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    EXPECT_EQ(3, clip->GetLoadState());
}

TEST_F(AudioClipSoundTest, LoadingAndUnloadingAgainstTheAssetPutTheClipOnTheModifiedList)
{
    struct Case
    {
        const char* name;
        bool preload;
        bool unload;
        bool modified;
    };
    const Case cases[] = {
        {"load without preload", false, false, true},
        {"load with preload", true, false, false},
        {"unload with preload", true, true, true},
        {"unload without preload", false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundTestClip* clip = ToneClip(c.preload);
        EXPECT_TRUE(c.unload ? clip->UnloadAudioData() : clip->LoadAudioData());
        EXPECT_EQ(c.modified, IsModified(clip));
        EXPECT_EQ(c.unload ? 0 : 3, clip->GetLoadState());
    }
}

TEST_F(AudioClipSoundTest, UnloadingWhileTheSoundStillOpensWarnsOnceAndStillDisposesIt)
{
    SoundTestClip* clip = ToneClip();
    clip->SetModeFields(2, 0.5f, kDecompressOnLoad, 0, false, true);
    ASSERT_TRUE(clip->LoadAudioData());
    ASSERT_NE(nullptr, clip->GetSound().GetInstance());
    ASSERT_EQ(1, clip->GetLoadState());
    LogCapture log;
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(1, log.Count(kUnloadWhileLoadingMessage));
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(nullptr, clip->GetSound().GetInstance());
    EXPECT_FALSE(clip->GetSound().IsNull());
    EXPECT_TRUE(m_Sounds->GetLoadingSounds().IsEmpty());
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
    // The clip stays usable: the next load opens a new instance.
    ASSERT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(3, UpdateUntilFinal(clip->GetSound().GetInstance()));
    log.Clear();
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AudioClipSoundTest, AResourceWindowPastItsFileLeavesTheClipWithoutSound)
{
    SoundTestClip* clip = ToneClip();
    StreamedResource past = clip->GetResource();
    past.m_Offset = 64;
    clip->SetResource(past);
    LogCapture log;
    clip->AfterLoadThreaded();
    clip->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(nullptr, clip->GetPendingSoundInstance());
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_EQ(1, log.Count(std::string("Error: Cannot create FMOD::Sound instance for resource ") +
                           past.m_Source.c_str() + ", (" + SoundKit::ErrorString(SoundKit::kErrFileBad) + ")"));
    // Nothing is left of the failed open.
    EXPECT_TRUE(m_Sounds->GetLoadedSounds().IsEmpty());
    EXPECT_TRUE(m_Sounds->GetLoadingSounds().IsEmpty());
}

// A bank cut short fails to open on the loading thread: the error is logged there once, and the
// failed instance waits for the main thread's hook, which destroys it without a thread report.
TEST_F(AudioClipSoundTest, AFailedOpenOnTheLoadingThreadIsDestroyedOnTheMainThread)
{
    SoundTestClip* clip = ToneClip();
    const std::string whole = ReadWholeFileForTest(clip->GetResource().m_Source.c_str());
    ASSERT_GT(whole.size(), 100u);
    const StreamedResource cut =
        WholeFile(WriteFile("cut.resource", std::vector<uint8_t>(whole.begin(), whole.begin() + 100)), whole.size());
    clip->SetResource(cut);
    LogCapture log;
    std::thread loading([clip] { clip->AfterLoadThreaded(); });
    loading.join();
    const SoundHandle::Instance* pending = clip->GetPendingSoundInstance();
    ASSERT_NE(nullptr, pending);
    EXPECT_EQ(SoundHandleShared::kLoadStateFailed, pending->m_LoadState);
    clip->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(nullptr, clip->GetPendingSoundInstance());
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_EQ(1, log.Count(std::string("Error: Cannot create FMOD::Sound instance for resource ") +
                           cut.m_Source.c_str() + ", (" + SoundKit::ErrorString(SoundKit::kErrFileBad) + ")"));
    EXPECT_EQ(1u, log.Entries().size()) << log.Entries().back().message;
    EXPECT_TRUE(m_Sounds->GetLoadingSounds().IsEmpty());
    EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
}

// A clip of an Ogg Vorbis file whose setup header holds a codebook of 2^20 entries, which the
// library would set up with 12 MiB of the loading thread's stack: the kit refuses it as a format
// error before the library sees it, in each load type (a stream as it is asked for, the others on
// the loading thread), and the clip is left without sound with the one error line of a sound that
// cannot be made; the same file without the book loads.
TEST_F(AudioClipSoundTest, AnOggVorbisClipWithACodebookPastTheStackBudgetIsRefusedWithOneError)
{
    const std::vector<float> tone = SoundBankWriter::MakeSine(4410, 2, 44100, 441.0f, 0.5f);
    const std::vector<uint8_t> plain = SoundBankWriter::EncodeOggVorbis(tone, 2, 44100, 0.4f);
    const std::vector<uint8_t> crafted = SoundBankWriter::EncodeOggVorbis(tone, 2, 44100, 0.4f, 1, {1L << 20, false});
    ASSERT_GT(crafted.size(), plain.size());
    const StreamedResource good = WholeFile(WriteFile("plain.ogg", plain), plain.size());
    const StreamedResource bad = WholeFile(WriteFile("crafted.ogg", crafted), crafted.size());
    const std::string refusal = std::string("Error: Cannot create FMOD::Sound instance for resource ") +
                                bad.m_Source.c_str() + ", (" + SoundKit::ErrorString(SoundKit::kErrFormat) + ")";
    for (int32_t loadType : {kDecompressOnLoad, kCompressedInMemory, kStreaming})
    {
        SCOPED_TRACE(testing::Message() << "load type " << loadType);
        for (bool withTheBook : {false, true})
        {
            SoundTestClip* clip = NewClip(withTheBook ? "Crafted" : "Plain");
            clip->SetModeFields(2, 0.1f, loadType, 2, false, false);
            clip->SetSoundFields(44100, 0.1f, 2, true);
            clip->SetResource(withTheBook ? bad : good);
            LogCapture log;
            // A stream opens when it is asked for, the others on the loading thread.
            std::thread loading([clip] { clip->AfterLoadThreaded(); });
            loading.join();
            clip->AfterLoad(kAfterLoadFromSerializedFile);
            if (loadType == kStreaming)
                clip->LoadAudioData();
            EXPECT_EQ(withTheBook, clip->GetSound().IsNull());
            EXPECT_EQ(withTheBook ? 1 : 0, log.Count(refusal));
            EXPECT_EQ(withTheBook ? 1u : 0u, log.Entries().size());
        }
    }
}

TEST_F(AudioClipSoundTest, TheSampleCountOfStoredFieldsIsAlwaysDefined)
{
    struct Case
    {
        int32_t frequency;
        float length;
        uint32_t samples;
    };
    const Case cases[] = {
        {44100, 2.5f, 110250},
        {44100, std::numeric_limits<float>::quiet_NaN(), 0},
        {44100, -1.0f, 0},
        {-44100, 1.0f, 0},
        {48000, 1.0e9f, 0xFFFFFFFFu},
        {48000, std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        SoundTestClip* clip = NewClip();
        clip->SetSoundFields(c.frequency, c.length, 0, true);
        EXPECT_EQ(c.samples, clip->GetSampleCount());
    }
}

TEST_F(AudioClipSoundTest, WithAudioDisabledClipsNeverTouchTheKitAndAnswerFromTheirFields)
{
    SoundTestClip* clip = ToneClip();
    clip->SetSoundFields(44100, 2.5f, 0, true);
    const int kitObjects = SoundKit::Testing::GetLiveObjectCount(Kit());
    m_Manager->SetDisableAudio(true);
    clip->AfterLoadThreaded();
    clip->AfterLoad(kAfterLoadFromSerializedFile);
    clip->AfterLoad(0);
    EXPECT_EQ(nullptr, clip->GetPendingSoundInstance());
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_FALSE(clip->ReloadSound());
    EXPECT_TRUE(clip->CreateSound().IsNull());
    EXPECT_TRUE(clip->CreateChannel(false, 0).IsNull());
    float sample = 0.0f;
    EXPECT_FALSE(clip->GetData(&sample, 1, 0));
    EXPECT_FALSE(clip->SetData(&sample, 1, 0));
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_EQ(2.5f, clip->GetLengthSec());
    EXPECT_EQ(110250u, clip->GetSampleCount());
    EXPECT_EQ(kitObjects, SoundKit::Testing::GetLiveObjectCount(Kit()));
    EXPECT_FALSE(IsModified(clip));
    m_Manager->SetDisableAudio(false);
}

TEST_F(AudioClipSoundTest, AClipWithoutResourceNeverGetsASound)
{
    SoundTestClip* clip = NewClip();
    clip->SetSoundFields(44100, 1.0f, 0, false);
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_TRUE(clip->CreateSound().IsNull());
    EXPECT_FALSE(clip->ReloadSound());
    EXPECT_TRUE(clip->CreateChannel(false, 0).IsNull());
    EXPECT_FALSE(IsModified(clip));
}

TEST_F(AudioClipSoundTest, SetDataMarksTheClipModifiedOnlyWhenTheSoundTakesTheData)
{
    SoundTestClip* clip = ToneClip();
    ASSERT_TRUE(clip->LoadAudioData());
    ASSERT_FALSE(IsModified(clip));
    const std::vector<float> written(200, 0.5f);
    ASSERT_TRUE(clip->SetData(written.data(), 100, 10));
    EXPECT_TRUE(IsModified(clip));
    std::vector<float> read(200, 0.0f);
    ASSERT_TRUE(clip->GetData(read.data(), 100, 10));
    for (float value : read)
        ASSERT_NEAR(0.5f, value, 1.0f / 32768.0f);

    SoundTestClip* streamed = ToneClip(true, kStreaming);
    ASSERT_TRUE(streamed->LoadAudioData());
    LogCapture log;
    EXPECT_FALSE(streamed->SetData(written.data(), 100, 0));
    EXPECT_FALSE(IsModified(streamed));
    EXPECT_EQ(1u, log.Entries().size());
}

TEST_F(AudioClipSoundTest, AVoiceOnAnUnloadedClipOpensANewSoundAndStartsAtItsClock)
{
    SoundTestClip* clip = ToneClip();
    ASSERT_TRUE(clip->LoadAudioData());
    ASSERT_TRUE(clip->UnloadAudioData());
    ASSERT_EQ(nullptr, clip->GetSound().GetInstance());

    SoundChannel now = clip->CreateChannel(false, 0);
    ASSERT_FALSE(now.IsNull());
    ASSERT_NE(nullptr, clip->GetSound().GetInstance());
    EXPECT_EQ(3, clip->GetLoadState());
    unsigned int high = 1, low = 1;
    ASSERT_EQ(SoundKit::kOK, now->getDelay(SoundKit::kDelayDSPClockStart, &high, &low));
    EXPECT_EQ(0u, high);
    EXPECT_EQ(0u, low);

    const uint64_t start = (uint64_t(3) << 32) | 0x1234u;
    SoundChannel later = clip->CreateChannel(true, start);
    ASSERT_FALSE(later.IsNull());
    ASSERT_EQ(SoundKit::kOK, later->getDelay(SoundKit::kDelayDSPClockStart, &high, &low));
    EXPECT_EQ(3u, high);
    EXPECT_EQ(0x1234u, low);
}

TEST_F(AudioClipSoundTest, TheSoundSystemsShutdownReleasesEveryClipsSound)
{
    SoundTestClip* clip = ToneClip();
    ASSERT_TRUE(clip->LoadAudioData());
    ASSERT_EQ(3, clip->GetLoadState());
    m_Manager->RestartSoundSystem();
    ASSERT_NE(nullptr, GetSoundManager());
    m_Sounds = GetSoundManager();
    // The clip is not stored in a file: nothing reads it again.
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(3, clip->GetLoadState());
}

TEST_F(AudioClipSoundTest, ADestroyedClipLetsGoOfItsSoundAndItsPendingInstance)
{
    SoundTestClip* loaded = ToneClip();
    ASSERT_TRUE(loaded->LoadAudioData());
    SoundTestClip* pending = ToneClip();
    pending->AfterLoadThreaded();
    ASSERT_NE(nullptr, pending->GetPendingSoundInstance());
    for (SoundTestClip* clip : {loaded, pending})
    {
        SCOPED_TRACE(clip == loaded ? "loaded" : "pending");
        const int kitObjects = SoundKit::Testing::GetLiveObjectCount(Kit());
        DestroyObjectNow(clip);
        m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), clip));
        m_Sounds->Update();
        EXPECT_TRUE(m_Sounds->GetLoadedSounds().IsEmpty());
        EXPECT_TRUE(m_Sounds->GetDisposedSounds().IsEmpty());
        EXPECT_LT(SoundKit::Testing::GetLiveObjectCount(Kit()), kitObjects);
    }
}
} // namespace
