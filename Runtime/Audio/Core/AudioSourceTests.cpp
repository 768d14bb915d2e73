// The source's settings: defaults, the ranges of the setters and of the consistency check, the
// curves, and the stored form with the conversion of older data.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioClipMovie.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

AudioSource* NewSource(bool reset = true)
{
    AudioSource* source = static_cast<AudioSource*>(
        Object::CreateByFactory(&g_AudioSourceClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (source != nullptr && reset)
        source->ResetToDefaults();
    return source;
}

AnimationCurve SourceCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.m_Curve.push_back(key);
    return curve;
}

void PutBytes(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + size);
}

template<class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    PutBytes(bytes, &value, sizeof(value));
}

void PutText(std::vector<uint8_t>& bytes, const char* text)
{
    Put<uint32_t>(bytes, static_cast<uint32_t>(strlen(text)));
    PutBytes(bytes, text, strlen(text));
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

// A clip read from stored data with the given load type, compression format and 3D flag; it is never
// preloaded, so no sound is made.
// A movie as its clip sees it: mono sound at 44100 Hz of a length not known yet.
class StandInMovie final : public AudioClipMovie
{
public:
    int GetAudioChannelCount() const override { return 1; }
    int GetAudioFrequency() const override { return 44100; }
    float GetDuration() const override { return -1.0f; }
    void SetAudioClip(AudioClip*) override {}
    void SetAudioChannel(const SoundChannel&) override {}
};

AudioClip* StoredClip(int32_t loadType, int32_t compressionFormat, bool legacy3D)
{
    std::vector<uint8_t> bytes;
    PutText(bytes, "Tone");
    Put<int32_t>(bytes, loadType);
    Put<int32_t>(bytes, 1);
    Put<int32_t>(bytes, 44100);
    Put<int32_t>(bytes, 16);
    Put<float>(bytes, 1.0f);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    Put<int32_t>(bytes, 0);
    bytes.insert(bytes.end(), {0, 0, static_cast<uint8_t>(legacy3D ? 1 : 0), 0});
    PutText(bytes, "");
    Put<uint64_t>(bytes, 0);
    Put<uint64_t>(bytes, 0);
    Put<int32_t>(bytes, compressionFormat);
    AudioClip* clip =
        static_cast<AudioClip*>(Object::CreateByFactory(&g_AudioClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (clip == nullptr)
        return nullptr;
    dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTempAlloc);
    EXPECT_TRUE(ReadSerializedDataFromVector(
        clip, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        data, 0, kMemBaseObject));
    return clip;
}

dynamic_array<uint8_t> WriteSource(AudioSource& source)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteSerializedDataToVector(
        &source, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
        data, 0);
    return data;
}

// A source as versions 2 and 3 stored it: the current field list.
struct StoredSource
{
    int32_t version = 3;
    uint8_t enabled = 1;
    float volume = 0.5f;
    float pitch = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 100.0f;
    AnimationCurve rolloff;
    AnimationCurve panLevel = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}});
    AnimationCurve spread = SourceCurve({{0.0f, 0.0f, 0.0f, 0.0f}});
    AnimationCurve reverbZoneMix = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}});
    static const char* GetTypeName() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        bool flag = false;
        int32_t number = 128;
        float zero = 0.0f;
        float one = 1.0f;
        transfer.Transfer(flag, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(flag, "Loop");
        transfer.Align();
        transfer.Transfer(number, "Priority");
        transfer.Transfer(one, "DopplerLevel");
        transfer.Transfer(minDistance, "MinDistance");
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(zero, "Pan2D");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverbZoneMix, "reverbZoneMixCustomCurve");
    }
};

// A source as version 1 stored it: a volume range and a rolloff factor instead of curves.
struct StoredVersionOneSource
{
    uint8_t enabled = 1;
    bool playOnAwake = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    bool loop = true;
    static const char* GetTypeName() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(playOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
        transfer.Align();
    }
};

struct CheckedSourceRead
{
    AudioSource* source;
    static const char* GetTypeName() { return "AudioSource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        source->Transfer(transfer);
    }
};

