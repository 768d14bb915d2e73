#pragma once
// What the natives of areas 55 (Network, NetworkPlayer, NetworkViewID, NetworkView,
// NetworkMessageInfo, BitStream, MasterServer) and 56 (Ping) need to be declared: the generated
// tables declare each native from its manifest line. Main thread, as scripts run.

#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <cstdint>

class Object;
struct Quaternionf;
struct ScriptingObject;
struct Vector3f;

// Installs both areas' natives into the bridge (generated): the player calls it beside the object
// bindings' install.
void InstallNetworkingScriptingBindings();
