// The runtime manager's systems: registration from the scene mapping's lists, their outputs placed
// in shared atlases (users counted, textures uploaded when a pass wrote them, released once unused),
// the dynamic lightmap table, and the failures that leave a system out.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/Testing/RecordingUpdateManager.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/GIMessages.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Tools/GIDataWriter/GIDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
const bool g_SystemsTestClasses = (AddCoreClassHookInstallerForTests(&InstallTextureClassHooks),
                                   AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks), true);

// The player's update manager makes atlased systems; so does the recording one here.
class RecordingAtlasManager : public GIKit::RecordingUpdateManager
{
public:
    using RecordingUpdateManager::RecordingUpdateManager;

protected:
    GIKit::CpuSystem* CreateSystem() override { return AtlasedSystem::Create(); }
};

GIKit::BaseUpdateManager* MakeRecordingAtlasManager(int32_t, void* made)
{
    GIKit::UpdateManagerProperties properties;
    auto* manager = new RecordingAtlasManager(properties);
    static_cast<std::vector<GIKit::RecordingUpdateManager*>*>(made)->push_back(manager);
    return manager;
}

Hash128 HashOf(uint8_t first, uint8_t tag)
{
    Hash128 hash;
    hash.hashData.bytes[0] = first;
    hash.hashData.bytes[1] = tag;
    return hash;
}

struct SystemPlacement
{
    Hash128 dataHash;
    Hash128 guid;
    int32_t atlasIndex;
    int32_t x, y;
};

class EnlightenRuntimeSystemsTest : public LightingTestFixtures::LightingTest
{
protected:
    EnlightenRuntimeSystemsTest() : m_Allocator(static_cast<int>(kMemGI)) {}
    void SetUp() override
    {
        LightingTest::SetUp();
        CreateFileSystem();
        GIKit::SetAllocator(&m_Allocator);
        m_Settings.hasLightmapSettings = true;
        m_Settings.enableRealtimeLightmaps = true;
        m_LightmapSettings = static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
        SetGlobalManager(kLightmapSettingsSlot, m_LightmapSettings);
        m_Manager = new EnlightenRuntimeManager(8, &MakeRecordingAtlasManager, &m_Made);
    }
    void TearDown() override
    {
        delete m_Manager;
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetAllocator(nullptr);
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        DestroyFileSystem();
        LightingTest::TearDown();
    }

    // A system of one 8 by 8 quad (its output that size) baked under the data hash with its GUID.
    void PutSystem(const Hash128& dataHash, const Hash128& guid)
    {
        GIDataWriter::Scene scene = GIDataWriter::FloorScene(8, 8, 3);
        std::memcpy(scene.systemGuid, guid.hashData.bytes, 16);
        GIDataWriter::Files files;
        ASSERT_TRUE(GIDataWriter::Bake(scene, files));
        const std::pair<const char*, const std::vector<uint8_t>*> kinds[] = {
            {"iws.sse", &files.iws}, {"vis", &files.vis}, {"caw", &files.caw},
            {"rsc.sse", &files.rsc}, {"rgb", &files.rgb}, {"ecm", &files.ecm}};
        for (const auto& kind : kinds)
            ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(dataHash, kind.first), *kind.second));
    }
    // The scene mapping: atlases of the given sizes (hashes 0xa0 + index), systems placed in them.
    void Map(std::initializer_list<int32_t> atlasSizes, std::initializer_list<SystemPlacement> systems)
    {
        EnlightenSceneMapping& mapping = m_LightmapSettings->GetEnlightenSceneMapping();
        mapping.Clear();
        int32_t index = 0;
        for (int32_t size : atlasSizes)
            mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{size, AtlasHash(index++), -1});
        index = 0;
        for (const SystemPlacement& p : systems)
        {
            mapping.m_Systems.push_back(EnlightenSystemInformation{0, 0, p.atlasIndex, p.x, p.y, p.guid, p.dataHash});
            if (mapping.m_SystemAtlases[p.atlasIndex].firstSystemId < 0)
                mapping.m_SystemAtlases[p.atlasIndex].firstSystemId = index;
            ++index;
        }
    }
    static Hash128 AtlasHash(int32_t index) { return HashOf(static_cast<uint8_t>(0xa0 + index), 0xee); }
    // Renderer 55 in the first system, its instance the baked quad's (3), so that it takes emission.
    void MapBakedQuadsRenderer()
    {
        EnlightenSceneMapping& mapping = m_LightmapSettings->GetEnlightenSceneMapping();
        mapping.m_Systems[0].rendererSize = 1;
        Hash128 instance;
        instance.hashData.u64[0] = 3;
        mapping.m_Renderers.push_back(EnlightenRendererInformation{55, Vector4f(1, 1, 0, 0), 0, instance});
        mapping.BuildRendererLookup();
    }
    void Load(std::initializer_list<Hash128> systems)
    {
        KeyedRecordSet<Hash128> list;
        for (const Hash128& hash : systems)
            list.Append(hash);
        KeyedRecordSet<Hash128> noProbeSets;
        dynamic_array<GIProbeSetRange> noRanges(kMemTempAlloc);
        m_Manager->LoadGIData(m_Folder.Path(), list, noProbeSets, 0, noRanges, m_Settings);
    }
    GIKit::RecordingUpdateManager& Kit() { return *m_Made.back(); }
    int32_t Users(int32_t atlas) const
    {
        const GIAtlasRecord* record = m_Manager->FindAtlas(AtlasHash(atlas));
        return record != nullptr ? record->userCount.load() : -1;
    }
    static const uint8_t* Texels(Texture2D* texture)
    {
        return texture != nullptr && texture->GetTexData() != nullptr
                   ? static_cast<const uint8_t*>(texture->GetTexData()->GetData())
                   : nullptr;
    }

    GIKit::AnsiAllocator m_Allocator;
    filetest::TemporaryFolder m_Folder;
    GIRuntimeSettings m_Settings;
    LightmapSettings* m_LightmapSettings = nullptr;
    std::vector<GIKit::RecordingUpdateManager*> m_Made;
    EnlightenRuntimeManager* m_Manager = nullptr;
};

