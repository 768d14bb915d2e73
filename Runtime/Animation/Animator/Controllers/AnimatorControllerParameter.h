#pragma once
// AnimatorControllerParameter: one parameter of a controller as scripts list it, made from the
// controller constant's parameter table, and as a stored record with typed default accessors that
// refuse, with an error, a default of another type than the parameter's. Changing a record that
// names its controller tells that controller's users.
//
// Main thread.

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string>
#include <vector>

class RuntimeAnimatorController;
struct ControllerConstant;

class AnimatorControllerParameter
{
public:
    const std::string& GetName() const { return m_Name; }
    int32_t GetType() const { return m_Type; }
    // Each does nothing when the value is the stored one.
    void SetName(const std::string& name);
    void SetType(int32_t type);

    // The getters answer 0 or false, and the setters change nothing, for another type: both log.
    float GetDefaultFloat() const;
    void SetDefaultFloat(float value);
    int32_t GetDefaultInt() const;
    void SetDefaultInt(int32_t value);
    // Bools and triggers.
    bool GetDefaultBool() const;
    void SetDefaultBool(bool value);

    // The controller the record belongs to, loaded when it is not in memory; null for none.
    RuntimeAnimatorController* GetController() const;
    void SetController(int32_t controllerID) { m_Controller = controllerID; }
    int32_t GetControllerID() const { return m_Controller; }

    static const char* GetTypeName() { return "AnimatorControllerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string m_Name;
    // A ValueType: 1 float, 3 int, 4 bool, 9 trigger.
    int32_t m_Type = 1;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
    int32_t m_Controller = 0;

private:
    // Tells the named controller's users; nothing without one.
    void NotifyController() const;
};

// One record per entry of the constant's parameter table, in table order: the name the controller
// holds for the id (empty without a controller or for an id it lacks), the type, and the default of
// the parameter's own type (a trigger keeps false). Empty for a null constant.
std::vector<AnimatorControllerParameter> BuildControllerParameters(const ControllerConstant* constant,
                                                                   const RuntimeAnimatorController* controller);
