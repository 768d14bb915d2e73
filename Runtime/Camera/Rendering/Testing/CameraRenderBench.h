#pragma once
// The engine the camera benchmarks share, started once per program: core classes (with lights,
// shaders, materials, meshes and textures), a 1024 x 768
// screen and the null device made current (and inside a frame).

#include <cstdint>

class Camera;
class NullGfxDevice;

NullGfxDevice* RenderBenchDevice();
// A camera on a game object with a transform at (0, 1, -10), clearing colour, depth and stencil
// to (0.2, 0.4, 0.6, 1); never destroyed.
Camera* MakeRenderBenchCamera();
// Live blocks of the heaps, summed over the memory manager's allocators but the frame allocators
// (the job and thread-stack ones, which hand a frame's memory back wholesale).
uint64_t CountLiveHeapBlocks();
