// The reverb presets, the reverb filter and the reverb zone: the preset table, what each component
// copies from it and sends to the kit, their limits, and a zone's tail in the buffer output.

#include "Runtime/Audio/Core/AudioReverbFilter.h"
#include "Runtime/Audio/Core/AudioReverbPresets.h"
#include "Runtime/Audio/Core/AudioReverbZone.h"
#include "Runtime/Audio/Core/Testing/AudioFilterTestSupport.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
template<class T>
T* NewLooseObject(ClassRecord& record)
{
    T* object = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
    if (object != nullptr)
        object->ResetToDefaults();
    return object;
}

SoundKit::ReverbProperties PropertiesOf(SoundKit::Reverb* reverb)
{
    SoundKit::ReverbProperties properties = {};
    if (reverb != nullptr)
        reverb->getProperties(&properties);
    return properties;
}
} // namespace

TEST(AudioReverbPresets, BuiltInIndicesSelectTheirRowAndEveryOtherIndexIsUser)
{
    const SoundKit::ReverbProperties* last = FindReverbPreset(26);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(25, last->Environment);
    EXPECT_EQ(0.5f, last->EnvDiffusion);
    EXPECT_EQ(-151, last->RoomHF);
    EXPECT_EQ(7.56f, last->DecayTime);
    EXPECT_EQ(774, last->Reverb);
    EXPECT_EQ(0x1fu, last->Flags);
    const SoundKit::ReverbProperties* off = FindReverbPreset(0);
    ASSERT_NE(nullptr, off);
    EXPECT_EQ(-1, off->Environment);
    EXPECT_EQ(-10000, off->Room);
    EXPECT_EQ(0x33fu, off->Flags);
    for (int32_t user : {27, 1000, -1, INT32_MIN})
        EXPECT_EQ(nullptr, FindReverbPreset(user)) << user;
    // Environment is the index less one, and the shared fields hold in every row.
    for (int32_t index = 1; index < kReverbPresetCount; ++index)
    {
        const SoundKit::ReverbProperties* row = FindReverbPreset(index);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(index - 1, row->Environment);
        EXPECT_EQ(0, row->Instance);
        EXPECT_EQ(0, row->RoomLF);
        EXPECT_EQ(1.0f, row->DecayLFRatio);
        EXPECT_EQ(5000.0f, row->HFReference);
        EXPECT_EQ(250.0f, row->LFReference);
    }
}

// ---- The reverb filter ----------------------------------------------------------------------------

class AudioReverbFilterTest : public AudioFilterUnitTest
{
};

TEST_F(AudioReverbFilterTest, ANewFilterIsUserAndSendsItsFourteenDefaults)
{
    m_Manager->AfterLoad(0);
    ASSERT_NE(nullptr, Kit());
    AudioReverbFilter* filter = FilterOnNewObject<AudioReverbFilter>(g_AudioReverbFilterClassRecord);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(kReverbPresetUser, filter->GetReverbPreset());
    SoundKit::DSP* unit = filter->GetDSP();
    ASSERT_NE(nullptr, unit);
    int32_t type = 0;
    unit->getType(&type);
    EXPECT_EQ(SoundKit::kDSPTypeSFXReverb, type);
    // Unit parameter order: dry, room, room HF, decay, decay HF, reflections, reflections delay,
    // reverb, reverb delay, diffusion, density, HF reference, room LF, LF reference. The reflections
    // delay 0 and room 0 differ from the unit's own defaults, so they show that they were sent.
    const float expected[14] = {0.0f,   0.0f,  0.0f,   1.0f,   0.5f, -10000.0f, 0.0f,
                                0.0f, 0.04f, 100.0f, 100.0f, 5000.0f, 0.0f,  250.0f};
    for (int index = 0; index < 14; ++index)
        EXPECT_FLOAT_EQ(expected[index], Parameter(unit, index)) << index;
}

