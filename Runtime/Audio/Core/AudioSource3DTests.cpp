#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/Testing/AudioSourceTestSupport.h"
#include "Runtime/BaseClasses/TimeManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double g_AudioSource3DClock = 0.0;
double ReadAudioSource3DClock()
{
    return g_AudioSource3DClock;
}

class AudioSource3DTest : public AudioSourceTest
{
protected:
    static int32_t Room(const SoundChannel& channel)
    {
        SoundKit::ReverbChannelProperties properties = {};
        channel.GetInstance()->getReverbProperties(&properties);
        return properties.Room;
    }
    static AnimationCurve SingleKey(float value)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe::Construct(0.0f, value));
        return curve;
    }
};

TEST_F(AudioSource3DTest, TheRolloffOfEachModeAtItsDistances)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        float minDistance;
        float maxDistance;
        float rolloffScale;
        float distance;
        float expected;
    };
    const Case cases[] = {
        {"logarithmic inside the minimum", AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 0.5f, 1.0f},
        {"logarithmic at the minimum", AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 1.0f, 1.0f},
        {"logarithmic at 2", AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 2.0f, 0.5f},
        {"logarithmic at 100", AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 100.0f, 0.01f},
        {"logarithmic scaled by 2 at 2", AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 2.0f, 1.0f / 3.0f},
        {"linear halfway", AudioSource::kRolloffLinear, 1.0f, 5.0f, 1.0f, 3.0f, 0.5f},
        {"linear beyond the maximum", AudioSource::kRolloffLinear, 1.0f, 5.0f, 1.0f, 9.0f, 0.0f},
        {"linear with no range", AudioSource::kRolloffLinear, 5.0f, 5.0f, 1.0f, 100.0f, 1.0f},
        {"custom halfway down its default keys", AudioSource::kRolloffCustom, 1.0f, 10.0f, 1.0f, 5.0f, 0.5f},
        {"an unknown mode", 7, 1.0f, 10.0f, 1.0f, 5.0f, 1.0f},
    };
    AudioSource* source = NewSource(nullptr);
    ASSERT_NE(nullptr, source);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Manager->SetRolloffScale(c.rolloffScale);
        source->SetRolloffMode(c.mode);
        source->SetMaxDistance(1000.0f);
        source->SetMinDistance(c.minDistance);
        source->SetMaxDistance(c.maxDistance);
        EXPECT_FLOAT_EQ(c.expected, source->GetRolloffAttenuation(c.distance));
    }
    // The custom rolloff evaluates even a single key as a curve; a maximum of 0 gives 1.
    source->SetRolloffMode(AudioSource::kRolloffCustom);
    source->SetCustomCurve(AudioSource::kCurveCustomRolloff, SingleKey(0.25f));
    EXPECT_FLOAT_EQ(0.25f, source->GetRolloffAttenuation(3.0f));
    source->SetMinDistance(0.0f);
    source->SetMaxDistance(0.0f);
    EXPECT_EQ(1.0f, source->GetRolloffAttenuation(3.0f));
}

TEST_F(AudioSource3DTest, TheReverbSendFollowsTheMixCurveUnlessBypassed)
{
    struct Case
    {
        float mix;
        int32_t room;
    };
    const Case cases[] = {{1.0625f, 625}, {0.5f, -602}, {0.0f, -10000}, {-1.0f, -10000}, {1.1f, 1000}, {2.0f, 1000}};
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    source->Play();
    ASSERT_NE(nullptr, source->GetMainChannel().GetInstance());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mix);
        source->SetCustomCurve(AudioSource::kCurveReverbZoneMix, SingleKey(c.mix));
        source->UpdateAllChannels3D();
        EXPECT_EQ(c.room, Room(source->GetMainChannel()));
    }
    source->SetCustomCurve(AudioSource::kCurveReverbZoneMix, SingleKey(1.0f));
    source->UpdateAllChannels3D();
    EXPECT_EQ(0, Room(source->GetMainChannel()));
    source->SetBypassReverbZones(true);
    source->UpdateAllChannels3D();
    EXPECT_EQ(-10000, Room(source->GetMainChannel()));
}

