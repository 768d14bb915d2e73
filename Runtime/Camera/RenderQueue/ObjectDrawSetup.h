#pragma once
// The set-up of one object's draw that the render loops and the other drawing code share: the
// device's world matrix for the object, whether a pass is enabled under the quality level's soft
// vegetation, and the sub-shader a replacement shader draws the object with. The device calls run on
// the thread that owns the calling thread's current device.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Material;
class Shader;
struct MaterialTag;
struct Matrix4x4f;

// Bit of a transform type that marks an odd number of negative scale axes (mirrored winding).
enum : int { kTransformTypeOddNegativeScale = 4 };

// The current device's world matrix and type; the winding is inverted exactly when the type has
// kTransformTypeOddNegativeScale. Nothing without a current device.
void SetDeviceWorldMatrix(const Matrix4x4f& matrix, int transformType);

// "softVegetation" of the current quality level; false while no quality settings exist.
bool GetSoftVegetation();

// False only when the pass of the active sub-shader of the material's shader (the error shader for a
// material without one) asks for soft vegetation while the quality level has it off. An index past
// the sub-shader's passes is enabled.
bool IsPassEnabledByQuality(int passIndex, const Material& material);

// The sub-shader index an object is drawn with: the object's active one without a replacement
// shader; the replacement's first with a negative tag key; else the replacement sub-shader whose
// tag of that key has the object's value (the material's tag first, then the object's shader's
// active sub-shader's), -1 when the object has no value for the key or no sub-shader matches.
int GetReplacementSubShaderIndex(const Shader* objectShader, const Shader* replacementShader, int32_t replacementTagKey,
                                 const dynamic_array<MaterialTag>& materialTags);
