// Sample data access on sounds held by the kit: the conversions of each PCM format with the
// saturation of full-scale values, ranges that wrap past the end, cut counts, refused sounds and
// ranges, and the kit's lock and unlock refusals.

#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using SoundDataTest = SoundLayerTest;

// The bytes the kit holds for the sound.
std::vector<uint8_t> StoredBytes(const SoundHandle& sound)
{
    SoundKit::Sound* kitSound = sound.GetInstance()->m_Sound;
    unsigned int bytes = 0;
    kitSound->getLength(&bytes, SoundKit::kTimeUnitPCMBytes);
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    EXPECT_EQ(SoundKit::kOK, kitSound->lock(0, bytes, &first, &second, &firstLength, &secondLength));
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(first), static_cast<const uint8_t*>(first) + firstLength);
    kitSound->unlock(first, second, firstLength, secondLength);
    return copy;
}

int16_t Sample16(const std::vector<uint8_t>& bytes, size_t index)
{
    int16_t value;
    memcpy(&value, bytes.data() + index * 2, 2);
    return value;
}

TEST_F(SoundDataTest, FullScaleSaturatesInEveryFormatAndReadsBackByTheFormatsScale)
{
    struct Case
    {
        const char* name;
        int32_t format;
        // Written 1.0, -1.0, 0.5, 2.0, -3.0 and NaN, read back as these.
        std::vector<float> readBack;
    };
    const Case cases[] = {
        {"8-bit", SoundKit::kFormatPCM8, {127.0f / 128.0f, -1.0f, 0.5f, 127.0f / 128.0f, -1.0f, 0.0f}},
        {"16-bit", SoundKit::kFormatPCM16, {32767.0f / 32768.0f, -1.0f, 0.5f, 32767.0f / 32768.0f, -1.0f, 0.0f}},
        {"24-bit", SoundKit::kFormatPCM24, {8388607.0f / 8388608.0f, -1.0f, 0.5f, 8388607.0f / 8388608.0f, -1.0f, 0.0f}},
    };
    const float written[] = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundHandle sound = MemorySound(std::vector<float>(6, 0.0f), 1, c.format);
        ASSERT_TRUE(sound.SetData(written, 6, 0));
        std::vector<float> read(6, 9.0f);
        ASSERT_TRUE(sound.GetData(read.data(), 6, 0));
        EXPECT_EQ(c.readBack, read);
    }
    // The stored values themselves, and what the kit plays of them: a written full-scale wave keeps
    // its sign.
    SoundHandle sound = MemorySound(std::vector<float>(2, 0.0f), 1, SoundKit::kFormatPCM16);
    const float fullScale[] = {1.0f, -1.0f};
    ASSERT_TRUE(sound.SetData(fullScale, 2, 0));
    const std::vector<uint8_t> stored = StoredBytes(sound);
    EXPECT_EQ(32767, Sample16(stored, 0));
    EXPECT_EQ(-32768, Sample16(stored, 1));
}

TEST_F(SoundDataTest, FloatSamplesAreCopiedBitForBit)
{
    SoundHandle sound = MemorySound(std::vector<float>(8, 0.0f), 2, SoundKit::kFormatPCMFloat);
    const float written[] = {1.5f, -2.25f, 1e-30f, -0.0f, 3.0f, 0.125f, -1.0f, 7.0f};
    ASSERT_TRUE(sound.SetData(written, 4, 0));
    float read[8] = {};
    ASSERT_TRUE(sound.GetData(read, 4, 0));
    EXPECT_EQ(0, memcmp(written, read, sizeof(written)));
}

