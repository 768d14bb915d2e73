// The low-pass filter and its bases: the class family, the cutoff mapping and curve, the stored
// form with its legacy mark, and the kit unit over the buffer output (made bypassed, switched with
// the behaviour, the resonance and cutoff written, a 5 kHz tone taken down at 10 Hz).

#include "Runtime/Audio/Core/AudioFilter.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/Testing/AudioFilterTestSupport.h"
#include "Runtime/Audio/Core/Testing/LowPassCutoff.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
AudioLowPassFilter* NewLowPassFilter()
{
    AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(
        Object::CreateByFactory(&g_AudioLowPassFilterClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (filter != nullptr)
        filter->ResetToDefaults();
    return filter;
}

AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.push_back(key);
    return curve;
}

dynamic_array<uint8_t> Write(AudioLowPassFilter& filter)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteSerializedDataToVector(
        &filter, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0);
    return data;
}

template<class T>
T At(const dynamic_array<uint8_t>& data, size_t offset)
{
    T value;
    memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

// A filter as older data stored it.
struct StoredLowPassFilter
{
    int32_t version = 2;
    uint8_t enabled = 1;
    float resonance = 3.0f;
    AnimationCurve curve;
    static const char* GetTypeName() { return "AudioLowPassFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(resonance, "m_LowpassResonanceQ");
        transfer.Transfer(curve, "lowpassLevelCustomCurve");
    }
};
struct CheckedFilterRead
{
    AudioLowPassFilter* filter;
    static const char* GetTypeName() { return "AudioLowPassFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        filter->Transfer(transfer);
    }
};
} // namespace

