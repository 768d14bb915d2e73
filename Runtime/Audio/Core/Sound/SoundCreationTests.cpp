// Sound creation and voice start on the kit's buffer output: sharing of loaded sounds, the default
// creation info and its second try, creation errors, sounds made from the caller's info or opened
// by the caller, voices on loaded, loading, failed and disposed sounds, siblings for per-voice
// sounds, refused starts, and the loop points of compression format 7.

#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using SoundCreationTest = SoundLayerTest;

TEST_F(SoundCreationTest, LoadedSoundsAreSharedOnlyWhenTheyCarryTheSharedFlag)
{
    const StreamedResource resource = WavResource("shared.wav");
    struct Case
    {
        const char* name;
        uint32_t firstFlags;
        uint32_t firstMode;
        bool forceNew;
        bool shared;
    };
    const Case cases[] = {
        {"shared and loaded", kSoundFlagShared, 0, false, true},
        {"not flagged", 0, 0, false, false},
        {"still loading", kSoundFlagShared, SoundKit::kModeNonBlocking, false, false},
        {"forced new", kSoundFlagShared, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundHandle first = m_Sounds->GetHandle(resource, 0, c.firstMode, c.firstFlags, nullptr, false);
        ASSERT_NE(nullptr, first.GetInstance());
        // The requested flags are not compared.
        SoundHandle second = m_Sounds->GetHandle(resource, 0, c.firstMode, 0, nullptr, c.forceNew);
        ASSERT_NE(nullptr, second.GetInstance());
        EXPECT_EQ(c.shared, first.GetInstance() == second.GetInstance());
        first.Release();
        second.Release();
        UpdateUntilFinal(m_Sounds->GetLoadingSounds().First());
        m_Sounds->Update();
    }
    // Another sub-sound index or mode is another sound.
    SoundHandle a = m_Sounds->GetHandle(resource, 0, 0, kSoundFlagShared, nullptr, false);
    SoundHandle b = m_Sounds->GetHandle(resource, 0, SoundKit::kModeLoopNormal, kSoundFlagShared, nullptr, false);
    SoundHandle c = m_Sounds->GetHandle(resource, 3, 0, kSoundFlagShared, nullptr, false);
    EXPECT_NE(a.GetInstance(), b.GetInstance());
    EXPECT_NE(a.GetInstance(), c.GetInstance());
}

TEST_F(SoundCreationTest, TheDefaultInfoSuggestsTheBankAndAFormatRefusalIsAskedOnceMoreWithout)
{
    // A WAV file: refused as a bank first, opened on the second try.
    SoundHandle wav = m_Sounds->GetHandle(WavResource("plain.wav", 4410), 0, 0, 0, nullptr, false);
    ASSERT_NE(nullptr, wav.GetInstance());
    EXPECT_EQ(4410u, wav.GetLengthPCM());
    // A window of a bank inside a larger file.
    const std::vector<uint8_t> bank = SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(
        SoundBankWriter::MakeSine(1000, 1, 22050, 100.0f, 0.5f), SoundKit::kFormatPCM16, 1, 22050)});
    std::vector<uint8_t> file(100, 0xEE);
    file.insert(file.end(), bank.begin(), bank.end());
    file.resize(file.size() + 50, 0xEE);
    StreamedResource window;
    window.m_Source = WriteFile("window.resource", file).c_str();
    window.m_Offset = 100;
    window.m_Size = bank.size();
    SoundHandle entry = m_Sounds->GetHandle(window, 0, 0, 0, nullptr, false);
    ASSERT_NE(nullptr, entry.GetInstance());
    EXPECT_EQ(1000u, entry.GetLengthPCM());
    EXPECT_EQ(22050.0f, entry.GetFrequency());
    EXPECT_NE(nullptr, entry.GetInstance()->m_FSB);
}

