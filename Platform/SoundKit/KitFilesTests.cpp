// Files through the installed file callbacks, a file whose end has not arrived, and a file opened
// as descriptor zero.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
// The engine's file hooks, counted.
struct FileCounts
{
    int opens = 0;
    int reads = 0;
    int closes = 0;
};

FileCounts g_Files;

Result CountedOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    ++g_Files.opens;
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return kErrFileNotFound;
    fseek(file, 0, SEEK_END);
    *size = static_cast<unsigned int>(ftell(file));
    fseek(file, 0, SEEK_SET);
    *handle = file;
    return kOK;
}

Result CountedClose(void* handle, void*)
{
    ++g_Files.closes;
    fclose(static_cast<FILE*>(handle));
    return kOK;
}

Result CountedRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    ++g_Files.reads;
    *read = static_cast<unsigned int>(fread(buffer, 1, size, static_cast<FILE*>(handle)));
    return *read < size ? kErrFileEOF : kOK;
}

Result CountedSeek(void* handle, unsigned int position, void*)
{
    return fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? kOK : kErrFileCouldNotSeek;
}

TEST_F(KitTest, FilesOpenThroughTheInstalledFileCallbacks)
{
    g_Files = {};
    ASSERT_EQ(kOK, m_System->setFileSystem(&CountedOpen, &CountedClose, &CountedRead, &CountedSeek, nullptr, nullptr, -1));
    EXPECT_EQ(kErrUnsupported, m_System->setFileSystem(&CountedOpen, &CountedClose, &CountedRead, &CountedSeek,
                                                       reinterpret_cast<void*>(1), nullptr, -1));
    const std::string folder = TempFolder();
    const std::string path = folder + "/bank.zsb";
    const std::vector<float> samples = SoundBankWriter::MakeSine(4000, 1, kRate, 200.0f, 0.5f);
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(samples, kFormatPCM16, 1, kRate)})));
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = kSoundTypeBank;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, m_System->createSound(path.c_str(), kModeCreateStream, &info, &sound));
    EXPECT_GE(g_Files.opens, 1);
    EXPECT_GT(g_Files.reads, 0);
    Sound* entry = nullptr;
    ASSERT_EQ(kOK, sound->getSubSound(0, &entry));
    Play(entry);
    Mix(4);
    ASSERT_EQ(kOK, sound->release());
    EXPECT_EQ(g_Files.opens, g_Files.closes);
    // A WAV file suggested as a bank is not one.
    const std::string wavPath = folder + "/tone.wav";
    ASSERT_TRUE(SoundBankWriter::WriteBytes(wavPath, SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 1, kRate)));
    EXPECT_EQ(kErrFormat, m_System->createSound(wavPath.c_str(), kModeDefault, &info, &sound));
    info.suggestedsoundtype = kSoundTypeUnknown;
    EXPECT_EQ(kOK, m_System->createSound(wavPath.c_str(), kModeDefault, &info, &sound));
    sound->release();
    unlink(path.c_str());
    unlink(wavPath.c_str());
    rmdir(folder.c_str());
}

