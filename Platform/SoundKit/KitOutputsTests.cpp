// The outputs: the environment's choice, the WAV writer, ALSA's device lists and recording, and the
// real outputs' clean failure without a sound server.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing/KitTestFixture.h"
#include "Platform/SoundKit/Testing/KitWaits.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

using namespace SoundKit;
using namespace SoundKitTesting;

namespace
{
TEST(SoundKitOutputs, TheEnvironmentChoosesTheOutputAndTheWavWriterWritesFloatFrames)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/out.wav";
    const int status = InChild([&path]() {
        const struct
        {
            const char* value;
            int32_t output;
        } choices[] = {{"nosound", kOutputNoSound}, {"pulse", kOutputPulseAudio}, {"alsa", kOutputALSA}};
        for (const auto& choice : choices)
        {
            setenv("ZANTH_SOUNDKIT_OUTPUT", choice.value, 1);
            System* system = nullptr;
            System_Create(&system);
            int32_t output = 0;
            system->getOutput(&output);
            system->release();
            if (output != choice.output)
                return 1;
        }
        setenv("ZANTH_SOUNDKIT_OUTPUT", ("wav:" + path).c_str(), 1);
        System* system = nullptr;
        System_Create(&system);
        int32_t output = 0;
        system->getOutput(&output);
        if (output != kOutputWavWriterNRT)
            return 2;
        char name[64] = {};
        system->getDriverInfo(0, name, sizeof(name), nullptr);
        if (strcmp(name, "SoundKit WAV writer") != 0)
            return 3;
        system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, kResamplerLinear);
        if (system->init(32, kInitNormal, nullptr) != kOK)
            return 4;
        for (int i = 0; i < 3; ++i)
            system->update();
        system->release();
        return 0;
    });
    ASSERT_EQ(0, status);
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    uint8_t header[44];
    ASSERT_EQ(44u, fread(header, 1, 44, file));
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fclose(file);
    EXPECT_EQ(0, memcmp(header, "RIFF", 4));
    EXPECT_EQ(3, header[20]) << "float format tag";
    EXPECT_EQ(2, header[22]) << "stereo";
    EXPECT_EQ(44100u, header[24] | header[25] << 8 | header[26] << 16);
    EXPECT_EQ(44 + 3 * 1024 * 2 * 4, size);
    const uint32_t dataBytes = header[40] | header[41] << 8 | header[42] << 16 | static_cast<uint32_t>(header[43]) << 24;
    EXPECT_EQ(3u * 1024 * 2 * 4, dataBytes);
    unlink(path.c_str());
    rmdir(folder.c_str());
}

TEST(SoundKitOutputs, AnUnknownChoiceIsSaidOnceAndAWavFileThatCannotBeOpenedIsNamed)
{
    const std::string folder = TempFolder();
    const std::string unopenable = folder + "/missing/out.wav";
    const ChildProcessResult child = RunInChildProcess([&unopenable] {
        // Two systems ask for the automatic choice; the second says nothing more of it.
        setenv("ZANTH_SOUNDKIT_OUTPUT", "wav:", 1);
        for (int i = 0; i < 2; ++i)
        {
            System* system = nullptr;
            System_Create(&system);
            int32_t output = 0;
            system->getOutput(&output);
            printf("chosen %d\n", output);
            system->release();
        }
        // A known choice says nothing.
        setenv("ZANTH_SOUNDKIT_OUTPUT", "nosound", 1);
        System* quiet = nullptr;
        System_Create(&quiet);
        int32_t output = 0;
        quiet->getOutput(&output);
        quiet->release();
        setenv("ZANTH_SOUNDKIT_OUTPUT", ("wav:" + unopenable).c_str(), 1);
        System* system = nullptr;
        System_Create(&system);
        printf("init %d\n", static_cast<int>(system->init(32, kInitNormal, nullptr)));
        system->release();
    });
    ASSERT_TRUE(child.exited) << child.standardError;
    const std::string& said = child.standardError;
    const std::string prefix = "SoundKit: ZANTH_SOUNDKIT_OUTPUT=wav: is none of pulse, alsa, nosound or wav:PATH: "
                               "choosing by itself, ";
    const size_t at = said.find(prefix);
    ASSERT_EQ(0u, at) << said;
    const size_t end = said.find('\n');
    const std::string chosen = said.substr(prefix.size(), end - prefix.size());
    const int chosenOutput = chosen == "pulse" ? kOutputPulseAudio : chosen == "alsa" ? kOutputALSA : kOutputNoSound;
    EXPECT_TRUE(chosen == "pulse" || chosen == "alsa" || chosen == "nosound") << chosen;
    const std::string chosenLine = "chosen " + std::to_string(chosenOutput) + "\n";
    EXPECT_EQ(chosenLine + chosenLine + "init " + std::to_string(kErrOutputInit) + "\n", child.standardOutput);
    EXPECT_EQ("SoundKit: cannot open the WAV file " + unopenable + " (" + strerror(ENOENT) + ")\n",
              said.substr(end + 1));
    rmdir(folder.c_str());
}