TEST_F(SoundDataTest, ARangePastTheEndContinuesAtTheStartInTwoRegions)
{
    SoundHandle sound = MemorySound(std::vector<float>(2 * 10, 0.0f), 2, SoundKit::kFormatPCM16);
    const unsigned int length = sound.GetLengthPCM();
    ASSERT_EQ(10u, length);
    std::vector<float> frames;
    for (int i = 1; i <= 8; ++i)
        frames.push_back(static_cast<float>(i) / 16.0f);
    ASSERT_TRUE(sound.SetData(frames.data(), 4, length - 2));
    const std::vector<uint8_t> stored = StoredBytes(sound);
    // Frames 8 and 9 take the first two frames' values, frames 0 and 1 the last two.
    EXPECT_EQ(2048, Sample16(stored, 16));
    EXPECT_EQ(4096, Sample16(stored, 17));
    EXPECT_EQ(6144, Sample16(stored, 18));
    EXPECT_EQ(8192, Sample16(stored, 19));
    EXPECT_EQ(10240, Sample16(stored, 0));
    EXPECT_EQ(16384, Sample16(stored, 3));
    EXPECT_EQ(0, Sample16(stored, 4));
    std::vector<float> read(8, 0.0f);
    ASSERT_TRUE(sound.GetData(read.data(), 4, length - 2));
    EXPECT_EQ(frames, read);
}

TEST_F(SoundDataTest, TooManyFramesAreCutToTheSoundWithAWarning)
{
    SoundTestClip* clip = NewClip("Short");
    SoundHandle sound = m_Sounds->GetHandle(WavResource("short.wav", 4), 0, 0, 0, clip, false);
    ASSERT_EQ(4u, sound.GetLengthPCM());
    std::vector<float> frames(2 * 6, 0.25f);
    LogCapture log;
    ASSERT_TRUE(sound.SetData(frames.data(), 6, 0));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Data too long to fit the audioclip: Short. 2 sample(s) discarded", log.Entries()[0].message);
    EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode);
    EXPECT_EQ(0, log.Entries()[0].instanceID);
    std::vector<float> read(2 * 6, -1.0f);
    log.Clear();
    ASSERT_TRUE(sound.GetData(read.data(), 6, 0));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Data longer than the AudioClip: Short. 4 sample(s) copied", log.Entries()[0].message);
    EXPECT_EQ(std::vector<float>(8, 0.25f), std::vector<float>(read.begin(), read.begin() + 8));
    EXPECT_EQ(-1.0f, read[8]);
}

