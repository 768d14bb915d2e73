// Clips whose samples come from scripts, on the real scripting runtime: the callbacks a script puts
// on the managed clip read during creation in reader-sized calls, a streamed read and a jump reach
// them, a throwing reader leaves the kit's buffer as it was, sounds without a clip never reach
// managed code, and sizes past 32 bits are refused instead of wrapping into a short sound.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioManagedClasses.h"
#include "Runtime/Audio/Core/AudioScriptBuffers.h"
#include "Runtime/Audio/Core/Testing/AudioScriptingTestSupport.h"
#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace audio_clip_scripts_tests
{
class AudioClipScriptsTest : public SoundLayerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, AudioScriptsImage());
        SoundLayerTest::SetUp();
        Call("Reset");
    }
    void TearDown() override
    {
        SoundLayerTest::TearDown();
        DestroyAudioManagedClasses();
    }

    // A static method of ZanthAudioTests.ScriptClipChecks; its int result, 0 for none.
    static int32_t Call(const char* method, ScriptingObjectPtr clip = nullptr, bool withValue = false, float value = 0.0f)
    {
        ScriptingClassPtr klass =
            GetMonoRuntimeFunctions().mono_class_from_name(AudioScriptsImage(), "ZanthAudioTests", "ScriptClipChecks");
        EXPECT_NE(nullptr, klass);
        if (klass == nullptr)
            return 0;
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, method, (clip != nullptr ? 1 : 0) + (withValue ? 1 : 0)));
        if (clip != nullptr)
            call.arguments.AddObject(clip);
        if (withValue)
            call.arguments.AddFloat(value);
        EXPECT_TRUE(call.Check()) << method;
        ScriptingObjectPtr exception = nullptr;
        const ScriptingObjectPtr result = call.Invoke(exception);
        EXPECT_EQ(nullptr, exception) << method;
        return result != nullptr ? *static_cast<int32_t*>(GetMonoRuntimeFunctions().mono_object_unbox(result)) : 0;
    }

    // A clip with its managed wrapper, made as a script's constructor makes them.
    SoundTestClip* ScriptClip(const char* name)
    {
        SoundTestClip* clip = NewClip(name);
        EXPECT_NE(nullptr, CreateScriptingWrapperForObject(ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "AudioClip"), clip));
        EXPECT_NE(nullptr, GetManagedWrapper(clip));
        return clip;
    }
    // A script clip whose managed reader writes `value` into every float it is handed.
    SoundTestClip* ConstantClip(float value)
    {
        SoundTestClip* clip = ScriptClip("Script");
        const ScriptingObjectPtr wrapper = GetManagedWrapper(clip);
        Call("AttachConstantReader", wrapper, true, value);
        return clip;
    }
    // A float sample of the kit's own, whose user data is no instance of the sound layer; null
    // when the kit refuses it.
    SoundKit::Sound* KitSample()
    {
        SoundKit::CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = 64;
        info.numchannels = 1;
        info.defaultfrequency = 44100;
        info.format = SoundKit::kFormatPCMFloat;
        SoundKit::Sound* sample = nullptr;
        EXPECT_EQ(SoundKit::kOK, Kit()->createSound(nullptr, SoundKit::kModeOpenUser | SoundKit::kModeCreateSample, &info, &sample));
        return sample;
    }
    static SoundKit::Sound* KitSound(SoundTestClip* clip)
    {
        SoundHandle::Instance* instance = clip->Sound().GetInstance();
        return instance != nullptr ? instance->m_Sound : nullptr;
    }
};

