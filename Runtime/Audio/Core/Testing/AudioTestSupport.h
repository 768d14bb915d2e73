#pragma once
// Test support for the audio tests: the audio core's classes in the test registry, an AudioManager in
// slot 3 that starts its sound system on the kit's buffer output (so every test mixes exactly and
// needs no sound server), and small registrants that record what the manager's walks run on them.

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Audio/Core/AudioCoreClasses.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/Testing/AudioCoreClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A driver for the kit's test lists: its name, a GUID of one byte repeated, its rate.
inline SoundKit::Testing::Driver NamedDriver(const char* name, uint8_t guidByte, int rate = 48000)
{
    SoundKit::Testing::Driver driver;
    driver.name = name;
    memset(driver.guid.bytes, guidByte, sizeof(driver.guid.bytes));
    driver.rate = rate;
    return driver;
}

inline void AddAudioClassesForTests()
{
    ObjectTestFixtures::AddTestClassRegistration(&RegisterAudioCoreClasses);
}

// An AudioManager at its defaults in slot 3, the kit's automatic output forced to the buffer.
class AudioManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        SoundKit::Testing::ClearFailures();
        SoundKit::Testing::SetAutomaticOutput(SoundKit::kOutputBufferNRT);
        m_Manager = static_cast<AudioManager*>(
            Object::CreateByFactory(&g_AudioManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
        m_Manager->ResetToDefaults();
        SetGlobalManager(kAudioManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
        SetGlobalManager(kAudioManagerSlot, nullptr);
        SoundKit::Testing::ClearFailures();
        SoundKit::Testing::ResetOutputDrivers(SoundKit::kOutputBufferNRT);
        SoundKit::Testing::SetAutomaticOutput(SoundKit::kOutputAutoDetect);
    }

    SoundKit::System* Kit() const { return m_Manager->GetFMODSystem(); }
    uint64_t KitClock() const
    {
        unsigned int high = 0, low = 0;
        Kit()->getDSPClock(&high, &low);
        return (static_cast<uint64_t>(high) << 32) | low;
    }
    std::string GroupName(SoundKit::ChannelGroup* group) const
    {
        char name[64] = {};
        if (group != nullptr)
            group->getName(name, sizeof(name));
        return name;
    }
    std::string UnitName(SoundKit::DSP* unit) const
    {
        char name[32] = {};
        if (unit != nullptr)
            unit->getInfo(name, nullptr, nullptr, nullptr, nullptr);
        return name;
    }

    AudioManager* m_Manager = nullptr;
};

// Records, into a shared trace, every walk that reaches it.
struct AudioTrace
{
    std::vector<std::string> calls;
};

class RecordingSource : public AudioManagedSource
{
public:
    RecordingSource(AudioTrace& trace, const char* name) : m_Trace(trace), m_Name(name) {}
    void SetScheduledStartClock(uint64_t clock) override
    {
        m_Trace.calls.push_back(m_Name + " start " + std::to_string(clock));
        m_StartClock = clock;
        if (m_Channel != nullptr)
            m_Channel->setDelay(SoundKit::kDelayDSPClockStart, static_cast<unsigned int>(clock >> 32),
                                static_cast<unsigned int>(clock));
    }
    void UpdateAllChannels3D() override { m_Trace.calls.push_back(m_Name + " 3D"); }
    void ApplyPauseState() override
    {
        m_Trace.calls.push_back(m_Name + " pause");
        if (m_Channel != nullptr && m_Manager != nullptr)
            m_Channel->setPaused(m_Manager->ShouldBePaused(false));
    }
    void OnChannelVirtualStateChanged(bool forceActive) override
    {
        m_Trace.calls.push_back(m_Name + (forceActive ? " virtual forced" : " virtual"));
    }
    void ChannelRemoved(SoundChannel&) override { m_Trace.calls.push_back(m_Name + " removed"); }
    void Update() override { m_Trace.calls.push_back(m_Name + " update"); }
    void FixedUpdate() override { m_Trace.calls.push_back(m_Name + " fixed"); }

    AudioTrace& m_Trace;
    std::string m_Name;
    uint64_t m_StartClock = 0;
    // A channel the source starts when scheduled (paused until its pause state says otherwise).
    SoundKit::Channel* m_Channel = nullptr;
    AudioManager* m_Manager = nullptr;
};

class RecordingBehaviour : public AudioManagedBehaviour
{
public:
    RecordingBehaviour(AudioTrace& trace, const char* name) : m_Trace(trace), m_Name(name) {}
    void Update() override { m_Trace.calls.push_back(m_Name + " update"); }
    void FixedUpdate() override { m_Trace.calls.push_back(m_Name + " fixed"); }

    AudioTrace& m_Trace;
    std::string m_Name;
};

class RecordingMixer : public AudioManagedMixer
{
public:
    RecordingMixer(AudioTrace& trace, const char* name, int mode) : m_Trace(trace), m_Name(name), m_Mode(mode) {}
    int GetUpdateMode() const override { return m_Mode; }
    void UpdateMixer(float deltaTime) override
    {
        m_Trace.calls.push_back(m_Name + " mixer");
        m_DeltaTime = deltaTime;
    }

    AudioTrace& m_Trace;
    std::string m_Name;
    int m_Mode;
    float m_DeltaTime = -1.0f;
};