TEST_F(AudioReverbFilterTest, ABuiltInPresetOverwritesItsTwelvePropertiesAtEveryApply)
{
    AudioReverbFilter* filter = NewLooseObject<AudioReverbFilter>(g_AudioReverbFilterClassRecord);
    ASSERT_NE(nullptr, filter);
    filter->Set(AudioReverbFilter::kDryLevel, -300.0f);
    filter->Set(AudioReverbFilter::kRoomRolloff, 4.0f);
    filter->Set(AudioReverbFilter::kReflectionsDelay, 0.2f);
    filter->SetReverbPreset(1);
    struct Expected
    {
        AudioReverbFilter::Property property;
        float value;
    };
    const Expected expected[] = {
        {AudioReverbFilter::kRoom, -1000.0f},         {AudioReverbFilter::kRoomHF, -100.0f},
        {AudioReverbFilter::kRoomLF, 0.0f},           {AudioReverbFilter::kDecayTime, 1.49f},
        {AudioReverbFilter::kDecayHFRatio, 0.83f},    {AudioReverbFilter::kReflectionsLevel, -2602.0f},
        {AudioReverbFilter::kReverbLevel, 200.0f},    {AudioReverbFilter::kReverbDelay, 0.011f},
        {AudioReverbFilter::kHFReference, 5000.0f},   {AudioReverbFilter::kLFReference, 250.0f},
        {AudioReverbFilter::kDiffusion, 100.0f},      {AudioReverbFilter::kDensity, 100.0f},
        // Untouched by presets.
        {AudioReverbFilter::kDryLevel, -300.0f},      {AudioReverbFilter::kRoomRolloff, 4.0f},
        {AudioReverbFilter::kReflectionsDelay, 0.2f},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(e.value, filter->Get(e.property)) << e.property;

    // Under preset 1 a script's room is overwritten in the same call; under user it stays.
    filter->Set(AudioReverbFilter::kRoom, -5000.0f);
    EXPECT_EQ(-1000.0f, filter->Get(AudioReverbFilter::kRoom));
    filter->SetReverbPreset(kReverbPresetUser);
    filter->Set(AudioReverbFilter::kRoom, -5000.0f);
    EXPECT_EQ(-5000.0f, filter->Get(AudioReverbFilter::kRoom));
    // A negative index selects no row: the fields stay the user's.
    filter->SetReverbPreset(-3);
    EXPECT_EQ(-5000.0f, filter->Get(AudioReverbFilter::kRoom));
    DestroyObjectNow(filter);
}

TEST_F(AudioReverbFilterTest, TheConsistencyCheckLimitsButLeavesTheRolloffAndAWideLFReference)
{
    AudioReverbFilter* filter = NewLooseObject<AudioReverbFilter>(g_AudioReverbFilterClassRecord);
    ASSERT_NE(nullptr, filter);
    filter->CheckConsistency();
    EXPECT_EQ(10.0f, filter->Get(AudioReverbFilter::kRoomRolloff));
    struct Case
    {
        AudioReverbFilter::Property property;
        float set;
        float checked;
    };
    const Case cases[] = {
        {AudioReverbFilter::kLFReference, 5000.0f, 5000.0f}, {AudioReverbFilter::kLFReference, 20000.0f, 10000.0f},
        {AudioReverbFilter::kDecayTime, 0.0f, 0.1f},         {AudioReverbFilter::kReverbLevel, 3000.0f, 2000.0f},
        {AudioReverbFilter::kReverbDelay, 0.5f, 0.1f},       {AudioReverbFilter::kReflectionsDelay, 9.0f, 9.0f},
        {AudioReverbFilter::kRoomRolloff, 11.0f, 10.0f},     {AudioReverbFilter::kHFReference, 10.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        filter->Set(c.property, c.set);
        filter->CheckConsistency();
        EXPECT_EQ(c.checked, filter->Get(c.property)) << c.property << " " << c.set;
    }
    EXPECT_EQ(kReverbPresetUser, filter->GetReverbPreset());
    DestroyObjectNow(filter);
}

// ---- The reverb zone ------------------------------------------------------------------------------

class AudioReverbZoneTest : public AudioSourceTest
{
protected:
    AudioReverbZone* NewZone(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = NewObject("Zone", position);
        return static_cast<AudioReverbZone*>(AddComponentWithoutChecks(*gameObject, 167));
    }
};

TEST_F(AudioReverbZoneTest, ANewZoneHoldsPresetOneAndTheDefaultRadii)
{
    AudioReverbZone* zone = NewLooseObject<AudioReverbZone>(g_AudioReverbZoneClassRecord);
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ(10.0f, zone->GetMinDistance());
    EXPECT_EQ(15.0f, zone->GetMaxDistance());
    EXPECT_EQ(1, zone->GetReverbPreset());
    const int32_t ints[AudioReverbZone::kIntPropertyCount] = {-1000, -100, 0, -2602, 200};
    for (int i = 0; i < AudioReverbZone::kIntPropertyCount; ++i)
        EXPECT_EQ(ints[i], zone->Get(AudioReverbZone::IntProperty(i))) << i;
    const float floats[AudioReverbZone::kFloatPropertyCount] = {1.49f, 0.83f, 0.007f, 0.011f, 5000.0f,
                                                                250.0f, 0.0f,  100.0f, 100.0f};
    for (int i = 0; i < AudioReverbZone::kFloatPropertyCount; ++i)
        EXPECT_EQ(floats[i], zone->Get(AudioReverbZone::FloatProperty(i))) << i;
    EXPECT_EQ(nullptr, zone->GetReverb());
    DestroyObjectNow(zone);
}

TEST_F(AudioReverbZoneTest, SettersLimitEveryPropertyAndSendWhatTheyKeep)
{
    AudioReverbZone* zone = NewZone(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_NE(nullptr, zone);
    SoundKit::Reverb* reverb = zone->GetReverb();
    ASSERT_NE(nullptr, reverb);
    bool active = false;
    reverb->getActive(&active);
    EXPECT_TRUE(active);

    zone->SetMinDistance(20.0f);
    EXPECT_EQ(20.0f, zone->GetMinDistance());
    EXPECT_EQ(20.0f, zone->GetMaxDistance());
    zone->SetMinDistance(-5.0f);
    EXPECT_EQ(0.0f, zone->GetMinDistance());
    SoundKit::Vector position = {};
    float minimum = -1.0f, maximum = -1.0f;
    reverb->get3DAttributes(&position, &minimum, &maximum);
    EXPECT_EQ(2.0f, position.y);
    EXPECT_EQ(0.0f, minimum);
    EXPECT_EQ(20.0f, maximum);

    // Preset 0 goes into the fields and to the kit at once.
    zone->SetReverbPreset(0);
    EXPECT_EQ(-10000, zone->Get(AudioReverbZone::kRoom));
    EXPECT_EQ(-1, PropertiesOf(reverb).Environment);
    EXPECT_EQ(-10000, PropertiesOf(reverb).Room);
    // The same preset again sends nothing: a change behind the zone's back stays.
    SoundKit::ReverbProperties marked = PropertiesOf(reverb);
    marked.Room = -1234;
    reverb->setProperties(&marked);
    zone->SetReverbPreset(0);
    EXPECT_EQ(-1234, PropertiesOf(reverb).Room);

    // Under a built-in preset the kit keeps the row whatever the fields say.
    zone->SetReverbPreset(1);
    zone->Set(AudioReverbZone::kRoom, -5000);
    EXPECT_EQ(-5000, zone->Get(AudioReverbZone::kRoom));
    EXPECT_EQ(-1000, PropertiesOf(reverb).Room);

    // User: the fields over row 0, limited first.
    zone->SetReverbPreset(kReverbPresetUser);
    zone->Set(AudioReverbZone::kHFReference, 500.0f);
    EXPECT_EQ(1000.0f, zone->Get(AudioReverbZone::kHFReference));
    zone->Set(AudioReverbZone::kRoom, 500);
    EXPECT_EQ(0, zone->Get(AudioReverbZone::kRoom));
    const SoundKit::ReverbProperties user = PropertiesOf(reverb);
    EXPECT_EQ(1000.0f, user.HFReference);
    EXPECT_EQ(0, user.Room);
    EXPECT_EQ(-1, user.Environment);
    EXPECT_EQ(0x33fu, user.Flags);
    EXPECT_EQ(0.25f, user.ModulationTime);

    zone->Set(AudioReverbZone::kRoomRolloffFactor, 25.0f);
    EXPECT_EQ(10.0f, zone->Get(AudioReverbZone::kRoomRolloffFactor));
    zone->SetReverbPreset(3);
    EXPECT_EQ(0.0f, zone->Get(AudioReverbZone::kRoomRolloffFactor));

    zone->SetEnabled(false);
    reverb->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_FALSE(zone->m_RegistryNode.IsLinked());
}

TEST_F(AudioReverbZoneTest, AZoneFollowsItsGameObjectOncePerAudioUpdate)
{
    AudioReverbZone* zone = NewZone(Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, zone);
    ASSERT_TRUE(zone->m_RegistryNode.IsLinked());
    Transform* transform = static_cast<Transform*>(zone->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    transform->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    SoundKit::Vector position = {};
    zone->GetReverb()->get3DAttributes(&position, nullptr, nullptr);
    EXPECT_EQ(0.0f, position.x);
    m_Manager->Update();
    zone->GetReverb()->get3DAttributes(&position, nullptr, nullptr);
    EXPECT_EQ(7.0f, position.x);
}

TEST_F(AudioReverbZoneTest, AFailedCreationIsLoggedAndLeavesAZoneWithoutEffect)
{
    LogCapture log;
    SoundKit::Testing::FailNextCall("System::createReverb", SoundKit::kErrMemory);
    AudioReverbZone* zone = NewZone();
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ(nullptr, zone->GetReverb());
    EXPECT_TRUE(log.Contains(SoundKit::ErrorString(SoundKit::kErrMemory)));
    // Updates and setters have nothing to reach.
    m_Manager->Update();
    zone->SetReverbPreset(4);
    EXPECT_EQ(4, zone->GetReverbPreset());
}

TEST_F(AudioReverbZoneTest, WithAudioDisabledAZoneRegistersButMakesNoReverb)
{
    m_Manager->SetDisableAudio(true);
    AudioReverbZone* zone = NewZone();
    ASSERT_NE(nullptr, zone);
    EXPECT_TRUE(zone->m_RegistryNode.IsLinked());
    EXPECT_EQ(nullptr, zone->GetReverb());
    zone->SetMinDistance(3.0f);
    zone->SetReverbPreset(5);
    EXPECT_EQ(3.0f, zone->GetMinDistance());
    EXPECT_EQ(-1000, zone->Get(AudioReverbZone::kRoom));
    EXPECT_EQ(nullptr, zone->GetReverb());
}

TEST_F(AudioReverbZoneTest, ARestartReleasesAndRemakesTheReverbOfARegisteredZone)
{
    AudioReverbZone* zone = NewZone();
    ASSERT_NE(nullptr, zone);
    ASSERT_NE(nullptr, zone->GetReverb());
    zone->SetReverbPreset(7);
    m_Manager->RestartSoundSystem();
    ASSERT_NE(nullptr, zone->GetReverb());
    EXPECT_EQ(6, PropertiesOf(zone->GetReverb()).Environment);
}

// A short burst from a 3D source beside the listener: with a zone of preset 1 around both, energy
// goes on after the dry signal ends; bypassing the zones or preset 0 leaves silence.
TEST_F(AudioReverbZoneTest, APresetZoneGivesASourceATailAfterItsDryEnd)
{
    struct Case
    {
        const char* name;
        int32_t preset;
        bool bypass;
        bool tail;
    };
    const Case cases[] = {
        // The silent cases first: a tail rings on long after its case.
        {"bypassed", 1, true, false},
        {"preset 0", 0, false, false},
        {"preset 1", 1, false, true},
    };
    NewListener(Vector3f(0.0f, 0.0f, 0.0f));
    const int rate = OutputRate();
    // 1024 frames of a decaying click train.
    SoundTestClip* clip = BankClip("Burst", 1, 1024, [](unsigned int frame, int) { return frame % 64 == 0 ? 0.8f : 0.0f; }, rate);
    AudioReverbZone* zone = NewZone();
    ASSERT_NE(nullptr, zone);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zone->SetReverbPreset(c.preset);
        AudioSource* source = NewSource(clip, Vector3f(0.5f, 0.0f, 0.0f));
        ASSERT_NE(nullptr, source);
        source->SetSpatialBlend(1.0f);
        source->SetBypassReverbZones(c.bypass);
        source->Play();
        const std::vector<float> out = Mix(12);
        const size_t first = FirstNonZeroFrame(out);
        ASSERT_LT(first, out.size() / 2);
        // Past the dry end, at least 0.2 s of the decay time later.
        double energy = 0.0;
        for (size_t i = 2 * (first + 1024 + 64); i < out.size(); ++i)
            energy += double(out[i]) * out[i];
        if (c.tail)
            EXPECT_GT(energy, 1e-6);
        else
            EXPECT_EQ(0.0, energy);
        source->Stop(true);
        Mix(4);
    }
}