TEST(AudioFilterClasses, TheBasesMakeNothingAndTheLowPassFilterIsAFilterButNoAudioBehaviour)
{
    EXPECT_EQ(nullptr, Object::CreateByFactory(&g_AudioBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(nullptr, Object::CreateByFactory(&g_AudioFilterClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_TRUE(g_AudioBehaviourClassRecord.isAbstract);
    EXPECT_TRUE(g_AudioFilterClassRecord.isAbstract);
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    EXPECT_TRUE(filter->IsDerivedFrom(g_AudioFilterClassRecord));
    EXPECT_TRUE(filter->IsDerivedFrom(g_BehaviourClassRecord));
    EXPECT_FALSE(filter->IsDerivedFrom(g_AudioBehaviourClassRecord));
    EXPECT_EQ(SoundKit::kDSPTypeLowpass, filter->GetDSPType());
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, AFilterMadeAtRunTimeHasTheDefaultKeyAndResonance)
{
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    ASSERT_EQ(1, filter->GetCustomCutoffCurve().GetKeyCount());
    const Keyframe& key = filter->GetCustomCutoffCurve().GetKey(0);
    EXPECT_EQ(0.0f, key.time);
    EXPECT_EQ(0.22727273f, key.value);
    EXPECT_EQ(0.0f, key.inSlope);
    EXPECT_EQ(0.0f, key.outSlope);
    EXPECT_NEAR(5007.7f, filter->GetCutoffFrequency(), 0.05f);
    EXPECT_EQ(1.0f, filter->GetLowpassResonanceQ());
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, TheCutoffIsStoredNormalizedAndReadBackInHertz)
{
    struct Case
    {
        float hertz;
        int keys;
        float stored;
        float readBack;
    };
    const Case cases[] = {
        {5.0f, 1, 0.0f, 10.0f},           {40000.0f, 1, 1.0f, 22000.0f}, {10.0f, 1, 0.0f, 10.0f},
        {22000.0f, 1, 1.0f, 22000.0f},    {-1.0f, 1, 0.0f, 10.0f},
        // A non-finite frequency leaves no valid key: the default key's cutoff is read.
        {NAN, 0, 0.0f, 10.0f + 21990.0f * 0.22727273f}, {INFINITY, 1, 1.0f, 22000.0f},
    };
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hertz);
        filter->SetCutoffFrequency(c.hertz);
        ASSERT_EQ(c.keys, filter->GetCustomCutoffCurve().GetKeyCount());
        if (c.keys == 1)
        {
            EXPECT_EQ(0.0f, filter->GetCustomCutoffCurve().GetKey(0).time);
            EXPECT_EQ(c.stored, filter->GetCustomCutoffCurve().GetKey(0).value);
        }
        EXPECT_EQ(c.readBack, filter->GetCutoffFrequency());
        EXPECT_EQ(c.readBack, AudioLowPassFilter::NormalizedToHertz(EvaluateNormalizedCutoff(*filter, 0.5f, 10.0f)));
    }
    filter->SetCutoffFrequency(5000.0f);
    EXPECT_NEAR(5000.0f, filter->GetCutoffFrequency(), 5000.0f * 1e-6f);
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, ACustomCurveIsScaledToEndAtOneUnlessItEndsAtZeroOrBefore)
{
    struct Case
    {
        const char* name;
        AnimationCurve given;
        AnimationCurve stored;
    };
    const Case cases[] = {
        {"0 and 500", Curve({{0.0f, 1.0f, 0.5f, -0.25f}, {500.0f, 0.0f, 2.0f, 4.0f}}),
         Curve({{0.0f, 1.0f, 250.0f, -125.0f}, {1.0f, 0.0f, 1000.0f, 2000.0f}})},
        {"one key at 0", Curve({{0.0f, 0.7f, 1.0f, 1.0f}}), Curve({{0.0f, 0.7f, 1.0f, 1.0f}})},
        {"ending before 0", Curve({{-2.0f, 0.2f, 0.0f, 0.0f}, {-1.0f, 0.4f, 0.0f, 0.0f}}),
         Curve({{-2.0f, 0.2f, 0.0f, 0.0f}, {-1.0f, 0.4f, 0.0f, 0.0f}})},
    };
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        filter->SetCustomCutoffCurve(c.given);
        const AnimationCurve& stored = filter->GetCustomCutoffCurve();
        ASSERT_EQ(c.stored.GetKeyCount(), stored.GetKeyCount());
        for (int i = 0; i < stored.GetKeyCount(); ++i)
        {
            EXPECT_EQ(c.stored.GetKey(i).time, stored.GetKey(i).time) << i;
            EXPECT_EQ(c.stored.GetKey(i).value, stored.GetKey(i).value) << i;
            // Divided by the rounded 1/500.
            EXPECT_FLOAT_EQ(c.stored.GetKey(i).inSlope, stored.GetKey(i).inSlope) << i;
            EXPECT_FLOAT_EQ(c.stored.GetKey(i).outSlope, stored.GetKey(i).outSlope) << i;
        }
    }
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, TheSourcesCutoffComesFromTheCurveOverNormalizedDistance)
{
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    AnimationCurve curve = Curve({{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    curve.MakeLinear();
    filter->SetCustomCutoffCurve(curve);
    struct Case
    {
        float distance;
        float maxDistance;
        float normalized;
    };
    // A maximum distance of 0 or less, or NaN, reads key 0.
    const Case cases[] = {{5.0f, 10.0f, 0.5f}, {2.5f, 10.0f, 0.75f}, {20.0f, 10.0f, 0.0f},
                          {5.0f, 0.0f, 1.0f},  {5.0f, -3.0f, 1.0f}, {5.0f, NAN, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.distance << " / " << c.maxDistance);
        EXPECT_FLOAT_EQ(c.normalized, EvaluateNormalizedCutoff(*filter, c.distance, c.maxDistance));
    }
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, TheScriptsCopyHoldsTheValidKeysWithTheDefaultWrapModes)
{
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    AnimationCurve curve = Curve({{0.0f, 0.5f, 0.0f, 0.0f}, {0.5f, NAN, 0.0f, 0.0f}, {1.0f, 0.25f, 0.0f, 0.0f}});
    curve.SetPreInfinity(kWrapModeLoop);
    curve.SetPostInfinity(kWrapModePingPong);
    curve.SetRotationOrder(0);
    filter->SetCustomCutoffCurve(curve);
    ASSERT_EQ(3, filter->GetCustomCutoffCurve().GetKeyCount());
    AnimationCurve* copy = filter->CopyCustomCutoffCurve();
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(2, copy->GetKeyCount());
    EXPECT_EQ(0.5f, copy->GetKey(0).value);
    EXPECT_EQ(0.25f, copy->GetKey(1).value);
    EXPECT_EQ(2, copy->m_PreInfinity);
    EXPECT_EQ(2, copy->m_PostInfinity);
    EXPECT_EQ(4, copy->m_RotationOrder);
    copy->~AnimationCurve();
    FreeWithLabel(copy, kMemAudio);
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, TheConsistencyCheckLimitsTheResonanceAndFillsOnlyAnEmptyCurve)
{
    struct Case
    {
        float resonance;
        float checked;
    };
    const Case cases[] = {{0.5f, 1.0f}, {11.0f, 10.0f}, {4.0f, 4.0f}, {-INFINITY, 1.0f}, {INFINITY, 10.0f}};
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resonance);
        filter->SetLowpassResonanceQ(c.resonance);
        filter->CheckConsistency();
        EXPECT_EQ(c.checked, filter->GetLowpassResonanceQ());
    }
    // Keys that are there stay, an invalid one among them too.
    filter->SetCustomCutoffCurve(Curve({{0.0f, 0.1f, 0.0f, 0.0f}, {1.0f, NAN, 0.0f, 0.0f}}));
    filter->CheckConsistency();
    EXPECT_EQ(2, filter->GetCustomCutoffCurve().GetKeyCount());
    filter->SetCutoffFrequency(NAN);
    ASSERT_EQ(0, filter->GetCustomCutoffCurve().GetKeyCount());
    filter->CheckConsistency();
    ASSERT_EQ(1, filter->GetCustomCutoffCurve().GetKeyCount());
    EXPECT_EQ(AudioLowPassFilter::kDefaultNormalizedCutoff, filter->GetCustomCutoffCurve().GetKey(0).value);
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, TheStoredFormIsTheResonanceThenTheCurveAndRoundTrips)
{
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    filter->SetLowpassResonanceQ(2.5f);
    AnimationCurve curve = Curve({{0.0f, 0.75f, 1.0f, 2.0f}, {4.0f, 0.25f, 3.0f, 4.0f}});
    curve.SetPostInfinity(kWrapModeLoop);
    filter->SetCustomCutoffCurve(curve);
    const dynamic_array<uint8_t> data = Write(*filter);
    // Resonance 4, key count 4, two keys of 16, three integers of 4.
    const size_t size = 4 + 4 + 2 * 16 + 3 * 4;
    ASSERT_GE(data.size(), size);
    const size_t start = data.size() - size;
    EXPECT_EQ(2.5f, At<float>(data, start));
    EXPECT_EQ(2, At<int32_t>(data, start + 4));
    const float keys[8] = {0.0f, 0.75f, 4.0f, 8.0f, 1.0f, 0.25f, 12.0f, 16.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(keys[i], At<float>(data, start + 8 + 4 * i)) << i;
    EXPECT_EQ(curve.m_PreInfinity, At<int32_t>(data, start + 40));
    EXPECT_EQ(curve.m_PostInfinity, At<int32_t>(data, start + 44));
    EXPECT_EQ(4, At<int32_t>(data, start + 48));

    AudioLowPassFilter* read = NewLowPassFilter();
    ASSERT_NE(nullptr, read);
    ASSERT_TRUE(ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        data, 0, kMemBaseObject));
    EXPECT_EQ(2.5f, read->GetLowpassResonanceQ());
    ASSERT_EQ(2, read->GetCustomCutoffCurve().GetKeyCount());
    EXPECT_EQ(1.0f, read->GetCustomCutoffCurve().GetKey(1).time);
    EXPECT_EQ(16.0f, read->GetCustomCutoffCurve().GetKey(1).outSlope);
    EXPECT_EQ(curve.m_PostInfinity, read->GetCustomCutoffCurve().m_PostInfinity);
    EXPECT_FALSE(read->HasLegacyCurve());
    DestroyObjectNow(read);
    DestroyObjectNow(filter);
}

TEST(AudioLowPassFilter, OnlyACheckedReadOfVersionTwoOrOlderMarksTheCurveAsWorldDistance)
{
    for (int32_t version : {1, 2, 3})
    {
        SCOPED_TRACE(version);
        StoredLowPassFilter old;
        old.version = version;
        old.curve = Curve({{0.0f, 0.5f, 0.0f, 0.0f}, {50.0f, 0.1f, 0.0f, 0.0f}});
        StoredObject stored = StoreLikeAFile(old);
        AudioLowPassFilter* filter = NewLowPassFilter();
        ASSERT_NE(nullptr, filter);
        CheckedFilterRead target{filter};
        EXPECT_TRUE(SafeReadStored(target, stored));
        EXPECT_EQ(3.0f, filter->GetLowpassResonanceQ());
        ASSERT_EQ(2, filter->GetCustomCutoffCurve().GetKeyCount());
        // The keys stay as stored until a source rescales them.
        EXPECT_EQ(50.0f, filter->GetCustomCutoffCurve().GetKey(1).time);
        EXPECT_EQ(version <= 2, filter->HasLegacyCurve());
        // A later read of current data never clears the mark.
        StoredLowPassFilter current;
        current.version = 3;
        StoredObject again = StoreLikeAFile(current);
        EXPECT_TRUE(SafeReadStored(target, again));
        EXPECT_EQ(version <= 2, filter->HasLegacyCurve());
        DestroyObjectNow(filter);
    }
}

class AudioLowPassFilterUnitTest : public AudioFilterUnitTest
{
protected:
    AudioLowPassFilter* FilterOnNewObject()
    {
        return AudioFilterUnitTest::FilterOnNewObject<AudioLowPassFilter>(g_AudioLowPassFilterClassRecord);
    }
    // RMS of the mix of a 5 kHz sine of amplitude 0.5 through the unit, in the master group, over
    // blocks 4 to 11 (the filter's onset left behind).
    float FiveKilohertzRMS(SoundKit::DSP* unit)
    {
        SoundKit::ChannelGroup* master = nullptr;
        Kit()->getMasterChannelGroup(&master);
        if (unit != nullptr && master->addDSP(unit, nullptr) != SoundKit::kOK)
            return -1.0f;
        int rate = 0;
        Kit()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::vector<int16_t> samples(static_cast<size_t>(rate));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 5000.0 * double(i) / rate)));
        std::vector<uint8_t> pcm(samples.size() * 2);
        memcpy(pcm.data(), samples.data(), pcm.size());
        const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(pcm, SoundKit::kFormatPCM16, 1, rate);
        SoundKit::CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        SoundKit::Sound* sound = nullptr;
        if (Kit()->createSound(reinterpret_cast<const char*>(wav.data()), SoundKit::kModeOpenMemory, &info, &sound) !=
            SoundKit::kOK)
            return -1.0f;
        SoundKit::Channel* channel = nullptr;
        Kit()->playSound(SoundKit::kChannelFree, sound, false, &channel);
        double sum = 0.0;
        size_t count = 0;
        for (int block = 0; block < 12; ++block)
        {
            SoundKit::Testing::ClearBufferOutput(Kit());
            m_Manager->Update();
            if (block < 4)
                continue;
            for (float sample : SoundKit::Testing::GetBufferOutput(Kit()))
            {
                sum += double(sample) * double(sample);
                ++count;
            }
        }
        if (channel != nullptr)
            channel->stop();
        sound->release();
        if (unit != nullptr)
            unit->remove();
        return count > 0 ? static_cast<float>(std::sqrt(sum / double(count))) : -1.0f;
    }
};

