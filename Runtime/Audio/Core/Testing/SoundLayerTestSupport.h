#pragma once
// Test support for the sound layer: a running AudioManager on the kit's buffer output with its
// SoundManager, a folder of sound files written by the bank writer, sounds made in memory, a clip
// whose sound fields a test sets, and a kit-update loop that waits for non-blocking opens.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// An AudioClip whose sound fields a test sets.
class SoundTestClip : public AudioClip
{
public:
    SoundTestClip(MemoryLabel label, ObjectCreationMode mode) : AudioClip(label, mode) {}
    void SetSoundFields(int32_t frequency, float length, int32_t compressionFormat, bool preload)
    {
        m_Frequency = frequency;
        m_Length = length;
        m_CompressionFormat = compressionFormat;
        m_PreloadAudioData = preload;
    }
    // The fields the kit mode is chosen by.
    void SetModeFields(int32_t channels, float length, int32_t loadType, int32_t compressionFormat, bool tracker,
                       bool background)
    {
        m_Channels = channels;
        m_Length = length;
        m_LoadType = loadType;
        m_CompressionFormat = compressionFormat;
        m_IsTrackerFormat = tracker;
        m_LoadInBackground = background;
    }
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }
    SoundHandle& Sound() { return m_Sound; }
};

class SoundLayerTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        m_OwnFileSystem = !HasFileSystem();
        if (m_OwnFileSystem)
            CreateFileSystem();
        m_Folder = MakeTemporaryFolderForTest();
        ASSERT_FALSE(m_Folder.empty());
        m_Manager->AfterLoad(0);
        ASSERT_NE(nullptr, Kit());
        m_Sounds = GetSoundManager();
        ASSERT_NE(nullptr, m_Sounds);
    }
    void TearDown() override
    {
        for (SoundTestClip* clip : m_Clips)
            DestroyObjectNow(clip);
        m_Clips.clear();
        AudioManagerFixture::TearDown();
        if (!m_Folder.empty())
            system(("rm -rf " + m_Folder).c_str());
        if (m_OwnFileSystem)
            DestroyFileSystem();
    }

    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        EXPECT_TRUE(SoundBankWriter::WriteBytes(path, bytes));
        return path;
    }
    static StreamedResource WholeFile(const std::string& path, uint64_t size)
    {
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Offset = 0;
        resource.m_Size = size;
        return resource;
    }
    // A WAV file of a stereo 16-bit sine, as a resource of the whole file.
    StreamedResource WavResource(const char* name, unsigned int frames = 4410, int rate = 44100)
    {
        const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
            SoundBankWriter::EncodePCM(SoundBankWriter::MakeSine(frames, 2, rate, 441.0f, 0.5f), SoundKit::kFormatPCM16),
            SoundKit::kFormatPCM16, 2, rate);
        return WholeFile(WriteFile(name, wav), wav.size());
    }
    // A bank of `entries` mono 16-bit entries of `frames` frames each.
    StreamedResource BankResource(const char* name, int entries, unsigned int frames = 2205)
    {
        std::vector<SoundBankWriter::BankEntry> bank;
        for (int i = 0; i < entries; ++i)
            bank.push_back(SoundBankWriter::MakePCMEntry(SoundBankWriter::MakeSine(frames, 1, 44100, 220.0f * (i + 1), 0.5f),
                                                         SoundKit::kFormatPCM16, 1, 44100));
        const std::vector<uint8_t> bytes = SoundBankWriter::MakeBank(bank);
        return WholeFile(WriteFile(name, bytes), bytes.size());
    }

    // A loaded sound made in memory from a WAV of the samples' format (frames × channels values).
    SoundHandle MemorySound(const std::vector<float>& samples, int channels, int32_t format, int rate = 44100,
                            uint32_t flags = 0, uint32_t extraMode = 0)
    {
        const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(SoundBankWriter::EncodePCM(samples, format), format, channels, rate);
        SoundKit::CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        SoundHandle handle;
        EXPECT_EQ(SoundKit::kOK, m_Sounds->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()),
                                                               SoundKit::kModeOpenMemory | extraMode, &info, handle, flags,
                                                               nullptr));
        return handle;
    }
    SoundHandle SilentSound(unsigned int frames = 4410, int channels = 2)
    {
        return MemorySound(std::vector<float>(static_cast<size_t>(frames) * channels, 0.0f), channels, SoundKit::kFormatPCM16);
    }

    SoundTestClip* NewClip(const char* name = "Clip")
    {
        SoundTestClip* clip = static_cast<SoundTestClip*>(ObjectFactory<SoundTestClip>(kMemBaseObject, kCreateAndRegister));
        Object::AssignInstanceID(clip);
        clip->SetName(name);
        m_Clips.push_back(clip);
        return clip;
    }

    // Runs the manager's and the kit's updates until the instance is loaded or failed, up to the
    // tree's answer time; answers its final state.
    SoundHandleShared::LoadState UpdateUntilFinal(SoundHandle::Instance* instance)
    {
        if (instance == nullptr)
            return SoundHandleShared::kLoadStateUnloaded;
        testwait::Until([&] {
            if (instance->IsFinal())
                return true;
            m_Sounds->Update();
            Kit()->update();
            return instance->IsFinal();
        });
        return instance->m_LoadState;
    }
    // The kit's channels that play anything.
    int PlayingChannels()
    {
        int count = 0;
        Kit()->getChannelsPlaying(&count);
        return count;
    }

    SoundManager* m_Sounds = nullptr;
    std::string m_Folder;
    bool m_OwnFileSystem = false;
    std::vector<SoundTestClip*> m_Clips;
};
