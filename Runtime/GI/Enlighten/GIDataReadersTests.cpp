#include "Runtime/GI/EcmGrid.h"
#include "Runtime/GI/Enlighten/GIDataReaders.h"
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include "Runtime/GI/Enlighten/ZanthGPUTexture.h"

#include "Platform/GIKit/GIKitFormat.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Tools/GIDataWriter/GIDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gGIKitMessages;
void RecordGIKitMessage(int, const char* message)
{
    gGIKitMessages.push_back(message);
}

// Records the largest block the kit's allocator was asked for.
class RecordingKitAllocator : public GIKit::AnsiAllocator
{
public:
    RecordingKitAllocator() : AnsiAllocator(static_cast<int>(kMemGI)) {}
    void* AllocateAligned(size_t size, size_t alignment, const char* file, int line, const char* description) override
    {
        m_Largest = size > m_Largest ? size : m_Largest;
        return AnsiAllocator::AllocateAligned(size, alignment, file, line, description);
    }
    size_t m_Largest = 0;
};

Hash128 AscendingHash()
{
    Hash128 hash;
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = static_cast<uint8_t>(i);
    return hash;
}

GIDataWriter::Files BakeFloor()
{
    GIDataWriter::Scene scene = GIDataWriter::FloorScene(8, 8, 5);
    scene.probes = {0.5f, 0.5f, 1.0f, 0.1f, 0.2f, 0.3f};
    GIDataWriter::Files files;
    EXPECT_TRUE(GIDataWriter::Bake(scene, files));
    return files;
}

class GIDataReadersTest : public filetest::FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        GIKit::SetAllocator(&m_Allocator);
        GIKit::SetLogHandler(&RecordGIKitMessage);
        gGIKitMessages.clear();
    }
    void TearDown() override
    {
        EXPECT_EQ(0, m_Allocator.GetLiveAllocationCount());
        GIKit::SetLogHandler(nullptr);
        GIKit::SetAllocator(nullptr);
        FileSystemTest::TearDown();
    }

    // Writes the bytes where the loaders look for `extension` of the test hash.
    std::string Put(const std::string& extension, const std::vector<uint8_t>& bytes)
    {
        const std::string relative = GetGIFilePath(AscendingHash(), extension.c_str());
        EXPECT_TRUE(GIDataWriter::WriteFile(m_Folder / relative, bytes));
        return relative;
    }

    RecordingKitAllocator m_Allocator;
};

TEST_F(GIDataReadersTest, FileNamesAndSolverNames)
{
    EXPECT_EQ("00/000102030405060708090a0b0c0d0e0f.vis", GetGIFilePath(AscendingHash(), "vis"));
    Hash128 colon;
    colon.hashData.bytes[0] = 0x3a;
    EXPECT_EQ("3a/3a000000000000000000000000000000.rsc.sse", GetGIFilePath(colon, "rsc.sse"));
    const struct
    {
        int index;
        const char* name;
    } names[] = {{0, "ref"}, {1, "sse"}, {2, "nil"}, {4, "nil"}, {5, "neo"}, {6, "nil"}, {-1, "sse"}, {-2, "nil"}};
    for (const auto& n : names)
        EXPECT_STREQ(n.name, GetSolverTypeName(n.index)) << n.index;
}

