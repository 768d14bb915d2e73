// goal BM_DeviceUploadTexture2DChain <= 1.5 x BM_RawChainWithStorageParameters
// goal BM_DrawLongFootprint_Anisotropy9 <= 1.5 x BM_DrawLongFootprint_Anisotropy1

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
constexpr int kUploadSide = 2048;
constexpr int kUploadLevels = 12;

std::vector<uint8_t> UploadChain()
{
    size_t bytes = 0;
    for (int level = 0; level < kUploadLevels; ++level)
    {
        const size_t side = static_cast<size_t>(kUploadSide >> level);
        bytes += side * side * 4;
    }
    return std::vector<uint8_t>(bytes, 0x5A);
}

// Immutable storage and one sub-image per level straight to the driver; with the parameters the
// device sets before storage (filters, base and maximum level) when asked.
void RunRawChain(benchmark::State& state, bool storageParameters)
{
    PrivateServerGLDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const std::vector<uint8_t> chain = UploadChain();
    // The driver's functions themselves, as the device looked them up.
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    for (auto _ : state)
    {
        GLuint name = 0;
        gl.glGenTextures(1, &name);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        if (storageParameters)
        {
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kUploadLevels - 1);
        }
        gl.glTexStorage2D(GL_TEXTURE_2D, kUploadLevels, GL_RGBA8, kUploadSide, kUploadSide);
        const uint8_t* pixels = chain.data();
        for (int level = 0; level < kUploadLevels; ++level)
        {
            const int side = kUploadSide >> level;
            gl.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            pixels += static_cast<size_t>(side) * side * 4;
        }
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glDeleteTextures(1, &name);
        gl.glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.size()));
}

// The anchor.
void BM_RawTexStorageAndSubImageChain(benchmark::State& state)
{
    RunRawChain(state, false);
}
BENCHMARK(BM_RawTexStorageAndSubImageChain)->Unit(benchmark::kMillisecond);

// The anchor with the device's storage parameters: what the driver charges for them.
void BM_RawChainWithStorageParameters(benchmark::State& state)
{
    RunRawChain(state, true);
}
BENCHMARK(BM_RawChainWithStorageParameters)->Unit(benchmark::kMillisecond);

// The device's slot: record, storage, swizzle and format decisions, the same GL calls.
void BM_DeviceUploadTexture2DChain(benchmark::State& state)
{
    PrivateServerGLDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    GfxDeviceGLES& device = *setup.Device();
    const std::vector<uint8_t> chain = UploadChain();
    for (auto _ : state)
    {
        device.UploadTexture2D(900, 2, chain.data(), static_cast<int>(chain.size()), kUploadSide, kUploadSide, 4,
                               kUploadLevels, 1, 0, 0);
        device.DeleteTexture(900);
        device.GetStateCache().gl.glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chain.size()));
}
BENCHMARK(BM_DeviceUploadTexture2DChain)->Unit(benchmark::kMillisecond);

// A sliver of a triangle four pixels tall across a window of 512 x 64 whose texture coordinate
// runs over a hundred repeats of the texture from its lower edge to its upper one: each of its
// pixels covers 25 texture heights, as a pixel of a face seen nearly edge-on does. The texture (64 x
// 64, its whole mip chain) takes its parameters from the device as an engine texture asks them:
// trilinear, repeating, at the anisotropy given (9 is the quality levels' forced minimum). A driver
// that sums every texel under the footprint pays for its length: llvmpipe took thirty times as
// long at 9 as at 1, and such pixels held one frame of a scene of animated rigs for 100 to 200 ms.
// The rasteriser's threads do the work: the rows are timed by the wall clock.
void RunLongFootprint(benchmark::State& state, int anisotropy)
{
    PrivateServerGLDevice setup(false, 512, 64);
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    GfxDeviceGLES& device = *setup.Device();
    const GLEntryPoints& gl = device.GetStateCache().gl;
    constexpr int kSide = 64;
    constexpr int kLevels = 7;
    std::vector<uint8_t> chain;
    for (int level = 0; level < kLevels; ++level)
    {
        const int side = kSide >> level;
        for (int texel = 0; texel < side * side; ++texel)
        {
            const bool on = (((texel % side) / 4 + (texel / side) / 4) & 1) != 0;
            chain.insert(chain.end(), {static_cast<uint8_t>(on ? 230 : 40), 120, 60, 255});
        }
    }
    const TextureID texture = 901;
    device.UploadTexture2D(texture, 2, chain.data(), static_cast<int>(chain.size()), kSide, kSide, 4, kLevels, 0, 0, 0);
    device.SetTextureParams(texture, 2, 2, 0, anisotropy, 0.0f, true, 0, 0);

    const char* vertexSource = "#version 330 core\n"
                               "layout(location = 0) in vec2 position;\n"
                               "layout(location = 1) in vec2 uv;\n"
                               "out vec2 texcoord;\n"
                               "void main() { texcoord = uv; gl_Position = vec4(position, 0.0, 1.0); }\n";
    const char* fragmentSource = "#version 330 core\n"
                                 "in vec2 texcoord;\n"
                                 "uniform sampler2D albedo;\n"
                                 "out vec4 colour;\n"
                                 "void main() { colour = texture(albedo, texcoord); }\n";
    const GLuint program = gl.glCreateProgram();
    for (const auto& [kind, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexSource},
                                       std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragmentSource}})
    {
        const GLuint shader = gl.glCreateShader(kind);
        gl.glShaderSource(shader, 1, &source, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
        gl.glDeleteShader(shader);
    }
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        state.SkipWithError("the sampling program does not link");
        return;
    }
    // Four pixels of 64 are an eighth of the clip space's height; the coordinate runs over 100.
    const float sliver[] = {-0.9f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 1.0f, 0.0f, 0.9f, 0.125f, 1.0f, 100.0f};
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(sliver), sliver, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    gl.glUseProgram(program);
    gl.glUniform1i(gl.glGetUniformLocation(program, "albedo"), 0);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, device.FindTextureRecord(texture)->name);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, 512, 64);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glFinish();
    for (auto _ : state)
    {
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glFinish();
    }
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteBuffers(1, &buffer);
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
    device.DeleteTexture(texture);
}

// The anchor: the same pixels sampled without anisotropy.
void BM_DrawLongFootprint_Anisotropy1(benchmark::State& state)
{
    RunLongFootprint(state, 1);
}
BENCHMARK(BM_DrawLongFootprint_Anisotropy1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DrawLongFootprint_Anisotropy9(benchmark::State& state)
{
    RunLongFootprint(state, 9);
}
BENCHMARK(BM_DrawLongFootprint_Anisotropy9)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace
