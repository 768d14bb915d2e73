// The upload of a dirty 1024 x 1024 output atlas on the OpenGL device of a private X server
// (llvmpipe), beside the driver's glTexSubImage2D of the same bytes into textures of its own (goal:
// within 1.2 times it). One small system lies in the atlas; a synchronous frame makes the kit write
// it, which marks the irradiance and directionality slots, and the frame's end uploads both. The
// anchor sends two 1024 x 1024 RGBA images too. Both finish the driver's work every iteration. Kept
// out of the program's unity units: the X server support brings Xlib's macros.

// goal BM_EnlightenRuntimeManager_UploadDirtyAtlas1024/1 <= 1.2 x BM_RawTexSubImage2DTwoAtlases1024

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Testing/GIBenchmarkObjectModule.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Testing/PrivateServerGLDevice.h"

#include <GL/glx.h>

#include <cstring>
#include <vector>

namespace atlas_upload_benchmarks
{
constexpr int kAtlasSide = 1024;
constexpr size_t kAtlasBytes = size_t(kAtlasSide) * kAtlasSide * 4;
// Irradiance and directionality.
constexpr int kSlotsPerFrame = 2;

GIKit::BaseUpdateManager* MakeInlineUpdateManager(int32_t, void*)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadedWorker = false;
    return HLRTManager::Create(properties);
}

Hash128 HashOf(uint8_t first, uint8_t tag)
{
    Hash128 hash;
    hash.hashData.bytes[0] = first;
    hash.hashData.bytes[1] = tag;
    return hash;
}

// An 8 x 8 floor system baked into the folder under the data hash, placed at the atlas's corner.
bool PutSystemInAtlas(const filetest::TemporaryFolder& folder, LightmapSettings& settings, const Hash128& dataHash,
                      const Hash128& guid)
{
    GIDataWriter::Scene scene = GIDataWriter::FloorScene(8, 8, 3);
    std::memcpy(scene.systemGuid, guid.hashData.bytes, 16);
    GIDataWriter::Files files;
    if (!GIDataWriter::Bake(scene, files))
        return false;
    const std::pair<const char*, const std::vector<uint8_t>*> kinds[] = {
        {"iws.sse", &files.iws}, {"vis", &files.vis}, {"caw", &files.caw},
        {"rsc.sse", &files.rsc}, {"rgb", &files.rgb}, {"ecm", &files.ecm}};
    for (const auto& kind : kinds)
        if (!GIDataWriter::WriteFile(folder / GetGIFilePath(dataHash, kind.first), *kind.second))
            return false;
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    mapping.Clear();
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{kAtlasSide, HashOf(0xa0, 0xee), 0});
    mapping.m_Systems.push_back(EnlightenSystemInformation{0, 0, 0, 0, 0, guid, dataHash});
    return true;
}

// The anchor: two images of their own (as the atlas's two slots own theirs) into two textures made
// once, as a program without the engine would send them.
void BM_RawTexSubImage2DTwoAtlases1024(benchmark::State& state)
{
    PrivateServerGLDevice setup;
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const std::vector<uint8_t> pixels[kSlotsPerFrame] = {std::vector<uint8_t>(kAtlasBytes, 0x5A),
                                                         std::vector<uint8_t>(kAtlasBytes, 0xA5)};
    const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
    GLuint names[kSlotsPerFrame] = {};
    gl.glGenTextures(kSlotsPerFrame, names);
    for (GLuint name : names)
    {
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kAtlasSide, kAtlasSide);
    }
    for (auto _ : state)
    {
        for (int slot = 0; slot < kSlotsPerFrame; ++slot)
        {
            gl.glBindTexture(GL_TEXTURE_2D, names[slot]);
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasSide, kAtlasSide, GL_RGBA, GL_UNSIGNED_BYTE,
                               pixels[slot].data());
        }
        gl.glFinish();
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(kSlotsPerFrame, names);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSlotsPerFrame * int64_t(kAtlasBytes));
}
BENCHMARK(BM_RawTexSubImage2DTwoAtlases1024)->Unit(benchmark::kMillisecond);

// The manager's synchronous frame over the one system, its two dirty slots uploaded at its end; with
// argument 0 the same frame without the uploads, the part of the figure that is not the upload.
void BM_EnlightenRuntimeManager_UploadDirtyAtlas1024(benchmark::State& state)
{
    const bool upload = state.range(0) != 0;
    PrivateServerGLDevice setup(true);
    if (setup.Device() == nullptr)
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    StartGIBenchmarkObjectModule();
    // The texture classes size their uploads by the device's limits, as the player copies them.
    TextureDeviceCaps& caps = GetTextureDeviceCaps();
    const TextureDeviceCaps saved = caps;
    CopyGraphicsCapsToTextureDeviceCaps();
    if (caps.maxTextureSize < kAtlasSide)
    {
        state.SkipWithError("the device cannot hold the atlas");
        caps = saved;
        return;
    }
    LightmapSettings* lightmapSettings = static_cast<LightmapSettings*>(
        Object::CreateByFactory(&g_LightmapSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SetGlobalManager(kLightmapSettingsSlot, lightmapSettings);
    GIKit::AnsiAllocator allocator(static_cast<int>(kMemGI));
    GIKit::SetAllocator(&allocator);
    {
        filetest::TemporaryFolder folder;
        const Hash128 dataHash = HashOf(1, 0x11), guid = HashOf(1, 0x66);
        GIRuntimeSettings settings;
        settings.hasLightmapSettings = true;
        settings.enableRealtimeLightmaps = true;
        EnlightenRuntimeManager manager(8, &MakeInlineUpdateManager);
        manager.RecreateUpdateManager(settings);
        KeyedRecordSet<Hash128> systems;
        systems.Append(dataHash);
        KeyedRecordSet<Hash128> noProbeSets;
        dynamic_array<GIProbeSetRange> noRanges(kMemTempAlloc);
        if (PutSystemInAtlas(folder, *lightmapSettings, dataHash, guid))
            manager.LoadGIData(folder.Path(), systems, noProbeSets, 0, noRanges, settings);
        manager.SetSynchronousMode(true);
        manager.Update(settings);
        const GLEntryPoints& gl = setup.Device()->GetStateCache().gl;
        gl.glFinish();
        const uint32_t uploadsBefore = manager.GetTextureUploadCount();
        if (manager.GetSystemCount() != 1 || uploadsBefore == 0)
            state.SkipWithError("the system did not reach the kit or its atlas was not uploaded");
        manager.SetUploadOutputTextures(upload);
        for (auto _ : state)
        {
            manager.Update(settings);
            gl.glFinish();
        }
        // Every frame must have uploaded (or none, without uploads), or the figure measures something else.
        const uint32_t expected = upload ? static_cast<uint32_t>(state.iterations()) : 0;
        if (manager.GetTextureUploadCount() - uploadsBefore != expected)
            state.SkipWithError("a frame's uploads were not the atlas's two slots");
        if (upload)
            state.SetBytesProcessed(int64_t(state.iterations()) * kSlotsPerFrame * int64_t(kAtlasBytes));
    }
    GIKit::SetAllocator(nullptr);
    SetGlobalManager(kLightmapSettingsSlot, nullptr);
    DestroyObjectNow(lightmapSettings);
    caps = saved;
}
BENCHMARK(BM_EnlightenRuntimeManager_UploadDirtyAtlas1024)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace atlas_upload_benchmarks
