#pragma once
// The transport's place in the engine: the per-frame static update in player-loop position 60
// while the process-wide library exists, which calls the managed networking layer's
// NetworkIdentity.ZNetStaticUpdate (when that assembly is loaded) and drives poll-reactor hosts.
//
// Threads: main thread only (player loop, static initialisers, domain reload).

constexpr int kTransportStaticUpdatePosition = 60;

void InstallStaticUpdateHook();
void RemoveStaticUpdateHook();
// The routine of position 60.
void TransportStaticUpdate();
// Whether the cached handle of the managed method is set (false before the first frame and when
// the method is missing).
bool HasManagedStaticUpdate();
