// Recording through the capture seam into a user sample, its release, and the ends of the format.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
TEST_F(KitTest, RecordingWritesCapturedFramesIntoAUserSampleAtItsPosition)
{
    Testing::Driver microphone;
    microphone.name = "Test microphone";
    memset(microphone.guid.bytes, 7, 16);
    Testing::SetRecordDrivers({microphone});
    // Record drivers are listed once per output choice: a fresh system sees the seam's list.
    System* recorder = nullptr;
    ASSERT_EQ(kOK, System_Create(&recorder));
    ASSERT_EQ(kOK, recorder->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, recorder->init(8, kInitNormal, nullptr));
    int count = 0;
    ASSERT_EQ(kOK, recorder->getRecordNumDrivers(&count));
    ASSERT_EQ(1, count);
    char name[64] = {};
    GUID guid = {};
    ASSERT_EQ(kOK, recorder->getRecordDriverInfo(0, name, sizeof(name), &guid));
    EXPECT_STREQ("Test microphone", name);
    EXPECT_EQ(0, memcmp(microphone.guid.bytes, guid.bytes, 16));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 16000;
    info.format = kFormatPCM16;
    info.length = 10 * 2;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, recorder->createSound(nullptr, kModeOpenUser, &info, &sound));
    ASSERT_EQ(kOK, recorder->recordStart(0, sound, true));
    bool recording = false;
    ASSERT_EQ(kOK, recorder->isRecording(0, &recording));
    EXPECT_TRUE(recording);
    const float captured[14] = {0.5f, -0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0.125f, 0.75f, -0.25f, 1.0f};
    ASSERT_TRUE(Testing::FeedCaptureData(recorder, 0, captured, 14));
    unsigned int position = 0;
    ASSERT_EQ(kOK, recorder->getRecordPosition(0, &position));
    EXPECT_EQ(4u, position);
    void* data = nullptr;
    void* rest = nullptr;
    unsigned int length = 0, restLength = 0;
    ASSERT_EQ(kOK, sound->lock(0, 20, &data, &rest, &length, &restLength));
    const int16_t* samples = static_cast<const int16_t*>(data);
    EXPECT_EQ(4096, samples[0]);
    EXPECT_EQ(24576, samples[1]);
    EXPECT_EQ(-8192, samples[2]);
    EXPECT_EQ(32767, samples[3]);
    EXPECT_EQ(0, samples[4]);
    sound->unlock(data, rest, length, restLength);
    ASSERT_EQ(kOK, recorder->recordStop(0));
    EXPECT_FALSE(Testing::FeedCaptureData(recorder, 0, captured, 1));
    EXPECT_EQ(kErrRecordNotStarted, recorder->recordStop(0));
    EXPECT_EQ(kOK, recorder->release());
    Testing::ResetRecordDrivers();
}

TEST_F(KitTest, ReleasingASoundThatIsRecordedIntoEndsOnlyItsOwnRecording)
{
    Testing::Driver first, second;
    first.name = "First microphone";
    second.name = "Second microphone";
    Testing::SetRecordDrivers({first, second});
    System* recorder = nullptr;
    ASSERT_EQ(kOK, System_Create(&recorder));
    ASSERT_EQ(kOK, recorder->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, recorder->init(8, kInitNormal, nullptr));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 16000;
    info.format = kFormatPCM16;
    info.length = 10 * 2;
    Sound* sounds[2] = {};
    for (int driver = 0; driver < 2; ++driver)
    {
        ASSERT_EQ(kOK, recorder->createSound(nullptr, kModeOpenUser, &info, &sounds[driver]));
        ASSERT_EQ(kOK, recorder->recordStart(driver, sounds[driver], true));
    }
    // Released in either order: the other recording goes on.
    for (const int released : {0, 1})
    {
        ASSERT_EQ(kOK, sounds[released]->release());
        bool recording = true;
        ASSERT_EQ(kOK, recorder->isRecording(released, &recording));
        EXPECT_FALSE(recording) << released;
        const float frame = 0.5f;
        EXPECT_FALSE(Testing::FeedCaptureData(recorder, released, &frame, 1)) << released;
        if (released == 0)
        {
            ASSERT_EQ(kOK, recorder->isRecording(1, &recording));
            EXPECT_TRUE(recording);
            EXPECT_TRUE(Testing::FeedCaptureData(recorder, 1, &frame, 1));
        }
    }
    EXPECT_EQ(kOK, recorder->release());
    Testing::ResetRecordDrivers();
}

TEST_F(KitTest, RecordedSamplesAreHeldAtBothEndsOfTheirFormat)
{
    Testing::Driver microphone;
    microphone.name = "Test microphone";
    Testing::SetRecordDrivers({microphone});
    System* recorder = nullptr;
    ASSERT_EQ(kOK, System_Create(&recorder));
    ASSERT_EQ(kOK, recorder->setOutput(kOutputBufferNRT));
    ASSERT_EQ(kOK, recorder->init(8, kInitNormal, nullptr));
    // Each format scales by 2^(bits - 1) and holds the result to its signed range; 8-bit samples are
    // stored offset by 128. Inputs at, inside and past both ends.
    const float captured[6] = {-1.0f, -1.5f, 1.5f, 1.0f, -127.0f / 128.0f, 126.0f / 128.0f};
    const struct
    {
        int32_t format;
        int32_t expected[6];
    } rows[] = {
        {kFormatPCM16, {-32768, -32768, 32767, 32767, -32512, 32256}},
        {kFormatPCM8, {0, 0, 255, 255, 1, 254}},
    };
    for (const auto& row : rows)
    {
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = 16000;
        info.format = row.format;
        const unsigned int bytesPerSample = row.format == kFormatPCM16 ? 2 : 1;
        info.length = 10 * bytesPerSample;
        Sound* sound = nullptr;
        ASSERT_EQ(kOK, recorder->createSound(nullptr, kModeOpenUser, &info, &sound));
        ASSERT_EQ(kOK, recorder->recordStart(0, sound, false));
        ASSERT_TRUE(Testing::FeedCaptureData(recorder, 0, captured, 6));
        void* data = nullptr;
        void* rest = nullptr;
        unsigned int length = 0, restLength = 0;
        ASSERT_EQ(kOK, sound->lock(0, 6 * bytesPerSample, &data, &rest, &length, &restLength));
        for (int i = 0; i < 6; ++i)
        {
            const int32_t value = row.format == kFormatPCM16 ? static_cast<const int16_t*>(data)[i]
                                                             : static_cast<const uint8_t*>(data)[i];
            EXPECT_EQ(row.expected[i], value) << row.format << " " << captured[i];
        }
        sound->unlock(data, rest, length, restLength);
        ASSERT_EQ(kOK, recorder->recordStop(0));
        sound->release();
    }
    EXPECT_EQ(kOK, recorder->release());
    Testing::ResetRecordDrivers();
}
} // namespace
