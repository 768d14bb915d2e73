// Decoding: WAV samples of every format, Ogg Vorbis against libvorbisfile and chained streams, the
// bank container and what it refuses.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
TEST_F(KitTest, WavSamplesOfEveryFormatDecodeToTheirFloatValues)
{
    const std::vector<float> values = {0.0f, 0.5f, -0.5f, 0.25f};
    const struct
    {
        int32_t format;
        float tolerance;
    } formats[] = {{kFormatPCM8, 1.0f / 127.0f}, {kFormatPCM16, 1.0f / 32767.0f}, {kFormatPCM24, 1e-6f},
                   {kFormatPCM32, 1e-7f},        {kFormatPCMFloat, 0.0f}};
    for (const auto& row : formats)
    {
        std::vector<float> samples;
        for (unsigned int frame = 0; frame < kBlock; ++frame)
        {
            samples.push_back(values[frame % 4]);
            samples.push_back(values[(frame + 1) % 4]);
        }
        Sound* sound = MemorySound(SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, row.format), row.format, 2, kRate));
        ASSERT_NE(nullptr, sound) << row.format;
        int32_t type = 0, format = 0;
        int channels = 0, bits = 0;
        ASSERT_EQ(kOK, sound->getFormat(&type, &format, &channels, &bits));
        EXPECT_EQ(kSoundTypeWav, type);
        EXPECT_EQ(row.format, format);
        EXPECT_EQ(2, channels);
        unsigned int length = 0;
        ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(kBlock, length);
        Channel* channel = Play(sound);
        const std::vector<float> mixed = Mix(1);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(samples[i], mixed[i], row.tolerance) << row.format << " " << i;
        channel->stop();
        sound->release();
    }
}

TEST_F(KitTest, OggVorbisDecodesBitExactlyToLibvorbisfilesFloatOutput)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(10000, 2, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(sine, 2, kRate, 0.4f);
    ASSERT_FALSE(ogg.empty());
    // libvorbisfile's own reading of the same bytes.
    struct Cursor
    {
        const std::vector<uint8_t>* bytes;
        size_t position;
    } cursor = {&ogg, 0};
    ov_callbacks callbacks = {};
    callbacks.read_func = [](void* buffer, size_t size, size_t count, void* data) -> size_t {
        Cursor& c = *static_cast<Cursor*>(data);
        const size_t wanted = std::min(size * count, c.bytes->size() - c.position);
        memcpy(buffer, c.bytes->data() + c.position, wanted);
        c.position += wanted;
        return wanted / size;
    };
    OggVorbis_File file;
    ASSERT_EQ(0, ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks));
    std::vector<float> reference;
    int section = 0;
    float** pcm = nullptr;
    long got;
    while ((got = ov_read_float(&file, &pcm, 4096, &section)) > 0)
    {
        for (long i = 0; i < got; ++i)
        {
            reference.push_back(pcm[0][i]);
            reference.push_back(pcm[1][i]);
        }
    }
    ov_clear(&file);
    ASSERT_EQ(20000u, reference.size());

    const uint32_t modes[] = {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream};
    for (uint32_t mode : modes)
    {
        Sound* sound = MemorySound(ogg, mode);
        ASSERT_NE(nullptr, sound) << mode;
        int32_t type = 0;
        ASSERT_EQ(kOK, sound->getFormat(&type, nullptr, nullptr, nullptr));
        EXPECT_EQ(kSoundTypeOggVorbis, type);
        unsigned int length = 0;
        ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(10000u, length);
        Play(sound);
        const std::vector<float> mixed = Mix(10);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(reference[i], mixed[i]) << "mode " << mode << " sample " << i;
        for (size_t i = reference.size(); i < mixed.size(); ++i)
            ASSERT_EQ(0.0f, mixed[i]) << "mode " << mode << " sample " << i;
        sound->release();
    }
}

