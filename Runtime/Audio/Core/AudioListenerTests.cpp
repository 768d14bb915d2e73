// The listener over the kit's buffer output: its registration with the manager, the kit's
// listener from its transform, the velocity mode decided at its first update, and the units of its
// game object's filters in the FX_IgnoreVolume group, gathered again when a component is added and
// after a restart of the sound system.

#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/Audio/Core/Testing/AudioFilterTestSupport.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>

class AudioListenerTest : public AudioFilterUnitTest
{
protected:
    static void SetUpTestSuite()
    {
        // The listener's handler of "OnDidAddComponent" was registered when its class initialised.
        GetMessageTable().ResolveHandlers();
    }
    void SetUp() override
    {
        AudioFilterUnitTest::SetUp();
        m_Manager->AfterLoad(0);
        ASSERT_NE(nullptr, Kit());
    }
    AudioListener* ListenerOnNewObject(GameObject*& gameObject)
    {
        gameObject = CreateGameObjectWithComponents("Ears", "Transform", "AudioListener", nullptr);
        if (gameObject == nullptr)
            return nullptr;
        m_Objects.push_back(gameObject);
        return static_cast<AudioListener*>(gameObject->FindComponentOfType(g_AudioListenerClassRecord));
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.FindComponentOfType(g_TransformClassRecord));
    }
    struct KitListener
    {
        SoundKit::Vector position, velocity, forward, up;
    };
    KitListener ReadKitListener() const
    {
        KitListener listener = {};
        Kit()->get3DListenerAttributes(0, &listener.position, &listener.velocity, &listener.forward, &listener.up);
        return listener;
    }
    // Whether the unit sits in the FX_IgnoreVolume group, feeding its head.
    bool InListenerGroup(SoundKit::DSP* unit) const
    {
        SoundKit::DSP* head = nullptr;
        m_Manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
        SoundKit::DSP* output = nullptr;
        return unit != nullptr && unit->getOutput(0, &output, nullptr) == SoundKit::kOK && output == head;
    }
};

TEST_F(AudioListenerTest, AnEnabledListenerRegistersAndSetsTheKitsListenerAtOnce)
{
    GameObject* gameObject = nullptr;
    AudioListener* listener = ListenerOnNewObject(gameObject);
    ASSERT_NE(nullptr, listener);
    EXPECT_TRUE(listener->IsDerivedFrom(g_AudioBehaviourClassRecord));
    EXPECT_EQ(static_cast<AudioManagedBehaviour*>(listener), m_Manager->GetActiveListener());
    listener->SetEnabled(false);
    EXPECT_EQ(nullptr, m_Manager->GetActiveListener());

    TransformOf(*gameObject).SetPosition(Vector3f(3.0f, -2.0f, 5.0f));
    listener->SetEnabled(true);
    const KitListener kit = ReadKitListener();
    EXPECT_EQ(3.0f, kit.position.x);
    EXPECT_EQ(-2.0f, kit.position.y);
    EXPECT_EQ(5.0f, kit.position.z);
    // The last position was taken at the registration: no velocity yet.
    EXPECT_EQ(0.0f, kit.velocity.x);
    EXPECT_EQ(1.0f, kit.forward.z);
    EXPECT_EQ(1.0f, kit.up.y);
    // The world-to-local matrix of the moved transform.
    EXPECT_EQ(-3.0f, listener->GetListenerMatrix().Get(0, 3));
}

TEST_F(AudioListenerTest, TheFirstUpdateDecidesTheModeAndOnlyTheChosenUpdateMovesTheListener)
{
    // Without a time manager the step's inverse is 1.
    ASSERT_EQ(nullptr, GetTimeManager());
    GameObject* gameObject = nullptr;
    AudioListener* listener = ListenerOnNewObject(gameObject);
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ(AudioListener::kVelocityAutomatic, listener->GetVelocityUpdateMode());
    TransformOf(*gameObject).SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // No Rigidbody anywhere: every frame, so the fixed step leaves it.
    listener->FixedUpdate();
    EXPECT_EQ(AudioListener::kVelocityDynamic, listener->GetVelocityUpdateMode());
    EXPECT_EQ(0.0f, ReadKitListener().position.x);
    listener->Update();
    EXPECT_EQ(1.0f, ReadKitListener().position.x);
    EXPECT_EQ(1.0f, listener->GetVelocity().x);
    EXPECT_EQ(1.0f, ReadKitListener().velocity.x);
    // A mode set by a script holds: the fixed step alone moves it now.
    listener->SetVelocityUpdateMode(AudioListener::kVelocityFixed);
    TransformOf(*gameObject).SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    listener->Update();
    EXPECT_EQ(1.0f, ReadKitListener().position.x);
    listener->FixedUpdate();
    EXPECT_EQ(4.0f, ReadKitListener().position.x);
    EXPECT_EQ(3.0f, listener->GetVelocity().x);
}

TEST_F(AudioListenerTest, ATransformScaledToZeroGivesNoDirections)
{
    GameObject* gameObject = nullptr;
    AudioListener* listener = ListenerOnNewObject(gameObject);
    ASSERT_NE(nullptr, listener);
    TransformOf(*gameObject).SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    listener->DoUpdate();
    const KitListener kit = ReadKitListener();
    for (float component : {kit.forward.x, kit.forward.y, kit.forward.z, kit.up.x, kit.up.y, kit.up.z})
        EXPECT_EQ(0.0f, component);
}

TEST_F(AudioListenerTest, FiltersBesideTheListenerProcessTheWholeMixAndGetTheFixedCutoff)
{
    GameObject* gameObject = nullptr;
    AudioListener* listener = ListenerOnNewObject(gameObject);
    ASSERT_NE(nullptr, listener);
    // The checked add finds the listener the filter asks for and sends "OnDidAddComponent".
    std::string error;
    AudioLowPassFilter* lowPass = static_cast<AudioLowPassFilter*>(
        AddComponent(*gameObject, g_AudioLowPassFilterClassRecord.classID, nullptr, &error));
    ASSERT_NE(nullptr, lowPass) << error;
    EXPECT_TRUE(InListenerGroup(lowPass->GetDSP()));
    lowPass->SetCutoffFrequency(1200.0f);
    listener->Update();
    EXPECT_FLOAT_EQ(1200.0f, Parameter(lowPass->GetDSP(), SoundKit::kLowpassCutoff));

    // The restarted system has new groups and units: the listener gathers them again.
    m_Manager->RestartSoundSystem();
    ASSERT_NE(nullptr, lowPass->GetDSP());
    EXPECT_TRUE(InListenerGroup(lowPass->GetDSP()));
    // Shut down, every unit goes, that of a disabled listener's filters too.
    listener->SetEnabled(false);
    m_Manager->ShutdownSoundSystem();
    EXPECT_EQ(nullptr, lowPass->GetDSP());
}
