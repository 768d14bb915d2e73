#pragma once
// The cluster modules' registrations, which the player adds with AddModuleRegistration, input
// first: the cluster input module (the ClusterInputManager class, binding area 79, the input
// devices) and the cluster network module (binding area 80, the cluster interface made after the
// graphics device when the build settings enable cluster rendering, synchronised from player-loop
// position 3). Main thread, start-up only.

class TypeRegistry;

// Once per process each; later calls do nothing.
void RegisterClusterInputModule();
void RegisterClusterNetworkModule();
// The ClusterInputManager class (236), for registries the module registration does not reach.
void RegisterClusterInputClasses(TypeRegistry& registry);

// The network module's engine moments, reachable for programs that run them without the player.
// CreateClusterInterface: with "hasClusterRendering", position 3's hook, the published interface
// configured from the command line; otherwise nothing. ShutdownClusterInterface destroys the node,
// DestroyClusterInterface the interface.
void CreateClusterInterface();
void ShutdownClusterInterface();
void DestroyClusterInterface();

// Position 3: the published interface's Sync.
void ClusterSyncHook();