TEST_F(EnlightenRuntimeSystemsTest, TwoSystemsShareAnAtlasThatOutlivesOneAndGoesWithBoth)
{
    const Hash128 a = HashOf(1, 0x11), b = HashOf(2, 0x11);
    const Hash128 ga = HashOf(1, 0x66), gb = HashOf(2, 0x66);
    PutSystem(a, ga);
    PutSystem(b, gb);
    Map({32}, {{a, ga, 0, 0, 0}, {b, gb, 0, 16, 8}});
    Load({a, b});
    GIKit::RecordingUpdateManager& kit = Kit();
    EXPECT_EQ(2, kit.Count("AllocateSystem"));
    EXPECT_EQ(2, kit.Count("AddSystem"));
    EXPECT_EQ(2, kit.Count("AllocateSystemSolutionSpace"));
    ASSERT_EQ(2u, m_Manager->GetSystemCount());
    EXPECT_EQ(1u, m_Manager->GetAtlasCount());
    EXPECT_EQ(4, Users(0));
    EXPECT_TRUE(m_Manager->GetPendingMaterialSystems().Contains(ga));
    EXPECT_TRUE(m_Manager->GetPendingMaterialSystems().Contains(gb));
    EXPECT_TRUE(m_Manager->IsSystemRegistered(a));
    EXPECT_FALSE(m_Manager->IsSystemRegistered(HashOf(9, 0x11)));
    // The kit's refresh follows the batch.
    size_t lastAdd = 0;
    for (size_t i = 0; i < kit.calls.size(); ++i)
        lastAdd = kit.calls[i] == "AddSystem" ? i : lastAdd;
    bool refreshAfter = false;
    for (size_t i = lastAdd; i < kit.calls.size(); ++i)
        refreshAfter = refreshAfter || kit.calls[i] == "Refresh";
    EXPECT_TRUE(refreshAfter);

    Texture2D* irradiance = m_Manager->GetSystemOutputTexture(a, 0);
    ASSERT_NE(nullptr, irradiance);
    EXPECT_EQ(irradiance, m_Manager->GetSystemOutputTexture(b, 0));
    EXPECT_STREQ(kGIAtlasIrradianceName, irradiance->GetName());
    EXPECT_EQ(32, irradiance->GetDataWidth());
    Texture2D* directionality = m_Manager->GetSystemOutputTexture(b, 2);
    ASSERT_NE(nullptr, directionality);
    EXPECT_STREQ(kGIAtlasDirectionalityName, directionality->GetName());
    // The precomputed directionality lands at each system's place in the atlas; around it stays zero.
    const uint8_t* texels = Texels(directionality);
    ASSERT_NE(nullptr, texels);
    const GIKit::GeoRGBXTexture* rgbx = m_Manager->GetDataStore().FindSystem(b)->rgbxTexture;
    ASSERT_NE(nullptr, rgbx);
    ASSERT_EQ(8, rgbx->GetWidth());
    const uint8_t* row0 = rgbx->GetTexels();
    ASSERT_TRUE(std::any_of(row0, row0 + 8 * 4, [](uint8_t v) { return v != 0; }));
    EXPECT_EQ(0, std::memcmp(row0, texels + (8 * 32 + 16) * 4, 8 * 4));
    EXPECT_EQ(0, std::memcmp(row0, texels, 8 * 4));
    const uint8_t zeros[4] = {};
    EXPECT_EQ(0, std::memcmp(zeros, texels + (31 * 32 + 31) * 4, 4));

    const int32_t irradianceID = irradiance->GetInstanceID();
    Load({b});
    EXPECT_EQ(1, kit.Count("RemoveSystem"));
    EXPECT_EQ(1, kit.Count("ReleaseSystemSolutionSpaces"));
    EXPECT_EQ(2, Users(0));
    EXPECT_EQ(nullptr, m_Manager->GetDataStore().FindSystem(a));
    m_Manager->Update(m_Settings);
    EXPECT_EQ(1u, m_Manager->GetAtlasCount());

    Load({});
    EXPECT_EQ(0, Users(0));
    m_Manager->Update(m_Settings);
    EXPECT_EQ(0u, m_Manager->GetAtlasCount());
    EXPECT_EQ(nullptr, Object::FindByInstanceID(irradianceID));
}

