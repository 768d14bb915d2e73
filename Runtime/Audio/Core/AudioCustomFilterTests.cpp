// Script filters without a script: the unit made bypassed and carrying its filter, the filter array
// sized by the running sound system, a read that leaves the kit's output as it was when the
// behaviour is disabled or has no script object, and the unit's release with its kit failure
// reported at its own line.

#include "Runtime/Audio/Core/AudioCustomFilter.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Testing.h"
#include "Runtime/Audio/Core/AudioScriptBuffers.h"
#include "Runtime/Audio/Core/Testing/AudioFilterTestSupport.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace audio_custom_filter_tests
{
class AudioCustomFilterTest : public AudioFilterUnitTest
{
protected:
    void SetUp() override
    {
        AudioFilterUnitTest::SetUp();
        m_Manager->AfterLoad(0);
        ASSERT_NE(nullptr, Kit());
        // A behaviour without a script: the module's registry need not know its class.
        m_Behaviour = GameObjectTestFixtures::NewRegisteredObject<MonoBehaviour>();
        ASSERT_NE(nullptr, m_Behaviour);
    }
    void TearDown() override
    {
        if (m_Behaviour != nullptr)
            DestroyObjectNow(m_Behaviour);
        AudioFilterUnitTest::TearDown();
    }
    MonoBehaviour* m_Behaviour = nullptr;
};

TEST_F(AudioCustomFilterTest, TheUnitIsMadeBypassedAndCarriesItsFilter)
{
    AudioCustomFilter filter(*m_Behaviour);
    SoundKit::DSP* unit = filter.GetDSP();
    ASSERT_NE(nullptr, unit);
    EXPECT_TRUE(Bypassed(unit));
    EXPECT_EQ(&filter, GetCustomFilterOfDSP(*unit));
    EXPECT_EQ(unit, filter.GetOrCreateDSP());
    EXPECT_EQ(m_Behaviour, filter.GetBehaviour());
    // Built-in units carry no filter.
    SoundKit::DSP* lowPass = nullptr;
    ASSERT_EQ(SoundKit::kOK, Kit()->createDSPByType(SoundKit::kDSPTypeLowpass, &lowPass));
    EXPECT_EQ(nullptr, GetCustomFilterOfDSP(*lowPass));
    lowPass->release();
}

TEST_F(AudioCustomFilterTest, TheFilterArrayHoldsADSPBufferOfTheWidestChannelCount)
{
    unsigned int length = 0;
    ASSERT_EQ(SoundKit::kOK, Kit()->getDSPBufferSize(&length, nullptr));
    int outputs = 0, inputs = 0;
    ASSERT_EQ(SoundKit::kOK, Kit()->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr));
    const uint32_t capacity = length * static_cast<uint32_t>(outputs > inputs ? outputs : inputs);
    EXPECT_EQ(capacity, AudioScriptBuffers::GetFilterCapacity());
    Mutex::AutoLock lock(AudioScriptBuffers::GetFilterMutex());
    // Without a scripting runtime no array is made at all; past the capacity none ever is.
    EXPECT_EQ(nullptr, AudioScriptBuffers::GetFilterArray(capacity + 1));
    EXPECT_EQ(nullptr, AudioScriptBuffers::GetFilterArray(0));
    m_Manager->ShutdownSoundSystem();
    EXPECT_EQ(0u, AudioScriptBuffers::GetFilterCapacity());
}

TEST_F(AudioCustomFilterTest, AReadLeavesTheOutputWhenTheBehaviourIsDisabledOrHasNoScript)
{
    AudioCustomFilter filter(*m_Behaviour);
    const std::vector<float> input(2 * 64, 0.5f);
    for (bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        m_Behaviour->SetEnabled(enabled);
        std::vector<float> output(2 * 64, 7.0f);
        EXPECT_EQ(SoundKit::kOK, filter.Read(input.data(), output.data(), 64, 2));
        EXPECT_EQ(std::vector<float>(2 * 64, 7.0f), output);
    }
    // Nothing waits: the read has ended.
    filter.WaitForCallback();
}

TEST_F(AudioCustomFilterTest, AFailedReleaseIsReportedAtItsLineAndTheUnitForgotten)
{
    AudioCustomFilter filter(*m_Behaviour);
    ASSERT_NE(nullptr, filter.GetDSP());
    SoundKit::Testing::FailNextCall("DSP::release", SoundKit::kErrInvalidParam);
    LogCapture log;
    filter.ReleaseDSP();
    EXPECT_EQ(nullptr, filter.GetDSP());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos,
              log.Entries()[0].message.find("Runtime/Audio/AudioCustomFilter(107) : Error executing m_DSP->release() ("))
        << log.Entries()[0].message;
    // Asked again, the filter makes a new unit.
    EXPECT_NE(nullptr, filter.GetOrCreateDSP());
}
} // namespace audio_custom_filter_tests
