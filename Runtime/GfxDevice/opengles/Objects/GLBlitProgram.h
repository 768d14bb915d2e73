#pragma once
// GLBlitProgram: copies a rectangle of a texture into the bound framebuffer by drawing one
// triangle that covers the viewport with a small GLSL program made for the context level, with an
// optional linear-to-sRGB conversion. Each framebuffer manager owns one (programs are built per
// context) and builds it on first use. No vertical flip: texture row 0 lands on viewport row 0.
//
// Device thread with the owning context current.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxDeviceGLES;
class GLStateCache;

enum
{
    kGLBlitSourceCapacity = 1024,
};

// The vertex and fragment sources of a variant (0 opaque: alpha 1; 1 the texel as it is) for the
// context level; false when a source does not fit the capacity.
bool BuildBlitProgramSources(int contextLevel, int variant, bool toSRGB, char (&vertex)[kGLBlitSourceCapacity],
                             char (&fragment)[kGLBlitSourceCapacity]);

class GLBlitProgram
{
public:
    // Building and drawing go through the device, which lies above the GL layer this class belongs
    // to: they are defined inline in the device's GLBlitProgramDevice.h, which its users include.
    // Builds the program once: later calls keep the first variant. True when a program exists.
    // The render states are made even when the build failed.
    inline bool Create(GfxDeviceGLES& device, int variant, bool toSRGB);
    // Deletes the program and its buffers and forgets every field; the next Create builds anew.
    void Destroy(GLStateCache& cache);
    // Draws the texture of the id over the viewport with texture coordinates 0..1 scaled by
    // (z, w) and offset by (x, y).
    inline void Draw(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4]);
    // The rectangle of the source (in texels of a source of the given size) into the viewport
    // rectangle; the device's viewport and scissor are restored afterwards.
    inline void DrawRegion(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, TextureID texture, int x, int y,
                           int width, int height, int viewportX, int viewportY, int viewportWidth, int viewportHeight);
    inline void DrawWhole(GfxDeviceGLES& device, TextureID texture);

    uint32_t GetProgram() const { return m_Program; }
    int GetVariant() const { return m_Variant; }
    bool IsBuilt() const { return m_Program != 0; }

private:
    // One triangle covering the viewport: x, y, u, v.
    static constexpr float kVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
    static constexpr uint16_t kIndices[3] = {0, 1, 2};

    static constexpr int kBufferTargetIndex = 0;
    static constexpr int kBufferTargetArray = 1;
    static constexpr int kStageVertex = 0;
    static constexpr int kStageFragment = 4;
    static constexpr int kTopologyTriangles = 0;

    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    int32_t m_TextureLocation = -1;
    int32_t m_UVLocation = -1;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    int m_Variant = -1;
};