TEST_F(EnlightenRuntimeSystemsTest, APassMarksTheAtlasAndTheFrameUploadsItOnce)
{
    RecordingTextureDevice device;
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    PutSystem(a, ga);
    Map({16}, {{a, ga, 0, 8, 8}});
    Load({a});
    Texture2D* irradiance = m_Manager->GetSystemOutputTexture(a, 0);
    Texture2D* directional = m_Manager->GetSystemOutputTexture(a, 1);
    ASSERT_NE(nullptr, irradiance);
    ASSERT_NE(nullptr, directional);
    EXPECT_NE(irradiance, directional);
    auto uploadsOf = [&](Texture2D* texture) {
        int n = 0;
        for (const auto& upload : device.uploads)
            n += upload.textureID == texture->GetTextureID() ? 1 : 0;
        return n;
    };
    const int irradianceBefore = uploadsOf(irradiance), directionalBefore = uploadsOf(directional);
    // The first pass writes every system (the refresh after registration).
    m_Manager->Update(m_Settings);
    EXPECT_EQ(1u, m_Manager->GetTextureUploadCount());
    EXPECT_EQ(irradianceBefore + 1, uploadsOf(irradiance));
    EXPECT_EQ(directionalBefore + 1, uploadsOf(directional));
    EXPECT_FALSE(m_Manager->FindAtlas(AtlasHash(0))->dirty[0].load());

    // Once the refresh has run out and nothing changes, the kit writes nothing and nothing uploads.
    for (int pass = 0; pass < 8; ++pass)
        m_Manager->Update(m_Settings);
    const uint32_t settled = m_Manager->GetTextureUploadCount();
    m_Manager->Update(m_Settings);
    EXPECT_EQ(settled, m_Manager->GetTextureUploadCount());
    // A forced pass writes again, and without uploading the frame leaves the marks for later.
    m_Manager->SetUploadOutputTextures(false);
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update(m_Settings);
    EXPECT_EQ(settled, m_Manager->GetTextureUploadCount());
    EXPECT_TRUE(m_Manager->FindAtlas(AtlasHash(0))->dirty[0].load());
    m_Manager->SetUploadOutputTextures(true);
    m_Manager->SetSynchronousMode(false);
    m_Manager->Update(m_Settings);
    EXPECT_EQ(settled + 1, m_Manager->GetTextureUploadCount());
}

TEST_F(EnlightenRuntimeSystemsTest, UpdateUntilReadySolvesAndUploadsEverySystemAndStopsWhenNoPassRuns)
{
    RecordingTextureDevice device;
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    PutSystem(a, ga);
    Map({16}, {{a, ga, 0, 8, 8}});
    Load({a});
    EXPECT_FALSE(m_Manager->AreAllSystemsReady());
    // Real-time GI off runs no pass: the wait gives up rather than spinning.
    const uint64_t before = m_Manager->GetUpdateCount();
    m_Manager->UpdateUntilReady(GIRuntimeSettings());
    EXPECT_EQ(before, m_Manager->GetUpdateCount());
    EXPECT_FALSE(m_Manager->AreAllSystemsReady());

    m_Manager->UpdateUntilReady(m_Settings);
    EXPECT_TRUE(m_Manager->AreAllSystemsReady());
    EXPECT_GT(m_Manager->GetUpdateCount(), before);
    EXPECT_FALSE(m_Manager->GetSynchronousMode());
    EXPECT_FALSE(m_Manager->FindAtlas(AtlasHash(0))->dirty[0].load());
    EXPECT_LE(1u, m_Manager->GetTextureUploadCount());

    // A pass that writes without uploading leaves the system waiting for its upload.
    m_Manager->SetUploadOutputTextures(false);
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update(m_Settings);
    EXPECT_FALSE(m_Manager->AreAllSystemsReady());
    m_Manager->UpdateUntilReady(m_Settings);
    EXPECT_TRUE(m_Manager->GetSynchronousMode());
    m_Manager->SetUploadOutputTextures(true);
    m_Manager->UpdateUntilReady(m_Settings);
    EXPECT_TRUE(m_Manager->AreAllSystemsReady());
}

