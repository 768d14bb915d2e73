// libFuzzer target of the GI data files. A scene's GI folder holds eight small files per system and
// probe set, read by the runtime's loaders and handed to the kit; whatever one of them holds, it
// must load as a failure or as data the kit refuses or solves, never crash, read past its bytes or
// allocate what a stored count claims without the bytes behind it. The first byte picks the kind
// (GIDataFuzzInput.h); the rest replaces that file of the writer's floor system in the fuzzer's
// folder. The kind is loaded alone with its loader, then the whole system and its probe set are
// loaded through the data cache and used as the runtime manager uses them: the system allocated,
// its runtime buffers made and filled, its solution space given host textures of the output the
// scene places it in, its probe set given an output of its positions, and two passes run.

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/EcmGrid.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIDataReaders.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/GIDataFuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <vector>

namespace
{
GIKit::AnsiAllocator* g_GIDataFuzzAllocator = nullptr;
GIDataWriter::Files g_GIDataFuzzFiles;
std::string g_GIDataFuzzFolder;
Hash128 g_GIDataFuzzHash;

// The output the scene places the system in: the floor's 8 x 8 texels, whatever the core claims.
constexpr int kGIDataFuzzOutputSide = 8;

class GIDataFuzzUpdater : public GIKit::IGpuTextureUpdater
{
public:
    void Release() override { delete this; }
    void* GetTexelData(int) override { return m_Texels; }
    int GetRowPitch() const override { return kGIDataFuzzOutputSide * 4; }
    int GetSlicePitch() const override { return 0; }
    int GetDepth() const override { return 1; }
    void OnOutputWritten() override {}
    void OnBeginWrite() override {}
    void OnEndWrite() override {}
    void OnDeviceLost() override {}
    bool IsFormat(int code) const override { return code == GIKit::kOutputFormatRGBA8; }
    int GetWidth() const override { return kGIDataFuzzOutputSide; }
    int GetHeight() const override { return kGIDataFuzzOutputSide; }

private:
    uint8_t m_Texels[kGIDataFuzzOutputSide * kGIDataFuzzOutputSide * 4] = {};
};

class GIDataFuzzTexture : public GIKit::IGpuTexture
{
public:
    void Release() override
    {
        m_Updater->Release();
        delete this;
    }
    GIKit::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    GIDataFuzzUpdater* m_Updater = new GIDataFuzzUpdater;
};

void GIDataFuzzQuiet(int, const char*) {}

int RemoveGIDataFuzzEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void RemoveGIDataFuzzFolder()
{
    nftw(g_GIDataFuzzFolder.c_str(), RemoveGIDataFuzzEntry, 8, FTW_DEPTH | FTW_PHYS);
}

bool PutGIDataFuzzFile(int kind, const uint8_t* data, size_t size)
{
    const std::string path = g_GIDataFuzzFolder + "/" + GetGIFilePath(g_GIDataFuzzHash, GIDataFuzz::ExtensionOf(kind));
    return GIDataWriter::WriteFile(path, std::vector<uint8_t>(data, data + size));
}

// The kind alone, through its own loader.
void LoadGIDataFuzzKind(int kind)
{
    const std::string& folder = g_GIDataFuzzFolder;
    const Hash128& hash = g_GIDataFuzzHash;
    switch (kind)
    {
        case GIDataFuzz::kInputWorkspace:
        {
            GIKit::InputWorkspace* s = nullptr;
            if (LoadInputWorkspace(&s, folder, hash))
            {
                int32_t w = 0, h = 0;
                (void)GIKit::GetTextureSize(s, &w, &h);
                float position[3], normal[3];
                for (int32_t i = 0; i < GIKit::GetNumberOfPointsInInputWorkspace(s) && i < 64; ++i)
                    (void)GIKit::GetInputWorkspaceDebugPoint(s, i, position, normal);
                GIKit::ReleaseInputWorkspace(s);
            }
            break;
        }
        case GIDataFuzz::kVisibility:
        {
            void* s = nullptr;
            if (LoadVisibilityData(&s, folder, hash))
                GIKit::ReleaseVisibilityData(s);
            break;
        }
        case GIDataFuzz::kMaterialData:
        {
            GIKit::ClusterAlbedoWorkspaceMaterialData* s = nullptr;
            if (LoadClusterAlbedoWorkspaceMaterialData(&s, folder, hash))
            {
                (void)GIKit::CalcMaterialGuidsLookupWorkspaceSize(s);
                GIKit::ReleaseMaterialData(s);
            }
            break;
        }
        case GIDataFuzz::kSystemCore:
        {
            GIKit::RadSystemCore* s = nullptr;
            if (LoadRadSystemCore(&s, folder, hash))
            {
                int32_t w = 0, h = 0;
                (void)GIKit::GetTextureSize(s, 1, &w, &h);
                GIKit::ReleaseRadSystemCore(s);
            }
            break;
        }
        case GIDataFuzz::kDirectionTexture:
        {
            GIKit::GeoRGBXTexture* s = nullptr;
            if (LoadRGBXTexture(&s, folder, hash))
                s->Release();
            break;
        }
        case GIDataFuzz::kChartGrid:
        {
            EcmGrid* s = nullptr;
            if (LoadEcmGrid(&s, folder, hash))
                EcmGrid::Destroy(s);
            break;
        }
        case GIDataFuzz::kProbeSetCore:
        {
            GIKit::RadProbeSetCore* s = nullptr;
            if (LoadRadProbeSetCore(&s, folder, hash))
                GIKit::ReleaseRadProbeSetCore(s);
            break;
        }
        default:
        {
            ProbeSetPositions* s = nullptr;
            if (LoadProbeSetPositions(&s, folder, hash))
            {
                (void)s->GetHash();
                ProbeSetPositions::Destroy(s);
            }
            break;
        }
    }
}

int32_t ProbeCountOfCore(const GIKit::RadProbeSetCore& core)
{
    GIKit::RadProbeSetCoreHeader header;
    std::memcpy(&header, core.m_Fixed, sizeof(header));
    return header.probeCount;
}

// The system and its probe set as the runtime manager loads, registers and solves them.
void UseGIDataFuzzSystem()
{
    const std::string& folder = g_GIDataFuzzFolder;
    const Hash128& hash = g_GIDataFuzzHash;
    GIDataCache cache;
    const bool systemLoaded = cache.LoadSystemInputWorkspace(folder, hash) && cache.LoadSystemVisibility(folder, hash) &&
                              cache.LoadSystemMaterialData(folder, hash) && cache.LoadSystemCore(folder, hash);
    (void)cache.LoadProbeSet(folder, hash);
    cache.CommitPending();

    GIKit::UpdateManagerProperties properties;
    GIKit::MultithreadCpuUpdateManager* manager = GIKit::MultithreadCpuUpdateManager::Create(properties);
    if (manager == nullptr)
        abort();
    RadiosityData* data = systemLoaded ? cache.FindSystem(hash) : nullptr;
    GIKit::CpuSystem* system = data != nullptr ? manager->AllocateSystem(data->inputWorkspace, data->visibilityData, 1) : nullptr;
    bool systemAdded = false;
    if (system != nullptr)
    {
        system->SetRadSystemCore(data->systemCore);
        system->SetDirectionTexture(data->rgbxTexture);
        GIKit::IGpuTexture* outputs[2] = {new GIDataFuzzTexture, new GIDataFuzzTexture};
        GIKit::SystemSolutionSpace* space = manager->AllocateSystemSolutionSpace(data->systemCore, outputs, 6);
        if (space == nullptr)
        {
            outputs[0]->Release();
            outputs[1]->Release();
        }
        else
        {
            system->SetSolutionSpace(space);
        }
        // The buffers the material rebuild fills: half-size texels drawn grey with some emission,
        // the overrides of the baked instance, then the kit's cluster buffers from them.
        int32_t w = 0, h = 0;
        if (data->GetAlbedoBuffer() != nullptr && data->GetAlbedoTextureSize(w, h) && w > 0 && h > 0)
        {
            std::memset(data->albedoTextureData, 0x80, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            std::vector<float> emission(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.25f);
            (void)GIKit::InitialiseAlbedoBufferFromTexture(data->inputWorkspace,
                                                           reinterpret_cast<const uint8_t*>(data->albedoTextureData), w,
                                                           h, data->albedoBuffer);
            (void)GIKit::InitialiseEmissiveBufferFromTexture(data->inputWorkspace, emission.data(), w, h,
                                                             data->emissiveBuffer);
            const float colour[3] = {0.5f, 0.25f, 1.0f};
            (void)GIKit::SetMaterialEmissiveColour(data->dynamicMaterialWorkspace, 5, colour);
            (void)GIKit::AddMaterialEmissionToBuffer(data->dynamicMaterialWorkspace, data->emissiveBuffer);
            (void)system->SetInputBuffers(nullptr, nullptr, data->albedoBuffer, data->emissiveBuffer, nullptr, true);
        }
        systemAdded = space != nullptr && manager->AddSystem(system);
        if (!systemAdded)
        {
            if (space != nullptr)
                manager->ReleaseSystemSolutionSpaces(&space, 1);
            system->Release();
            system = nullptr;
        }
    }
    // The scene's light probes are the positions; the core's own count must fit them.
    ProbeSetData* probeData = cache.FindProbeSet(hash);
    std::vector<float> probeOutput;
    GIKit::RadProbeSet* probeSet = nullptr;
    if (probeData != nullptr && probeData->core != nullptr && probeData->positions != nullptr)
    {
        const int32_t count = ProbeCountOfCore(*probeData->core);
        if (count > 0 && static_cast<uint32_t>(count) <= probeData->positions->GetCount())
        {
            probeOutput.assign(static_cast<size_t>(probeData->positions->GetCount()) * 27, 0.0f);
            probeSet = manager->AllocateProbeSet(probeData->core, 0, count, 9, probeOutput.data());
            if (probeSet != nullptr && !manager->AddProbeSet(probeSet))
            {
                probeSet->Release();
                probeSet = nullptr;
            }
        }
    }
    GIKit::LightRecord sun{};
    sun.m_Guid = GIKit::GeoGuid{1, 2};
    sun.m_Type = GIKit::kLightDirectional;
    const float colour[3] = {1.0f, 0.9f, 0.8f}, direction[3] = {0.0f, 0.0f, -1.0f};
    std::memcpy(sun.m_Colour, colour, sizeof(colour));
    std::memcpy(sun.m_Direction, direction, sizeof(direction));
    (void)manager->AddLight(sun);
    for (int pass = 0; pass < 2; ++pass)
        manager->Update();
    manager->FlushCommands();
    if (probeSet != nullptr)
    {
        (void)probeSet->HasOutputChanged();
        manager->RemoveProbeSet(probeSet->GetGuid());
        probeSet->Release();
    }
    if (system != nullptr)
    {
        manager->RemoveSystem(system->GetGuid());
        GIKit::SystemSolutionSpace* space = system->GetSolutionSpace();
        manager->ReleaseSystemSolutionSpaces(&space, 1);
        system->Release();
    }
    manager->ShutdownWorker();
    manager->Release();
    cache.UnloadSystem(hash);
    cache.UnloadProbeSet(hash);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    CreateFileSystem();
    g_GIDataFuzzAllocator = new GIKit::AnsiAllocator(static_cast<int>(kMemGI));
    GIKit::SetAllocator(g_GIDataFuzzAllocator);
    GIKit::SetLogHandler(&GIDataFuzzQuiet);
    if (!GIDataFuzz::BakeSystem(g_GIDataFuzzFiles))
        abort();
    char folder[] = "/tmp/gi-data-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    g_GIDataFuzzFolder = folder;
    atexit(RemoveGIDataFuzzFolder);
    for (int i = 0; i < 16; ++i)
        g_GIDataFuzzHash.hashData.bytes[i] = static_cast<uint8_t>(0x40 + i);
    for (int kind = 0; kind < GIDataFuzz::kKindCount; ++kind)
    {
        const std::vector<uint8_t>& bytes = GIDataFuzz::BytesOf(g_GIDataFuzzFiles, kind);
        if (!PutGIDataFuzzFile(kind, bytes.data(), bytes.size()))
            abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int kind = data[0] % GIDataFuzz::kKindCount;
    if (!PutGIDataFuzzFile(kind, data + 1, size - 1))
        abort();
    LoadGIDataFuzzKind(kind);
    UseGIDataFuzzSystem();
    // The other inputs find the writer's file of this kind again.
    const std::vector<uint8_t>& bytes = GIDataFuzz::BytesOf(g_GIDataFuzzFiles, kind);
    if (!PutGIDataFuzzFile(kind, bytes.data(), bytes.size()))
        abort();
    // Every kit object went back through its allocator.
    if (g_GIDataFuzzAllocator->GetLiveAllocationCount() != 0)
        abort();
    return 0;
}
