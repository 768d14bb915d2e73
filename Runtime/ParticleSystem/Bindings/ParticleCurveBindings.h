#pragma once
// The script values of the modules' curves and colour gradients, as natives read and write them:
// the managed structs' fields in their order, references word-sized, so that the layout follows
// the runtime's word size rather than fixed offsets.

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

struct MinMaxCurve;
struct MinMaxGradient;

struct ScriptMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    ScriptingObjectPtr curveMin;
    ScriptingObjectPtr curveMax;
    float constantMin;
    float constantMax;
};
static_assert(offsetof(ScriptMinMaxCurve, curveMin) == 8 && offsetof(ScriptMinMaxCurve, curveMax) == 8 + sizeof(void*) &&
                  offsetof(ScriptMinMaxCurve, constantMin) == 8 + 2 * sizeof(void*),
              "the script curve value: mode, multiplier, two references, two constants");

struct ScriptMinMaxGradient
{
    int32_t mode;
    ScriptingObjectPtr gradientMin;
    ScriptingObjectPtr gradientMax;
    ColorRGBA colorMin;
    ColorRGBA colorMax;
};
static_assert(offsetof(ScriptMinMaxGradient, gradientMin) == sizeof(void*) &&
                  offsetof(ScriptMinMaxGradient, colorMin) == 3 * sizeof(void*) &&
                  offsetof(ScriptMinMaxGradient, colorMax) == 3 * sizeof(void*) + sizeof(ColorRGBA),
              "the script gradient value: mode, two references, two colours");

void MinMaxCurveToManaged(const MinMaxCurve& curve, ScriptMinMaxCurve& value);
void MinMaxCurveFromManaged(const ScriptMinMaxCurve& value, MinMaxCurve& curve);
// By the mode already in value; mode 0 is the callers'.
void MinMaxGradientToManaged(ScriptMinMaxGradient& value, const MinMaxGradient& gradient);
void MinMaxGradientFromManaged(const ScriptMinMaxGradient& value, MinMaxGradient& gradient);
