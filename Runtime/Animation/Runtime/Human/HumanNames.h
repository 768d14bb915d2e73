#pragma once
// The names of the human vocabulary: body bones, body muscles, fingers, phalanges and finger
// muscles, in the numbering of HumanBones.h. The muscle curve names of clips are built from them
// (MuscleCurveNames.h), and the avatar side shows them. Constant data; any thread. No function
// checks its range.

#include <cstdint>

// "Hips" to "Jaw", bone 0-23.
const char* GetHumanBoneName(int32_t bone);
// "Spine Front-Back" to "Right Hand In-Out", muscle 0-51.
const char* GetMuscleName(int32_t muscle);
// "Thumb", "Index", "Middle", "Ring", "Little".
const char* GetFingerName(int32_t finger);
// "Proximal", "Intermediate", "Distal".
const char* GetPhalanxName(int32_t phalanx);
// "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
const char* GetFingerMuscleName(int32_t muscle);
