#pragma once
// The change hashes the GI runtime compares to decide whether lights, materials or the environment
// must be sent to the kit again: 128-bit SpookyHash V2 digests chained buffer by buffer. To hash a
// buffer into h is to run SpookyHash128 over it seeded with h's two halves and store the result
// back. Pure functions of their inputs.

#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

struct Vector3f;
struct Matrix4x4f;

// Chains one buffer into h.
void HashBytesInto(Hash128& h, const void* data, size_t length);

// q(x): x * 1000 + 0.5 truncated toward zero, in single precision; the hashes take it as a
// little-endian 32-bit integer. Values beyond the integer range saturate and NaN gives 0.
int32_t QuantizeForHash(float x);
// q of x, y, z (12 bytes) into a fresh hash.
Hash128 QuantizedVector3Hash(const Vector3f& v);
// q of the 16 elements in storage order (64 bytes) into a fresh hash.
Hash128 QuantizedMatrixHash(const Matrix4x4f& m);

// A copy of the seed into which each further hash's 16 bytes are chained in argument order.
Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b);
Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c);
Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c, const Hash128& d);
Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c, const Hash128& d,
                      const Hash128& e);
// A fresh hash into which each element's 16 bytes are chained in array order.
Hash128 HashHash128Array(const dynamic_array<Hash128>& hashes);
// Ascending in Hash128's order; equal hashes are identical, so the result is fully determined.
void SortHash128s(Hash128* hashes, size_t count);

// One colour channel to linear space as the environment hash converts it: c <= 0.04045 gives
// c / 12.92, c < 1 the sRGB curve, exactly 1 gives 1, anything larger (or not a number) c^2.2.
float GIGammaToLinear(float c);

// The world direction of (0, 0, -1) under the render settings' sun, or (0, 0, -1) without one.
Vector3f ComputeGISunDirection();

class Material;

// The saved properties, lightmap flags and keyword text of a material; the zero hash for null. The
// properties enter sorted by their own hashes, so the order the material keeps them in does not
// matter; a texture's reference does not enter, its scale and offset do.
Hash128 ComputeMaterialHash(const Material* material);
// The same over only the properties the material's meta pass reads, with the pass's serial after
// the keywords; the zero hash without a meta pass.
Hash128 ComputeMetaPassMaterialHash(const Material* material);
// The material's hash into which the quantized sun direction is chained: (0, 0, -1) under the sun's
// transform, or as it stands without a sun.
Hash128 ComputeSunAndMaterialHash(const Material* material);
// Everything the environment lighting depends on in the current render settings: the skybox
// material, the sun and the intensity in skybox mode, the three linear colours in trilight mode,
// else the linear sky colour when it is not black; then the mode and a fixed word.
Hash128 ComputeEnvironmentHash();
// The skybox part alone (sun, skybox material or none, intensity), without the mode.
Hash128 ComputeSkyboxAmbientHash();
// Zero without a skybox material; else the sun-and-material hash with the default reflection
// resolution's own hash chained in.
Hash128 ComputeSkyboxReflectionHash();
