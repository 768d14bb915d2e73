#pragma once
// The loading thread reads scenes whose script behaviours make their managed instances there, so
// it must be a thread of the scripting runtime: the player hands the preload manager the domain
// to attach it to when it starts and the detach for when it ends. Installed once at start-up,
// before the first scene loads; the preload manager's other hooks are kept.

void InstallLoadingThreadScriptingHooks();
