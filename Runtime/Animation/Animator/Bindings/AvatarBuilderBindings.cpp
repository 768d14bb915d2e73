#include "Runtime/Animation/Animator/Bindings/AvatarBuilderBindings.h"

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Animator/HierarchyOptimization.h"
#include "Runtime/Animation/Animator/Bindings/HumanDescriptionConversion.h"
#include "Runtime/Animation/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

#include <string>
#include <vector>

namespace
{
constexpr const char* kGameObjectIsNull = "go is null";
constexpr const char* kUnreadableDescription =
    "AvatarBuilder: the human description's bone arrays hold values of another type; no avatar is built";
constexpr const char* kNotAHumanAvatar = "HumanPoseHandler: avatar is not a valid human avatar";

GameObject& GameObjectOrRaise(ScriptingObject* go)
{
    GameObject* gameObject = dynamic_cast<GameObject*>(GetScriptingObjectNativePointer(go));
    if (gameObject == nullptr)
        RaiseNullReferenceException("%s", kGameObjectIsNull);
    return *gameObject;
}

Avatar* NewAvatar()
{
    Avatar* avatar = new (NewWithLabel(sizeof(Avatar), kMemBaseObject, 16, __FILE__, __LINE__))
        Avatar(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(avatar);
    avatar->ResetToDefaults();
    return avatar;
}


template<class T>
T* NativeOf(ScriptingObject* wrapper)
{
    return dynamic_cast<T*>(GetScriptingObjectNativePointer(wrapper));
}

HumanPoseHandler* HandlerOf(ScriptingObject* self)
{
    return static_cast<HumanPoseHandler*>(GetScriptingRecordPointer(self));
}

float4 ToFloat4(const Vector3f& v)
{
    return MakeFloat4(v.x, v.y, v.z, 0.0f);
}

float4 ToFloat4(const Quaternionf& q)
{
    return MakeFloat4(q.x, q.y, q.z, q.w);
}

// The muscle array's first value and how many it holds; none for a null array.
float* MuscleValues(ScriptingObject* muscles, uint32_t& count)
{
    const uintptr_t length = GetScriptingArraySize(muscles);
    count = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
    return count > 0 ? static_cast<float*>(GetScriptingArrayFirstElementPtr(muscles)) : nullptr;
}
} // namespace

// The script still gets its (invalid) avatar when the build fails.
ScriptingObjectPtr BuildAvatarForScripts(GameObject& gameObject, const HumanDescription& description, int32_t type,
                                         uint32_t options)
{
    Avatar* avatar = NewAvatar();
    const std::string error = AvatarBuilder::BuildAvatar(*avatar, gameObject, description, type, options);
    if (!error.empty())
        EmitLogMessage(error.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    avatar->AfterLoad(kAfterLoadCreatedByCode);
    return GetManagedWrapper(avatar);
}

ScriptingObject* AvatarBuilder_CUSTOM_BuildGenericAvatar(ScriptingObject* go, ScriptingObject* rootMotionTransformName)
{
    GameObject& gameObject = GameObjectOrRaise(go);
    HumanDescription description;
    description.m_RootMotionBoneName = ScriptingStringToUtf8(rootMotionTransformName);
    return BuildAvatarForScripts(gameObject, description, AvatarBuilder::kGeneric, 0);
}

ScriptingObject* AvatarBuilder_CUSTOM_INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObject* go,
                                                                         const void* monoHumanDescription)
{
    HumanDescription description;
    const bool converted = monoHumanDescription == nullptr || HumanDescriptionFromManaged(monoHumanDescription, description);
    GameObject& gameObject = GameObjectOrRaise(go);
    if (converted)
        return AvatarBuilder::BuildHumanAvatarMono(gameObject, description);
    // Refused rather than built from a guess: the script still gets its (invalid) avatar.
    EmitLogMessage(kUnreadableDescription, 0, "", 0, kLogModeError, 0, 0, 0);
    Avatar* avatar = NewAvatar();
    avatar->AfterLoad(kAfterLoadCreatedByCode);
    return GetManagedWrapper(avatar);
}

void AnimatorUtility_CUSTOM_OptimizeTransformHierarchy(ScriptingObject* go, ScriptingArrayPtr exposedTransforms)
{
    const uintptr_t count = exposedTransforms != nullptr ? GetScriptingArraySize(exposedTransforms) : 0;
    std::vector<std::string> paths;
    paths.reserve(count);
    for (uintptr_t i = 0; i < count; ++i)
        paths.push_back(ScriptingStringToUtf8(GetScriptingArrayStringElement(exposedTransforms, i)));
    GameObject* gameObject = NativeOf<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceException("%s", "");
    std::vector<const char*> texts;
    texts.reserve(paths.size());
    for (const std::string& path : paths)
        texts.push_back(path.c_str());
    OptimizeTransformHierarchy(*gameObject, texts.empty() ? nullptr : texts.data(), uint32_t(texts.size()));
}

void AnimatorUtility_CUSTOM_DeoptimizeTransformHierarchy(ScriptingObject* go)
{
    GameObject* gameObject = NativeOf<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceException("%s", "");
    DeoptimizeTransformHierarchy(*gameObject);
}

void HumanPoseHandler_CUSTOM_Dispose(ScriptingObject* self)
{
    if (HumanPoseHandler* handler = HandlerOf(self))
    {
        handler->~HumanPoseHandler();
        FreeWithLabel(handler, kMemAnimation);
    }
    SetScriptingRecordPointer(self, nullptr);
}

void HumanPoseHandler_CUSTOM_Internal_HumanPoseHandler(ScriptingObject* self, ScriptingObject* avatar,
                                                       ScriptingObject* root)
{
    Avatar* nativeAvatar = NativeOf<Avatar>(avatar);
    Transform* nativeRoot = NativeOf<Transform>(root);
    // A second construction of one script object must not lose the first handler.
    HumanPoseHandler_CUSTOM_Dispose(self);
    if (self == nullptr)
        return;
    // Made for nothing it could pose, the handler would read through missing parts at every call.
    if (nativeAvatar == nullptr || nativeRoot == nullptr || !HumanPoseHandler::CanHandle(*nativeAvatar))
    {
        EmitLogMessage(kNotAHumanAvatar, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    HumanPoseHandler* handler = new (NewWithLabel(sizeof(HumanPoseHandler), kMemAnimation, 16, __FILE__, __LINE__))
        HumanPoseHandler(*nativeAvatar, *nativeRoot);
    SetScriptingRecordPointer(self, handler);
}

bool HumanPoseHandler_CUSTOM_INTERNAL_CALL_Internal_GetHumanPose(ScriptingObject* self, Vector3f* bodyPosition,
                                                                 Quaternionf* bodyRotation, ScriptingObject* humanMuscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    uint32_t count = 0;
    float* muscles = MuscleValues(humanMuscles, count);
    float4 position, rotation;
    if (handler == nullptr || !handler->GetHumanPose(position, rotation, muscles, count))
        return false;
    *bodyPosition = Vector3f(position.x, position.y, position.z);
    *bodyRotation = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
    return true;
}

bool HumanPoseHandler_CUSTOM_INTERNAL_CALL_Internal_SetHumanPose(ScriptingObject* self, const Vector3f* bodyPosition,
                                                                 const Quaternionf* bodyRotation,
                                                                 ScriptingObject* humanMuscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    uint32_t count = 0;
    const float* muscles = MuscleValues(humanMuscles, count);
    return handler != nullptr &&
           handler->SetHumanPose(ToFloat4(*bodyPosition), ToFloat4(*bodyRotation), muscles, count);
}