TEST_F(SoundCreationTest, ASoundTheKitCannotMakeLogsTheCreationErrorAndGivesAnEmptyHandle)
{
    const std::vector<uint8_t> garbage(80, 0x11);
    const std::string garbagePath = WriteFile("garbage.bin", garbage);
    const std::string missingPath = m_Folder + "/missing.wav";
    StreamedResource pastEnd = WavResource("short.wav");
    pastEnd.m_Offset = 40;
    struct Case
    {
        const char* name;
        StreamedResource resource;
        SoundKit::Result result;
    };
    const Case cases[] = {
        {"garbage", WholeFile(garbagePath, garbage.size()), SoundKit::kErrFormat},
        {"no file", WholeFile(missingPath, 100), SoundKit::kErrFileNotFound},
        {"window past the end", pastEnd, SoundKit::kErrFileBad},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int kitObjects = SoundKit::Testing::GetLiveObjectCount(Kit());
        LogCapture log;
        SoundHandle handle = m_Sounds->GetHandle(c.resource, 0, 0, 0, nullptr, false);
        EXPECT_TRUE(handle.IsNull());
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(std::string("Error: Cannot create FMOD::Sound instance for resource ") + c.resource.m_Source.c_str() +
                      ", (" + SoundKit::ErrorString(c.result) + ")",
                  log.Entries()[0].message);
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
        EXPECT_EQ(0, log.Entries()[0].instanceID);
        EXPECT_TRUE(m_Sounds->GetLoadingSounds().IsEmpty());
        EXPECT_TRUE(m_Sounds->GetLoadedSounds().IsEmpty());
        EXPECT_EQ(kitObjects, SoundKit::Testing::GetLiveObjectCount(Kit()));
    }
    SoundHandle::Instance* none = nullptr;
    EXPECT_EQ(SoundKit::kErrInvalidParam, CreateFMODSoundInstance(nullptr, "x", 0, nullptr, 0, 0, nullptr));
    (void)none;
}

TEST_F(SoundCreationTest, SoundsFromTheCallersInfoAreLoadedAndASoundTheCallerOpenedIsTakenOnce)
{
    SoundHandle old = SilentSound();
    SoundHandle::Instance* oldInstance = old.GetInstance();
    SoundHandle held = old;
    old.Release();
    // Made as streams or not, they count as loaded; the handle's old sound gets the release rule.
    const std::vector<float> samples(200, 0.25f);
    const std::vector<uint8_t> wav =
        SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, SoundKit::kFormatPCM16), SoundKit::kFormatPCM16, 1, 8000);
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(wav.size());
    EXPECT_EQ(SoundKit::kOK, m_Sounds->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()),
                                                           SoundKit::kModeOpenMemory | SoundKit::kModeCreateStream, &info,
                                                           held, 0, nullptr));
    EXPECT_TRUE(oldInstance->m_Disposed);
    ASSERT_NE(nullptr, held.GetInstance());
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, held.GetLoadState());
    EXPECT_EQ(nullptr, held.GetInstance()->m_FSB);
    EXPECT_EQ(&held.GetInstance()->m_UserData, [&] {
        void* data = nullptr;
        held.GetInstance()->m_Sound->getUserData(&data);
        return data;
    }());
    // A refused creation empties the handle.
    SoundKit::CreateSoundExInfo bad = {};
    bad.cbsize = sizeof(bad);
    LogCapture log;
    EXPECT_EQ(SoundKit::kErrInvalidParam,
              m_Sounds->CreateSoundInternal(nullptr, SoundKit::kModeOpenUser, &bad, held, 0, nullptr));
    EXPECT_TRUE(held.IsNull());
    EXPECT_EQ(1u, log.Entries().size());

    // An instance whose sound its caller opened: integrated once, then the loaded one is found.
    SoundHandle::Instance* opened = nullptr;
    ASSERT_EQ(SoundKit::kOK, CreateFMODSoundInstance(&opened, WavResource("opened.wav").m_Source.c_str(), 0, nullptr, 0, 0, nullptr));
    SoundHandle first = m_Sounds->GetHandleFromFMODSound(opened, 0, nullptr);
    ASSERT_EQ(opened, first.GetInstance());
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, first.GetLoadState());
    EXPECT_EQ(-1, opened->m_SubsoundIndex);
    SoundHandle::Instance twin;
    twin.m_Sound = opened->m_Sound;
    SoundHandle again = m_Sounds->GetHandleFromFMODSound(&twin, 0, nullptr);
    EXPECT_EQ(opened, again.GetInstance());
    twin.m_Sound = nullptr;
    EXPECT_TRUE(m_Sounds->GetHandleFromFMODSound(&twin, 0, nullptr).IsNull());
    EXPECT_TRUE(m_Sounds->GetHandleFromFMODSound(nullptr, 0, nullptr).IsNull());
}

