#pragma once
// Test support for the filter components: filters on game objects of their own over a running
// AudioManager on the kit's buffer output, and readers of their unit's state.

#include "Runtime/Audio/Core/AudioFilter.h"
#include "Runtime/Audio/Core/Testing/AudioTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <vector>

class AudioFilterUnitTest : public AudioManagerFixture
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
        m_Objects.clear();
        AudioManagerFixture::TearDown();
    }
    // A filter of the class on a new active game object, added as loading adds it: the checked add
    // asks for the source or listener the filter works beside.
    template<class Filter = AudioFilter>
    Filter* FilterOnNewObject(const ClassRecord& record)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Filtered", "Transform", nullptr);
        if (gameObject == nullptr)
            return nullptr;
        m_Objects.push_back(gameObject);
        return static_cast<Filter*>(AddComponentWithoutChecks(*gameObject, record.classID));
    }
    static float Parameter(SoundKit::DSP* unit, int index)
    {
        float value = -1.0f;
        unit->getParameter(index, &value, nullptr, 0);
        return value;
    }
    static bool Bypassed(SoundKit::DSP* unit)
    {
        bool bypass = false;
        unit->getBypass(&bypass);
        return bypass;
    }

    std::vector<GameObject*> m_Objects;
};
