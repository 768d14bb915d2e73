// The high-pass, chorus, echo and distortion filters: their defaults in stored order, the limits of
// the consistency check, and their parameters reaching the kit unit over the buffer output.

#include "Runtime/Audio/Core/AudioBuiltinFilters.h"
#include "Runtime/Audio/Core/Testing/AudioFilterTestSupport.h"
#include "Runtime/Serialize/MemorySerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
template<class Filter>
Filter* NewFilter(ClassRecord& record)
{
    Filter* filter = static_cast<Filter*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
    if (filter != nullptr)
        filter->ResetToDefaults();
    return filter;
}

uint32_t ParameterBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The last `count` 32-bit words the filter writes.
std::vector<uint32_t> StoredTail(AudioFilter& filter, size_t count)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteSerializedDataToVector(
        &filter, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0);
    std::vector<uint32_t> words(count);
    if (data.size() >= count * 4)
        memcpy(words.data(), data.data() + data.size() - count * 4, count * 4);
    return words;
}

struct FilterCase
{
    const char* name;
    ClassRecord* record;
    int32_t dspType;
    // The defaults in stored order, as stored words.
    std::vector<uint32_t> storedDefaults;
    // The unit's parameters after the filter is enabled: (index, value).
    std::vector<std::pair<int, float>> unitDefaults;
};

std::vector<FilterCase> FilterCases()
{
    return {
        {"high-pass", &g_AudioHighPassFilterClassRecord, SoundKit::kDSPTypeHighpass, {ParameterBits(5000.0f), ParameterBits(1.0f)},
         {{0, 5000.0f}, {1, 1.0f}}},
        {"chorus", &g_AudioChorusFilterClassRecord, SoundKit::kDSPTypeChorus,
         {ParameterBits(0.5f), ParameterBits(0.5f), ParameterBits(0.5f), ParameterBits(0.5f), ParameterBits(40.0f), ParameterBits(0.8f), ParameterBits(0.03f)},
         // The feedback is never set: the unit keeps its own 0.
         {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 40.0f}, {5, 0.8f}, {6, 0.03f}, {7, 0.0f}}},
        // Stored delay, decay, wet, dry; the channel count (2) keeps the unit's 0.
        {"echo", &g_AudioEchoFilterClassRecord, SoundKit::kDSPTypeEcho, {500u, ParameterBits(0.5f), ParameterBits(1.0f), ParameterBits(1.0f)},
         {{0, 500.0f}, {1, 0.5f}, {2, 0.0f}, {3, 1.0f}, {4, 1.0f}}},
        {"distortion", &g_AudioDistortionFilterClassRecord, SoundKit::kDSPTypeDistortion, {ParameterBits(0.5f)}, {{0, 0.5f}}},
    };
}
} // namespace

TEST(AudioBuiltinFilters, EachStoresItsDefaultsInItsStoredOrder)
{
    for (const FilterCase& c : FilterCases())
    {
        SCOPED_TRACE(c.name);
        AudioFilter* filter = NewFilter<AudioFilter>(*c.record);
        ASSERT_NE(nullptr, filter);
        EXPECT_EQ(c.dspType, filter->GetDSPType());
        EXPECT_TRUE(filter->IsDerivedFrom(g_AudioFilterClassRecord));
        EXPECT_EQ(c.storedDefaults, StoredTail(*filter, c.storedDefaults.size()));
        DestroyObjectNow(filter);
    }
}