TEST_F(EnlightenRuntimeSystemsTest, DynamicLightmapsAreOneEntryPerAtlasFromItsFirstSystem)
{
    const Hash128 a = HashOf(1, 0x11), b = HashOf(2, 0x11), missing = HashOf(3, 0x11);
    const Hash128 ga = HashOf(1, 0x66), gb = HashOf(2, 0x66), gm = HashOf(3, 0x66);
    PutSystem(a, ga);
    PutSystem(b, gb);
    // Atlas 0 holds a and b, atlas 1 only a system without data.
    Map({32, 16}, {{a, ga, 0, 0, 0}, {b, gb, 0, 8, 0}, {missing, gm, 1, 0, 0}});
    LogCapture log;
    Load({a, b, missing});
    EXPECT_TRUE(log.Contains(FormatString(kGISystemLoadFailedFormat, BytesToHexStringPrintf(missing).c_str())));
    EXPECT_EQ(1, log.Count(FormatString(kGIOutputMissingFormat, BytesToHexStringPrintf(gm).c_str(),
                                        BytesToHexStringPrintf(missing).c_str())));
    SharedLightmapData* data = m_LightmapSettings->AcquireSharedLightmapData();
    ASSERT_EQ(2, data->m_RealtimeCount);
    // Device texture ids, as the render loops bind them; black for the atlas without output.
    const uint32_t black = GetTextureIDOrBlack(nullptr);
    EXPECT_EQ(m_Manager->GetSystemOutputTexture(a, 0)->GetTextureID(), data->m_Realtime[0].lightmap);
    EXPECT_EQ(m_Manager->GetSystemOutputTexture(b, 1)->GetTextureID(), data->m_Realtime[0].directionality);
    EXPECT_EQ(GetTextureIDOrBlack(m_Manager->GetSystemOutputTexture(a, 2)), data->m_Realtime[0].normal);
    EXPECT_NE(data->m_Realtime[0].lightmap, data->m_Realtime[0].directionality);
    EXPECT_EQ(black, data->m_Realtime[1].lightmap);
    EXPECT_EQ(black, data->m_Realtime[1].directionality);
    EXPECT_EQ(black, data->m_Realtime[1].normal);
    data->Release();
}

TEST_F(EnlightenRuntimeSystemsTest, ASystemPlacedPastItsAtlasEdgeIsRefusedBeforeTheKitWritesThere)
{
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    const Hash128 b = HashOf(2, 0x11), gb = HashOf(2, 0x66);
    PutSystem(a, ga);
    PutSystem(b, gb);
    // An 8-texel output at 12 in a 16-texel atlas would write four texels past each row, and past
    // the pixels' end on the last rows; b has no atlas at all.
    Map({16}, {{a, ga, 0, 12, 12}});
    LogCapture log;
    Load({a, b});
    EXPECT_TRUE(log.Contains(FormatString(kGIOutputMissingFormat, BytesToHexStringPrintf(ga).c_str(),
                                          BytesToHexStringPrintf(a).c_str())));
    EXPECT_TRUE(log.Contains(FormatString(kGISystemSolutionSpaceFailedFormat, BytesToHexStringPrintf(a).c_str())));
    EXPECT_TRUE(log.Contains(FormatString(kGISystemSolutionSpaceFailedFormat, BytesToHexStringPrintf(b).c_str())));
    EXPECT_EQ(0u, m_Manager->GetSystemCount());
    EXPECT_TRUE(m_Manager->GetRegisteredSystems().empty());
    // The refused system gave its uses of the atlas back; a pass finds nothing to write.
    EXPECT_EQ(0, Users(0));
    m_Manager->Update(m_Settings);
    EXPECT_EQ(0u, m_Manager->GetAtlasCount());
    // A later list that differs tries it again.
    Map({16}, {{a, ga, 0, 8, 8}});
    Load({a});
    EXPECT_EQ(1u, m_Manager->GetSystemCount());
}

