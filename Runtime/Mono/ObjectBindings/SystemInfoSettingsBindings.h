#pragma once
// Hands the build's settings that SystemInfo answers from (shadows, motion vectors) to the bridge's
// SystemInfo natives. The player calls it at start-up beside InstallObjectScriptingBindings; so do
// the tests of this library. Main thread.

void InstallSystemInfoSettingsFunctions();
