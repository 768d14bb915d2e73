#include "Runtime/Cluster/Bindings/ClusterBindings.h"

#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <string>

namespace
{
std::string StringArgument(ScriptingObject* text)
{
    ScriptingObjectRef ref;
    ref.object = text;
    return ScriptingStringToCpp(ref);
}

// The manager when both it and the cluster interface exist: without either every binding answers
// its default before converting any string.
ClusterInputManager* ReachableManager()
{
    ClusterInputManager* manager = GetClusterInputManagerOrNull();
    return manager != nullptr && GetClusterInterface() != nullptr ? manager : nullptr;
}

ClusterInput* FindNamedInput(ScriptingObject* name)
{
    ClusterInputManager* manager = ReachableManager();
    return manager != nullptr ? manager->FindInput(StringArgument(name).c_str()) : nullptr;
}

ClusterInput* FindCustomInput(ScriptingObject* name)
{
    ClusterInput* input = FindNamedInput(name);
    return input != nullptr && input->m_Type == kClusterInputCustom ? input : nullptr;
}
} // namespace

bool ClusterNetwork_Get_Custom_PropIsMasterOfCluster()
{
    ClusterInterface* cluster = GetClusterInterface();
    return cluster != nullptr && cluster->IsMasterOfCluster();
}

bool ClusterNetwork_Get_Custom_PropIsDisconnected()
{
    ClusterInterface* cluster = GetClusterInterface();
    return cluster == nullptr || cluster->IsDisconnected();
}

int32_t ClusterNetwork_Get_Custom_PropNodeIndex()
{
    ClusterInterface* cluster = GetClusterInterface();
    return cluster != nullptr ? cluster->GetNodeIndex() : -1;
}

void ClusterNetwork_Set_Custom_PropNodeIndex(int32_t value)
{
    if (ClusterInterface* cluster = GetClusterInterface())
        cluster->SetNodeIndex(value);
}

float ClusterInput_CUSTOM_GetAxis(ScriptingObject* name)
{
    const ClusterInput* input = FindNamedInput(name);
    return input != nullptr ? input->GetAxis() : 0.0f;
}

bool ClusterInput_CUSTOM_GetButton(ScriptingObject* name)
{
    const ClusterInput* input = FindNamedInput(name);
    return input != nullptr && input->GetButton();
}

void ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerPosition(ScriptingObject* name, Vector3f* value)
{
    const ClusterInput* input = FindNamedInput(name);
    *value = input != nullptr ? input->GetTrackerPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerRotation(ScriptingObject* name, Quaternionf* value)
{
    const ClusterInput* input = FindNamedInput(name);
    *value = input != nullptr ? input->GetTrackerRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void ClusterInput_CUSTOM_SetAxis(ScriptingObject* name, float value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetAxis(value);
}

void ClusterInput_CUSTOM_SetButton(ScriptingObject* name, uint8_t value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetButton(value != 0);
}

void ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerPosition(ScriptingObject* name, const Vector3f* value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetTrackerPosition(*value);
}

void ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerRotation(ScriptingObject* name, const Quaternionf* value)
{
    if (ClusterInput* input = FindCustomInput(name))
        input->SetTrackerRotation(*value);
}

bool ClusterInput_CUSTOM_AddInput(ScriptingObject* name, ScriptingObject* deviceName, ScriptingObject* serverUrl,
                                  int32_t index, int32_t type)
{
    ClusterInputManager* manager = ReachableManager();
    if (manager == nullptr)
        return false;
    return manager->AddInput(StringArgument(name).c_str(), StringArgument(deviceName).c_str(),
                             StringArgument(serverUrl).c_str(), index, type);
}

bool ClusterInput_CUSTOM_EditInput(ScriptingObject* name, ScriptingObject* deviceName, ScriptingObject* serverUrl,
                                   int32_t index, int32_t type)
{
    ClusterInputManager* manager = ReachableManager();
    if (manager == nullptr)
        return false;
    return manager->EditInput(StringArgument(name).c_str(), StringArgument(deviceName).c_str(),
                              StringArgument(serverUrl).c_str(), index, type);
}

bool ClusterInput_CUSTOM_CheckConnectionToServer(ScriptingObject* name)
{
    ClusterInputManager* manager = ReachableManager();
    if (manager == nullptr)
        return false;
    return manager->CheckConnectionToServer(StringArgument(name).c_str());
}