TEST_F(SoundCreationTest, VoicesOnLoadingFailedAndDisposedSounds)
{
    SoundHandle loading = m_Sounds->GetHandle(WavResource("later.wav"), 0, SoundKit::kModeNonBlocking, 0, nullptr, false);
    SoundChannel waiting = loading.CreateChannel(true);
    ASSERT_NE(nullptr, waiting.GetInstance());
    EXPECT_TRUE(waiting->IsWaiting());
    EXPECT_EQ(nullptr, waiting->GetFMODChannel());
    EXPECT_TRUE(loading.GetInstance()->m_Channels.Contains(waiting->m_SoundNode));
    EXPECT_EQ(SoundHandleShared::kLoadStateLoaded, UpdateUntilFinal(loading.GetInstance()));
    ASSERT_NE(nullptr, waiting->GetFMODChannel());
    bool paused = false;
    waiting->GetFMODChannel()->getPaused(&paused);
    EXPECT_TRUE(paused);

    LogCapture log;
    SoundHandle disposed = SilentSound();
    disposed.GetInstance()->Dispose();
    SoundHandle::Instance* gone = m_Sounds->GetDisposedSounds().First();
    ASSERT_NE(nullptr, gone);
    SoundHandle direct(static_cast<SoundHandle::Instance*>(nullptr));
    EXPECT_TRUE(gone->CreateChannel(direct, false).IsNull());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Error: Trying to play disposed sound!\n", log.Entries()[0].message);

    log.Clear();
    SoundHandle::Instance failed;
    failed.m_LoadState = SoundHandleShared::kLoadStateFailed;
    EXPECT_TRUE(failed.CreateChannel(direct, false).IsNull());
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(SoundHandle().CreateChannel(false).IsNull());
}

TEST_F(SoundCreationTest, APerVoiceSoundPlaysItsSecondVoiceOnASiblingThatTheHandleThenNames)
{
    const StreamedResource resource = WavResource("pervoice.wav");
    SoundHandle handle = m_Sounds->GetHandle(resource, 0, 0, kSoundFlagInstancePerChannel, nullptr, false);
    SoundHandle::Instance* original = handle.GetInstance();
    ASSERT_NE(nullptr, original);
    SoundChannel first = handle.CreateChannel(false);
    ASSERT_NE(nullptr, first.GetInstance());
    EXPECT_EQ(original, first->GetSoundHandle().GetInstance());
    EXPECT_EQ(original, handle.GetInstance());

    SoundHandle keep = handle;
    SoundChannel second = handle.CreateChannel(false);
    ASSERT_NE(nullptr, second.GetInstance());
    SoundHandle::Instance* sibling = handle.GetInstance();
    EXPECT_NE(original, sibling);
    EXPECT_EQ(sibling, second->GetSoundHandle().GetInstance());
    EXPECT_NE(nullptr, second->GetFMODChannel());
    EXPECT_EQ(sibling, original->m_NextSibling);
    EXPECT_EQ(original, sibling->m_NextSibling);
    EXPECT_EQ(original->m_Resource, sibling->m_Resource);
    EXPECT_EQ(kSoundFlagInstancePerChannel, sibling->m_Flags);
    EXPECT_EQ(original->GetMemoryInfoInternal(false) + sibling->GetMemoryInfoInternal(false), keep.GetMemoryInfo(true));
    EXPECT_EQ(2, PlayingChannels());
    // Destroying the sibling leaves the ring.
    second->Stop();
    handle.Release();
    m_Sounds->Update();
    EXPECT_EQ(original, original->m_NextSibling);
    EXPECT_EQ(original, original->m_PrevSibling);
}

