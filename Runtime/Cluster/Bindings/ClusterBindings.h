#pragma once
// The script side of cluster rendering: the natives of areas 79 (ClusterInput) and 80
// (ClusterNetwork) in ClusterBindings.cpp, and the generated installs that hand them to the
// scripting bridge. Main thread, like every script call; no binding raises.

#include <cstdint>

struct ScriptingObject;
struct Vector3f;
struct Quaternionf;

// Generated from Bindings/ClusterInput.bindings and Bindings/ClusterNetwork.bindings.
void InstallClusterInputScriptingBindings();
void InstallClusterNetworkScriptingBindings();

// Without a published cluster interface: master false, disconnected true, index -1.
bool ClusterNetwork_Get_Custom_PropIsMasterOfCluster();
bool ClusterNetwork_Get_Custom_PropIsDisconnected();
int32_t ClusterNetwork_Get_Custom_PropNodeIndex();
void ClusterNetwork_Set_Custom_PropNodeIndex(int32_t value);

// Without the manager or the cluster interface, and for names no input has: the defaults (0,
// false, (0, 0, 0), (0, 0, 0, 1)) and no effect. The sets change custom inputs only.
float ClusterInput_CUSTOM_GetAxis(ScriptingObject* name);
bool ClusterInput_CUSTOM_GetButton(ScriptingObject* name);
void ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerPosition(ScriptingObject* name, Vector3f* value);
void ClusterInput_CUSTOM_INTERNAL_CALL_GetTrackerRotation(ScriptingObject* name, Quaternionf* value);
void ClusterInput_CUSTOM_SetAxis(ScriptingObject* name, float value);
void ClusterInput_CUSTOM_SetButton(ScriptingObject* name, uint8_t value);
void ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerPosition(ScriptingObject* name, const Vector3f* value);
void ClusterInput_CUSTOM_INTERNAL_CALL_SetTrackerRotation(ScriptingObject* name, const Quaternionf* value);
bool ClusterInput_CUSTOM_AddInput(ScriptingObject* name, ScriptingObject* deviceName, ScriptingObject* serverUrl,
                                  int32_t index, int32_t type);
bool ClusterInput_CUSTOM_EditInput(ScriptingObject* name, ScriptingObject* deviceName, ScriptingObject* serverUrl,
                                   int32_t index, int32_t type);
bool ClusterInput_CUSTOM_CheckConnectionToServer(ScriptingObject* name);