// An ALSA configuration of null devices, which open without a card, written into the folder: the
// default, "null" itself, one output-only, one input-only and one both-way device. A hint's
// direction rides in its description, the way ALSA's own hint text carries it.
std::string WriteNullAlsaConfig(const std::string& folder)
{
    const std::string path = folder + "/asound.conf";
    const std::string config = "pcm.!default { type null }\n"
                               "pcm.null { type null hint { show on description \"Discard\" } }\n"
                               "pcm.kitout { type null hint { show on description \"Kit speakers|IOIDOutput\" } }\n"
                               "pcm.kitin { type null hint { show on description \"Kit microphone|IOIDInput\" } }\n"
                               "pcm.kitboth { type null hint { show on description \"Kit headset\" } }\n";
    return SoundBankWriter::WriteBytes(path, std::vector<uint8_t>(config.begin(), config.end())) ? path : std::string();
}

// Runs the body in a child whose ALSA reads its configuration from the file at path, removes the
// file and its folder, and answers the child's exit status.
template <class Body>
int InChildOverAlsaConfig(const std::string& folder, const std::string& path, Body body)
{
    const int status = InChild([&]() {
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        return body();
    });
    unlink(path.c_str());
    rmdir(folder.c_str());
    return status;
}

// Runs the body in a child over the null devices' configuration with a system of its own that has
// chosen ALSA (the body releases it) and expects the child to end with 0; any other status names
// the step that failed.
template <class Body>
void ExpectChildOverNullAlsaPasses(Body body)
{
    const std::string folder = TempFolder();
    const std::string path = WriteNullAlsaConfig(folder);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(0, InChildOverAlsaConfig(folder, path, [&]() {
        System* system = nullptr;
        System_Create(&system);
        if (system->setOutput(kOutputALSA) != kOK)
            return 1;
        return body(system);
    }));
}

// Where ALSA's default device does not open (a card that is not there), ALSA lists no device and
// its init fails cleanly without one.
TEST(SoundKitOutputs, AlsaWithoutAnOpeningDefaultListsNothingAndRefusesInitCleanly)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/asound.conf";
    const std::string config = "pcm.!default { type hw card 99 }\n";
    ASSERT_TRUE(SoundBankWriter::WriteBytes(path, std::vector<uint8_t>(config.begin(), config.end())));
    EXPECT_EQ(0, InChildOverAlsaConfig(folder, path, []() {
        System* system = nullptr;
        if (System_Create(&system) != kOK || system->setOutput(kOutputALSA) != kOK)
            return 1;
        int count = -1;
        if (system->getNumDrivers(&count) != kOK || count != 0)
            return 2;
        if (system->init(8, kInitNormal, nullptr) != kErrOutputInit)
            return 3;
        system->release();
        return 0;
    }));
}