TEST_F(EnlightenRuntimeSystemsTest, RebuiltUpdateManagerGetsNewSystemsOverTheSameAtlas)
{
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    PutSystem(a, ga);
    Map({16}, {{a, ga, 0, 0, 0}});
    Load({a});
    const int32_t irradianceID = m_Manager->GetSystemOutputTexture(a, 0)->GetInstanceID();
    GIRuntimeSettings all = m_Settings;
    all.runtimeCPUUsage = 100;
    m_Manager->Update(all);
    ASSERT_EQ(2u, m_Made.size());
    EXPECT_EQ(1, Kit().Count("AddSystem"));
    EXPECT_EQ(1u, m_Manager->GetSystemCount());
    EXPECT_EQ(2, Users(0));
    EXPECT_EQ(irradianceID, m_Manager->GetSystemOutputTexture(a, 0)->GetInstanceID());
}
} // namespace

namespace
{
TEST_F(EnlightenRuntimeSystemsTest, DebugTexturesShowTheAtlasRegionTheSamplePointsAndTheirSizes)
{
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    PutSystem(a, ga);
    Map({16}, {{a, ga, 0, 8, 4}});
    Load({a});
    int32_t w = 0, h = 0;
    ASSERT_TRUE(m_Manager->GetGITextureSize(ga, 0, w, h));
    EXPECT_EQ(8, w);
    EXPECT_EQ(8, h);
    ASSERT_TRUE(m_Manager->GetGITextureSize(ga, 4, w, h));
    EXPECT_EQ(8, w);
    // Sixteen sample points: four wide (the root), 16 / 4 + 1 high.
    ASSERT_TRUE(m_Manager->GetGITextureSize(ga, 7, w, h));
    EXPECT_EQ(4, w);
    EXPECT_EQ(5, h);
    // Albedo exists only once its texels do; then at half the output size.
    EXPECT_FALSE(m_Manager->GetGITextureSize(ga, 1, w, h));
    ASSERT_NE(nullptr, m_Manager->GetDataStore().FindSystem(a)->GetAlbedoTextureData());
    ASSERT_TRUE(m_Manager->GetGITextureSize(ga, 1, w, h));
    EXPECT_EQ(4, w);
    EXPECT_EQ(4, h);
    EXPECT_FALSE(m_Manager->GetGITextureSize(ga, 5, w, h));
    EXPECT_FALSE(m_Manager->GetGITextureSize(HashOf(7, 0x66), 3, w, h));

    // Keys: per type, and moved by the source's counter only.
    const Hash128 irradianceKey = m_Manager->GetDebugTextureKey(ga, 3);
    const Hash128 albedoKey = m_Manager->GetDebugTextureKey(ga, 1);
    EXPECT_NE(irradianceKey, albedoKey);
    EXPECT_NE(irradianceKey, m_Manager->GetDebugTextureKey(ga, 4));
    m_Manager->Update(m_Settings);
    ASSERT_EQ(1u, m_Manager->GetTextureUploadCount());
    EXPECT_NE(irradianceKey, m_Manager->GetDebugTextureKey(ga, 3));
    EXPECT_EQ(albedoKey, m_Manager->GetDebugTextureKey(ga, 1));

    // The irradiance view is the system's rectangle of the atlas.
    Texture2D* atlas = m_Manager->GetSystemOutputTexture(a, 0);
    uint8_t* atlasTexels = static_cast<uint8_t*>(atlas->GetTexData()->GetData());
    atlasTexels[(4 * 16 + 8) * 4] = 200;
    atlasTexels[(11 * 16 + 15) * 4 + 2] = 100;
    atlasTexels[(3 * 16 + 8) * 4] = 50;
    Texture2D* irradiance = m_Manager->CreateDebugTexture(ga, 3);
    ASSERT_NE(nullptr, irradiance);
    EXPECT_STREQ("Zanth GI textype:3 (8x8)", irradiance->GetName());
    const uint8_t* view = Texels(irradiance);
    EXPECT_EQ(200, view[0]);
    EXPECT_EQ(100, view[(7 * 8 + 7) * 4 + 2]);
    EXPECT_EQ(0, std::count(view, view + 8 * 8 * 4, 50));
    DestroyObjectNow(irradiance);

    // One texel per sample point, opaque; the rest of the image stays clear.
    Texture2D* points = m_Manager->CreateDebugTexture(ga, 7);
    ASSERT_NE(nullptr, points);
    EXPECT_STREQ("Zanth GI textype:7 (4x5)", points->GetName());
    EXPECT_EQ(255, Texels(points)[15 * 4 + 3]);
    // Nothing lights the system yet: every point reads black.
    for (int i = 0; i < 16; ++i)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(0, Texels(points)[i * 4 + channel]) << i << " " << channel;
    EXPECT_EQ(0, Texels(points)[16 * 4 + 3]);
    DestroyObjectNow(points);
    EXPECT_EQ(nullptr, m_Manager->CreateDebugTexture(ga, 5));
}
} // namespace