TEST_F(AudioLowPassFilterUnitTest, AnEnabledFilterMakesItsUnitAndSwitchesItWithTheBehaviour)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    AudioLowPassFilter* filter = FilterOnNewObject();
    ASSERT_NE(nullptr, filter);
    SoundKit::DSP* unit = filter->GetDSP();
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ("Lowpass", UnitName(unit));
    EXPECT_FALSE(Bypassed(unit));
    EXPECT_EQ(1.0f, Parameter(unit, SoundKit::kLowpassResonance));
    filter->SetLowpassResonanceQ(4.0f);
    EXPECT_EQ(4.0f, Parameter(unit, SoundKit::kLowpassResonance));
    // The cutoff reaches the unit only when applied.
    filter->SetCutoffFrequency(1000.0f);
    EXPECT_NE(1000.0f, Parameter(unit, SoundKit::kLowpassCutoff));
    filter->ApplyCutoffFrequency(filter->GetCutoffFrequency());
    EXPECT_FLOAT_EQ(1000.0f, Parameter(unit, SoundKit::kLowpassCutoff));
    filter->SetEnabled(false);
    EXPECT_TRUE(Bypassed(unit));
    EXPECT_EQ(unit, filter->GetOrCreateDSP());
    filter->SetEnabled(true);
    EXPECT_FALSE(Bypassed(unit));
    filter->ReleaseDSP();
    EXPECT_EQ(nullptr, filter->GetDSP());
}

