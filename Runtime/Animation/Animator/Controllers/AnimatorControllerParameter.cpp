#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"

#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace AnimatorControllerParameterDetail
{
// The record's refusals, one per accessor; logs and tools match the wording.
constexpr const char kCannotGetDefaultFloat[] =
    "Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
constexpr const char kCannotSetDefaultFloat[] =
    "Can't set DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat";
constexpr const char kCannotGetDefaultInt[] =
    "Can't get DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
constexpr const char kCannotSetDefaultInt[] =
    "Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt";
constexpr const char kCannotGetDefaultBool[] = "Can't get DefaultBool for a Parameter that is not of type "
                                               "AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";
constexpr const char kCannotSetDefaultBool[] = "Can't set DefaultBool for a Parameter that is not of type "
                                               "AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger";

// Stored "PPtr<AnimatorController>", held as an instance id.
struct StoredParameterController
{
    int32_t instanceID;
};

void LogTypeRefusal(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool IsBoolKind(int32_t type)
{
    return type == int32_t(kBoolType) || type == int32_t(kTriggerType);
}
} // namespace AnimatorControllerParameterDetail

template<>
struct SerializeTraits<AnimatorControllerParameterDetail::StoredParameterController>
{
    static const char* GetTypeName() { return "PPtr<AnimatorController>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimatorControllerParameterDetail::StoredParameterController& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace AnimatorControllerParameterDetail;

template<class TransferFunction>
void AnimatorControllerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_DefaultFloat, "m_DefaultFloat");
    transfer.Transfer(m_DefaultInt, "m_DefaultInt");
    transfer.Transfer(m_DefaultBool, "m_DefaultBool");
    transfer.Align();
    // Readers and a remapper that writes back change the id; writers leave it as it is.
    StoredParameterController controller{m_Controller};
    transfer.Transfer(controller, "m_Controller");
    m_Controller = controller.instanceID;
}

ZANTH_INSTANTIATE_TRANSFER(AnimatorControllerParameter);
template void AnimatorControllerParameter::Transfer<PPtrRemapper>(PPtrRemapper&);

void AnimatorControllerParameter::SetName(const std::string& name)
{
    if (name == m_Name)
        return;
    m_Name = name;
    NotifyController();
}

void AnimatorControllerParameter::SetType(int32_t type)
{
    if (type == m_Type)
        return;
    m_Type = type;
    NotifyController();
}

float AnimatorControllerParameter::GetDefaultFloat() const
{
    if (m_Type != int32_t(kFloatType))
    {
        LogTypeRefusal(kCannotGetDefaultFloat);
        return 0.0f;
    }
    return m_DefaultFloat;
}

void AnimatorControllerParameter::SetDefaultFloat(float value)
{
    if (m_Type != int32_t(kFloatType))
    {
        LogTypeRefusal(kCannotSetDefaultFloat);
        return;
    }
    // A NaN never equals the stored value, so it is always stored.
    if (value == m_DefaultFloat)
        return;
    m_DefaultFloat = value;
    NotifyController();
}

int32_t AnimatorControllerParameter::GetDefaultInt() const
{
    if (m_Type != int32_t(kIntType))
    {
        LogTypeRefusal(kCannotGetDefaultInt);
        return 0;
    }
    return m_DefaultInt;
}

void AnimatorControllerParameter::SetDefaultInt(int32_t value)
{
    if (m_Type != int32_t(kIntType))
    {
        LogTypeRefusal(kCannotSetDefaultInt);
        return;
    }
    if (value == m_DefaultInt)
        return;
    m_DefaultInt = value;
    NotifyController();
}

bool AnimatorControllerParameter::GetDefaultBool() const
{
    if (!IsBoolKind(m_Type))
    {
        LogTypeRefusal(kCannotGetDefaultBool);
        return false;
    }
    return m_DefaultBool;
}

void AnimatorControllerParameter::SetDefaultBool(bool value)
{
    if (!IsBoolKind(m_Type))
    {
        LogTypeRefusal(kCannotSetDefaultBool);
        return;
    }
    if (value == m_DefaultBool)
        return;
    m_DefaultBool = value;
    NotifyController();
}

RuntimeAnimatorController* AnimatorControllerParameter::GetController() const
{
    if (m_Controller == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_Controller);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_Controller);
    return object != nullptr && object->IsDerivedFrom(g_RuntimeAnimatorControllerClassRecord)
               ? static_cast<RuntimeAnimatorController*>(object)
               : nullptr;
}

void AnimatorControllerParameter::NotifyController() const
{
    if (RuntimeAnimatorController* controller = GetController())
        controller->NotifyControllerModified();
}

std::vector<AnimatorControllerParameter> BuildControllerParameters(const ControllerConstant* constant,
                                                                   const RuntimeAnimatorController* controller)
{
    std::vector<AnimatorControllerParameter> parameters;
    if (constant == nullptr || constant->m_Values.IsNull())
        return parameters;
    const ValueArrayConstant& values = *constant->m_Values;
    const ValueArray* defaults = constant->m_DefaultValues.IsNull() ? nullptr : constant->m_DefaultValues.Get();
    parameters.reserve(values.m_Count);
    for (uint32_t i = 0; i < values.m_Count; ++i)
    {
        const ValueConstant& value = values.m_ValueArray[i];
        AnimatorControllerParameter parameter;
        if (controller != nullptr)
            parameter.m_Name = controller->PathForHash(value.m_ID);
        parameter.m_Type = int32_t(value.m_Type);
        // A constant built in memory skips the load's validation: a slot past its array is left at
        // the record's default rather than read.
        if (defaults != nullptr)
        {
            if (value.m_Type == kFloatType && value.m_Index < defaults->m_FloatCount)
                parameter.m_DefaultFloat = defaults->m_FloatValues[value.m_Index];
            else if (value.m_Type == kIntType && value.m_Index < defaults->m_IntCount)
                parameter.m_DefaultInt = defaults->m_IntValues[value.m_Index];
            else if (value.m_Type == kBoolType && value.m_Index < defaults->m_BoolCount)
                parameter.m_DefaultBool = defaults->m_BoolValues[value.m_Index] != 0;
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}