namespace
{
// Holds the kit's worker inside a pass: the group runs each phase's tasks on the worker itself and,
// once armed, stops after the phase it was armed for until the test lets it go.
struct PassGate
{
    std::mutex mutex;
    std::condition_variable changed;
    int phasesBeforeHold = -1;
    bool holding = false;
    bool released = false;
};

class GatedThreadGroup : public GIKit::IThreadGroup
{
public:
    explicit GatedThreadGroup(PassGate& gate) : m_Gate(gate) {}
    void Release() override { delete this; }
    void Start() override {}
    void Stop() override {}
    int GetThreadCount() const override { return 1; }
    void Run(const GIKit::ThreadGroupTask* tasks) override
    {
        while (GIKit::ExecuteTask(tasks[0].m_WorkItem, tasks[0].m_Argument))
        {
        }
        std::unique_lock<std::mutex> lock(m_Gate.mutex);
        if (m_Gate.phasesBeforeHold < 0 || --m_Gate.phasesBeforeHold != 0)
            return;
        m_Gate.holding = true;
        m_Gate.changed.notify_all();
        m_Gate.changed.wait(lock, [&] { return m_Gate.released; });
        m_Gate.holding = false;
    }

private:
    PassGate& m_Gate;
};

GIKit::BaseUpdateManager* MakeGatedManager(int32_t, void* gate)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadGroup = new GatedThreadGroup(*static_cast<PassGate*>(gate));
    properties.m_ThreadedWorker = true;
    return HLRTManager::Create(properties);
}

// The probe output as the light probes read it.
std::vector<float> ProbeCoefficients(const EnlightenRuntimeManager& manager)
{
    std::vector<float> values;
    for (const SphericalHarmonicsL2& probe : manager.GetProbeOutput())
        values.insert(values.end(), probe.sh, probe.sh + 27);
    return values;
}

// A threaded pass writes the system's lighting and its probes while rendering goes on: the atlas
// texture's pixels (which an upload hands the device) and the probe output (which the renderer
// reads) keep the last settled pass's values until the pass has finished, and take the new ones at
// the first frame after it. Held after its last phase, the pass has written everything it writes.
TEST_F(EnlightenRuntimeSystemsTest, APassInFlightChangesNeitherTheAtlasNorTheProbeOutputUntilItHasFinished)
{
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66), probes = HashOf(4, 0x22);
    GIDataWriter::Scene scene = GIDataWriter::FloorScene(8, 8, 3);
    std::memcpy(scene.systemGuid, ga.hashData.bytes, 16);
    scene.probeSetGuid[0] = 0x44;
    scene.probes = {0.5f, 0.5f, 1.0f};
    GIDataWriter::Files files;
    ASSERT_TRUE(GIDataWriter::Bake(scene, files));
    const std::pair<const char*, const std::vector<uint8_t>*> kinds[] = {
        {"iws.sse", &files.iws}, {"vis", &files.vis}, {"caw", &files.caw}, {"rsc.sse", &files.rsc},
        {"rgb", &files.rgb},     {"ecm", &files.ecm}};
    for (const auto& kind : kinds)
        ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(a, kind.first), *kind.second));
    ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(probes, "rpc.sse"), files.rpc));
    ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / GetGIFilePath(probes, "pos"), files.pos));
    Map({16}, {{a, ga, 0, 8, 8}});
    MapBakedQuadsRenderer();

    PassGate gate;
    delete m_Manager;
    m_Manager = new EnlightenRuntimeManager(8, &MakeGatedManager, &gate);
    KeyedRecordSet<Hash128> systems;
    systems.Append(a);
    KeyedRecordSet<Hash128> probeSets;
    probeSets.Append(probes);
    dynamic_array<GIProbeSetRange> ranges(kMemTempAlloc);
    ranges.push_back(GIProbeSetRange{probes, 0, 0});
    m_Manager->LoadGIData(m_Folder.Path(), systems, probeSets, 1, ranges, m_Settings);
    ASSERT_EQ(1u, m_Manager->GetSystemCount());
    ASSERT_EQ(1u, m_Manager->GetProbeSetCount());

    // Settled: the registration's pass, unlit, published by a synchronous frame.
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update(m_Settings);
    m_Manager->SetSynchronousMode(false);
    Texture2D* atlas = m_Manager->GetSystemOutputTexture(a, 0);
    ASSERT_NE(nullptr, atlas);
    auto systemTexels = [&] {
        const uint8_t* pixels = Texels(atlas);
        std::vector<uint8_t> rect;
        for (int32_t row = 0; row < 8; ++row)
            rect.insert(rect.end(), pixels + ((8 + row) * 16 + 8) * 4, pixels + ((8 + row) * 16 + 16) * 4);
        return rect;
    };
    const std::vector<uint8_t> settledTexels = systemTexels();
    const std::vector<float> settledProbes = ProbeCoefficients(*m_Manager);
    ASSERT_EQ(27u, settledProbes.size());

    // A sun straight down lights the floor, and its red emission reaches the probe above it.
    GIKit::LightRecord sun{};
    sun.m_Guid = GIKit::GeoGuid{7, 7};
    sun.m_Type = GIKit::kLightDirectional;
    sun.m_Colour[0] = sun.m_Colour[1] = sun.m_Colour[2] = 1.0f;
    sun.m_Direction[2] = -1.0f;
    ASSERT_TRUE(m_Manager->GetUpdateManager()->AddLight(sun));
    ASSERT_TRUE(m_Manager->SetEmissive(55, ColorRGBA(1, 0, 0, 1)));
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        // Light, bounce, output, probes.
        gate.phasesBeforeHold = 4;
    }
    m_Manager->Update(m_Settings);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.holding; });
    }
    EXPECT_TRUE(m_Manager->GetUpdateManager()->IsBusy());
    EXPECT_EQ(settledTexels, systemTexels());
    EXPECT_EQ(settledProbes, ProbeCoefficients(*m_Manager));
    // A frame while the pass runs changes nothing either.
    m_Manager->Update(m_Settings);
    EXPECT_EQ(settledTexels, systemTexels());
    EXPECT_EQ(settledProbes, ProbeCoefficients(*m_Manager));

    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    m_Manager->GetUpdateManager()->FlushCommands();
    ASSERT_FALSE(m_Manager->GetUpdateManager()->IsBusy());
    const uint32_t uploads = m_Manager->GetTextureUploadCount();
    m_Manager->Update(m_Settings);
    EXPECT_EQ(uploads + 1, m_Manager->GetTextureUploadCount());
    EXPECT_NE(settledTexels, systemTexels());
    const std::vector<float> published = ProbeCoefficients(*m_Manager);
    EXPECT_NE(settledProbes, published);
    // Red only: the probe sees the floor's red emission.
    EXPECT_GT(published[0], 0.0f);
    EXPECT_EQ(0.0f, published[9]);
    EXPECT_EQ(0.0f, published[18]);
    m_Manager->GetUpdateManager()->FlushCommands();
}

