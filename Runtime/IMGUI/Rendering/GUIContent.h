#pragma once
// The content a control shows: its text and tooltip (UTF-16 code units, not owned: they refer to the
// characters of the managed strings for the length of one binding call) and its image (a texture's
// instance id, 0 for none).

#include <cstdint>

struct GUIContent
{
    const uint16_t* text = nullptr;
    int32_t textLength = 0;
    const uint16_t* tooltip = nullptr;
    int32_t tooltipLength = 0;
    int32_t image = 0;
};