TEST_F(KitTest, AChainedOggStreamPlaysOnThroughLinksOfItsLayoutAndEndsAtOneThatChangesIt)
{
    // A mono link of 3000 frames, then a second link of 3000 frames: stereo, where the sound ends
    // with the first link, exactly as that link alone plays; or mono, which plays on after it.
    const std::vector<float> mono = SoundBankWriter::MakeSine(3000, 1, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> first = SoundBankWriter::EncodeOggVorbis(mono, 1, kRate, 0.4f, 1);
    ASSERT_FALSE(first.empty());
    const uint32_t modes[] = {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream};
    for (int secondChannels : {2, 1})
    {
        const std::vector<uint8_t> second = SoundBankWriter::EncodeOggVorbis(
            SoundBankWriter::MakeSine(3000, secondChannels, kRate, 220.0f, 0.8f), secondChannels, kRate, 0.4f, 2);
        ASSERT_FALSE(second.empty());
        std::vector<uint8_t> chained = first;
        chained.insert(chained.end(), second.begin(), second.end());
        for (uint32_t mode : modes)
        {
            Sound* alone = MemorySound(first, mode);
            ASSERT_NE(nullptr, alone) << mode;
            Play(alone);
            const std::vector<float> expected = Mix(10);
            alone->release();
            Sound* sound = MemorySound(chained, mode);
            ASSERT_NE(nullptr, sound) << mode;
            int channels = 0;
            ASSERT_EQ(kOK, sound->getFormat(nullptr, nullptr, &channels, nullptr));
            EXPECT_EQ(1, channels) << mode;
            Play(sound);
            const std::vector<float> mixed = Mix(10);
            ASSERT_EQ(expected.size(), mixed.size()) << mode;
            ASSERT_GT(mixed.size(), 2u * 6000u) << "the mix reaches past both links";
            // Stereo output: frame f is samples 2f and 2f + 1.
            for (size_t i = 0; i < 2 * 3000; ++i)
                ASSERT_EQ(expected[i], mixed[i]) << "mode " << mode << " sample " << i;
            size_t heardAfterTheFirstLink = 0;
            for (size_t i = 2 * 3000; i < mixed.size(); ++i)
            {
                heardAfterTheFirstLink += mixed[i] != 0.0f;
                if (i >= 2 * 6000)
                {
                    ASSERT_EQ(0.0f, mixed[i]) << "mode " << mode << " sample " << i;
                }
            }
            if (secondChannels == 2)
            {
                EXPECT_EQ(0u, heardAfterTheFirstLink) << mode;
            }
            else
            {
                EXPECT_GT(heardAfterTheFirstLink, 2u * 2900u) << mode;
            }
            sound->release();
        }
    }
}

TEST_F(KitTest, ABankOpensItsEntriesAsSubSoundsThatPlayTheirOwnData)
{
    const std::vector<float> left = SoundBankWriter::MakeSine(3000, 1, kRate, 200.0f, 0.5f);
    const std::vector<float> right = SoundBankWriter::MakeSine(2500, 2, kRate, 300.0f, 0.25f);
    const std::vector<uint8_t> bank = SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(left, kFormatPCM16, 1, kRate),
                                                                 SoundBankWriter::MakePCMEntry(right, kFormatPCMFloat, 2, kRate),
                                                                 SoundBankWriter::MakeVorbisEntry(right, 2, kRate, 0.5f)});
    for (uint32_t mode : {kModeCreateSample, kModeCreateStream, kModeCreateCompressedSample})
    {
        Sound* sound = MemorySound(bank, mode);
        ASSERT_NE(nullptr, sound);
        int count = 0;
        ASSERT_EQ(kOK, sound->getNumSubSounds(&count));
        ASSERT_EQ(3, count);
        int32_t type = 0;
        ASSERT_EQ(kOK, sound->getFormat(&type, nullptr, nullptr, nullptr));
        EXPECT_EQ(kSoundTypeBank, type);
        Channel* refused = nullptr;
        EXPECT_EQ(kErrInvalidParam, m_System->playSound(kChannelFree, sound, true, &refused));
        Sound* second = nullptr;
        ASSERT_EQ(kOK, sound->getSubSound(1, &second));
        EXPECT_EQ(kErrSubSoundOwned, second->release());
        int channels = 0;
        unsigned int length = 0;
        ASSERT_EQ(kOK, second->getFormat(nullptr, nullptr, &channels, nullptr));
        ASSERT_EQ(kOK, second->getLength(&length, kTimeUnitPCM));
        EXPECT_EQ(2, channels);
        EXPECT_EQ(2500u, length);
        Play(second);
        const std::vector<float> mixed = Mix(3);
        for (size_t i = 0; i < right.size(); ++i)
            ASSERT_EQ(right[i], mixed[i]) << i;
        Sound* missing = nullptr;
        EXPECT_EQ(kErrSubSoundIndex, sound->getSubSound(3, &missing));
        ASSERT_EQ(kOK, sound->release());
    }
}