TEST(GIEmissiveColour, ComponentsTurnLinearBySRGBBelowOneAndByPowerAbove)
{
    EXPECT_FLOAT_EQ(0.04045f / 12.92f, GIEmissiveToLinear(0.04045f));
    EXPECT_EQ(1.0f, GIEmissiveToLinear(1.0f));
    EXPECT_NEAR(4.5948f, GIEmissiveToLinear(2.0f), 1e-4f);
    EXPECT_NEAR(0.21404f, GIEmissiveToLinear(0.5f), 1e-5f);
}

TEST_F(EnlightenRuntimeSystemsTest, ATerrainRectangleQueuesTheChunksItTouches)
{
    EnlightenSceneMapping& mapping = m_LightmapSettings->GetEnlightenSceneMapping();
    mapping.Clear();
    for (int32_t i = 0; i < 16; ++i)
        mapping.m_Systems.push_back(EnlightenSystemInformation{0, i == 0 ? 1u : 0u, -1, 0, 0, HashOf(static_cast<uint8_t>(i), 0x66),
                                                               HashOf(static_cast<uint8_t>(i), 0x11)});
    mapping.m_Renderers.push_back(EnlightenRendererInformation{77, Vector4f(1, 1, 0, 0), 0, Hash128()});
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 4, 4});
    ASSERT_TRUE(m_Manager->UpdateMaterialsForTerrain(77, Rectf(0.5f, 0.5f, 0.5f, 0.5f)));
    ASSERT_EQ(4u, m_Manager->GetPendingMaterialSystems().size());
    for (int32_t y = 2; y < 4; ++y)
        for (int32_t x = 2; x < 4; ++x)
            EXPECT_TRUE(m_Manager->GetPendingMaterialSystems().Contains(HashOf(static_cast<uint8_t>(y * 4 + x), 0x66))) << x << "," << y;
    // A zero width on a chunk border touches no column; outside the square is clamped to the grid.
    EnlightenRuntimeManager fresh(8, &MakeRecordingAtlasManager, &m_Made);
    ASSERT_TRUE(fresh.UpdateMaterialsForTerrain(77, Rectf(0.5f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(fresh.GetPendingMaterialSystems().empty());
    ASSERT_TRUE(fresh.UpdateMaterialsForTerrain(77, Rectf(-1.0f, 0.9f, 3.0f, 2.0f)));
    EXPECT_EQ(4u, fresh.GetPendingMaterialSystems().size());
    // Not a chunked terrain: a renderer without a system.
    EXPECT_FALSE(fresh.UpdateMaterialsForTerrain(78, Rectf(0.0f, 0.0f, 1.0f, 1.0f)));

    // Bounds far outside the int range still cover the whole grid; non-finite ones cover nothing.
    EnlightenRuntimeManager huge(8, &MakeRecordingAtlasManager, &m_Made);
    ASSERT_TRUE(huge.UpdateMaterialsForTerrain(77, Rectf(-1e30f, -1e30f, 2e30f, 2e30f)));
    EXPECT_EQ(16u, huge.GetPendingMaterialSystems().size());
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Rectf& bad : {Rectf(nan, 0, 1, 1), Rectf(0, 0, inf, 1), Rectf(0, -inf, 1, 1), Rectf(0, 0, 1, nan)})
    {
        EnlightenRuntimeManager none(8, &MakeRecordingAtlasManager, &m_Made);
        EXPECT_TRUE(none.UpdateMaterialsForTerrain(77, bad));
        EXPECT_TRUE(none.GetPendingMaterialSystems().empty());
    }
}

TEST_F(EnlightenRuntimeSystemsTest, AnEmissiveColourReachesTheKitSystemAtTheNextUpdate)
{
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    PutSystem(a, ga);
    Map({16}, {{a, ga, 0, 0, 0}});
    MapBakedQuadsRenderer();
    EnlightenSceneMapping& mapping = m_LightmapSettings->GetEnlightenSceneMapping();
    Load({a});
    EXPECT_FALSE(m_Manager->SetEmissive(56, ColorRGBA(1, 0, 0, 1)));
    ASSERT_TRUE(m_Manager->SetEmissive(55, ColorRGBA(1, 0, 0, 1)));
    EXPECT_TRUE(m_Manager->GetPendingAlbedoSystems().Contains(ga));
    // Another instance of no point of the system is refused.
    mapping.m_Renderers[0].instanceHash.hashData.u64[0] = 9;
    EXPECT_FALSE(m_Manager->SetEmissive(55, ColorRGBA(0, 1, 0, 1)));

    const uint32_t before = m_Manager->GetAlbedoBatchCount();
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update(m_Settings);
    EXPECT_EQ(before + 1, m_Manager->GetAlbedoBatchCount());
    EXPECT_TRUE(m_Manager->GetPendingAlbedoSystems().empty());
    // The system was solved again with the red emission: its clusters give off red only.
    GIKit::CpuSystem* system = Kit().GetWorker()->FindSystem(GIKit::GeoGuid{ga.hashData.u64[0], ga.hashData.u64[1]});
    ASSERT_NE(nullptr, system);
    const float* exitance = system->GetClusterExitance();
    ASSERT_NE(nullptr, exitance);
    EXPECT_GT(exitance[0], 0.0f);
    EXPECT_EQ(0.0f, exitance[1]);
    EXPECT_EQ(0.0f, exitance[2]);
}

TEST_F(EnlightenRuntimeSystemsTest, ResettingTheInputTexturesHandsTheKitTheNewBuffersBeforeItsNextPass)
{
    const Hash128 a = HashOf(1, 0x11), ga = HashOf(1, 0x66);
    PutSystem(a, ga);
    Map({16}, {{a, ga, 0, 0, 0}});
    Load({a});
    RadiosityData* data = m_Manager->GetDataStore().FindSystem(a);
    ASSERT_NE(nullptr, data);
    ASSERT_TRUE(m_Manager->IssueAlbedoUpdate(ga));
    Kit().FlushCommands();
    GIKit::CpuSystem* system = Kit().GetWorker()->FindSystem(GIKit::GeoGuid{ga.hashData.u64[0], ga.hashData.u64[1]});
    ASSERT_NE(nullptr, system);
    ASSERT_EQ(data->albedoBuffer, system->GetAlbedoBuffer());

    m_Manager->ResetRuntimeInputTextures();
    Kit().FlushCommands();
    // The old buffers are gone; the kit holds the ones the record holds now, never a freed one.
    ASSERT_NE(nullptr, data->albedoBuffer);
    EXPECT_EQ(data->albedoBuffer, system->GetAlbedoBuffer());
    EXPECT_EQ(data->emissiveBuffer, system->GetEmissiveBuffer());
    EXPECT_TRUE(m_Manager->GetPendingMaterialSystems().Contains(ga));
    // A kit pass over the new buffers reads only live memory (the sanitizer build checks).
    m_Manager->SetSynchronousMode(true);
    m_Manager->Update(m_Settings);
}
} // namespace
