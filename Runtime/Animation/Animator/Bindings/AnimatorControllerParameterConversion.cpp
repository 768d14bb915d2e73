#include "Runtime/Animation/Animator/Bindings/AnimatorControllerParameterConversion.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
// Where the five fields lie from the start of a managed object of the class.
struct ManagedParameterLayout
{
    ScriptingClassPtr klass;
    uint32_t name, type, defaultFloat, defaultInt, defaultBool;
};

bool ReadFieldOffset(ScriptingClassPtr klass, const char* name, uint32_t& offset)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return false;
    offset = ScriptingFieldGetOffset(field);
    return true;
}

bool ReadLayout(ManagedParameterLayout& layout)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    if (classes == nullptr || classes->animatorControllerParameter == nullptr)
        return false;
    layout.klass = classes->animatorControllerParameter;
    return ReadFieldOffset(layout.klass, "m_Name", layout.name) && ReadFieldOffset(layout.klass, "m_Type", layout.type) &&
           ReadFieldOffset(layout.klass, "m_DefaultFloat", layout.defaultFloat) &&
           ReadFieldOffset(layout.klass, "m_DefaultInt", layout.defaultInt) &&
           ReadFieldOffset(layout.klass, "m_DefaultBool", layout.defaultBool);
}

template<class T>
T ReadField(ScriptingObjectPtr object, uint32_t offset)
{
    T value;
    memcpy(&value, reinterpret_cast<const uint8_t*>(object) + offset, sizeof(T));
    return value;
}

template<class T>
void WriteField(ScriptingObjectPtr object, uint32_t offset, const T& value)
{
    memcpy(reinterpret_cast<uint8_t*>(object) + offset, &value, sizeof(T));
}

// The defaults are written as stored: the typed accessors would refuse a default of another type.
void FillManaged(const ManagedParameterLayout& layout, const AnimatorControllerParameter& parameter,
                 ScriptingObjectPtr object)
{
    ScriptingStoreReference(reinterpret_cast<uint8_t*>(object) + layout.name,
                            ScriptingStringNewFromStdString(parameter.GetName()));
    WriteField(object, layout.type, parameter.GetType());
    WriteField(object, layout.defaultFloat, parameter.m_DefaultFloat);
    WriteField(object, layout.defaultInt, parameter.m_DefaultInt);
    WriteField(object, layout.defaultBool, uint8_t(parameter.m_DefaultBool ? 1 : 0));
}
} // namespace

ScriptingObjectPtr AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter)
{
    ManagedParameterLayout layout;
    if (!ReadLayout(layout))
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNew(layout.klass);
    if (object != nullptr)
        FillManaged(layout, parameter, object);
    return object;
}

bool AnimatorControllerParameterFromManaged(ScriptingObjectPtr managed, AnimatorControllerParameter& parameter)
{
    ManagedParameterLayout layout;
    if (managed == nullptr || !ReadLayout(layout))
        return false;
    parameter.m_Name = ScriptingStringToUtf8(ReadField<ScriptingObjectPtr>(managed, layout.name));
    parameter.m_Type = ReadField<int32_t>(managed, layout.type);
    parameter.m_DefaultFloat = ReadField<float>(managed, layout.defaultFloat);
    parameter.m_DefaultInt = ReadField<int32_t>(managed, layout.defaultInt);
    parameter.m_DefaultBool = ReadField<uint8_t>(managed, layout.defaultBool) != 0;
    return true;
}

ScriptingArrayPtr AnimatorControllerParametersToManagedArray(const std::vector<AnimatorControllerParameter>& parameters)
{
    ManagedParameterLayout layout;
    if (!ReadLayout(layout))
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(layout.klass, int32_t(sizeof(ScriptingObjectPtr)), parameters.size());
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        ScriptingObjectPtr object = ScriptingObjectNew(layout.klass);
        if (object == nullptr)
            continue;
        FillManaged(layout, parameters[i], object);
        SetScriptingArrayElementRef(array, i, object);
    }
    return array;
}
