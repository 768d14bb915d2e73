#pragma once
// Fills the object model's scripting services (ScriptingObjectModel.h) that the class tables
// answer: the class mapping in both directions, managed wrappers, and the two attribute queries of
// the component rules (through the managed attribute manager; without one they answer nothing).
// The scripting manager calls it when it is made on a running runtime. Main thread.

void InstallScriptClassObjectModelServices();