TEST(AudioBuiltinFilters, TheConsistencyCheckLimitsEachPropertyAndLetsNaNPass)
{
    AudioEchoFilter* echo = NewFilter<AudioEchoFilter>(g_AudioEchoFilterClassRecord);
    AudioHighPassFilter* highPass = NewFilter<AudioHighPassFilter>(g_AudioHighPassFilterClassRecord);
    AudioChorusFilter* chorus = NewFilter<AudioChorusFilter>(g_AudioChorusFilterClassRecord);
    AudioDistortionFilter* distortion = NewFilter<AudioDistortionFilter>(g_AudioDistortionFilterClassRecord);
    ASSERT_TRUE(echo != nullptr && highPass != nullptr && chorus != nullptr && distortion != nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::function<float()> get;
        float checked;
    };
    const Case cases[] = {
        {"echo delay 0", [&] { echo->SetDelay(0); }, [&] { return float(echo->GetDelay()); }, 10.0f},
        {"echo delay 9000", [&] { echo->SetDelay(9000); }, [&] { return float(echo->GetDelay()); }, 5000.0f},
        // Compared as a signed value, 2^31 is negative.
        {"echo delay 2^31", [&] { echo->SetDelay(2147483648u); }, [&] { return float(echo->GetDelay()); }, 10.0f},
        {"echo delay 700", [&] { echo->SetDelay(700); }, [&] { return float(echo->GetDelay()); }, 700.0f},
        {"echo decay 2", [&] { echo->SetDecayRatio(2.0f); }, [&] { return echo->GetDecayRatio(); }, 1.0f},
        {"echo dry -1", [&] { echo->SetDryMix(-1.0f); }, [&] { return echo->GetDryMix(); }, 0.0f},
        {"echo wet 3", [&] { echo->SetWetMix(3.0f); }, [&] { return echo->GetWetMix(); }, 1.0f},
        {"high-pass 30000", [&] { highPass->SetCutoffFrequency(30000.0f); },
         [&] { return highPass->GetCutoffFrequency(); }, 22000.0f},
        {"high-pass 5", [&] { highPass->SetCutoffFrequency(5.0f); }, [&] { return highPass->GetCutoffFrequency(); },
         10.0f},
        {"high-pass Q 20", [&] { highPass->SetHighpassResonanceQ(20.0f); },
         [&] { return highPass->GetHighpassResonanceQ(); }, 10.0f},
        {"chorus delay 0.05", [&] { chorus->Set(AudioChorusFilter::kDelay, 0.05f); },
         [&] { return chorus->Get(AudioChorusFilter::kDelay); }, 0.1f},
        {"chorus rate 25", [&] { chorus->Set(AudioChorusFilter::kRate, 25.0f); },
         [&] { return chorus->Get(AudioChorusFilter::kRate); }, 20.0f},
        {"chorus wet 3 -1", [&] { chorus->Set(AudioChorusFilter::kWetMix3, -1.0f); },
         [&] { return chorus->Get(AudioChorusFilter::kWetMix3); }, 0.0f},
        {"distortion 1.5", [&] { distortion->SetDistortionLevel(1.5f); },
         [&] { return distortion->GetDistortionLevel(); }, 1.0f},
        {"distortion NaN", [&] { distortion->SetDistortionLevel(NAN); },
         [&] { return distortion->GetDistortionLevel(); }, NAN},
    };
    // The setters store what scripts give them; only the check limits it.
    highPass->SetCutoffFrequency(30000.0f);
    EXPECT_EQ(30000.0f, highPass->GetCutoffFrequency());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set();
        echo->CheckConsistency();
        highPass->CheckConsistency();
        chorus->CheckConsistency();
        distortion->CheckConsistency();
        if (std::isnan(c.checked))
            EXPECT_TRUE(std::isnan(c.get()));
        else
            EXPECT_EQ(c.checked, c.get());
    }
    DestroyObjectNow(echo);
    DestroyObjectNow(highPass);
    DestroyObjectNow(chorus);
    DestroyObjectNow(distortion);
}

TEST_F(AudioFilterUnitTest, EnablingAFilterMakesItsUnitAndSendsEveryMappedProperty)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    for (const FilterCase& c : FilterCases())
    {
        SCOPED_TRACE(c.name);
        AudioFilter* filter = FilterOnNewObject(*c.record);
        ASSERT_NE(nullptr, filter);
        SoundKit::DSP* unit = filter->GetDSP();
        ASSERT_NE(nullptr, unit);
        int32_t type = -1;
        unit->getType(&type);
        EXPECT_EQ(c.dspType, type);
        EXPECT_FALSE(Bypassed(unit));
        for (const std::pair<int, float>& parameter : c.unitDefaults)
            EXPECT_FLOAT_EQ(parameter.second, Parameter(unit, parameter.first)) << parameter.first;
    }
}

TEST_F(AudioFilterUnitTest, PropertiesSetWhileDisabledReachTheUnitWhenItIsEnabledAgain)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    AudioEchoFilter* echo = FilterOnNewObject<AudioEchoFilter>(g_AudioEchoFilterClassRecord);
    ASSERT_NE(nullptr, echo);
    SoundKit::DSP* unit = echo->GetDSP();
    ASSERT_NE(nullptr, unit);
    echo->SetEnabled(false);
    EXPECT_TRUE(Bypassed(unit));
    // A script set reaches the unit at once, enabled or not.
    echo->SetDelay(700);
    EXPECT_EQ(700.0f, Parameter(unit, SoundKit::kEchoDelay));
    // Set behind the filter's back, the values go out again on enabling.
    unit->setParameter(SoundKit::kEchoDelay, 20.0f);
    unit->setParameter(SoundKit::kEchoWetMix, 0.0f);
    echo->SetEnabled(true);
    EXPECT_FALSE(Bypassed(unit));
    EXPECT_EQ(700.0f, Parameter(unit, SoundKit::kEchoDelay));
    EXPECT_EQ(1.0f, Parameter(unit, SoundKit::kEchoWetMix));
    EXPECT_EQ(700u, echo->GetDelay());

    // Without a unit nothing is sent and none is made.
    AudioHighPassFilter* loose = NewFilter<AudioHighPassFilter>(g_AudioHighPassFilterClassRecord);
    ASSERT_NE(nullptr, loose);
    loose->SetCutoffFrequency(800.0f);
    loose->ApplyFilterParameters();
    EXPECT_EQ(nullptr, loose->GetDSP());
    DestroyObjectNow(loose);
}