TEST_F(AudioLowPassFilterUnitTest, AFilterNeverEnabledGetsItsUnitOnRequestBypassed)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    AudioLowPassFilter* filter = NewLowPassFilter();
    ASSERT_NE(nullptr, filter);
    filter->SetEnabled(false);
    EXPECT_EQ(nullptr, filter->GetDSP());
    SoundKit::DSP* unit = filter->GetOrCreateDSP();
    ASSERT_NE(nullptr, unit);
    EXPECT_TRUE(Bypassed(unit));
    EXPECT_EQ(unit, filter->GetOrCreateDSP());
    // Its destruction releases the unit with it.
    const int live = SoundKit::Testing::GetLiveObjectCount(Kit());
    DestroyObjectNow(filter);
    EXPECT_EQ(live - 1, SoundKit::Testing::GetLiveObjectCount(Kit()));
}

TEST_F(AudioLowPassFilterUnitTest, WithAudioDisabledNoUnitIsEverMade)
{
    m_Manager->SetDisableAudio(true);
    m_Manager->AfterLoad(0);
    AudioLowPassFilter* filter = FilterOnNewObject();
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(nullptr, filter->GetDSP());
    EXPECT_EQ(nullptr, filter->GetOrCreateDSP());
}

TEST_F(AudioLowPassFilterUnitTest, ACutoffOfTenHertzTakesAFiveKilohertzToneDownByFortyDecibels)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    const float open = FiveKilohertzRMS(nullptr);
    ASSERT_GT(open, 0.2f);
    AudioLowPassFilter* filter = FilterOnNewObject();
    ASSERT_NE(nullptr, filter);
    filter->SetCutoffFrequency(10.0f);
    filter->ApplyCutoffFrequency(filter->GetCutoffFrequency());
    const float filtered = FiveKilohertzRMS(filter->GetDSP());
    ASSERT_GE(filtered, 0.0f);
    EXPECT_LT(20.0f * std::log10(std::max(filtered, 1e-12f) / open), -40.0f) << filtered << " against " << open;
}