// File callbacks come as a whole or not at all: none gives the kit's own files back, any other
// part of the four is refused and leaves what was installed before.
TEST_F(KitTest, FileCallbacksAreTakenWholeOrNotAtAllAndNoneGivesTheKitsOwnFilesBack)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/tone.wav";
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 1, kRate, 200.0f, 0.5f);
    ASSERT_TRUE(SoundBankWriter::WriteBytes(
        path, SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 1, kRate)));
    // How many of the opens of one sound went through the counted callbacks.
    const auto countedOpens = [&]() {
        const int before = g_Files.opens;
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, m_System->createSound(path.c_str(), kModeDefault, nullptr, &sound));
        if (sound != nullptr)
        {
            unsigned int length = 0;
            sound->getLength(&length, kTimeUnitPCM);
            EXPECT_EQ(1000u, length);
            sound->release();
        }
        return g_Files.opens - before;
    };
    // Each part of the four callbacks that is neither none nor all, by the bits open, close, read, seek.
    const auto refuseEveryPart = [&]() {
        for (int part = 1; part < 15; ++part)
        {
            EXPECT_EQ(kErrInvalidParam,
                      m_System->setFileSystem((part & 1) != 0 ? &CountedOpen : nullptr, (part & 2) != 0 ? &CountedClose : nullptr,
                                              (part & 4) != 0 ? &CountedRead : nullptr, (part & 8) != 0 ? &CountedSeek : nullptr,
                                              nullptr, nullptr, -1))
                << part;
        }
    };
    g_Files = {};
    EXPECT_EQ(kOK, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1));
    EXPECT_EQ(0, countedOpens());
    refuseEveryPart();
    EXPECT_EQ(0, countedOpens()) << "a refused part installs nothing";

    ASSERT_EQ(kOK, m_System->setFileSystem(&CountedOpen, &CountedClose, &CountedRead, &CountedSeek, nullptr, nullptr, -1));
    EXPECT_EQ(1, countedOpens());
    refuseEveryPart();
    EXPECT_EQ(1, countedOpens()) << "a refused part keeps the installed callbacks";
    EXPECT_EQ(g_Files.opens, g_Files.closes);

    EXPECT_EQ(kOK, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1));
    EXPECT_EQ(0, countedOpens()) << "back on the kit's own files";
    EXPECT_EQ(kErrUnsupported, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(1),
                                                       nullptr, -1));
    EXPECT_EQ(kErrUnsupported, m_System->setFileSystem(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       reinterpret_cast<void*>(1), -1));
    EXPECT_EQ(0, countedOpens());
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// A file that is still arriving, named to its own callbacks by its address.
struct ArrivingFile
{
    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    int opens = 0;
};

struct ArrivingCursor
{
    ArrivingFile* file;
    size_t position;
};

Result ArrivingOpen(const char* name, int, unsigned int* size, void** handle, void** userData)
{
    ArrivingFile* file = reinterpret_cast<ArrivingFile*>(const_cast<char*>(name));
    ++file->opens;
    *size = static_cast<unsigned int>(file->bytes.size());
    *handle = file;
    *userData = new ArrivingCursor{file, 0};
    return kOK;
}

Result ArrivingClose(void*, void* userData)
{
    delete static_cast<ArrivingCursor*>(userData);
    return kOK;
}

Result ArrivingRead(void*, void* buffer, unsigned int size, unsigned int* read, void* userData)
{
    ArrivingCursor& cursor = *static_cast<ArrivingCursor*>(userData);
    const size_t available = cursor.position < cursor.file->arrived ? cursor.file->arrived - cursor.position : 0;
    const size_t count = available < size ? available : size;
    memcpy(buffer, cursor.file->bytes.data() + cursor.position, count);
    cursor.position += count;
    *read = static_cast<unsigned int>(count);
    return count < size ? kErrFileEOF : kOK;
}

Result ArrivingSeek(void*, unsigned int position, void* userData)
{
    ArrivingCursor& cursor = *static_cast<ArrivingCursor*>(userData);
    if (position > cursor.file->arrived)
        return kErrFileCouldNotSeek;
    cursor.position = position;
    return kOK;
}

// What a sound of an arriving file is made with: its own callbacks.
CreateSoundExInfo ArrivingInfo()
{
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.useropen = &ArrivingOpen;
    info.userclose = &ArrivingClose;
    info.userread = &ArrivingRead;
    info.userseek = &ArrivingSeek;
    return info;
}

TEST_F(KitTest, AVorbisFileWhoseEndHasNotArrivedStreamsWhatArrivedThroughItsOwnCallbacks)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(kRate * 4, 2, kRate, 440.0f, 0.5f);
    ArrivingFile file;
    file.bytes = SoundBankWriter::EncodeOggVorbis(sine, 2, kRate, 0.4f);
    file.arrived = file.bytes.size() * 3 / 4;
    CreateSoundExInfo info = ArrivingInfo();
    Sound* sound = nullptr;
    // The name is the file object itself, which no text copy would keep.
    ASSERT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(&file), kModeCreateStream, &info, &sound));
    EXPECT_GE(file.opens, 1);
    unsigned int length = 0;
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    // Its end is not known yet.
    EXPECT_EQ(0xffffffffu, length);
    Play(sound);
    const std::vector<float> mixed = Mix(8);
    float loudest = 0.0f;
    for (float value : mixed)
        loudest = std::max(loudest, std::fabs(value));
    EXPECT_GT(loudest, 0.25f);
    ASSERT_EQ(kOK, sound->release());

    // The whole file seeks and knows its length.
    file.arrived = file.bytes.size();
    ASSERT_EQ(kOK, m_System->createSound(reinterpret_cast<const char*>(&file), kModeCreateStream, &info, &sound));
    ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
    EXPECT_EQ(static_cast<unsigned int>(kRate * 4), length);
    ASSERT_EQ(kOK, sound->release());
}