template<class Stored>
bool ReadStored(AudioSource& source, Stored& stored)
{
    StoredObject object = StoreLikeAFile(stored);
    CheckedSourceRead target{&source};
    return SafeReadStored(target, object);
}
} // namespace

TEST(AudioSource, AConstructedSourceIsThreeDimensionalAndAResetOneTwoDimensional)
{
    AudioSource* constructed = NewSource(false);
    AudioSource* reset = NewSource(true);
    ASSERT_NE(nullptr, constructed);
    ASSERT_NE(nullptr, reset);
    EXPECT_TRUE(constructed->IsDerivedFrom(g_AudioBehaviourClassRecord));
    EXPECT_EQ(1.0f, constructed->GetSpatialBlend());
    EXPECT_EQ(0.0f, reset->GetSpatialBlend());
    EXPECT_EQ(0, constructed->GetCurve(AudioSource::kCurveCustomRolloff).GetKeyCount());
    const AnimationCurve& rolloff = reset->GetCurve(AudioSource::kCurveCustomRolloff);
    ASSERT_EQ(2, rolloff.GetKeyCount());
    EXPECT_EQ(1.0f, rolloff.GetKey(0).value);
    EXPECT_EQ(1.0f, rolloff.GetKey(1).time);
    EXPECT_EQ(0.0f, rolloff.GetKey(1).value);
    for (AudioSource* source : {constructed, reset})
    {
        EXPECT_EQ(1.0f, source->GetVolume());
        EXPECT_EQ(1.0f, source->GetPitch());
        EXPECT_EQ(128, source->GetPriority());
        EXPECT_EQ(1.0f, source->GetDopplerLevel());
        EXPECT_EQ(1.0f, source->GetMinDistance());
        EXPECT_EQ(500.0f, source->GetMaxDistance());
        EXPECT_EQ(0.0f, source->GetPanStereo());
        EXPECT_EQ(AudioSource::kRolloffLogarithmic, source->GetRolloffMode());
        EXPECT_TRUE(source->GetPlayOnAwake());
        EXPECT_FALSE(source->GetLoop());
        EXPECT_EQ(0.0f, source->GetSpread());
        EXPECT_EQ(1.0f, source->GetReverbZoneMix());
        EXPECT_FALSE(source->IsUpgradedFromLegacy());
    }
    DestroyObjectNow(reset);
    DestroyObjectNow(constructed);
}

