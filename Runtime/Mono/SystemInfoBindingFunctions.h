#pragma once
// What the SystemInfo natives (area 1, in the bridge) need from above the bridge: whether the build
// was made with shadows (its BuildSettings) and whether motion vectors can be rendered (the graphics
// settings' motion-vector shader with the device). The object bindings' library installs it at
// start-up (InstallSystemInfoSettingsFunctions); without it a build counts as one without shadows
// and without motion vectors.
//
// Installed on the main thread before any script runs.

struct SystemInfoBindingFunctions
{
    bool (*buildHasShadows)();
    bool (*supportsMotionVectors)();
};

// The one table; empty until the object bindings fill it.
SystemInfoBindingFunctions& GetSystemInfoBindingFunctions();