TEST_F(GIDataReadersTest, EveryKindLoadsFromWriterFilesAndTheKitAcceptsThem)
{
    const GIDataWriter::Files files = BakeFloor();
    Put("iws.sse", files.iws);
    Put("rsc.sse", files.rsc);
    Put("rpc.sse", files.rpc);
    Put("caw", files.caw);
    Put("vis", files.vis);
    Put("rgb", files.rgb);
    Put("ecm", files.ecm);
    Put("pos", files.pos);
    const Hash128 hash = AscendingHash();
    GIKit::InputWorkspace* iws = nullptr;
    GIKit::RadSystemCore* rsc = nullptr;
    GIKit::RadProbeSetCore* rpc = nullptr;
    GIKit::ClusterAlbedoWorkspaceMaterialData* caw = nullptr;
    void* vis = nullptr;
    GIKit::GeoRGBXTexture* rgb = nullptr;
    EcmGrid* ecm = nullptr;
    ProbeSetPositions* pos = nullptr;
    ASSERT_TRUE(LoadInputWorkspace(&iws, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadRadSystemCore(&rsc, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadRadProbeSetCore(&rpc, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadClusterAlbedoWorkspaceMaterialData(&caw, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadVisibilityData(&vis, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadRGBXTexture(&rgb, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadEcmGrid(&ecm, m_Folder.Path(), hash));
    ASSERT_TRUE(LoadProbeSetPositions(&pos, m_Folder.Path(), hash));

    EXPECT_EQ(16, GIKit::GetNumberOfPointsInInputWorkspace(iws));
    EXPECT_EQ(8, ecm->width);
    EXPECT_EQ(8, rgb->GetHeight());
    ASSERT_EQ(2u, pos->GetCount());
    EXPECT_FLOAT_EQ(0.3f, pos->GetPositions()[6]);
    // The kit allocates a system and its probe set from what the readers made.
    GIKit::UpdateManagerProperties properties;
    GIKit::MultithreadCpuUpdateManager* manager = GIKit::MultithreadCpuUpdateManager::Create(properties);
    GIKit::CpuSystem* system = manager->AllocateSystem(iws, vis, 1);
    EXPECT_NE(nullptr, system);
    std::vector<float> output(54);
    GIKit::RadProbeSet* probes = manager->AllocateProbeSet(rpc, 0, 2, 9, output.data());
    EXPECT_NE(nullptr, probes);
    EXPECT_GT(GIKit::CalcMaterialGuidsLookupWorkspaceSize(caw), 0u);
    if (system != nullptr)
        system->Release();
    if (probes != nullptr)
        probes->Release();
    manager->Release();

    GIKit::ReleaseInputWorkspace(iws);
    GIKit::ReleaseRadSystemCore(rsc);
    GIKit::ReleaseRadProbeSetCore(rpc);
    GIKit::ReleaseMaterialData(caw);
    GIKit::ReleaseVisibilityData(vis);
    rgb->Release();
    EcmGrid::Destroy(ecm);
    ProbeSetPositions::Destroy(pos);
}

std::vector<uint8_t> WithMagic(std::vector<uint8_t> bytes, uint32_t magic, uint32_t version)
{
    std::memcpy(bytes.data(), &magic, 4);
    std::memcpy(bytes.data() + 4, &version, 4);
    return bytes;
}

std::vector<uint8_t> Truncated(const std::vector<uint8_t>& bytes, size_t drop)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop));
}

TEST_F(GIDataReadersTest, BadFilesGiveTheKitAndLoaderMessages)
{
    const GIDataWriter::Files files = BakeFloor();
    const Hash128 hash = AscendingHash();
    const std::string folder = m_Folder.Path();
    typedef bool (*Loader)(const std::string&, const Hash128&);
    const Loader loadIws = [](const std::string& f, const Hash128& h) {
        GIKit::InputWorkspace* s = reinterpret_cast<GIKit::InputWorkspace*>(1);
        const bool ok = LoadInputWorkspace(&s, f, h);
        EXPECT_EQ(nullptr, s);
        GIKit::ReleaseInputWorkspace(ok ? s : nullptr);
        return ok;
    };
    const Loader loadRsc = [](const std::string& f, const Hash128& h) {
        GIKit::RadSystemCore* s = nullptr;
        const bool ok = LoadRadSystemCore(&s, f, h);
        GIKit::ReleaseRadSystemCore(s);
        return ok;
    };
    const Loader loadRpc = [](const std::string& f, const Hash128& h) {
        GIKit::RadProbeSetCore* s = nullptr;
        const bool ok = LoadRadProbeSetCore(&s, f, h);
        GIKit::ReleaseRadProbeSetCore(s);
        return ok;
    };
    const Loader loadCaw = [](const std::string& f, const Hash128& h) {
        GIKit::ClusterAlbedoWorkspaceMaterialData* s = nullptr;
        const bool ok = LoadClusterAlbedoWorkspaceMaterialData(&s, f, h);
        GIKit::ReleaseMaterialData(s);
        return ok;
    };
    const Loader loadPos = [](const std::string& f, const Hash128& h) {
        ProbeSetPositions* s = nullptr;
        const bool ok = LoadProbeSetPositions(&s, f, h);
        ProbeSetPositions::Destroy(s);
        return ok;
    };
    const Loader loadEcm = [](const std::string& f, const Hash128& h) {
        EcmGrid* s = nullptr;
        const bool ok = LoadEcmGrid(&s, f, h);
        EcmGrid::Destroy(s);
        return ok;
    };
    const Loader loadVis = [](const std::string& f, const Hash128& h) {
        void* s = nullptr;
        const bool ok = LoadVisibilityData(&s, f, h);
        GIKit::ReleaseVisibilityData(s);
        return ok;
    };
    const Loader loadRgb = [](const std::string& f, const Hash128& h) {
        GIKit::GeoRGBXTexture* s = nullptr;
        const bool ok = LoadRGBXTexture(&s, f, h);
        if (s != nullptr)
            s->Release();
        return ok;
    };
    // Visibility blocks of 7 bytes (shorter than the kit's 8-byte header) and of a bare header.
    auto visibilityOf = [](uint32_t length) {
        std::vector<uint8_t> bytes(4 + length, 0);
        std::memcpy(bytes.data(), &length, 4);
        return bytes;
    };
    std::vector<uint8_t> hugeRgb = files.rgb;
    const int32_t rgbSide = 16384;
    std::memcpy(hugeRgb.data(), &rgbSide, 4);
    std::memcpy(hugeRgb.data() + 4, &rgbSide, 4);
    uint32_t hugeCount = 0x80000000u;
    std::vector<uint8_t> hugePos(4 + 64);
    std::memcpy(hugePos.data(), &hugeCount, 4);
    const int32_t side = 65536;
    std::vector<uint8_t> hugeEcm(8 + 64);
    std::memcpy(hugeEcm.data(), &side, 4);
    std::memcpy(hugeEcm.data() + 4, &side, 4);
    // A block claiming 2^31 - 1 bytes in a small file.
    std::vector<uint8_t> hugeBlock = GIDataWriter::WriteStructureFile(
        GIKit::kDataMagic, GIKit::kInputWorkspaceVersion, std::vector<uint8_t>(16, 1),
        {GIDataWriter::RawBlock{GIKit::kBlockInputHeader, 0, 0x7fffffff, std::vector<uint8_t>(32, 0)}});
    std::vector<uint8_t> shortPos = files.pos;
    shortPos.resize(4 + 16 + 8);
    const uint32_t three = 3;
    std::memcpy(shortPos.data(), &three, 4);
    // A third core block whose skip runs past the end.
    std::vector<uint8_t> pastSkip = files.rsc;
    const int32_t tooLong = 100000;
    // The floor's four clusters leave 48 bytes of cluster centres in the third block.
    std::memcpy(pastSkip.data() + pastSkip.size() - 48 - 4, &tooLong, 4);

    const std::string kMissing = "missing";
    struct Case
    {
        const char* name;
        const char* extension;
        std::vector<uint8_t> bytes;
        Loader load;
        bool loads;
        std::vector<std::string> kitMessages;
    };
    const std::vector<Case> cases = {
        {"iws wrong magic", "iws.sse", WithMagic(files.iws, 1, 16), loadIws, false, {"ReadInputWorkspace failed : invalid data format"}},
        {"iws version 0", "iws.sse", WithMagic(files.iws, GIKit::kDataMagic, 0), loadIws, false, {}},
        {"iws truncated", "iws.sse", Truncated(files.iws, 5), loadIws, false, {"ReadInputWorkspace failed : corrupt data"}},
        {"iws block of 2^31-1", "iws.sse", hugeBlock, loadIws, false, {"ReadInputWorkspace failed : corrupt data"}},
        {"rsc wrong magic", "rsc.sse", WithMagic(files.rsc, 2, 37), loadRsc, false, {"ReadRadSystemCore failed : invalid data format"}},
        {"rsc truncated", "rsc.sse", Truncated(files.rsc, files.rsc.size() - 100), loadRsc, false, {"ReadRadSystemCore failed : corrupt data"}},
        {"rsc skip past the end", "rsc.sse", pastSkip, loadRsc, false, {"ReadRadSystemCore failed : corrupt data"}},
        {"rpc wrong magic", "rpc.sse", WithMagic(files.rpc, 3, 30), loadRpc, false, {"ReadRadProbeSetCore failed : invalid data format"}},
        {"rpc truncated", "rpc.sse", Truncated(files.rpc, 3), loadRpc, false, {"ReadRadProbeSetCore failed : corrupt data"}},
        {"caw wrong magic", "caw", WithMagic(files.caw, 4, 12), loadCaw, false, {"ReadClusterAlbedoWorkspaceMaterialData failed : invalid data format"}},
        {"caw truncated still loads", "caw", Truncated(files.caw, 9), loadCaw, true, {}},
        {"pos truncated", "pos", shortPos, loadPos, false, {}},
        {"pos count 2^31", "pos", hugePos, loadPos, false, {}},
        {"ecm truncated", "ecm", Truncated(files.ecm, 4), loadEcm, false, {}},
        {"ecm 65536 x 65536", "ecm", hugeEcm, loadEcm, false, {}},
        {"vis truncated", "vis", Truncated(files.vis, 1), loadVis, false, {}},
        {"vis shorter than its header", "vis", visibilityOf(7), loadVis, false, {}},
        {"vis of a bare header", "vis", visibilityOf(8), loadVis, true, {}},
        {"rgb 16384 x 16384", "rgb", hugeRgb, loadRgb, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gGIKitMessages.clear();
        m_Allocator.m_Largest = 0;
        const std::string relative = Put(c.extension, c.bytes);
        LogCapture log;
        EXPECT_EQ(c.loads, c.load(folder, hash));
        EXPECT_EQ(c.kitMessages, gGIKitMessages);
        const std::string failed = "Failed reading from: '" + relative + "'.\n";
        EXPECT_EQ(c.loads ? 0 : 1, log.Count(failed));
        // Nothing larger than the file was ever asked of the allocator.
        EXPECT_LE(m_Allocator.m_Largest, std::max<size_t>(c.bytes.size(), 256));
    }

    // A missing file: the open message, and the out pointer left alone.
    LogCapture log;
    GIKit::RadSystemCore* untouched = reinterpret_cast<GIKit::RadSystemCore*>(0x10);
    Hash128 other;
    other.hashData.bytes[0] = 0xee;
    EXPECT_FALSE(LoadRadSystemCore(&untouched, folder, other));
    EXPECT_EQ(reinterpret_cast<GIKit::RadSystemCore*>(0x10), untouched);
    EXPECT_EQ(1, log.Count("Failed opening GI file: '" + GetGIFilePath(other, "rsc.sse") + "'.\n"));
}

TEST_F(GIDataReadersTest, EmptyBlocksHoldNoDataAndTheThirdCoreBlockIsSkipped)
{
    std::vector<uint8_t> fixed(48, 0);
    const int32_t dims[3] = {4, 2, 7};
    std::memcpy(fixed.data() + 16, dims, sizeof(dims));
    const std::vector<uint8_t> bytes = GIDataWriter::WriteStructureFile(
        GIKit::kDataMagic, GIKit::kRadSystemCoreVersion, fixed,
        {GIDataWriter::RawBlock{1, 2, 0, {}}, GIDataWriter::RawBlock{3, 4, -5, {}},
         GIDataWriter::RawBlock{5, 6, 1000, std::vector<uint8_t>(1000, 0xab)}});
    Put("rsc.sse", bytes);
    File file;
    ASSERT_TRUE(OpenGIFile(file, m_Folder.Path(), GetGIFilePath(AscendingHash(), "rsc.sse"), false));
    GIFileStream stream(&file);
    m_Allocator.m_Largest = 0;
    GIKit::RadSystemCore* core = ReadRadSystemCore(stream);
    ASSERT_NE(nullptr, core);
    EXPECT_EQ(nullptr, core->m_Blocks[0].m_Data);
    EXPECT_EQ(nullptr, core->m_Blocks[1].m_Data);
    EXPECT_EQ(-5, core->m_Blocks[1].m_Length);
    EXPECT_EQ(3, core->m_Blocks[1].m_Type);
    EXPECT_EQ(4, core->m_Blocks[1].m_Extra);
    EXPECT_EQ(nullptr, core->m_Blocks[2].m_Data);
    EXPECT_EQ(0, std::memcmp(core->m_Fixed + 16, dims, sizeof(dims)));
    EXPECT_EQ(bytes.size(), stream.GetPosition());
    // The 1000 skipped bytes were never loaded.
    EXPECT_LT(m_Allocator.m_Largest, 1000u);
    GIKit::ReleaseRadSystemCore(core);
}

TEST_F(GIDataReadersTest, SmallReadsComeFromThePageAndLargeOnesStraightFromTheFile)
{
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / "page.bin", bytes));
    File file;
    ASSERT_TRUE(file.Open((m_Folder / "page.bin").c_str(), kFileOpenRead, 0));
    GIFileStream stream(&file);
    uint8_t small[16];
    ASSERT_EQ(4u, stream.Read(small, 4, 4));
    EXPECT_EQ(0u, stream.GetDirectReadCount());
    EXPECT_EQ(4096u, stream.GetBufferLength());
    EXPECT_EQ(0, std::memcmp(small, bytes.data(), 16));

    struct Case
    {
        uint64_t position;
        size_t size;
        uint32_t directReads;
    } cases[] = {
        {100, 8, 0},    // inside the page held
        {4100, 16, 0},  // the next page is read into the buffer
        {4092, 8, 1},   // spans two pages
        {0, 5000, 1},   // larger than a page
        {9996, 4, 0},   // inside the short last page
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        std::vector<uint8_t> got(c.size);
        const uint32_t before = stream.GetDirectReadCount();
        ASSERT_TRUE(stream.SetPosition(c.position));
        ASSERT_EQ(c.size, stream.Read(got.data(), 1, c.size));
        EXPECT_EQ(c.directReads, stream.GetDirectReadCount() - before);
        EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + c.position, c.size));
        EXPECT_EQ(c.position + c.size, stream.GetPosition());
    }
    EXPECT_TRUE(stream.IsOk());
    // Past the end: a short read clears ok and leaves the position.
    stream.SetPosition(9998);
    uint8_t tail[8];
    EXPECT_EQ(0u, stream.Read(tail, 8, 1));
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(9998u, stream.GetPosition());
    EXPECT_FALSE(stream.IsEof());
}

