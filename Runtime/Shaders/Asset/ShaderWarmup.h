#pragma once
// Shader warm-up: applying shader variants to the device once and drawing a degenerate triangle
// with each, so that the device prepares every program before rendering needs it. A collection
// warms up its listed variants (ShaderVariantCollection::WarmUp); WarmupAllShaders warms every
// sub-program of every loaded shader and prints one summary line.
//
// Main thread, on the calling thread's device.

#include <cstddef>
#include <cstdint>

class Pass;
class Shader;
struct ShaderPassContext;
struct VariantInfo;
struct DynamicGeometryChunk;
class DynamicGeometry;

// The clock the summary line measures with (seconds); the player installs its own. Null restores
// the default steady clock.
typedef double (*ShaderWarmupClock)();
void SetShaderWarmupClock(ShaderWarmupClock clock);

void WarmupAllShaders();

// The warm-up vertex layout: the static vertex format of channels 0x9F (position, normal, colour,
// two texture coordinates, tangent).
constexpr uint32_t kWarmupVertexChannels = 0x9F;

// Applies the pass with the variant's keywords in place of the context's and draws the chunk when
// the application gave a vertex input. Pass index 0 is handed on whatever the pass.
void WarmupVariantPass(Shader& shader, int subShaderIndex, Pass& pass, const VariantInfo& variant,
                       DynamicGeometry& geometry, const DynamicGeometryChunk& chunk, ShaderPassContext& context);

// Warms up every collection the references name, in order: references of 0 and references that
// resolve to no collection are skipped. What the graphics settings' preloaded collections go
// through once the device, the error shader and the static vertex formats exist.
void WarmUpShaderVariantCollections(const int32_t* instanceIDs, size_t count);
