#pragma once
// The shader runtime's side of binding a pass's programs on the graphics device. A device that a
// render thread may own (its threadable flag set) binds only values resolved before: the helper
// prepares each stage's parameter values from the two sheets into one buffer and hands the device
// the programs, their parameter tables and the values (SetShaders). Any other device resolves them
// itself (SetShadersMainThread). Called by the thread that uses the device.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ShaderPropertySheet;
struct ShaderBuiltinValues;

// The six stages as prepared: each stage's device program (null when the stage has no variant or
// the variant no program), its parameter table, and where its values start in the buffer (-1 when
// nothing was prepared for it).
struct PreparedPassParameters
{
    GpuProgram* programs[kShaderStageCount];
    const GpuProgramParameters* layouts[kShaderStageCount];
    int64_t valueOffsets[kShaderStageCount];
};

// Prepares every stage that has a program and a parameter table into `buffer` (appended), from the
// first sheet, else the second, else the device's built-in values.
void PreparePassParameters(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                           const ShaderPropertySheet* globalProperties, const ShaderBuiltinValues& builtins,
                           dynamic_array<uint8_t>& buffer, PreparedPassParameters& prepared);

// Binds the pass's programs on the device in the form it takes.
void SetPassShaders(GfxDevice& device, const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                    const ShaderPropertySheet* globalProperties);
// The same with the built-in values of another device: a client that forwards to its real device
// binds with the values its callers wrote into the client.
void SetPassShaders(GfxDevice& device, const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                    const ShaderPropertySheet* globalProperties, const ShaderBuiltinValues& builtins);

// --- Built-in time parameters ---

// The time manager's clock as the time parameters read it: the current time (the sum of its two
// time values) and its delta and smoothed delta times.
struct ShaderTimeValues
{
    double time;
    float deltaTime;
    float smoothDeltaTime;
};
// The time manager lies above this library; the player installs its clock as its graphics start
// (InstallTimeManagerShaderClock). Without one the clock reads 0.
typedef ShaderTimeValues (*ShaderTimeSource)();
void SetShaderTimeSource(ShaderTimeSource source);

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime" and "zanth_DeltaTime" into the device's built-in
// vectors. A negative (or NaN) time takes the clock's; both delta times are clamped to [0.005, 0.2].
void SetShaderTimeParameters(GfxDevice& device, float time);
// The same on the calling thread's current device; nothing without one.
void SetShaderTimeParameters(float time);
