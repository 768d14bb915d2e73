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

// What the meta pass outputs and how it places objects (flag bits), and which image it renders.
enum MetaPassFlags
{
    kMetaPassAlbedo = 1,
    kMetaPassRealtimeEmission = 2,
    kMetaPassBakedEmission = 4,
    kMetaPassStaticLightmapUVs = 8,
};
enum MetaPassKind
{
    kMetaPassKindAlbedo = 0,
    kMetaPassKindEmission = 1,
};

// The five globals the meta shaders read, set unconverted on the global property sheet in a fixed
// order: vertex control (which lightmap UVs place the object), fragment control (albedo,
// emission), the inverse albedo boost of the GI settings, the output ceiling and whether the
// player renders in linear space. Nothing without a global sheet.
void SetMetaPassShaderGlobals(int flags, int kind);
