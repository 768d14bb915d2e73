#pragma once
// Test support for audio sources: sources on game objects of their own over a running AudioManager
// on the kit's buffer output, clips of banks the test writes, and the mix of a number of manager
// updates read back from the buffer output.

#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/Testing/SoundLayerTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"

#include <functional>
#include <vector>

class AudioSourceTest : public SoundLayerTest
{
protected:
    static void SetUpTestSuite()
    {
        // The source's handler of "OnDidAddComponent" was registered when its class initialised.
        GetMessageTable().ResolveHandlers();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
        m_Objects.clear();
        SoundLayerTest::TearDown();
    }

    // A loaded clip, decompressed on load, of `frames` frames whose sample (frame, channel) the
    // function gives.
    SoundTestClip* BankClip(const char* name, int channels, unsigned int frames,
                            const std::function<float(unsigned int, int)>& sample, int rate = 44100)
    {
        std::vector<float> samples;
        samples.reserve(static_cast<size_t>(frames) * channels);
        for (unsigned int frame = 0; frame < frames; ++frame)
            for (int channel = 0; channel < channels; ++channel)
                samples.push_back(sample(frame, channel));
        const std::vector<uint8_t> bank =
            SoundBankWriter::MakeBank({SoundBankWriter::MakePCMEntry(samples, SoundKit::kFormatPCM16, channels, rate)});
        SoundTestClip* clip = NewClip(name);
        clip->SetModeFields(channels, float(frames) / float(rate), 0, 0, false, false);
        clip->SetSoundFields(rate, float(frames) / float(rate), 0, true);
        clip->SetResource(WholeFile(WriteFile((std::string(name) + ".resource").c_str(), bank), bank.size()));
        EXPECT_TRUE(clip->LoadAudioData());
        return clip;
    }
    // Half a second of the sample folder's tone: left a square wave of ±0.25 with a period of 100
    // frames, right silent.
    SoundTestClip* ToneClip(const char* name = "Tone", int rate = 44100)
    {
        return BankClip(
            name, 2, 22050,
            [](unsigned int frame, int channel) { return channel == 0 ? ((frame / 50) % 2 == 0 ? 0.25f : -0.25f) : 0.0f; },
            rate);
    }
    int OutputRate() const
    {
        int rate = 0;
        Kit()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        return rate;
    }
    // A source at the position on a new active game object, reset to its 2D defaults, not playing
    // on awake.
    AudioSource* NewSource(AudioClip* clip, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = NewObject("Source", position);
        AudioSource* source = static_cast<AudioSource*>(AddComponentWithoutChecks(*gameObject, 82));
        if (source == nullptr)
            return nullptr;
        source->ResetToDefaults();
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        return source;
    }
    AudioListener* NewListener(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = NewObject("Listener", position);
        return static_cast<AudioListener*>(AddComponentWithoutChecks(*gameObject, 81));
    }
    GameObject* NewObject(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(gameObject);
        static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))->SetPosition(position);
        return gameObject;
    }
    // The interleaved stereo output of the manager's next `updates` updates (one kit block each).
    std::vector<float> Mix(int updates)
    {
        std::vector<float> all;
        for (int i = 0; i < updates; ++i)
        {
            SoundKit::Testing::ClearBufferOutput(Kit());
            m_Manager->Update();
            const std::vector<float> block = SoundKit::Testing::GetBufferOutput(Kit());
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }
    static size_t FirstNonZeroFrame(const std::vector<float>& stereo)
    {
        for (size_t i = 0; i < stereo.size(); ++i)
            if (stereo[i] != 0.0f)
                return i / 2;
        return stereo.size() / 2;
    }
    std::string ParentName(SoundKit::ChannelGroup* group) const
    {
        SoundKit::ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return GroupName(parent);
    }

    std::vector<GameObject*> m_Objects;
};
