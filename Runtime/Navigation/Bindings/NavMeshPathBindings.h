#pragma once
// What the other navigation natives need of a script's path: the native record behind a managed
// NavMeshPath passed as an argument. Main thread.

struct ScriptingObject;
class NavMeshPathData;

// The record of the managed path. A null path raises NullReferenceException "(null)", a path whose
// record is gone the empty one; neither returns.
NavMeshPathData& PathArgumentOrRaise(ScriptingObject* path);