TEST_F(AudioClipScriptsTest, AMonoSampleIsReadDuringCreationInReaderSizedCalls)
{
    SoundTestClip* clip = ConstantClip(0.5f);
    ASSERT_TRUE(clip->CreateUserSound("Generated", 44100, 1, 44100, false));
    ASSERT_NE(nullptr, KitSound(clip));
    // 44100 floats in calls of at most 4096: ten full calls and one of 3140.
    EXPECT_EQ(11, Call("ReaderCalls"));
    EXPECT_EQ(4096, Call("LargestArray"));
    EXPECT_EQ(44100, Call("TotalFloats"));
    EXPECT_STREQ("Generated", clip->GetName());
    EXPECT_EQ(1, clip->GetChannelCount());
    EXPECT_EQ(44100u, clip->GetFrequency());
    EXPECT_EQ(44100u, clip->GetSampleCount());
    EXPECT_TRUE(clip->IsReadyToPlay());
    std::vector<float> samples(44100, -1.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 44100, 0));
    EXPECT_EQ(44100, std::count(samples.begin(), samples.end(), 0.5f));
}

TEST_F(AudioClipScriptsTest, StreamedReadsAndJumpsReachTheScriptAndLargeRequestsAreSplit)
{
    SoundTestClip* clip = ConstantClip(0.5f);
    ASSERT_TRUE(clip->CreateUserSound("Streamed", 44100, 2, 22050, true));
    SoundKit::Sound* sound = KitSound(clip);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(2, clip->GetChannelCount());
    Call("Reset");

    std::vector<float> buffer(1024, 0.0f);
    EXPECT_EQ(SoundKit::kOK, AudioClip::ScriptPCMReadCallback(sound, buffer.data(), 4096));
    EXPECT_EQ(1, Call("ReaderCalls"));
    EXPECT_EQ(1024, Call("LargestArray"));
    EXPECT_EQ(1024, std::count(buffer.begin(), buffer.end(), 0.5f));

    // Twice the reader array's floats, plus one: never one array past its capacity.
    Call("Reset");
    const uint32_t floats = 2 * AudioScriptBuffers::kReaderCapacity + 1;
    std::vector<float> large(floats, 0.0f);
    EXPECT_EQ(SoundKit::kOK, AudioClip::ScriptPCMReadCallback(sound, large.data(), floats * 4));
    EXPECT_EQ(3, Call("ReaderCalls"));
    EXPECT_EQ(4096, Call("LargestArray"));
    EXPECT_EQ(static_cast<long>(floats), std::count(large.begin(), large.end(), 0.5f));

    EXPECT_EQ(SoundKit::kOK, AudioClip::ScriptPCMSetPositionCallback(sound, 0, 1234, SoundKit::kTimeUnitPCM));
    EXPECT_EQ(1234, Call("LastPosition"));
}

// A kit thread's read, as the kit's streaming thread makes it: attached for the call, detached after.
struct ThreadRead
{
    SoundKit::Sound* sound;
    std::vector<float> buffer;
    SoundKit::Result result;
    int attachedAfter;
};
void* ReadOnOtherThread(void* userData)
{
    ThreadRead& read = *static_cast<ThreadRead*>(userData);
    read.result = AudioClip::ScriptPCMReadCallback(read.sound, read.buffer.data(),
                                                   static_cast<unsigned int>(read.buffer.size() * sizeof(float)));
    // The thread is no longer attached: detaching answers 0.
    read.attachedAfter = DetachCurrentThreadFromScripting();
    return nullptr;
}

TEST_F(AudioClipScriptsTest, AKitThreadIsAttachedForTheReadAndDetachedAfterIt)
{
    SoundTestClip* clip = ConstantClip(0.5f);
    ASSERT_TRUE(clip->CreateUserSound("Streamed", 44100, 1, 44100, true));
    ThreadRead read = {KitSound(clip), std::vector<float>(512, 0.0f), SoundKit::kErrInternal, -1};
    ASSERT_NE(nullptr, read.sound);
    Thread thread;
    ASSERT_TRUE(thread.Start(&ReadOnOtherThread, &read));
    thread.StopAndJoin(false);
    EXPECT_EQ(SoundKit::kOK, read.result);
    EXPECT_EQ(512, std::count(read.buffer.begin(), read.buffer.end(), 0.5f));
    EXPECT_EQ(0, read.attachedAfter);
}

