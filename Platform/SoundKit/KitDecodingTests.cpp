// Decoding: WAV samples of every format, Ogg Vorbis against libvorbisfile and chained streams, the
// bank container and what it refuses.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <ogg/ogg.h>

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

// The setup header of an Ogg Vorbis stream (its first stream's third packet).
std::vector<uint8_t> SetupHeaderOf(const std::vector<uint8_t>& ogg)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    ogg_stream_state stream;
    bool started = false;
    int packets = 0;
    std::vector<uint8_t> setup;
    ogg_page page;
    while (setup.empty() && ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!started)
            started = ogg_stream_init(&stream, ogg_page_serialno(&page)) == 0;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (setup.empty() && ogg_stream_packetout(&stream, &packet) > 0)
            if (++packets == 3)
                setup.assign(packet.packet, packet.packet + packet.bytes);
    }
    if (started)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return setup;
}

void CollectBook(const VorbisCodebook& book, void* context)
{
    static_cast<std::vector<VorbisCodebook>*>(context)->push_back(book);
}

// The codebooks of the encoder's setup header read whole, as the library reads them, and one added
// after them last: an ordered book (its code lengths in runs) of one dimension without values, with
// the count of entries it declares, all of them in use, in complete trees of 3, 1000 (24 codes of 9
// bits, 976 of 10) and 2^20 entries and in one short of a code. The walk ends where the books do
// (the time-domain count follows); a header cut within the added book hands that book with only
// its lengths taken, and ends the walk there.
TEST(SoundKitVorbisSetup, TheCodebooksOfASetupHeaderAreReadAsTheLibraryReadsThem)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(2000, 1, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> plain = SetupHeaderOf(SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f));
    ASSERT_GT(plain.size(), 8u);
    std::vector<VorbisCodebook> books;
    const long end = ReadVorbisCodebooks(plain.data(), static_cast<long>(plain.size()), &CollectBook, &books);
    ASSERT_GT(end, 64);
    ASSERT_EQ(static_cast<size_t>(plain[7]) + 1, books.size());
    for (const VorbisCodebook& book : books)
        EXPECT_TRUE(book.lengthsTaken && book.whole);
    const struct
    {
        long entries;
        bool oneCodeShort;
    } cases[] = {{3, false}, {1000, false}, {1L << 20, false}, {1000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.entries << " entries" << (c.oneCodeShort ? ", one code short" : ""));
        std::vector<uint8_t> setup = plain;
        ASSERT_TRUE(SoundBankWriter::AddVorbisCodebook(setup, {c.entries, c.oneCodeShort}));
        std::vector<VorbisCodebook> read;
        EXPECT_GT(ReadVorbisCodebooks(setup.data(), static_cast<long>(setup.size()), &CollectBook, &read), end);
        ASSERT_EQ(books.size() + 1, read.size());
        const VorbisCodebook& added = read.back();
        EXPECT_EQ(1, added.dimensions);
        EXPECT_EQ(c.entries, added.entries);
        EXPECT_EQ(c.entries, added.usedEntries);
        EXPECT_EQ(0, added.lookupType);
        EXPECT_TRUE(added.whole);
        // Cut after the book's sync, dimensions, entries and order flag (64 + 1 bits), before its
        // lookup type's four bits end (its lengths take 5 + 2 bits at the least).
        const long cut = (end + 64 + 2 + 7) / 8;
        read.clear();
        EXPECT_EQ(-1, ReadVorbisCodebooks(setup.data(), cut, &CollectBook, &read));
        ASSERT_EQ(books.size() + 1, read.size());
        EXPECT_TRUE(read.back().lengthsTaken);
        EXPECT_FALSE(read.back().whole);
    }
    EXPECT_EQ(-1, ReadVorbisCodebooks(plain.data() + 1, static_cast<long>(plain.size()) - 1, &CollectBook, &books))
        << "no setup header";
}

// The Vorbis library sets a decoder up for each codebook with a pointer and an index an entry of the
// thread's stack at once (12 bytes on this build): an Ogg Vorbis sound whose setup header holds a
// book past the kit's budget of 256 KiB, 21,845 entries, is refused as a format error however it is
// made, before the library sets it up (2^20 entries would take 12 MiB, past a kit thread's 1 MiB and
// the main thread's 8), also in the second link of a chain; a book at the budget plays, unused, as
// the sound without it does.
TEST_F(KitTest, AnOggVorbisSoundWithACodebookPastTheStackBudgetIsRefusedAsAFormatError)
{
    ASSERT_EQ(21845u * 12u, VorbisCodebookStackBytes(21845));
    ASSERT_LE(VorbisCodebookStackBytes(21845), kVorbisCodebookStackBudget);
    ASSERT_GT(VorbisCodebookStackBytes(21846), kVorbisCodebookStackBudget);
    const std::vector<float> sine = SoundBankWriter::MakeSine(3000, 1, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> plain = SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f);
    ASSERT_FALSE(plain.empty());
    const uint32_t modes[] = {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream};
    std::vector<std::vector<float>> expected;
    for (uint32_t mode : modes)
    {
        Sound* sound = MemorySound(plain, mode);
        ASSERT_NE(nullptr, sound);
        Play(sound);
        expected.push_back(Mix(4));
        sound->release();
    }
    const struct
    {
        long entries;
        bool chained;
        bool opens;
    } cases[] = {{21845, false, true}, {21846, false, false}, {1L << 20, false, false}, {1L << 20, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.entries << " entries" << (c.chained ? " in the second link" : ""));
        std::vector<uint8_t> bytes =
            SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f, c.chained ? 2 : 1, {c.entries, false});
        ASSERT_GT(bytes.size(), plain.size()) << "the book is added";
        if (c.chained)
        {
            std::vector<uint8_t> first = plain;
            first.insert(first.end(), bytes.begin(), bytes.end());
            bytes = first;
        }
        for (size_t m = 0; m < 3; ++m)
        {
            m_Keep.push_back(bytes);
            CreateSoundExInfo info = {};
            info.cbsize = sizeof(info);
            info.length = static_cast<unsigned int>(bytes.size());
            Sound* sound = nullptr;
            const Result result = m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()),
                                                        modes[m] | kModeOpenMemory, &info, &sound);
            if (!c.opens)
            {
                EXPECT_EQ(kErrFormat, result) << "mode " << modes[m];
                EXPECT_EQ(nullptr, sound);
                continue;
            }
            ASSERT_EQ(kOK, result) << "mode " << modes[m];
            Play(sound);
            EXPECT_EQ(expected[m], Mix(4)) << "mode " << modes[m];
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
