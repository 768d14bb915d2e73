#pragma once
// Hands the build's settings that SystemInfo answers from (shadows, motion vectors) to the bridge's
// SystemInfo natives. The player calls it at start-up beside InstallObjectScriptingBindings; so do
// the tests of this library. Main thread.

class Object;

void InstallSystemInfoSettingsFunctions();

// Whether motion vectors can be rendered: the graphics settings' motion-vector shader setting is on,
// names a shader that resolves and that the shader class reports supported, and the device renders
// into render-texture format 13 (two half floats). False without graphics settings or capabilities.
bool SupportsMotionVectors();

// The shader class's answer to "can this shader run on the device"; installed by that class when it
// registers. Without one no shader counts as supported. Null removes it.
typedef bool (*ShaderSupportQuery)(Object& shader);
void SetShaderSupportQuery(ShaderSupportQuery query);
