#pragma once
// What the player's display tests share: a shader of their own loaded as an asset once the level is
// loaded (or one of a single pass made from a GLSL program), the player played windowed in a child of the test program, that child started on a
// private display with the swap counter preloaded, and the pixels the counter read before each swap.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace PlayerDisplayTestSupport
{
// The stored shader written and read back as a loaded asset on the player's device; null when the
// bytes did not write or read back whole.
inline Shader* LoadStoredShaderAsset(StoredShader& stored)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    stored.Transfer(writer);
    if (!writer.GetCachedWriter().CompleteWriting())
        return nullptr;
    Shader* shader =
        static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadInByteOrder(*shader, false, bytes, kMemTempAlloc) != bytes.size())
        return nullptr;
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

// A shader of one sub-shader with one pass over positions and first texture coordinates, drawn by
// one GLSL program (OpenGL core) with these globals and bindings.
struct OnePassShader
{
    const char* name = nullptr;
    const char* program = nullptr;
    std::vector<SubProgramBlobParameter> globals;
    std::vector<SubProgramBlobBinding> bindings;
    // The pass's "LightMode" tag; none makes it an "Always" pass.
    const char* lightMode = nullptr;
    // Depth test less-or-equal with writes and back faces culled, as the sample's shaders draw;
    // else always passing, without writes or culling (a picture laid over the frame).
    bool depthTested = true;
    // A "_MainTex" texture property (white by default), for a blit's source.
    bool mainTexture = false;
    // The sub-shader's "RenderType" tag "Opaque".
    bool opaque = false;
};

inline Shader* LoadOnePassShader(const OnePassShader& description)
{
    constexpr int32_t kGLSLProgramType = 6;
    constexpr uint32_t kOpenGLCorePlatform = 15;
    constexpr uint32_t kChannels[] = {0, 3}; // positions, first texture coordinates
    constexpr int kStages[] = {1, 2};        // vertex, fragment
    StoredShader shader;
    shader.name.assign(description.name);
    shader.form.m_Name.assign(description.name);
    if (description.mainTexture)
        shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Texture", dynamic_array<InlineString>(kMemTempAlloc),
                                                  "white", 2);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.zTest = SerializedShaderFloatValue(description.depthTested ? 4 : 8);
    pass.m_State.zWrite = SerializedShaderFloatValue(description.depthTested ? 1 : 0);
    pass.m_State.culling = SerializedShaderFloatValue(description.depthTested ? 2 : 0);
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    pass.m_State.stencilReadMask = SerializedShaderFloatValue(255);
    pass.m_State.stencilWriteMask = SerializedShaderFloatValue(255);
    if (description.lightMode != nullptr)
        pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID(description.lightMode);
    pass.m_ProgramMask = (1u << kStages[0]) | (1u << kStages[1]);
    for (int stage : kStages)
    {
        SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        subProgram.m_BlobIndex = 0;
        subProgram.m_GpuProgramType = kGLSLProgramType;
        for (uint32_t channel : kChannels)
            subProgram.m_Channels.Bind(static_cast<int32_t>(channel), static_cast<int32_t>(channel));
    }
    if (description.opaque)
        subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    SubProgramBlobDescription blob;
    blob.programType = kGLSLProgramType;
    blob.code = description.program;
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    globals.parameters = description.globals;
    blob.constantBuffers.push_back(globals);
    blob.bindings = description.bindings;
    for (uint32_t channel : kChannels)
        blob.channels.emplace_back(channel, channel);
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData({WriteSubProgramBlob(blob)}));
    return LoadStoredShaderAsset(shader);
}

// Plays the game of program in a window of width x height with the threading switch, then ends the
// process: "<prefix>|exit <code>" on stdout, status 0 only when the player returned 0. The sample's
// script quits after 30 frames, enough for a render thread's frames behind and the scene to settle:
// its three seconds would only draw the same picture again. The player runs once per process, so
// only a child of the test program calls this.
[[noreturn]] inline void PlayWindowedAndExit(const std::string& program, int width, int height,
                                             const char* threading, const char* prefix)
{
    InstallLinuxPlayerWindow();
    std::vector<std::string> switches = {program, "-logfile", "-", "-screen-width", std::to_string(width),
                                         "-screen-height", std::to_string(height), "-screen-fullscreen", "0",
                                         threading != nullptr ? threading : "-force-gfx-direct",
                                         "-sampleFramesBeforeQuit", "30"};
    std::vector<char*> arguments;
    for (std::string& s : switches)
        arguments.push_back(s.data());
    arguments.push_back(nullptr);
    const int exitCode = PlayerMain(static_cast<int>(switches.size()), arguments.data());
    printf("%s|exit %d\n", prefix, exitCode);
    fflush(stdout);
    _exit(exitCode == 0 ? 0 : 1);
}

// The child that filter selects, on the display, with the swap counter preloaded: it writes its
// counts below folder and the five pixels it reads before each swap (centre, then the four corners)
// to pixelsFile. The environment pairs are set in the child beside those. Every GL fault the
// driver reported in the child fails the calling test.
inline ChildProcessResult RunChildWithSwapCounter(const char* childVariable, const char* filter, const char* display,
                                                  const std::string& folder, const std::string& pixelsFile,
                                                  std::vector<std::pair<std::string, std::string>> environment)
{
    const char* sanitizer = getenv("ASAN_OPTIONS");
    // The sanitizer runtime would refuse to follow the preloaded counter.
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    environment.push_back({"LD_PRELOAD", ZANTH_SWAP_COUNTER_LIBRARY_PATH});
    environment.push_back({"ASAN_OPTIONS", options});
    environment.push_back({"ZANTH_SWAP_COUNT_FILE", folder + "/swaps.txt"});
    environment.push_back({"ZANTH_SWAP_PIXELS_FILE", pixelsFile});
    // The player's GL faults fail the test that watched it, as a test window's own do.
    const std::string messagesFile = folder + "/gl-messages.txt";
    unlink(messagesFile.c_str());
    environment.push_back({"ZANTH_SWAP_GL_MESSAGES_FILE", messagesFile});
    // The player starts the object model itself: an environment's start before it would number the
    // classes without the modules', which the player's start then numbers anew.
    environment.push_back({kChildStartsEngineVariable, "1"});
    ChildProcessResult result = RunThisTestProgramInChild(childVariable, filter, display, environment);
    std::istringstream messages(ReadWholeFileForTest(messagesFile));
    for (std::string line; std::getline(messages, line);)
        ADD_FAILURE() << "GL debug output in the player (" << filter << "): " << line;
    return result;
}

// The five pixels the swap counter read before each swap, one line a swap without its number.
inline std::vector<std::string> SwapPixels(const std::string& file)
{
    std::istringstream lines(ReadWholeFileForTest(file));
    std::vector<std::string> swaps;
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            swaps.push_back(line.substr(space + 1));
    }
    return swaps;
}
} // namespace PlayerDisplayTestSupport