// What a script's clip answered on another thread: its length, samples, channels and rate.
struct OtherThreadAnswers
{
    const AudioClip* clip;
    float length = -1.0f;
    uint32_t samples = 0;
    int channels = 0;
    uint32_t frequency = 0;
    std::atomic<bool> answered{false};
};
void* AskOnOtherThread(void* userData)
{
    OtherThreadAnswers& answers = *static_cast<OtherThreadAnswers*>(userData);
    answers.length = answers.clip->GetLengthSec();
    answers.samples = answers.clip->GetSampleCount();
    answers.channels = answers.clip->GetChannelCount();
    answers.frequency = answers.clip->GetFrequency();
    answers.answered.store(true);
    return nullptr;
}

// A script's clip asked on a kit thread, as its reader asks it there while a start or a move of its
// stream holds the kit's system lock and waits for the reader's stream, answers what the main
// thread hears from its sound (a length in the kit's whole milliseconds: 1000 frames at 22050 Hz
// are 45 ms), while the lock stays held by the main thread (here through a sample's lock), and
// says nothing in the log.
TEST_F(AudioClipScriptsTest, AScriptClipAskedOnAKitThreadAnswersAsItsSoundWithoutTheKitsLock)
{
    const struct
    {
        int32_t frames;
        int32_t channels;
        int32_t frequency;
        float seconds;
    } cases[] = {{88200, 1, 44100, 2.0f}, {1000, 2, 22050, 0.045f}, {4410, 8, 48000, 0.091f}};
    SoundKit::Sound* held = KitSample();
    ASSERT_NE(nullptr, held);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.channels) + " at " + std::to_string(c.frequency));
        SoundTestClip* clip = ConstantClip(0.5f);
        ASSERT_TRUE(clip->CreateUserSound("Asked", c.frames, c.channels, c.frequency, true));
        const float length = clip->GetLengthSec();
        EXPECT_FLOAT_EQ(c.seconds, length);
        EXPECT_EQ(static_cast<uint32_t>(c.frames), clip->GetSampleCount());
        EXPECT_EQ(c.channels, clip->GetChannelCount());
        EXPECT_EQ(static_cast<uint32_t>(c.frequency), clip->GetFrequency());
        void* first = nullptr;
        void* second = nullptr;
        unsigned int firstLength = 0, secondLength = 0;
        ASSERT_EQ(SoundKit::kOK, held->lock(0, 4, &first, &second, &firstLength, &secondLength));
        LogCapture log;
        OtherThreadAnswers answers;
        answers.clip = clip;
        Thread thread;
        ASSERT_TRUE(thread.Start(&AskOnOtherThread, &answers));
        const bool answered = testwait::Until([&]() { return answers.answered.load(); });
        held->unlock(first, second, firstLength, secondLength);
        thread.StopAndJoin(false);
        EXPECT_TRUE(answered) << "the clip waited for the kit's system lock";
        EXPECT_EQ(length, answers.length);
        EXPECT_EQ(static_cast<uint32_t>(c.frames), answers.samples);
        EXPECT_EQ(c.channels, answers.channels);
        EXPECT_EQ(static_cast<uint32_t>(c.frequency), answers.frequency);
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
        // A clip that waited for the lock waits as long again in every further case.
        if (!answered)
            break;
    }
    held->release();
}

TEST_F(AudioClipScriptsTest, AThrowingReaderLeavesTheBufferAndLogsTheException)
{
    SoundTestClip* clip = ScriptClip("Throwing");
    ASSERT_TRUE(clip->CreateUserSound("Throwing", 1024, 1, 44100, true));
    SoundKit::Sound* sound = KitSound(clip);
    ASSERT_NE(nullptr, sound);
    Call("AttachThrowingReader", GetManagedWrapper(clip));
    std::vector<float> buffer(2048, 7.0f);
    QuietConsole quiet;
    DeliveredLogCapture delivered;
    EXPECT_EQ(SoundKit::kOK, AudioClip::ScriptPCMReadCallback(sound, buffer.data(), 8192));
    // The first call throws: no second one, and nothing copied back.
    EXPECT_EQ(1, Call("ReaderCalls"));
    EXPECT_EQ(2048, std::count(buffer.begin(), buffer.end(), 7.0f));
    // Logged once, against the clip.
    ASSERT_EQ(1u, delivered.Entries().size());
    EXPECT_EQ(0u, delivered.Entries()[0].messageAndStackTrace.find("InvalidOperationException: reader failed\n"));
    EXPECT_EQ(clip->GetInstanceID(), delivered.Entries()[0].instanceID);
}

