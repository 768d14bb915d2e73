#pragma once
// The pass a material's shader draws its albedo and emission with for real-time GI: the last pass
// of the active sub-shader whose light mode is "META".

class Material;
class Pass;

// The pass's index, or -1 when the material (or its shader) has none; a material without a shader
// asks the error shader.
int FindMetaPassIndex(const Material* material);
// The pass, and its index in `outIndex` when given; null and -1 when there is none.
Pass* FindMetaPass(const Material* material, int* outIndex);
