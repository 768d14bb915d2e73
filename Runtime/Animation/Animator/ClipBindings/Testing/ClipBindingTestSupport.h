#pragma once
// Test support of the clip bindings' tests and of every test above them: game objects with a
// transform under a parent (the program's environment registers the transform classes' hooks), and
// clips whose runtime clip lays out the curves of their bindings (the first curves streamed, without
// keys, the rest constant curves of given values).

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace AnimatorTestSupport
{
inline uint32_t Crc(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text, strlen(text)));
}

// An inactive game object named name with a transform, under parent when given.
inline Transform* NewNode(const char* name, Transform* parent = nullptr)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    std::string error;
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, 4, nullptr, &error));
    EXPECT_NE(nullptr, transform) << error;
    if (parent != nullptr && transform != nullptr)
    {
        EXPECT_TRUE(transform->SetParent(parent, KeepLocalPose));
    }
    return transform;
}

// A clip (destroyed by the clip tests' fixture) with a runtime clip of streamed curves followed by
// constant curves, and the bindings.
inline AnimationClip* NewLaidOutClip(const std::vector<GenericBinding>& bindings, uint32_t streamedCurves,
                                     const std::vector<float>& constants = {})
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    RuntimeAllocator& allocator = clip->GetClipAllocator();
    Clip* curves = AllocClip(allocator);
    curves->m_StreamedClip.curveCount = streamedCurves;
    AllocBlobWordArray(curves->m_ConstantClip.dataSize, curves->m_ConstantClip.data, uint32_t(constants.size()), allocator);
    for (size_t i = 0; i < constants.size(); ++i)
        curves->m_ConstantClip.data.Get()[i] = constants[i];
    clip->SetRuntimeClip(CreateClipMuscleConstant(curves, allocator), 64);
    for (const GenericBinding& binding : bindings)
        clip->m_ClipBindingConstant.genericBindings.push_back(binding);
    return clip;
}
} // namespace AnimatorTestSupport