TEST_F(GIDataReadersTest, AFileMissingInsideAnArchiveIsFoundInItsLightmapsFolder)
{
    filetest::FaultInjectingFileSystem archive("archive:/");
    ASSERT_TRUE(GetFileSystem()->MountBackend(&archive));
    const GIDataWriter::Files files = BakeFloor();
    const std::string relative = GetGIFilePath(AscendingHash(), "pos");
    archive.files["archive:/Lightmaps/" + relative] = std::string(files.pos.begin(), files.pos.end());
    ProbeSetPositions* positions = nullptr;
    EXPECT_TRUE(LoadProbeSetPositions(&positions, "archive:/x/y", AscendingHash()));
    ASSERT_NE(nullptr, positions);
    EXPECT_EQ(2u, positions->GetCount());
    ProbeSetPositions::Destroy(positions);
    GetFileSystem()->UnmountBackend(&archive);
}

TEST_F(GIDataReadersTest, EcmGridReadsOnlyTheCountsOfAnEmptyGridAndRoundTrips)
{
    struct Case
    {
        int32_t width, height;
        size_t values;
        bool reads;
        bool hasData;
        // A grid the file cannot hold fails before its values are allocated.
    } cases[] = {{0, 5, 0, true, false}, {-3, 4, 0, true, false}, {3, 2, 6, true, true}, {3, 2, 5, false, false}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(8 + c.values * 4, 0x5a);
        std::memcpy(bytes.data(), &c.width, 4);
        std::memcpy(bytes.data() + 4, &c.height, 4);
        ASSERT_TRUE(GIDataWriter::WriteFile(m_Folder / "grid.ecm", bytes));
        File file;
        ASSERT_TRUE(file.Open((m_Folder / "grid.ecm").c_str(), kFileOpenRead, 0));
        GIFileStream stream(&file);
        EcmGrid* grid = EcmGrid::Create(0, 0);
        EXPECT_EQ(c.reads, grid->Read(stream)) << c.width << "x" << c.height;
        EXPECT_EQ(c.hasData, grid->data != nullptr);
        if (c.reads && c.hasData)
        {
            EXPECT_EQ(0x5a5a5a5au, grid->data[5]);
        }
        EcmGrid::Destroy(grid);
    }
}