TEST_F(SoundCreationTest, AStartRefusedOnALoadedSoundLogsItsMessageAndLeavesNoVoiceBehind)
{
    SoundTestClip* clip = NewClip();
    SoundHandle handle = m_Sounds->GetHandle(WavResource("refused.wav"), 0, 0, 0, clip, false);
    ASSERT_NE(nullptr, handle.GetInstance());
    const std::string overload = std::string("Streaming system overload -- deferring playback. FMOD Error: ") +
                                 SoundKit::ErrorString(SoundKit::kErrNotReady);
    struct Case
    {
        SoundKit::Result refusal;
        std::string message;
        uint32_t mode;
        bool waits;
    };
    const Case cases[] = {
        {SoundKit::kErrChannelAlloc, "Ran out of virtual channels. Sound will not be played.", kLogModeWarning, false},
        {SoundKit::kErrMemory, std::string("Sound could not be played. FMOD Error: ") + SoundKit::ErrorString(SoundKit::kErrMemory),
         kLogModeError, false},
        {SoundKit::kErrNotReady, overload, kLogModeWarning, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SoundKit::Testing::FailNextCall("System::playSound", c.refusal);
        LogCapture log;
        SoundChannel voice = handle.CreateChannel(false);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.message, log.Entries()[0].message);
        EXPECT_EQ(c.mode, log.Entries()[0].mode);
        EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
        EXPECT_EQ(c.waits, !voice.IsNull());
        // A refused voice is gone; a deferred one waits and starts at the next update.
        EXPECT_EQ(c.waits ? 1 : 0, m_Sounds->GetAllChannels().Count());
        if (c.waits)
        {
            EXPECT_TRUE(voice->IsWaiting());
            m_Sounds->Update();
            EXPECT_NE(nullptr, voice->GetFMODChannel());
            voice->Stop();
        }
        EXPECT_TRUE(m_Sounds->GetAllChannels().IsEmpty());
    }
}

TEST_F(SoundCreationTest, CompressionFormatSevenLoopsInsideItsLeadAndStoredNonsenseStaysDefined)
{
    struct Case
    {
        const char* name;
        int32_t frequency;
        float length;
        int32_t format;
        unsigned int loopStart;
        unsigned int loopEnd;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"one second", 44100, 1.0f, 7, 2112, 46212},
        {"another format", 44100, 1.0f, 0, 0, 49999},
        {"NaN length", 44100, nan, 7, 2112, 2112},
        {"negative frequency", -5, 1.0f, 7, 2112, 2112},
        // Saturated, then refused by the kit as past the sound's end.
        {"huge", 2000000000, 1e9f, 7, 0, 49999},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundTestClip* clip = NewClip(c.name);
        clip->SetSoundFields(c.frequency, c.length, c.format, true);
        SoundHandle handle = m_Sounds->GetHandle(WavResource("loop.wav", 50000), 0, 0, 0, clip, true);
        ASSERT_NE(nullptr, handle.GetInstance());
        unsigned int start = 99, end = 99;
        handle.GetInstance()->m_Sound->getLoopPoints(&start, SoundKit::kTimeUnitPCM, &end, SoundKit::kTimeUnitPCM);
        EXPECT_EQ(c.loopStart, start);
        EXPECT_EQ(c.loopEnd, end);
    }
}
} // namespace