// A file still arriving is read as it comes, so its setup headers are checked as the decoder reads
// them: a codebook past the stack budget (2^20 entries, 12 MiB of a kit thread's 1 MiB) in its
// first link refuses the sound as a format error, and in its second link ends the stream where that
// link begins, after the first link's 3000 frames play as they do alone.
TEST_F(KitTest, AnArrivingVorbisFileEndsBeforeALinkWithACodebookPastTheStackBudget)
{
    const std::vector<float> sine = SoundBankWriter::MakeSine(3000, 1, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> plain = SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f, 1);
    const std::vector<uint8_t> crafted = SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f, 2, {1L << 20, false});
    ASSERT_FALSE(plain.empty());
    ASSERT_GT(crafted.size(), plain.size());
    CreateSoundExInfo info = ArrivingInfo();
    Sound* alone = MemorySound(plain, kModeCreateStream);
    ASSERT_NE(nullptr, alone);
    Play(alone);
    const std::vector<float> expected = Mix(6);
    alone->release();
    for (bool second : {false, true})
    {
        SCOPED_TRACE(second ? "in the second link" : "in the first link");
        ArrivingFile file;
        file.bytes = second ? plain : crafted;
        if (second)
            file.bytes.insert(file.bytes.end(), crafted.begin(), crafted.end());
        // All but its last byte: its end cannot be read yet.
        file.arrived = file.bytes.size() - 1;
        Sound* sound = nullptr;
        const Result result =
            m_System->createSound(reinterpret_cast<const char*>(&file), kModeCreateStream, &info, &sound);
        if (!second)
        {
            EXPECT_EQ(kErrFormat, result);
            EXPECT_EQ(nullptr, sound);
            continue;
        }
        ASSERT_EQ(kOK, result);
        unsigned int length = 0;
        ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
        ASSERT_EQ(0xffffffffu, length) << "the file is read as it arrives";
        Play(sound);
        EXPECT_EQ(expected, Mix(6));
        ASSERT_EQ(kOK, sound->release());
    }
}

// Whether the stream's setup header starts a page of its own, the third, after a page that ends with
// the comment header alone.
bool SetupHeaderHasAPageOfItsOwn(const std::vector<uint8_t>& ogg)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    bool commentAlone = false;
    bool setupAlone = false;
    ogg_page page;
    for (int index = 0; index < 3 && ogg_sync_pageout(&sync, &page) > 0; ++index)
    {
        const bool starts = !ogg_page_continued(&page) && page.body_len >= 7;
        if (index == 1)
            commentAlone = starts && memcmp(page.body, "\x03vorbis", 7) == 0 && ogg_page_packets(&page) == 1;
        if (index == 2)
            setupAlone = starts && memcmp(page.body, "\x05vorbis", 7) == 0;
    }
    ogg_sync_clear(&sync);
    return commentAlone && setupAlone;
}