TEST(AudioSource, SettersKeepTheirRanges)
{
    struct Case
    {
        const char* name;
        std::function<void(AudioSource&)> set;
        std::function<float(const AudioSource&)> get;
        float expected;
    };
    const Case cases[] = {
        {"volume 2", [](AudioSource& s) { s.SetVolume(2.0f); }, [](const AudioSource& s) { return s.GetVolume(); }, 1.0f},
        {"volume -1", [](AudioSource& s) { s.SetVolume(-1.0f); }, [](const AudioSource& s) { return s.GetVolume(); }, 0.0f},
        {"priority 300", [](AudioSource& s) { s.SetPriority(300); },
         [](const AudioSource& s) { return float(s.GetPriority()); }, 256.0f},
        {"priority -5", [](AudioSource& s) { s.SetPriority(-5); },
         [](const AudioSource& s) { return float(s.GetPriority()); }, 0.0f},
        {"doppler 7", [](AudioSource& s) { s.SetDopplerLevel(7.0f); },
         [](const AudioSource& s) { return s.GetDopplerLevel(); }, 5.0f},
        {"pan -2", [](AudioSource& s) { s.SetPanStereo(-2.0f); }, [](const AudioSource& s) { return s.GetPanStereo(); },
         -1.0f},
        {"min distance -3", [](AudioSource& s) { s.SetMinDistance(-3.0f); },
         [](const AudioSource& s) { return s.GetMinDistance(); }, 0.0f},
        {"max distance below min", [](AudioSource& s) { s.SetMinDistance(5.0f); s.SetMaxDistance(2.0f); },
         [](const AudioSource& s) { return s.GetMaxDistance(); }, 5.0f},
        {"min distance above max is taken", [](AudioSource& s) { s.SetMinDistance(600.0f); },
         [](const AudioSource& s) { return s.GetMinDistance(); }, 600.0f},
        {"spread 720", [](AudioSource& s) { s.SetSpread(720.0f); }, [](const AudioSource& s) { return s.GetSpread(); },
         360.0f},
        {"reverb zone mix 2", [](AudioSource& s) { s.SetReverbZoneMix(2.0f); },
         [](const AudioSource& s) { return s.GetReverbZoneMix(); }, 1.1f},
        {"spatial blend -1", [](AudioSource& s) { s.SetSpatialBlend(-1.0f); },
         [](const AudioSource& s) { return s.GetSpatialBlend(); }, 0.0f},
        {"spread is stored as a fraction", [](AudioSource& s) { s.SetSpread(90.0f); },
         [](const AudioSource& s) { return s.GetCurve(AudioSource::kCurveSpread).GetKey(0).value; }, 0.25f},
        {"pitch 10 is taken", [](AudioSource& s) { s.SetPitch(10.0f); }, [](const AudioSource& s) { return s.GetPitch(); },
         10.0f},
        {"pitch 10 is clamped by the check", [](AudioSource& s) { s.SetPitch(10.0f); s.CheckConsistency(); },
         [](const AudioSource& s) { return s.GetPitch(); }, 3.0f},
        {"max distance raised above min by the check", [](AudioSource& s) { s.SetMinDistance(600.0f); s.CheckConsistency(); },
         [](const AudioSource& s) { return s.GetMaxDistance(); }, 600.0f + 1e-6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource* source = NewSource();
        ASSERT_NE(nullptr, source);
        c.set(*source);
        EXPECT_EQ(c.expected, c.get(*source));
        DestroyObjectNow(source);
    }
}

TEST(AudioSource, PitchIsRefusedWhenNotFiniteOrNegativeOnAClipThatCannotPlayBackwards)
{
    struct Case
    {
        const char* name;
        float pitch;
        int32_t loadType;
        int32_t compressionFormat;
        bool withClip;
        float expected;
        const char* warning;
    };
    const char* const negative =
        "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
        "AudioClips which are stored in an uncompressed format or will be decompressed at load time.";
    const Case cases[] = {
        {"infinite", kInfinity, 0, 0, false, 2.0f,
         "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {"NaN", kNaN, 0, 0, false, 2.0f, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {"negative without a clip", -1.0f, 0, 0, false, -1.0f, nullptr},
        {"negative on a streamed compressed clip", -1.0f, 2, 1, true, 2.0f, negative},
        {"negative on a streamed PCM clip", -1.0f, 2, 0, true, -1.0f, nullptr},
        {"negative on a compressed clip decompressed on load", -1.0f, 0, 1, true, -1.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource* source = NewSource();
        ASSERT_NE(nullptr, source);
        AudioClip* clip = c.withClip ? StoredClip(c.loadType, c.compressionFormat, false) : nullptr;
        source->SetAudioClip(clip);
        source->SetPitch(2.0f);
        LogCapture log;
        source->SetPitch(c.pitch);
        EXPECT_EQ(c.expected, source->GetPitch());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.warning == nullptr)
            EXPECT_TRUE(entries.empty());
        else
        {
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(c.warning, entries[0].message);
            EXPECT_EQ(kLogModeWarning, entries[0].mode);
            EXPECT_EQ(source->GetInstanceID(), entries[0].instanceID);
        }
        if (clip != nullptr)
            DestroyObjectNow(clip);
        DestroyObjectNow(source);
    }
}

TEST(AudioSource, AMovieClipsPitchIsKeptBetweenZeroAndThree)
{
    const float cases[][2] = {{-1.0f, 0.0f}, {10.0f, 3.0f}, {2.5f, 2.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        AudioSource* source = NewSource();
        AudioClip* clip = StoredClip(0, 0, false);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(nullptr, clip);
        StandInMovie movie;
        clip->SetMoviePlayback(&movie);
        ASSERT_EQ(&movie, clip->GetMoviePlaybackIfAny());
        source->SetAudioClip(clip);
        source->SetPitch(c[0]);
        EXPECT_EQ(c[1], source->GetPitch());
        clip->SetMoviePlayback(nullptr);
        DestroyObjectNow(clip);
        DestroyObjectNow(source);
    }
}

TEST(AudioSource, ACustomCurveIsScaledToEndAtOneUnlessItEndsAtZeroOrBefore)
{
    AudioSource* source = NewSource();
    ASSERT_NE(nullptr, source);
    AnimationCurve curve = SourceCurve({{0.0f, 1.0f, 0.0f, 2.0f}, {10.0f, 0.0f, 3.0f, 0.0f}});
    curve.SetPostInfinity(kWrapModeLoop);
    source->SetCustomCurve(AudioSource::kCurveCustomRolloff, curve);
    const AnimationCurve& stored = source->GetCurve(AudioSource::kCurveCustomRolloff);
    ASSERT_EQ(2, stored.GetKeyCount());
    EXPECT_EQ(1.0f, stored.GetKey(1).time);
    EXPECT_EQ(20.0f, stored.GetKey(0).outSlope);
    EXPECT_EQ(30.0f, stored.GetKey(1).inSlope);
    EXPECT_EQ(curve.m_PostInfinity, stored.m_PostInfinity);

    // A curve that differs from the stored one only in a wrap mode still replaces it.
    AnimationCurve normalized = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    normalized.SetPreInfinity(kWrapModeLoop);
    normalized.SetPostInfinity(kWrapModeLoop);
    source->SetCustomCurve(AudioSource::kCurveCustomRolloff, normalized);
    normalized.SetPostInfinity(kWrapModePingPong);
    source->SetCustomCurve(AudioSource::kCurveCustomRolloff, normalized);
    EXPECT_EQ(normalized.m_PostInfinity, stored.m_PostInfinity);
    EXPECT_EQ(normalized.m_PreInfinity, stored.m_PreInfinity);
    normalized.SetPreInfinity(kWrapModePingPong);
    source->SetCustomCurve(AudioSource::kCurveCustomRolloff, normalized);
    EXPECT_EQ(normalized.m_PreInfinity, stored.m_PreInfinity);
    EXPECT_EQ(normalized.m_PostInfinity, stored.m_PostInfinity);

    // A single key at time 0 keeps its time and value.
    source->SetCustomCurve(AudioSource::kCurveSpatialBlend, SourceCurve({{0.0f, 0.25f, 0.0f, 0.0f}}));
    ASSERT_EQ(1, source->GetCurve(AudioSource::kCurveSpatialBlend).GetKeyCount());
    EXPECT_EQ(0.0f, source->GetCurve(AudioSource::kCurveSpatialBlend).GetKey(0).time);
    EXPECT_EQ(0.25f, source->GetSpatialBlend());

    // The scripts' copy drops keys that are not finite and has the default wrap modes.
    source->SetCustomCurve(AudioSource::kCurveSpread,
                           SourceCurve({{0.0f, 0.5f, 0.0f, 0.0f}, {0.5f, kNaN, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}}));
    AnimationCurve* copy = source->GetCustomCurve(AudioSource::kCurveSpread);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2, copy->GetKeyCount());
    EXPECT_EQ(AnimationCurve().m_PostInfinity, copy->m_PostInfinity);
    copy->~AnimationCurve();
    FreeWithLabel(copy, kMemAudio);
    DestroyObjectNow(source);
}

TEST(AudioSource, TheConsistencyCheckGivesStoredNaNsTheirDefaultsAndFillsTheCurves)
{
    StoredSource stored;
    stored.version = 4;
    stored.volume = kNaN;
    stored.pitch = kNaN;
    stored.minDistance = kNaN;
    stored.maxDistance = kNaN;
    stored.panLevel = SourceCurve({{0.0f, 3.0f, 0.0f, 0.0f}});
    stored.spread = AnimationCurve();
    stored.reverbZoneMix = SourceCurve({{0.0f, 2.0f, 0.0f, 0.0f}});
    stored.rolloff = SourceCurve({{0.0f, 4.0f, 0.0f, 0.0f}});
    AudioSource* source = NewSource();
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(ReadStored(*source, stored));
    source->CheckConsistency();
    EXPECT_EQ(1.0f, source->GetVolume());
    EXPECT_EQ(1.0f, source->GetPitch());
    EXPECT_EQ(1.0f, source->GetMinDistance());
    EXPECT_EQ(500.0f, source->GetMaxDistance());
    EXPECT_EQ(1.0f, source->GetSpatialBlend());
    EXPECT_EQ(1.1f, source->GetReverbZoneMix());
    ASSERT_EQ(1, source->GetCurve(AudioSource::kCurveSpread).GetKeyCount());
    EXPECT_EQ(0.0f, source->GetSpread());
    ASSERT_EQ(1, source->GetCurve(AudioSource::kCurveCustomRolloff).GetKeyCount());
    EXPECT_EQ(1.0f, source->GetCurve(AudioSource::kCurveCustomRolloff).GetKey(0).value);
    DestroyObjectNow(source);
}

// Read data whose curves hold no key, before any consistency check: the single-value readings are
// those of a reset source, and nothing past the keys is read.
TEST(AudioSource, EmptyCurvesReadAsAResetSource)
{
    StoredSource stored;
    stored.version = 4;
    stored.panLevel = AnimationCurve();
    stored.spread = AnimationCurve();
    stored.reverbZoneMix = AnimationCurve();
    AudioSource* source = NewSource();
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(ReadStored(*source, stored));
    ASSERT_EQ(0, source->GetCurve(AudioSource::kCurveReverbZoneMix).GetKeyCount());
    EXPECT_EQ(0.0f, source->GetSpatialBlend());
    EXPECT_EQ(0.0f, source->GetSpread());
    EXPECT_EQ(1.0f, source->GetReverbZoneMix());
    DestroyObjectNow(source);
}

TEST(AudioSource, TheStoredFormHoldsEveryFieldInOrderAndRoundTrips)
{
    AudioSource* source = NewSource();
    ASSERT_NE(nullptr, source);
    source->SetOutputAudioMixerGroupInstanceID(0);
    source->SetPlayOnAwake(false);
    source->SetVolume(0.5f);
    source->SetPitch(-2.0f);
    source->SetLoop(true);
    source->SetSpatializePostEffects(true);
    source->SetPriority(7);
    source->SetDopplerLevel(3.0f);
    source->SetMinDistance(2.0f);
    source->SetMaxDistance(40.0f);
    source->SetPanStereo(-0.5f);
    source->SetRolloffMode(AudioSource::kRolloffLinear);
    source->SetBypassReverbZones(true);
    AnimationCurve rolloff = SourceCurve({{0.0f, 1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f, 0.0f}});
    rolloff.SetPreInfinity(kWrapModePingPong);
    source->SetCustomCurve(AudioSource::kCurveCustomRolloff, rolloff);
    source->SetSpatialBlend(0.75f);
    source->SetSpread(180.0f);
    source->SetReverbZoneMix(0.25f);
    const dynamic_array<uint8_t> data = WriteSource(*source);

    // The fields after the behaviour's: two references of 12, the play flag padded to 4, two floats,
    // four flags, five numbers, the rolloff mode, three flags padded to 4, then the four curves.
    const size_t curves = (4 + 2 * 16 + 12) + 3 * (4 + 16 + 12);
    const size_t fields = 2 * 12 + 4 + 8 + 4 + 5 * 4 + 4 + 4 + curves;
    ASSERT_GE(data.size(), fields);
    const size_t start = data.size() - fields;
    auto at = [&](size_t offset) {
        float value;
        memcpy(&value, data.data() + start + offset, sizeof(value));
        return value;
    };
    EXPECT_EQ(0, data[start + 24]);
    EXPECT_EQ(0.5f, at(28));
    EXPECT_EQ(-2.0f, at(32));
    const uint8_t flags[4] = {1, 0, 0, 1};
    EXPECT_EQ(0, memcmp(flags, data.data() + start + 36, 4));
    int32_t priority = 0;
    memcpy(&priority, data.data() + start + 40, 4);
    EXPECT_EQ(7, priority);
    EXPECT_EQ(3.0f, at(44));
    EXPECT_EQ(2.0f, at(48));
    EXPECT_EQ(40.0f, at(52));
    EXPECT_EQ(-0.5f, at(56));
    const uint8_t bypass[4] = {0, 0, 1, 0};
    EXPECT_EQ(0, memcmp(bypass, data.data() + start + 64, 4));

    AudioSource* read = NewSource();
    ASSERT_NE(nullptr, read);
    ASSERT_TRUE(ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        data, 0, kMemBaseObject));
    EXPECT_FALSE(read->GetPlayOnAwake());
    EXPECT_EQ(0.5f, read->GetVolume());
    EXPECT_EQ(-2.0f, read->GetPitch());
    EXPECT_TRUE(read->GetLoop());
    EXPECT_TRUE(read->GetSpatializePostEffects());
    EXPECT_EQ(7, read->GetPriority());
    EXPECT_EQ(3.0f, read->GetDopplerLevel());
    EXPECT_EQ(2.0f, read->GetMinDistance());
    EXPECT_EQ(40.0f, read->GetMaxDistance());
    EXPECT_EQ(-0.5f, read->GetPanStereo());
    EXPECT_EQ(AudioSource::kRolloffLinear, read->GetRolloffMode());
    EXPECT_TRUE(read->GetBypassReverbZones());
    EXPECT_EQ(0.75f, read->GetSpatialBlend());
    EXPECT_EQ(180.0f, read->GetSpread());
    EXPECT_EQ(0.25f, read->GetReverbZoneMix());
    const AnimationCurve& curve = read->GetCurve(AudioSource::kCurveCustomRolloff);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(-1.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(rolloff.m_PreInfinity, curve.m_PreInfinity);
    EXPECT_FALSE(read->IsUpgradedFromLegacy());
    DestroyObjectNow(read);
    DestroyObjectNow(source);
}

TEST(AudioSource, ACheckedReadOfVersionTwoRescalesItsCurvesOntoNormalizedDistance)
{
    struct Case
    {
        int32_t version;
        float maxDistance;
        float expectedTime;
    };
    // Only version 2 curves ran over world distance; a maximum distance without a finite scale keeps
    // the times as stored.
    const Case cases[] = {{2, 100.0f, 0.5f}, {3, 100.0f, 50.0f}, {4, 100.0f, 50.0f}, {2, 0.0f, 50.0f},
                          {2, -4.0f, 50.0f}, {2, kNaN, 50.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " max distance " << c.maxDistance);
        StoredSource stored;
        stored.version = c.version;
        stored.maxDistance = c.maxDistance;
        stored.rolloff = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f, 0.0f}});
        stored.panLevel = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {50.0f, 0.0f, 0.0f, 0.0f}});
        stored.spread = SourceCurve({{0.0f, 0.0f, 0.0f, 0.0f}, {50.0f, 1.0f, 0.0f, 0.0f}});
        stored.reverbZoneMix = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f, 0.0f}});
        AudioSource* source = NewSource();
        ASSERT_NE(nullptr, source);
        ASSERT_TRUE(ReadStored(*source, stored));
        for (AudioSource::CurveType type :
             {AudioSource::kCurveCustomRolloff, AudioSource::kCurveSpatialBlend, AudioSource::kCurveSpread})
        {
            ASSERT_EQ(2, source->GetCurve(type).GetKeyCount());
            EXPECT_EQ(c.expectedTime, source->GetCurve(type).GetKey(1).time) << type;
        }
        EXPECT_EQ(0.5f, source->GetCurve(AudioSource::kCurveReverbZoneMix).GetKey(1).time);
        EXPECT_EQ(c.version < 4, source->IsUpgradedFromLegacy());
        DestroyObjectNow(source);
    }
}

