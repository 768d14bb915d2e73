#include "Runtime/Animation/Animator/Bindings/AnimatorParameterBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Bindings/AnimatorControllerPlayableBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"

#include <string>

namespace
{
// The name is hashed before the Animator is looked at, so a null Animator still costs the hash and
// nothing else; the name becomes text only for the reporter of a failed call.
template<class Call>
void ByName(ScriptingObject* self, ScriptingObject* name, Call call)
{
    const uint32_t id = StringToHash(name);
    Animator& animator = NativeObjectOrRaise<Animator>(self);
    const int32_t result = call(animator, id);
    if (result != kParameterSucceeded)
        animator.ReportParameterError(result, ScriptingStringToUtf8(name).c_str());
}

template<class Call>
void ByID(Animator& animator, int32_t id, Call call)
{
    const int32_t result = call(animator, uint32_t(id));
    if (result != kParameterSucceeded)
        animator.ReportParameterHashError(result, uint32_t(id));
}

// Driven by a curve is the positive answer, not driven the negative one; neither is a failure.
bool ControlledByCurve(int32_t result) { return result == kParameterIsControlledByCurve; }
bool CurveQueryFailed(int32_t result)
{
    return result != kParameterSucceeded && result != kParameterIsControlledByCurve;
}
} // namespace

void Animator_CUSTOM_SetFloatString(ScriptingObject* self, ScriptingObject* name, float value)
{
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.SetFloat(id, value); });
}

void Animator_CUSTOM_SetFloatID(Animator& self, int32_t id, float value)
{
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.SetFloat(i, value); });
}

float Animator_CUSTOM_GetFloatString(ScriptingObject* self, ScriptingObject* name)
{
    float value = 0.0f;
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.GetFloat(id, value); });
    return value;
}

float Animator_CUSTOM_GetFloatID(Animator& self, int32_t id)
{
    float value = 0.0f;
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.GetFloat(i, value); });
    return value;
}

void Animator_CUSTOM_SetBoolString(ScriptingObject* self, ScriptingObject* name, uint8_t value)
{
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.SetBool(id, value != 0); });
}

void Animator_CUSTOM_SetBoolID(Animator& self, int32_t id, uint8_t value)
{
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.SetBool(i, value != 0); });
}

bool Animator_CUSTOM_GetBoolString(ScriptingObject* self, ScriptingObject* name)
{
    bool value = false;
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.GetBool(id, value); });
    return value;
}

bool Animator_CUSTOM_GetBoolID(Animator& self, int32_t id)
{
    bool value = false;
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.GetBool(i, value); });
    return value;
}

void Animator_CUSTOM_SetIntegerString(ScriptingObject* self, ScriptingObject* name, int32_t value)
{
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.SetInteger(id, value); });
}

void Animator_CUSTOM_SetIntegerID(Animator& self, int32_t id, int32_t value)
{
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.SetInteger(i, value); });
}

int32_t Animator_CUSTOM_GetIntegerString(ScriptingObject* self, ScriptingObject* name)
{
    int32_t value = 0;
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.GetInteger(id, value); });
    return value;
}

int32_t Animator_CUSTOM_GetIntegerID(Animator& self, int32_t id)
{
    int32_t value = 0;
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.GetInteger(i, value); });
    return value;
}

void Animator_CUSTOM_SetTriggerString(ScriptingObject* self, ScriptingObject* name)
{
    ByName(self, name, [](Animator& a, uint32_t id) { return a.SetTrigger(id); });
}

void Animator_CUSTOM_SetTriggerID(Animator& self, int32_t id)
{
    ByID(self, id, [](Animator& a, uint32_t i) { return a.SetTrigger(i); });
}

void Animator_CUSTOM_ResetTriggerString(ScriptingObject* self, ScriptingObject* name)
{
    ByName(self, name, [](Animator& a, uint32_t id) { return a.ResetTrigger(id); });
}

void Animator_CUSTOM_ResetTriggerID(Animator& self, int32_t id)
{
    ByID(self, id, [](Animator& a, uint32_t i) { return a.ResetTrigger(i); });
}

bool Animator_CUSTOM_IsParameterControlledByCurveString(ScriptingObject* self, ScriptingObject* name)
{
    const uint32_t id = StringToHash(name);
    Animator& animator = NativeObjectOrRaise<Animator>(self);
    const int32_t result = animator.IsParameterControlledByCurve(id);
    if (CurveQueryFailed(result))
        animator.ReportParameterError(result, ScriptingStringToUtf8(name).c_str());
    return ControlledByCurve(result);
}

bool Animator_CUSTOM_IsParameterControlledByCurveID(Animator& self, int32_t id)
{
    const int32_t result = self.IsParameterControlledByCurve(uint32_t(id));
    if (CurveQueryFailed(result))
        self.ReportParameterHashError(result, uint32_t(id));
    return ControlledByCurve(result);
}

void Animator_CUSTOM_SetFloatStringDamp(ScriptingObject* self, ScriptingObject* name, float value, float dampTime,
                                        float deltaTime)
{
    ByName(self, name, [&](Animator& a, uint32_t id) { return a.SetFloatDamp(id, value, dampTime, deltaTime); });
}

void Animator_CUSTOM_SetFloatIDDamp(Animator& self, int32_t id, float value, float dampTime, float deltaTime)
{
    ByID(self, id, [&](Animator& a, uint32_t i) { return a.SetFloatDamp(i, value, dampTime, deltaTime); });
}

ScriptingObject* Animator_CUSTOM_ResolveHash(Animator& self, int32_t hash)
{
    const std::string name = self.ResolveHash(uint32_t(hash));
    return ScriptingStringNewLength(name.data(), name.size());
}
