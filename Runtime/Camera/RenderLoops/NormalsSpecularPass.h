#pragma once
// The light pre-pass loop's base pass: every sorted opaque object with a light pre-pass sub-shader
// draws its "PREPASSBASE" passes into a fresh normals-and-specular target, while the camera
// target's depth takes the scene depth and its stencil a code per pixel (drawn, no baked lighting,
// beyond the shadow distance, the layer's bit) that the light pass tests. Objects without such a
// sub-shader go back to the loop for the forward loop; shadow receivers inside the shadow distance
// grow the receivers' bounds.
//
// Main thread; draws go to the current device in order.

#include <cstdint>

class RenderTexture;
struct LayerStencilTable;
struct LegacyDeferredLoopState;
struct MinMaxAABB;
struct RenderObject;
template<typename T> class dynamic_array;

enum
{
    // The render loop's texture slot of the normals-and-specular target.
    kNormalsSpecularTextureSlot = 7,
};

// The normals-and-specular target (owned by the loop's texture slot until the frame ends), between
// camera events 4 and 5. Objects without a light pre-pass sub-shader are appended to the leftovers
// in sorted order; receiversFound is set when one of them receives shadows inside the shadow
// distance. When the pool gives no target nothing is drawn, every object becomes a leftover and
// the answer is null.
RenderTexture* RenderNormalsSpecularPass(LegacyDeferredLoopState& loop, RenderTexture* cameraTarget,
                                         const LayerStencilTable& layerTable, dynamic_array<RenderObject>& leftovers,
                                         bool& receiversFound, MinMaxAABB& receiverBounds);
// The shader's light pre-pass sub-shader (-1 without one), unless the object names its own.
int LegacyDeferredSubShader(const RenderObject& object);