TEST(SoundKitOutputs, AlsaListsTheDefaultThenTheNamedDevicesOfItsOwnDirection)
{
    ExpectChildOverNullAlsaPasses([](System* system) {
        const auto names = [system](bool record) {
            std::string listed;
            int count = 0;
            if (record)
                system->getRecordNumDrivers(&count);
            else
                system->getNumDrivers(&count);
            for (int i = 0; i < count; ++i)
            {
                char name[64] = {};
                if (record)
                    system->getRecordDriverInfo(i, name, sizeof(name), nullptr);
                else
                    system->getDriverInfo(i, name, sizeof(name), nullptr);
                listed += std::string(name) + ";";
            }
            return listed;
        };
        const std::string playback = names(false);
        const std::string capture = names(true);
        system->release();
        if (playback != "Default;Kit speakers;Kit headset;")
            return 2;
        if (capture != "Default;Kit microphone;Kit headset;")
            return 3;
        return 0;
    });
}

TEST(SoundKitOutputs, ARecordingFromAnAlsaDeviceTakesTheFramesItsDeviceCaptures)
{
    ExpectChildOverNullAlsaPasses([](System* system) {
        if (system->init(8, kInitNormal, nullptr) != kOK)
            return 1;
        int count = 0;
        char name[64] = {};
        system->getRecordNumDrivers(&count);
        if (count < 2 || system->getRecordDriverInfo(1, name, sizeof(name), nullptr) != kOK ||
            strcmp(name, "Kit microphone") != 0)
            return 2;
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = kRate;
        info.format = kFormatPCM16;
        info.length = kRate * 2;
        Sound* sound = nullptr;
        if (system->createSound(nullptr, kModeOpenUser, &info, &sound) != kOK || system->recordStart(1, sound, true) != kOK)
            return 3;
        // The null device captures silence as fast as it is read: wait for the position to move.
        unsigned int position = 0;
        RepeatUntil([&]() {
            system->getRecordPosition(1, &position);
            return position != 0;
        });
        system->recordStop(1);
        sound->release();
        system->release();
        return position != 0 ? 0 : 4;
    });
}

TEST(SoundKitOutputs, RealOutputsWithoutADeviceFailCleanlyAndNoSoundRunsOnTheClockAndStreamsAhead)
{
    const int status = InChild([]() {
        // Without a sound server or card the real outputs list no driver, or refuse init with
        // kErrOutputInit, and no sound still plays on the real-time clock.
        for (int32_t type : {kOutputPulseAudio, kOutputALSA})
        {
            System* system = nullptr;
            System_Create(&system);
            system->setOutput(type);
            int drivers = -1;
            system->getNumDrivers(&drivers);
            const Result init = system->init(32, kInitNormal, nullptr);
            system->release();
            if (init != kErrOutputInit && init != kOK)
                return 10;
            if (drivers <= 0 && init == kOK)
                return 11;
        }
        System* system = nullptr;
        System_Create(&system);
        system->setOutput(kOutputNoSound);
        system->setDSPBufferSize(256, 4);
        const double started = MonotonicSeconds();
        if (system->init(32, kInitNormal, nullptr) != kOK)
            return 12;
        // The clock moves on its own, at most as fast as the wall clock (a loaded machine may
        // start it late or let it lag, never run ahead of it).
        unsigned int high = 0, low = 0;
        RepeatUntil([&]() {
            system->getDSPClock(&high, &low);
            return low >= 9600;
        });
        const double elapsed = MonotonicSeconds() - started;
        if (low == 0 || low > elapsed * kRate + 256 * 2)
            return 13;
        // A paused stream on a real-time output is decoded ahead by the stream thread until its
        // buffer is full, with no block asking for its frames.
        std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
            SoundBankWriter::EncodePCM(SoundBankWriter::MakeSine(96000, 2, kRate, 300.0f, 0.5f), kFormatPCM16),
            kFormatPCM16, 2, kRate);
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        Sound* stream = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory | kModeCreateStream, &info,
                                &stream) != kOK)
            return 14;
        Channel* channel = nullptr;
        system->playSound(kChannelFree, stream, true, &channel);
        unsigned int buffered = 0;
        RepeatUntil([&]() {
            stream->getOpenState(nullptr, &buffered, nullptr, nullptr);
            return buffered >= 100;
        });
        stream->release();
        system->release();
        if (buffered != 100)
            return 15;
        return 0;
    });
    EXPECT_EQ(0, status);
}
} // namespace