TEST_F(AudioSource3DTest, DopplerPitchOnlyForThreeDSourcesMovingAlongTheLineToTheListener)
{
    AudioListener* listener = NewListener(Vector3f(0.0f, 0.0f, 0.0f));
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip, Vector3f(10.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, source);
    source->Play();
    SoundChannelInstance* instance = source->GetMainChannel().GetInstance();
    ASSERT_NE(nullptr, instance);
    Transform* transform = static_cast<Transform*>(source->GetGameObject()->FindComponentOfType(g_TransformClassRecord));

    struct Case
    {
        const char* name;
        float blend;
        float dopplerLevel;
        float step;
        float expected;
    };
    // Without a time manager a step counts as one second; the step moves the source away.
    const Case cases[] = {
        {"2D stays exactly 1", 0.0f, 1.0f, 34.0f, 1.0f},
        {"3D moving away", 1.0f, 1.0f, 34.0f, (340.0f - 34.0f) / 340.0f},
        {"3D with twice the level", 1.0f, 2.0f, 34.0f, (340.0f - 68.0f) / 340.0f},
        {"half 3D", 0.5f, 1.0f, 34.0f, 0.5f + 0.5f * (340.0f - 34.0f) / 340.0f},
        {"no Doppler level", 1.0f, 0.0f, 34.0f, 1.0f},
        {"faster than sound keeps a positive pitch", 1.0f, 1.0f, 680.0f, 1e-6f},
        {"3D moving towards", 1.0f, 1.0f, -34.0f, (340.0f + 34.0f) / 340.0f},
    };
    float x = 10.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        source->SetSpatialBlend(c.blend);
        source->SetDopplerLevel(c.dopplerLevel);
        source->UpdateAllChannels3D();
        x += c.step;
        transform->SetPosition(Vector3f(x, 0.0f, 0.0f));
        source->UpdateAllChannels3D();
        EXPECT_FLOAT_EQ(c.expected, instance->m_DopplerPitch);
        EXPECT_EQ(c.blend, instance->m_Parameters.panlevel);
    }

    // The listener's motion is taken off the source's: a listener backing away from a source at rest
    // lowers the pitch as the source moving away does.
    source->SetSpatialBlend(1.0f);
    source->SetDopplerLevel(1.0f);
    source->UpdateAllChannels3D();
    source->UpdateAllChannels3D();
    ASSERT_FLOAT_EQ(1.0f, instance->m_DopplerPitch) << "the source is at rest";
    Transform* listenerTransform =
        static_cast<Transform*>(listener->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    listener->SetVelocityUpdateMode(AudioListener::kVelocityDynamic);
    listener->Update();
    listenerTransform->SetPosition(Vector3f(-34.0f, 0.0f, 0.0f));
    listener->Update();
    ASSERT_EQ(-34.0f, listener->GetVelocity().x);
    source->UpdateAllChannels3D();
    EXPECT_FLOAT_EQ((340.0f - 34.0f) / 340.0f, instance->m_DopplerPitch);
}

TEST_F(AudioSource3DTest, AMonoSourceToTheListenersRightMixesAtItsOwnRolloffWithTheRightHandPan)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        float maxDistance;
        float gain;
    };
    // The kit's own inverse rolloff would give 0.5 for both: the linear case shows the source's.
    const Case cases[] = {
        {"logarithmic from 1", AudioSource::kRolloffLogarithmic, 500.0f, 0.5f},
        {"linear from 1 to 5", AudioSource::kRolloffLinear, 5.0f, 0.75f},
    };
    NewListener(Vector3f(0.0f, 0.0f, 0.0f));
    const int rate = OutputRate();
    SoundTestClip* clip = BankClip("Flat", 1, 44100, [](unsigned int, int) { return 0.5f; }, rate);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource* source = NewSource(clip, Vector3f(2.0f, 0.0f, 0.0f));
        ASSERT_NE(nullptr, source);
        source->SetSpatialBlend(1.0f);
        source->SetRolloffMode(c.mode);
        source->SetMaxDistance(c.maxDistance);
        source->SetCustomCurve(AudioSource::kCurveReverbZoneMix, SingleKey(0.0f));
        source->Play();
        const std::vector<float> out = Mix(6);
        const size_t first = FirstNonZeroFrame(out);
        ASSERT_LT(first + 2048, out.size() / 2);
        for (size_t frame = first + 1024; frame < first + 2048; ++frame)
        {
            ASSERT_NEAR(0.0f, out[2 * frame], 1e-6f) << frame;
            ASSERT_NEAR(0.5f * c.gain, out[2 * frame + 1], 1e-6f) << frame;
        }
        source->Stop(true);
        Mix(1);
    }
}