TEST_F(AudioLowPassFilterUnitTest, AfterLoadACurveStillInWorldDistanceIsDividedByTheSourcesMaximumDistance)
{
    struct Case
    {
        const char* name;
        int32_t version;
        bool withSource;
        float maxDistance;
        float expectedTime;
    };
    const Case cases[] = {
        {"version 2 beside a source", 2, true, 100.0f, 0.5f},
        {"version 3 beside a source", 3, true, 100.0f, 50.0f},
        {"version 2 without a source", 2, false, 100.0f, 50.0f},
        {"version 2 beside a source with no distance", 2, true, 0.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = CreateGameObjectWithComponents("Filtered", "Transform", nullptr);
        ASSERT_NE(nullptr, gameObject);
        m_Objects.push_back(gameObject);
        if (c.withSource)
        {
            AudioSource* source = static_cast<AudioSource*>(AddComponentWithoutChecks(*gameObject, 82));
            ASSERT_NE(nullptr, source);
            source->SetMinDistance(0.0f);
            source->SetMaxDistance(c.maxDistance);
        }
        AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(AddComponentWithoutChecks(*gameObject, 169));
        ASSERT_NE(nullptr, filter);
        StoredLowPassFilter old;
        old.version = c.version;
        old.curve = Curve({{0.0f, 0.5f, 0.0f, 0.0f}, {50.0f, 0.1f, 0.0f, 0.0f}});
        StoredObject stored = StoreLikeAFile(old);
        CheckedFilterRead target{filter};
        ASSERT_TRUE(SafeReadStored(target, stored));
        filter->AfterLoad(0);
        EXPECT_EQ(c.expectedTime, filter->GetCustomCutoffCurve().GetKey(1).time);
    }
}
