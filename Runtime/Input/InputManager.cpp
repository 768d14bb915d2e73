#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

InputAxis::InputAxis()
    : m_Name(kMemInput), descriptiveName(kMemInput), descriptiveNegativeName(kMemInput), positiveButton(kMemInput),
      negativeButton(kMemInput), altPositiveButton(kMemInput), altNegativeButton(kMemInput), joyNum(0), type(0),
      axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f), snap(false), invert(false)
{
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Transfer(negativeButton, "negativeButton");
    transfer.Transfer(positiveButton, "positiveButton");
    transfer.Transfer(altNegativeButton, "altNegativeButton");
    transfer.Transfer(altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

ZANTH_INSTANTIATE_TRANSFER(InputAxis);

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(kMemInput), m_QuitRequested(false), m_QuitCompanionRequested(false)
{
}

InputManager::~InputManager()
{
}

const ClassRecord* InputManager::GetClassRecord() const
{
    return &g_InputManagerClassRecord;
}

void InputManager::InstallClassHooks()
{
    InstallCoreClassHooks(g_InputManagerClassRecord, CoreClassHooks{&ObjectFactory<InputManager>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager);

InputManager* GetInputManagerOrNull()
{
    return static_cast<InputManager*>(GetGlobalManager(kInputManagerSlot));
}