// A bank's Vorbis entry must store the channel count and the rate its stream decodes to: either
// one differing is a format error, in every storage.
TEST_F(KitTest, ABanksVorbisEntryWhoseStoredLayoutDiffersFromItsStreamIsAFormatError)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(2000, 2, kRate, 300.0f, 0.25f);
    struct Case
    {
        const char* what;
        int channels;
        int frequency;
        Result expected;
    };
    const Case cases[] = {
        {"as decoded", 2, kRate, kOK},
        {"another channel count", 1, kRate, kErrFormat},
        {"another rate", 2, kRate / 2, kErrFormat},
        {"both other", 1, kRate / 2, kErrFormat},
    };
    for (const Case& c : cases)
    {
        SoundBankWriter::BankEntry entry = SoundBankWriter::MakeVorbisEntry(samples, 2, kRate, 0.5f);
        entry.channels = c.channels;
        entry.frequency = c.frequency;
        m_Keep.push_back(SoundBankWriter::MakeBank({entry}));
        for (uint32_t mode : {kModeCreateSample, kModeCreateStream, kModeCreateCompressedSample})
        {
            CreateSoundExInfo info = {};
            info.cbsize = sizeof(info);
            info.length = static_cast<unsigned int>(m_Keep.back().size());
            Sound* sound = nullptr;
            EXPECT_EQ(c.expected, m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()),
                                                        mode | kModeOpenMemory, &info, &sound))
                << c.what << ", mode " << mode;
            if (sound != nullptr)
                sound->release();
        }
    }
}

// Bytes of a container with one field overwritten, as a little-endian word.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(KitTest, ContainersWhoseCountsOffsetsOrLengthsDoNotFitAreRefusedAsFormatErrors)
{
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 2, kRate, 200.0f, 0.5f);
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
    const std::vector<uint8_t> bank = SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(samples, kFormatPCM16, 2, kRate)});
    const std::vector<uint8_t> ogg = SoundBankWriter::EncodeOggVorbis(samples, 2, kRate, 0.3f);
    std::vector<uint8_t> truncatedOgg(ogg.begin(), ogg.begin() + 60);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wav data chunk longer than the file", Patched(wav, 40, 100000)},
        {"wav fmt chunk longer than the file", Patched(wav, 16, 0x7fffffff)},
        {"wav with nine channels", Patched(wav, 22, 9 | (kRate << 16))},
        {"wav with a block alignment that does not fit", Patched(wav, 32, 3 | (16 << 16))},
        {"wav without its fmt chunk", Patched(wav, 12, 0x786f6f66)},
        {"bank with more entries than bytes", Patched(bank, 8, 1000000)},
        {"bank entry data past the end", Patched(bank, 16 + 32, 0x7fffff00)},
        {"bank entry longer than its data", Patched(bank, 16 + 16, 5000)},
        {"bank entry with no channels", Patched(bank, 16 + 8, 0)},
        {"bank of another version", Patched(bank, 4, 2)},
        {"ogg cut inside its headers", truncatedOgg},
        {"no known signature", std::vector<uint8_t>(64, 7)},
    };
    for (const auto& row : cases)
    {
        m_Keep.push_back(row.bytes);
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(row.bytes.size());
        Sound* sound = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(kErrFormat, m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()), kModeOpenMemory,
                                                    &info, &sound))
            << row.what;
        EXPECT_EQ(nullptr, sound) << row.what;
    }
    // The master group with its head and mixer, the output, the reverb send and the global reverb.
    EXPECT_EQ(6, Testing::GetLiveObjectCount(m_System));
}

TEST_F(KitTest, AFileWindowPastTheEndIsABadFileAndAnAbsentFileIsNotFound)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/tone.wav";
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 2, kRate, 200.0f, 0.5f);
    const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate);
    std::vector<uint8_t> file(100, 0);
    file.insert(file.end(), wav.begin(), wav.end());
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, file));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.fileoffset = 100;
    info.length = static_cast<unsigned int>(wav.size());
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(path.c_str(), kModeDefault, &info, &sound));
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(1000u, length);
    sound->release();
    info.length = static_cast<unsigned int>(wav.size()) + 1;
    EXPECT_EQ(kErrFileBad, m_System->createSound(path.c_str(), kModeDefault, &info, &sound));
    info.length = 0;
    info.fileoffset = static_cast<unsigned int>(file.size()) + 1;
    EXPECT_EQ(kErrFileBad, m_System->createSound(path.c_str(), kModeDefault, &info, &sound));
    EXPECT_EQ(kErrFileNotFound, m_System->createSound((folder + "/absent.wav").c_str(), kModeDefault, nullptr, &sound));
    unlink(path.c_str());
    rmdir(folder.c_str());
}
} // namespace