// A setup header on a page of its own after the comment header's page (encoders flush the two onto
// one) is checked against the stack budget all the same: in a file read whole, from memory or
// through its callbacks, and in one read as it arrives, each chunk the library reads checked as it
// comes. A book of 21,846 entries (262,152 bytes of stack, past the budget of 262,144) refuses the
// sound as a format error, one of 21,845 (262,140 bytes) plays as the sound without it does.
TEST_F(KitTest, ASetupHeaderOnAPageOfItsOwnIsCheckedAgainstTheStackBudget)
{
    // Eight seconds, over several pages: those before the page of the last byte are there to play.
    const std::vector<float> sine = SoundBankWriter::MakeSine(8 * kRate, 1, kRate, 440.0f, 0.4f);
    const std::vector<uint8_t> plain = SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f);
    ASSERT_FALSE(plain.empty());
    Sound* alone = MemorySound(plain, kModeCreateStream);
    ASSERT_NE(nullptr, alone);
    Play(alone);
    const std::vector<float> expected = Mix(6);
    alone->release();
    enum Source
    {
        kMemory,
        kWholeFile,
        kArrivingFile,
    };
    const char* const sourceNames[] = {"from memory", "a whole file", "a file still arriving"};
    const struct
    {
        long entries;
        bool opens;
    } cases[] = {{21845, true}, {21846, false}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> bytes = SoundBankWriter::EncodeOggVorbis(
            sine, 1, kRate, 0.4f, 1, {c.entries, false}, SoundBankWriter::HeaderPages::kSetupOnItsOwnPage);
        ASSERT_TRUE(SetupHeaderHasAPageOfItsOwn(bytes)) << c.entries;
        ASSERT_FALSE(SetupHeaderHasAPageOfItsOwn(SoundBankWriter::EncodeOggVorbis(sine, 1, kRate, 0.4f, 1, {c.entries, false})))
            << "the usual layout";
        for (Source source : {kMemory, kWholeFile, kArrivingFile})
        {
            SCOPED_TRACE(testing::Message() << c.entries << " entries, " << sourceNames[source]);
            Sound* sound = nullptr;
            Result result;
            ArrivingFile file;
            if (source == kMemory)
            {
                m_Keep.push_back(bytes);
                CreateSoundExInfo info = {};
                info.cbsize = sizeof(info);
                info.length = static_cast<unsigned int>(bytes.size());
                result = m_System->createSound(reinterpret_cast<const char*>(m_Keep.back().data()),
                                               kModeCreateStream | kModeOpenMemory, &info, &sound);
            }
            else
            {
                file.bytes = bytes;
                // All but its last byte: its end cannot be read yet, so it is read as it comes.
                file.arrived = source == kWholeFile ? bytes.size() : bytes.size() - 1;
                CreateSoundExInfo info = ArrivingInfo();
                result = m_System->createSound(reinterpret_cast<const char*>(&file), kModeCreateStream, &info, &sound);
            }
            if (!c.opens)
            {
                EXPECT_EQ(kErrFormat, result);
                EXPECT_EQ(nullptr, sound);
                continue;
            }
            ASSERT_EQ(kOK, result);
            unsigned int length = 0;
            ASSERT_EQ(kOK, sound->getLength(&length, kTimeUnitPCM));
            EXPECT_EQ(source == kArrivingFile ? 0xffffffffu : 8u * kRate, length) << "read as it arrives, or whole";
            Play(sound);
            EXPECT_EQ(expected, Mix(6));
            ASSERT_EQ(kOK, sound->release());
        }
    }
}

// A file may get descriptor 0, where the program has closed its standard input.
TEST(SoundKitFiles, AFileOpenedAsDescriptorZeroLoadsLikeAnyOther)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/tone.wav";
    const std::vector<float> samples = SoundBankWriter::MakeSine(1000, 2, kRate, 200.0f, 0.5f);
    ASSERT_TRUE(SoundBankWriter::WriteBytes(
        path, SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, kFormatPCM16), kFormatPCM16, 2, kRate)));
    const int status = InChild([&path]() {
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputBufferNRT) != kOK ||
            system->init(8, kInitNormal, nullptr) != kOK)
            return 1;
        close(0);
        // The next descriptor handed out is 0.
        const int probe = open("/dev/null", O_RDONLY);
        if (probe != 0)
            return 2;
        close(probe);
        Sound* sound = nullptr;
        if (system->createSound(path.c_str(), kModeDefault, nullptr, &sound) != kOK)
            return 3;
        unsigned int length = 0;
        sound->getLength(&length, kTimeUnitPCM);
        sound->release();
        system->release();
        return length == 1000 ? 0 : 4;
    });
    EXPECT_EQ(0, status);
    unlink(path.c_str());
    rmdir(folder.c_str());
}
} // namespace
