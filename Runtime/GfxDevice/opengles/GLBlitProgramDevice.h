#pragma once
// The blit program's building and drawing, which go through the device's render states, viewport,
// program binding and texture records. The class belongs to the GL layer, whose framebuffer managers
// own one per context; these members are defined here, inline, so that only the device's files,
// above that layer, compile them.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBlitProgram.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"

inline bool GLBlitProgram::Create(GfxDeviceGLES& device, int variant, bool toSRGB)
{
    if (m_Program != 0)
        return true;
    GLStateCache& cache = device.GetStateCache();
    char vertexSource[kGLBlitSourceCapacity];
    char fragmentSource[kGLBlitSourceCapacity];
    if (BuildBlitProgramSources(device.GetGLCaps().contextLevel, variant, toSRGB, vertexSource, fragmentSource))
    {
        uint32_t vertex = cache.CompileShader(kStageVertex, vertexSource);
        uint32_t fragment = cache.CompileShader(kStageFragment, fragmentSource);
        // Both are checked, so that each stage's compile log is reported.
        const bool vertexCompiled = cache.CheckShaderCompiled(vertex);
        const bool fragmentCompiled = cache.CheckShaderCompiled(fragment);
        const bool compiled = vertexCompiled && fragmentCompiled;
        if (compiled)
        {
            uint32_t program = cache.CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
            cache.gl.glBindAttribLocation(program, 0, "vertex");
            cache.LinkProgram(program);
            if (cache.CheckProgramLinked(program))
            {
                m_Program = program;
                m_TextureLocation = cache.gl.glGetUniformLocation(program, "tex");
                m_UVLocation = cache.gl.glGetUniformLocation(program, "uvOffsetAndScale");
            }
        }
        cache.DeleteShader(vertex);
        cache.DeleteShader(fragment);
    }
    if (m_Program != 0)
    {
        m_Variant = variant;
        m_VertexBuffer = cache.CreateBuffer(kBufferTargetArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        m_IndexBuffer = cache.CreateBuffer(kBufferTargetIndex, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    m_DepthState = device.CreateDepthState(depth);
    const GfxStencilState stencil;
    m_StencilState = device.CreateStencilState(stencil);
    const GfxBlendState blend;
    m_BlendState = device.CreateBlendState(blend);
    GfxRasterState raster;
    raster.cullMode = 0;
    m_RasterState = device.CreateRasterState(raster);
    return m_Program != 0;
}

inline void GLBlitProgram::Draw(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4])
{
    GLStateCache& cache = device.GetStateCache();
    device.ActivateProgram(m_Program, false, 0);
    cache.SetVertexAttribute(0, m_VertexBuffer, 0, 4, 0, 4 * sizeof(float), 0);
    cache.BindElementArrayBuffer(m_IndexBuffer);
    const GLTextureRecord* record = device.FindTextureRecord(texture);
    cache.SetActiveTextureUnit(0);
    cache.BindTexture(record != nullptr ? record->name : 0, kTexDim2D);
    cache.gl.glUniform1i(m_TextureLocation, 0);
    cache.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_BlendState);
    device.SetRasterState(m_RasterState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    cache.DrawElements(kTopologyTriangles, 0, 3, 0, 1);
    cache.BindElementArrayBuffer(0);
}

inline void GLBlitProgram::DrawRegion(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, TextureID texture,
                                      int x, int y, int width, int height, int viewportX, int viewportY,
                                      int viewportWidth, int viewportHeight)
{
    const float inverseWidth = sourceWidth != 0 ? 1.0f / static_cast<float>(sourceWidth) : 0.0f;
    const float inverseHeight = sourceHeight != 0 ? 1.0f / static_cast<float>(sourceHeight) : 0.0f;
    const float uvOffsetAndScale[4] = {static_cast<float>(x) * inverseWidth, static_cast<float>(y) * inverseHeight,
                                       static_cast<float>(width) * inverseWidth, static_cast<float>(height) * inverseHeight};
    const bool scissor = device.IsScissorEnabled();
    const GfxRectInt scissorRect = device.GetScissorRect();
    const GfxRectInt viewport = device.GetViewport();
    device.SetViewport(GfxRectInt{viewportX, viewportY, viewportWidth, viewportHeight});
    device.DisableScissor();
    Draw(device, texture, uvOffsetAndScale);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

inline void GLBlitProgram::DrawWhole(GfxDeviceGLES& device, TextureID texture)
{
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, texture, whole);
}