// The counts always; the values of every grid with both sides positive, down to one of one column.
TEST(EcmGridWrite, TheValuesFollowTheCountsOnlyWhenBothSidesArePositive)
{
    class MemoryStream : public GIKit::IGeoStream
    {
    public:
        std::vector<uint8_t> bytes;
        size_t Write(const void* source, size_t size, size_t count) override
        {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(source),
                         static_cast<const uint8_t*>(source) + size * count);
            return count;
        }
        size_t Read(void*, size_t, size_t) override { return 0; }
        uint64_t GetPosition() const override { return bytes.size(); }
        bool SetPosition(uint64_t) override { return false; }
        bool IsEof() const override { return true; }
        bool IsOk() const override { return true; }
    };
    struct Case
    {
        int32_t width, height;
        size_t values;
    } cases[] = {{1, 3, 3}, {3, 1, 3}, {2, 2, 4}, {0, 3, 0}, {3, 0, 0}, {-1, 3, 0}};
    for (const Case& c : cases)
    {
        EcmGrid* grid = EcmGrid::Create(c.width > 0 ? c.width : 0, c.height > 0 ? c.height : 0);
        ASSERT_NE(nullptr, grid);
        grid->width = c.width;
        grid->height = c.height;
        for (size_t i = 0; i < c.values; ++i)
            grid->data[i] = 0x01020300u + static_cast<uint32_t>(i);
        MemoryStream stream;
        EXPECT_TRUE(grid->Write(stream)) << c.width << "x" << c.height;
        ASSERT_EQ(8 + 4 * c.values, stream.bytes.size()) << c.width << "x" << c.height;
        int32_t stored[2];
        std::memcpy(stored, stream.bytes.data(), 8);
        EXPECT_EQ(c.width, stored[0]);
        EXPECT_EQ(c.height, stored[1]);
        for (size_t i = 0; i < c.values; ++i)
        {
            uint32_t value;
            std::memcpy(&value, stream.bytes.data() + 8 + 4 * i, 4);
            EXPECT_EQ(0x01020300u + i, value) << c.width << "x" << c.height << " value " << i;
        }
        EcmGrid::Destroy(grid);
    }
}