TEST_F(SoundDataTest, StreamsSharedAndCompressedSoundsAreRefusedWithWhatToChange)
{
    SoundTestClip* clip = NewClip();
    const std::string compressed =
        "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.";
    const std::string compressedRead =
        "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.";
    const std::string stream = "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no "
                               "PCM read callback was provided, the 'stream' argument must be false. For a disk-based "
                               "AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow "
                               "modification of the data.";
    const std::string streamRead = "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and "
                                   "no PCM read callback was provided, the 'stream' argument must be false. For a disk-based "
                                   "AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow "
                                   "modification of the data.";
    struct Case
    {
        const char* name;
        SoundHandle sound;
        std::string setMessage;
        std::string getMessage;
    };
    std::vector<float> samples(4, 0.0f);
    const std::vector<uint8_t> wav32 =
        SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, SoundKit::kFormatPCM32), SoundKit::kFormatPCM32, 1, 8000);
    Case cases[] = {
        {"32-bit integers", m_Sounds->GetHandle(WholeFile(WriteFile("pcm32.wav", wav32), wav32.size()), 0, 0, 0, clip, false),
         compressed, compressedRead},
        {"stream", m_Sounds->GetHandle(WavResource("stream.wav"), 0, SoundKit::kModeCreateStream, 0, clip, false), stream, streamRead},
        {"shared", m_Sounds->GetHandle(WavResource("shared.wav"), 0, 0, kSoundFlagShared, clip, false),
         "Cannot set data on shared sample", ""},
    };
    float frame[4] = {};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.sound.GetInstance());
        LogCapture log;
        EXPECT_FALSE(c.sound.SetData(frame, 1, 0));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.setMessage, log.Entries()[0].message);
        EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
        EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
        log.Clear();
        EXPECT_EQ(c.getMessage.empty(), c.sound.GetData(frame, 1, 0));
        if (!c.getMessage.empty())
        {
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ(c.getMessage, log.Entries()[0].message);
        }
    }
    // A Vorbis sound kept compressed decodes to float: the kit's lock refuses it.
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(SoundBankWriter::MakeSine(4410, 1, 44100, 440.0f, 0.5f), 1,
                                                                      44100, 0.4f);
    SoundHandle vorbis = m_Sounds->GetHandle(WholeFile(WriteFile("compressed.ogg", ogg), ogg.size()), 0,
                                             SoundKit::kModeCreateCompressedSample, 0, clip, false);
    ASSERT_NE(nullptr, vorbis.GetInstance());
    {
        LogCapture lockLog;
        EXPECT_FALSE(vorbis.SetData(frame, 1, 0));
        ASSERT_EQ(1u, lockLog.Entries().size());
        EXPECT_NE(std::string::npos, lockLog.Entries()[0].message.find(SoundKit::ErrorString(SoundKit::kErrNotASample)));
    }
    // Without an instance, or with no sound yet: false and silent.
    LogCapture log;
    EXPECT_FALSE(SoundHandle().SetData(frame, 1, 0));
    EXPECT_FALSE(SoundHandle().GetData(frame, 1, 0));
    SoundHandle::Instance empty;
    EXPECT_FALSE(empty.SetData(frame, 1, 0));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SoundDataTest, ARangeAtOrPastTheEndIsRefusedByTheLockAndWritesNothing)
{
    SoundHandle sound = MemorySound(std::vector<float>(2 * 10, 0.0f), 2, SoundKit::kFormatPCM16);
    const std::vector<uint8_t> before = StoredBytes(sound);
    const float frame[2] = {0.5f, 0.5f};
    // Four-byte frames: 0x40000000 frames is 2^32 bytes in, which 32-bit arithmetic would wrap to the start.
    const unsigned int offsets[] = {10u, 11u, 0x40000000u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (unsigned int offset : offsets)
    {
        SCOPED_TRACE(offset);
        LogCapture log;
        EXPECT_FALSE(sound.SetData(frame, 1, offset));
        float read[2] = {};
        EXPECT_FALSE(sound.GetData(read, 1, offset));
        ASSERT_EQ(2u, log.Entries().size());
        EXPECT_NE(std::string::npos,
                  log.Entries()[0].message.find(
                      std::string("Error executing result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, "
                                  "&len1, &len2) (") +
                      SoundKit::ErrorString(SoundKit::kErrInvalidParam) + ")"));
    }
    EXPECT_EQ(before, StoredBytes(sound));
}

TEST_F(SoundDataTest, AFailedUnlockStillAnswersTrueAndAFailedLockAnswersFalse)
{
    SoundHandle sound = MemorySound(std::vector<float>(4, 0.0f), 1, SoundKit::kFormatPCM16);
    const float values[2] = {0.5f, 0.25f};
    SoundKit::Testing::FailNextCall("Sound::unlock", SoundKit::kErrNotLocked);
    LogCapture log;
    EXPECT_TRUE(sound.SetData(values, 2, 0));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("Error executing instance->m_Sound->unlock(ptr1, ptr2, len1, len2)"));
    // The kit's own lock is still held: released here so the next lock is granted.
    void* first = nullptr;
    unsigned int firstLength = 0;
    SoundKit::Sound* kitSound = sound.GetInstance()->m_Sound;
    kitSound->unlock(first, nullptr, firstLength, 0);
    log.Clear();
    SoundKit::Testing::FailNextCall("Sound::lock", SoundKit::kErrMemory);
    float read[2] = {};
    EXPECT_FALSE(sound.GetData(read, 2, 0));
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_TRUE(sound.GetData(read, 2, 0));
    EXPECT_EQ(0.5f, read[0]);
    EXPECT_EQ(0.25f, read[1]);
}
} // namespace