TEST_F(AudioSource3DTest, ALowPassFilterBesideTheSourceTakesItsCutoffFromTheCurveAtTheDistance)
{
    NewListener(Vector3f(0.0f, 0.0f, 0.0f));
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip, Vector3f(0.0f, 0.0f, 5.0f));
    ASSERT_NE(nullptr, source);
    source->SetMaxDistance(10.0f);
    std::string error;
    AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(
        AddComponent(*source->GetGameObject(), g_AudioLowPassFilterClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, filter) << error;
    AnimationCurve curve;
    curve.AddKey(Keyframe::Construct(0.0f, 1.0f));
    curve.AddKey(Keyframe::Construct(1.0f, 0.0f));
    filter->SetCustomCutoffCurve(curve);
    source->Play();
    source->UpdateAllChannels3D();
    ASSERT_NE(nullptr, filter->GetDSP());
    float cutoff = 0.0f;
    filter->GetDSP()->getParameter(SoundKit::kLowpassCutoff, &cutoff, nullptr, 0);
    EXPECT_NEAR(10.0f + 21990.0f * curve.Evaluate(0.5f), cutoff, 0.01f);
}

TEST_F(AudioSource3DTest, AnAutomaticVelocityModeIsDecidedAtTheFirstUpdateAndKept)
{
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip);
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(AudioSource::kVelocityAuto, source->GetVelocityUpdateMode());
    source->Play();
    Mix(2);
    // No Rigidbody on the game object or above it: every frame.
    EXPECT_EQ(AudioSource::kVelocityDynamic, source->GetVelocityUpdateMode());
    // Moved between frames, the source takes its new position as its last one at the next frame.
    Transform* transform = static_cast<Transform*>(source->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    transform->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    Mix(1);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), source->GetLastPosition());
    // A fixed mode is not run by the frame.
    source->SetVelocityUpdateMode(AudioSource::kVelocityFixed);
    transform->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    Mix(1);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), source->GetLastPosition());
    m_Manager->FixedUpdate();
    EXPECT_EQ(Vector3f(4.0f, 0.0f, 0.0f), source->GetLastPosition());
}
TEST_F(AudioSource3DTest, MovingOneUnitInAFrameOfTwoHundredthsOfASecondIsFiftyUnitsASecond)
{
    TimeManager* time =
        static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, time);
    Object* previousTime = GetGlobalManagerOrNull(kTimeManagerSlot);
    time->Reset();
    time->AfterLoad(kAfterLoadCreatedByCode);
    g_AudioSource3DClock = 10.0;
    time->SetRealClock(&ReadAudioSource3DClock);
    time->ResetTime(true);
    SetGlobalManager(kTimeManagerSlot, time);

    AudioListener* listener = NewListener(Vector3f(0.0f, 0.0f, 0.0f));
    SoundTestClip* clip = ToneClip();
    AudioSource* source = NewSource(clip, Vector3f(0.0f, 0.0f, 5.0f));
    ASSERT_NE(nullptr, source);
    source->SetSpatialBlend(1.0f);
    source->Play();
    for (int frame = 0; frame < 3; ++frame)
    {
        g_AudioSource3DClock += 0.02;
        time->Update();
        Mix(1);
    }
    ASSERT_FLOAT_EQ(0.02f, time->GetDeltaTime());
    Transform* listenerTransform =
        static_cast<Transform*>(listener->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    Transform* sourceTransform =
        static_cast<Transform*>(source->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    listenerTransform->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    sourceTransform->SetPosition(Vector3f(1.0f, 0.0f, 5.0f));
    g_AudioSource3DClock += 0.02;
    time->Update();
    Mix(1);
    EXPECT_NEAR(50.0f, listener->GetVelocity().x, 1e-3f);
    EXPECT_EQ(0.0f, listener->GetVelocity().y);
    SoundKit::Channel* channel = source->GetMainChannel().GetInstance()->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    SoundKit::Vector position = {}, velocity = {};
    channel->get3DAttributes(&position, &velocity);
    EXPECT_NEAR(50.0f, velocity.x, 1e-3f);
    EXPECT_EQ(1.0f, position.x);

    SetGlobalManager(kTimeManagerSlot, previousTime);
    DestroyObjectNow(time);
}
} // namespace