// ---- Output textures ----

TEST_F(GIDataReadersTest, OutputTextureUpdaterOwnsTheTexelsAPassWritesAndIsReleasedWithItsTexture)
{
    ZanthGPUTextureUpdater* updater = ZanthGPUTextureUpdater::Create(3, 4, 2, 1, 5, 1, true);
    ASSERT_NE(nullptr, updater);
    EXPECT_TRUE(updater->IsFormat(3));
    EXPECT_FALSE(updater->IsFormat(12));
    EXPECT_EQ(0, updater->GetSlicePitch());
    EXPECT_EQ(1, updater->GetDepth());
    // Rows of the output's own width, zeroed.
    EXPECT_EQ(16, updater->GetRowPitch());
    ASSERT_NE(nullptr, updater->GetTexelData(0));
    EXPECT_EQ(updater->GetTexels(), updater->GetTexelData(0));
    EXPECT_EQ(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(updater->GetTexels(), updater->GetTexels() + 32));
    EXPECT_EQ(1, updater->GetOutputKind());
    // A pass's write is taken once; the next pass's again.
    EXPECT_FALSE(updater->TakeWrittenOutput());
    updater->OnOutputWritten();
    EXPECT_TRUE(updater->TakeWrittenOutput());
    EXPECT_FALSE(updater->TakeWrittenOutput());
    updater->OnOutputWritten();
    EXPECT_TRUE(updater->TakeWrittenOutput());
    EXPECT_EQ(nullptr, ZanthGPUTexture::Create(nullptr));
    ZanthGPUTexture* texture = ZanthGPUTexture::Create(updater);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(updater, texture->GetUpdater());
    EXPECT_EQ(3, m_Allocator.GetLiveAllocationCount());
    // An output placed in no atlas offers the kit no memory.
    ZanthGPUTextureUpdater* unplaced = ZanthGPUTextureUpdater::Create(3, 4, 2, 1, 5, 0, false);
    ASSERT_NE(nullptr, unplaced);
    EXPECT_EQ(nullptr, unplaced->GetTexelData(0));
    unplaced->Release();
    texture->Release();
    // The teardown's zero count shows the updater and its texels went with it.
}
} // namespace
