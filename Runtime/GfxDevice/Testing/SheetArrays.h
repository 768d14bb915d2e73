#pragma once
// A property sheet's array as floats, for tests of instanced drawing that check what a sheet handed
// to the device held.

#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <vector>

// Empty when the sheet lacks the array.
inline std::vector<float> SheetArrayFloats(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name)
{
    const int index = sheet.Find(kind, name);
    int count = 0;
    const uint8_t* values = index >= 0 ? sheet.GetArrayAt(index, &count) : nullptr;
    const size_t floats = kind == kShaderPropertyFloat ? 1 : kind == kShaderPropertyVector ? 4 : 16;
    const float* first = reinterpret_cast<const float*>(values);
    return values != nullptr ? std::vector<float>(first, first + count * floats) : std::vector<float>();
}