TEST_F(AudioClipScriptsTest, SoundsWithoutAClipNeverReachManagedCode)
{
    std::vector<float> buffer(16, 3.0f);
    EXPECT_EQ(SoundKit::kErrFileEOF, AudioClip::ScriptPCMReadCallback(nullptr, buffer.data(), 64));
    EXPECT_EQ(SoundKit::kErrFileCouldNotSeek, AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 5, SoundKit::kTimeUnitPCM));
    SoundKit::Sound* foreign = KitSample();
    ASSERT_NE(nullptr, foreign);
    EXPECT_EQ(SoundKit::kErrFileEOF, AudioClip::ScriptPCMReadCallback(foreign, buffer.data(), 64));
    EXPECT_EQ(SoundKit::kErrFileCouldNotSeek, AudioClip::ScriptPCMSetPositionCallback(foreign, 0, 5, SoundKit::kTimeUnitPCM));
    foreign->release();
    EXPECT_EQ(16, std::count(buffer.begin(), buffer.end(), 3.0f));
    EXPECT_EQ(0, Call("ReaderCalls"));
}

TEST_F(AudioClipScriptsTest, ASecondSoundReplacesTheFirstWithItsOwnLayout)
{
    SoundTestClip* clip = ConstantClip(0.25f);
    ASSERT_TRUE(clip->CreateUserSound("First", 4410, 1, 44100, false));
    const SoundHandle::Instance* first = clip->Sound().GetInstance();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(clip->CreateUserSound("Second", 2000, 2, 22050, false));
    ASSERT_NE(nullptr, clip->Sound().GetInstance());
    EXPECT_NE(first, clip->Sound().GetInstance());
    EXPECT_STREQ("Second", clip->GetName());
    EXPECT_EQ(2, clip->GetChannelCount());
    EXPECT_EQ(22050u, clip->GetFrequency());
    EXPECT_EQ(2000u, clip->GetSampleCount());
}

TEST_F(AudioClipScriptsTest, ASizePastThirtyTwoBitsIsRefusedInsteadOfWrapping)
{
    SoundTestClip* clip = NewClip("Huge");
    LogCapture log;
    // 0x40000001 frames of one float are 2^32 + 4 bytes, which 32 bits wrap into a one-frame sound.
    EXPECT_TRUE(clip->CreateUserSound("Huge", 0x40000001, 1, 44100, false));
    EXPECT_EQ(nullptr, clip->Sound().GetInstance());
    bool logged = false;
    for (const CapturedLogEntry& entry : log.Entries())
        logged = logged || entry.message.find(std::string(") : Error executing GetSoundManager()->CreateSoundInternal (GetName(), "
                                                          "mode, &exinfo, m_Sound, 0, this) (") +
                                              SoundKit::ErrorString(SoundKit::kErrInvalidParam) + ")") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(AudioClipScriptsTest, WithAudioDisabledNothingIsSet)
{
    m_Manager->SetDisableAudio(true);
    SoundTestClip* clip = NewClip("Kept");
    EXPECT_FALSE(clip->CreateUserSound("Changed", 100, 2, 8000, false));
    EXPECT_STREQ("Kept", clip->GetName());
    EXPECT_EQ(nullptr, clip->GetLegacyData());
    m_Manager->SetDisableAudio(false);
}
} // namespace audio_clip_scripts_tests
