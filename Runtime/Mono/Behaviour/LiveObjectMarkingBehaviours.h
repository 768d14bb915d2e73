#pragma once
// The script behaviour's part of unused-asset unloading: with script references a behaviour marks
// its script and lets the scripting runtime walk from its managed object and from the enumerators
// of its running coroutines; an unloaded behaviour hears OnDisable before it is destroyed.
// Installed with the behaviour class's hooks. Main thread, inside the pass.

void InstallBehaviourLiveObjectMarking();
