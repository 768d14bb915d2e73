#pragma once
// Test support: Mesa's llvmpipe as the reference decoder of block-compressed data. A surfaceless
// EGL display with a desktop GL context is made once per program; a decode uploads the blocks as a
// compressed texture and reads the level back uncompressed, so Mesa's own software decoders answer.
// Main thread only.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

class LlvmpipeReference
{
public:
    // The one reference of the program; Ready() tells whether the context exists.
    static LlvmpipeReference& Get()
    {
        static LlvmpipeReference* reference = new LlvmpipeReference();
        return *reference;
    }

    bool Ready() const { return m_Ready; }
    const std::string& Failure() const { return m_Failure; }
    std::string Renderer() const
    {
        const GLubyte* name = m_Ready ? glGetString(GL_RENDERER) : nullptr;
        return name != nullptr ? reinterpret_cast<const char*>(name) : std::string();
    }

    // The texture format's GL name: 10-12 (S3TC, the RGBA form of DXT1), 24-27 (BPTC and RGTC).
    static GLenum InternalFormat(int textureFormat)
    {
        switch (textureFormat)
        {
            case 10: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            case 11: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            case 12: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            case 24: return GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT;
            case 25: return GL_COMPRESSED_RGBA_BPTC_UNORM;
            case 26: return GL_COMPRESSED_RED_RGTC1;
            case 27: return GL_COMPRESSED_RG_RGTC2;
            default: return 0;
        }
    }

    // width x height pixels (multiples of 4) read back as RGBA bytes or RGBA floats; empty on failure.
    std::vector<uint8_t> DecodeToBytes(int textureFormat, int width, int height, const void* blocks, size_t size)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        if (!Decode(textureFormat, width, height, blocks, size, GL_UNSIGNED_BYTE, pixels.data()))
            pixels.clear();
        return pixels;
    }

    std::vector<float> DecodeToFloats(int textureFormat, int width, int height, const void* blocks, size_t size)
    {
        std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
        if (!Decode(textureFormat, width, height, blocks, size, GL_FLOAT, pixels.data()))
            pixels.clear();
        return pixels;
    }

    // As the two above, into out, which holds width x height RGBA pixels of type (GL_UNSIGNED_BYTE or
    // GL_FLOAT); false on failure. For callers that decode many times into one buffer.
    bool Decode(int textureFormat, int width, int height, const void* blocks, size_t size, GLenum type, void* out)
    {
        const GLenum internalFormat = InternalFormat(textureFormat);
        if (!m_Ready || internalFormat == 0)
            return false;
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, static_cast<GLsizei>(size), blocks);
        if (glGetError() != GL_NO_ERROR)
            return false;
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, out);
        return glGetError() == GL_NO_ERROR;
    }

private:
    LlvmpipeReference()
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
        {
            m_Failure = "eglGetPlatformDisplayEXT is missing";
            return;
        }
        m_Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &major, &minor))
        {
            m_Failure = "no surfaceless EGL display";
            return;
        }
        if (!eglBindAPI(EGL_OPENGL_API))
        {
            m_Failure = "no desktop GL through EGL";
            return;
        }
        const EGLint attributes[] = {EGL_NONE};
        m_Context = eglCreateContext(m_Display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_Context == EGL_NO_CONTEXT || !eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context))
        {
            m_Failure = "no current GL context";
            return;
        }
        glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_Ready = glGetError() == GL_NO_ERROR;
        if (!m_Ready)
            m_Failure = "GL set-up failed";
    }

    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    GLuint m_Texture = 0;
    bool m_Ready = false;
    std::string m_Failure;
};