TEST(AudioSource, ReadKeysThatAreNotFiniteAreDropped)
{
    StoredSource stored;
    stored.version = 4;
    stored.rolloff = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {0.5f, kInfinity, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
    stored.panLevel = SourceCurve({{kNaN, 0.5f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f, 0.0f}});
    AudioSource* source = NewSource();
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(ReadStored(*source, stored));
    EXPECT_EQ(2, source->GetCurve(AudioSource::kCurveCustomRolloff).GetKeyCount());
    ASSERT_EQ(1, source->GetCurve(AudioSource::kCurveSpatialBlend).GetKeyCount());
    EXPECT_EQ(0.25f, source->GetSpatialBlend());
    DestroyObjectNow(source);
}

TEST(AudioSource, OlderDataWithAClipWithoutItsThreeDimensionalFlagBecomesTwoDimensional)
{
    struct Case
    {
        const char* name;
        int32_t version;
        bool legacy3D;
        int panKeys;
        float expectedBlend;
        float expectedReverbMix;
    };
    const Case cases[] = {
        {"version 3, 2D clip", 3, false, 1, 0.0f, 0.0f},
        {"version 3, 3D clip", 3, true, 1, 1.0f, 1.0f},
        {"version 4, 2D clip", 4, false, 1, 1.0f, 1.0f},
        {"version 3, 2D clip, blend curve of two keys", 3, false, 2, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredSource stored;
        stored.version = c.version;
        if (c.panKeys == 2)
            stored.panLevel = SourceCurve({{0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}});
        AudioSource* source = NewSource();
        ASSERT_NE(nullptr, source);
        ASSERT_TRUE(ReadStored(*source, stored));
        AudioClip* clip = StoredClip(0, 0, c.legacy3D);
        ASSERT_NE(nullptr, clip);
        source->SetAudioClip(clip);
        source->CheckConsistency();
        EXPECT_EQ(c.expectedBlend, source->GetSpatialBlend());
        EXPECT_EQ(c.expectedReverbMix, source->GetReverbZoneMix());
        DestroyObjectNow(clip);
        DestroyObjectNow(source);
    }
}

TEST(AudioSource, VersionOneDataTurnsItsVolumeRangeIntoACustomRolloffCurve)
{
    StoredVersionOneSource stored;
    AudioSource* source = NewSource();
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(ReadStored(*source, stored));
    EXPECT_TRUE(source->IsUpgradedFromLegacy());
    EXPECT_EQ(AudioSource::kRolloffCustom, source->GetRolloffMode());
    EXPECT_TRUE(source->GetLoop());
    EXPECT_FALSE(source->GetPlayOnAwake());
    // Keys at 0, 0.1, 0.2, ... 409.6 and 500, brought onto 0..1 by the maximum distance of 500.
    const AnimationCurve& curve = source->GetCurve(AudioSource::kCurveCustomRolloff);
    ASSERT_EQ(15, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(1.0f, curve.GetKey(0).value);
    EXPECT_FLOAT_EQ(0.1f / 500.0f, curve.GetKey(1).time);
    EXPECT_EQ(1.0f, curve.GetKey(1).value);
    EXPECT_FLOAT_EQ(409.6f / 500.0f, curve.GetKey(13).time);
    EXPECT_EQ(1.0f, curve.GetKey(14).time);
    EXPECT_FLOAT_EQ(1.0f / 500.0f, curve.GetKey(14).value);
    // The key at distance 1.6 holds 1 / 1.6; read between the keys, distance 2 gives about 1 / 2.
    EXPECT_FLOAT_EQ(1.6f / 500.0f, curve.GetKey(5).time);
    EXPECT_FLOAT_EQ(0.625f, curve.GetKey(5).value);
    EXPECT_NEAR(0.5f, curve.Evaluate(2.0f / 500.0f), 0.01f);
    // Slopes follow the level a tenth of the distance around each key, per normalized distance.
    EXPECT_FLOAT_EQ((1.0f / 1.76f - 0.625f) / 0.16f * 500.0f, curve.GetKey(5).outSlope);
    EXPECT_FLOAT_EQ((0.625f - 1.0f / 1.44f) / 0.16f * 500.0f, curve.GetKey(5).inSlope);
    DestroyObjectNow(source);
}
