#pragma once
// The tokens of the visibleIf expressions of procedural inputs (ProceduralMaterial::
// EvaluateVisibleIf reads, converts and evaluates them); exposed for the conversions' own checks.

#include <cstdint>

struct SubstanceInput;

struct VisibleIfToken
{
    enum Kind : int32_t
    {
        kBoolean = 0,
        kFloat = 1,
        kInput = 2,
        kOperator = 3,
    };

    int32_t kind = kBoolean;
    // The operator code (0-16) of an operator; the component (17 x to 20 w) of an input.
    int32_t code = 0;
    bool boolean = false;
    float number = 0.0f;
    const SubstanceInput* input = nullptr;

    // Boolean 1 or 0, Float its number; any other kind warns and gives 1.
    static float ToFloat(const VisibleIfToken& token);
    // Boolean its value, Float true unless exactly 0; any other kind warns and gives true.
    static bool ToBool(const VisibleIfToken& token);
};
