#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/InlineString.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace render_texture_tests
{
struct Row
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    uint32_t metaFlags;

    bool operator==(const Row& other) const
    {
        return depth == other.depth && name == other.name && type == other.type && byteSize == other.byteSize &&
               metaFlags == other.metaFlags;
    }
};

std::ostream& operator<<(std::ostream& stream, const Row& row)
{
    return stream << "{" << row.depth << " " << row.name << " " << row.type << " " << row.byteSize << " 0x" << std::hex
                  << row.metaFlags << std::dec << "}";
}

std::vector<Row> Rows(const TypeTree& tree)
{
    std::vector<Row> rows;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        rows.push_back({record.m_Depth, node.Name(), node.Type(), record.m_ByteSize, record.m_MetaFlag});
    }
    return rows;
}

// A render texture stored by an older writer: no mip-generation flag, the sample count before the
// sides, and a field this one does not know.
struct OlderRenderTexture
{
    InlineString name{kMemTest};
    int32_t antiAliasing = 3;
    int32_t width = 64;
    int32_t height = 32;
    int32_t colorFormat = 2;
    int32_t depthFormat = 1;
    int32_t retired = 77;
    bool mipMap = true;
    bool sRGB = true;
    GLTextureSettings settings = {2, 0, -0.5f, 0};

    static const char* GetTypeName() { return "RenderTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(antiAliasing, "m_AntiAliasing");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(colorFormat, "m_ColorFormat");
        transfer.Transfer(depthFormat, "m_DepthFormat");
        transfer.Transfer(retired, "m_Retired");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(sRGB, "m_SRGB");
        transfer.Align();
        transfer.Transfer(settings, "m_TextureSettings");
    }
};

int LinearColorSpaceForTests()
{
    return 1;
}

class RenderTextureTest : public testing::Test
{
protected:
    // sRGB reads and writes exist only in the linear colour space: the project renders linear here.
    void SetUp() override
    {
        SetActiveColorSpaceQuery(&LinearColorSpaceForTests);
        SetGfxDevice(&surfaces);
        InitRenderSurfaceOwnerMap();
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
        SetActiveColorSpaceQuery(nullptr);
    }
    // The texture id of the last colour (or depth) surface made.
    TextureID LastSurfaceID(bool color) const
    {
        for (auto it = surfaces.surfaces.rbegin(); it != surfaces.surfaces.rend(); ++it)
            if (it->color == color)
                return it->textureID;
        ADD_FAILURE() << "no surface made";
        return ~0u;
    }
    RenderTexture* Make()
    {
        const ClassRecord* record = FindClassByID(84);
        EXPECT_EQ(&g_RenderTextureClassRecord, record);
        Object* object = Object::CreateByFactory(record, 0, kMemTexture, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        if (object == nullptr)
            return nullptr;
        EXPECT_TRUE(object->IsDerivedFrom(g_RenderTextureClassRecord));
        RenderTexture* texture = static_cast<RenderTexture*>(object);
        m_Textures.push_back(texture);
        return texture;
    }

    RecordingTextureDevice device;
    TargetRecordingDevice surfaces;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(RenderTextureTest, TheRegistryMakesRenderTexturesWithTheirDefaults)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("RenderTexture", texture->GetClassRecord()->className);
    EXPECT_TRUE(texture->IsDerivedFrom(g_TextureClassRecord));
    EXPECT_NE(0u, texture->GetTextureID());
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(256, texture->GetDataHeight());
    EXPECT_EQ(0, texture->GetColorFormat());
    EXPECT_EQ(2, texture->GetDepthFormat());
    EXPECT_EQ(kTexDim2D, texture->GetDimension());
    EXPECT_EQ(1, texture->GetAntiAliasing());
    EXPECT_EQ(1, texture->GetVolumeDepth());
    EXPECT_TRUE(texture->GetAutoGenerateMips());
    EXPECT_FALSE(texture->GetMipMap());
    EXPECT_FALSE(texture->GetSRGB());
    EXPECT_EQ(1, texture->GetWrapMode());
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_TRUE(surfaces.surfaces.empty());
}

TEST_F(RenderTextureTest, TheGeneratedTreeIsTheStoredForm)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    texture->SerializeTypeTree(generator);
    const std::vector<Row> expected = {
        {0, "Base", "RenderTexture", -1, 0x8000},
        {1, "m_Name", "string", -1, 0x8001},
        {2, "Array", "Array", -1, 0x4001},
        {3, "size", "int", 4, 0x1},
        {3, "data", "char", 1, 0x1},
        {1, "m_Width", "int", 4, 0x0},
        {1, "m_Height", "int", 4, 0x0},
        {1, "m_AntiAliasing", "int", 4, 0x0},
        {1, "m_DepthFormat", "int", 4, 0x0},
        {1, "m_ColorFormat", "int", 4, 0x0},
        {1, "m_MipMap", "bool", 1, 0x0},
        {1, "m_GenerateMips", "bool", 1, 0x0},
        {1, "m_SRGB", "bool", 1, 0x4000},
        {1, "m_TextureSettings", "GLTextureSettings", 16, 0x0},
        {2, "m_FilterMode", "int", 4, 0x0},
        {2, "m_Aniso", "int", 4, 0x0},
        {2, "m_MipBias", "float", 4, 0x0},
        {2, "m_WrapMode", "int", 4, 0x0},
    };
    EXPECT_EQ(expected, Rows(tree));
}

TEST_F(RenderTextureTest, BothByteOrdersRoundTripTheStoredFields)
{
    for (const bool swapped : {false, true})
    {
        RenderTexture* source = Make();
        ASSERT_NE(nullptr, source);
        source->SetName("mirror");
        source->SetWidth(320);
        source->SetHeight(200);
        source->SetAntiAliasing(4);
        source->SetDepthFormat(1);
        source->SetColorFormat(11);
        source->SetMipMap(true);
        source->SetAutoGenerateMips(false);
        source->SetSRGB(true);
        source->SetFilterMode(2);
        source->SetAnisoLevel(3);
        source->SetWrapMode(0);
        // Not stored: these come back as the defaults.
        source->SetDimension(kTexDim3D);
        source->SetVolumeDepth(5);
        source->SetVRUsage(2);

        const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*source, swapped);
        // Name "mirror" (4 + 6, aligned to 12), five ints, three bools aligned to 4, four settings words.
        ASSERT_EQ(12u + 20u + 4u + 16u, bytes.size()) << swapped;
        // The width word sits after the name, in the writer's byte order.
        const uint8_t widthLittle[4] = {0x40, 0x01, 0x00, 0x00};
        const uint8_t widthBig[4] = {0x00, 0x00, 0x01, 0x40};
        EXPECT_EQ(0, memcmp(bytes.data() + 12, swapped ? widthBig : widthLittle, 4)) << swapped;
        const uint8_t flags[4] = {1, 0, 1, 0};
        EXPECT_EQ(0, memcmp(bytes.data() + 32, flags, 4)) << swapped;

        RenderTexture* copy = Make();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(bytes.size(), TextureTestFixtures::ReadStreamed(*copy, bytes, swapped)) << swapped;
        EXPECT_STREQ("mirror", copy->GetName());
        EXPECT_EQ(320, copy->GetDataWidth());
        EXPECT_EQ(200, copy->GetDataHeight());
        EXPECT_EQ(4, copy->GetAntiAliasing());
        EXPECT_EQ(1, copy->GetDepthFormat());
        EXPECT_EQ(11, copy->GetColorFormat());
        EXPECT_TRUE(copy->GetMipMap());
        EXPECT_FALSE(copy->GetAutoGenerateMips());
        EXPECT_TRUE(copy->GetSRGB());
        EXPECT_EQ(2, copy->GetFilterMode());
        EXPECT_EQ(3, copy->GetAnisoLevel());
        EXPECT_EQ(0, copy->GetWrapMode());
        EXPECT_EQ(kTexDim2D, copy->GetDimension());
        EXPECT_EQ(1, copy->GetVolumeDepth());
        EXPECT_EQ(0, copy->GetVRUsage());
    }
}

TEST_F(RenderTextureTest, TheCheckedReadFindsFieldsByNameAndKeepsWhatIsMissing)
{
    OlderRenderTexture stored;
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        SerializeTraits<OlderRenderTexture>::Transfer(stored, writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*texture, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0));
    EXPECT_EQ(64, texture->GetDataWidth());
    EXPECT_EQ(32, texture->GetDataHeight());
    EXPECT_EQ(3, texture->GetAntiAliasing());
    EXPECT_EQ(2, texture->GetColorFormat());
    EXPECT_EQ(1, texture->GetDepthFormat());
    EXPECT_TRUE(texture->GetMipMap());
    EXPECT_TRUE(texture->GetSRGB());
    EXPECT_TRUE(texture->GetAutoGenerateMips());
    EXPECT_EQ(2, texture->GetFilterMode());
    EXPECT_EQ(-0.5f, texture->GetMipMapBias());
    EXPECT_EQ(0, texture->GetWrapMode());
}

TEST_F(RenderTextureTest, AfterLoadRepairsTheDescription)
{
    struct Case
    {
        const char* what;
        int width, height, antiAliasing, colorFormat, wrap, dimension;
        bool mipMap;
        int expectWidth, expectHeight, expectAntiAliasing, expectWrap, expectMipCount;
        bool expectMipMap;
    };
    const Case cases[] = {
        {"samples 3 stay", 256, 256, 3, 0, 0, kTexDim2D, false, 256, 256, 3, 0, 1, false},
        {"samples 0 become 1", 256, 256, 0, 0, 0, kTexDim2D, false, 256, 256, 1, 0, 1, false},
        {"samples 16 become 8", 256, 256, 16, 0, 0, kTexDim2D, false, 256, 256, 8, 0, 1, false},
        {"sides below 1 become 1", 0, -4, 1, 0, 0, kTexDim2D, false, 1, 1, 1, 0, 1, false},
        {"a cube is square", 64, 32, 1, 0, 0, kTexDimCube, false, 64, 64, 1, 0, 1, false},
        {"non-power-of-two repeat clamps", 100, 100, 1, 0, 0, kTexDim2D, false, 100, 100, 1, 1, 1, false},
        {"depth-like drops mips and clamps", 256, 256, 1, 3, 0, kTexDim2D, true, 256, 256, 1, 1, 1, false},
        {"mips count the chain", 256, 128, 1, 0, 0, kTexDim2D, true, 256, 128, 1, 0, 9, true},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = Make();
        ASSERT_NE(nullptr, texture);
        OlderRenderTexture stored;
        stored.width = c.width;
        stored.height = c.height;
        stored.antiAliasing = c.antiAliasing;
        stored.colorFormat = c.colorFormat;
        stored.mipMap = c.mipMap;
        stored.settings.m_WrapMode = c.wrap;
        TypeTree tree(kMemTypeTree);
        GenerateValueTypeTree(stored, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTest);
        {
            MemoryCacheWriter cache(bytes);
            StreamedBinaryWriter writer(0);
            writer.GetCachedWriter().InitWrite(cache);
            SerializeTraits<OlderRenderTexture>::Transfer(stored, writer);
            ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
        }
        MemoryCacheReader cache(bytes);
        ASSERT_TRUE(SafeReadObject(*texture, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()), 0)) << c.what;
        texture->SetDimension(c.dimension);
        texture->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_EQ(c.expectWidth, texture->GetDataWidth()) << c.what;
        EXPECT_EQ(c.expectHeight, texture->GetDataHeight()) << c.what;
        EXPECT_EQ(c.expectAntiAliasing, texture->GetAntiAliasing()) << c.what;
        EXPECT_EQ(c.expectWrap, texture->GetWrapMode()) << c.what;
        EXPECT_EQ(c.expectMipMap, texture->GetMipMap()) << c.what;
        EXPECT_EQ(c.expectMipCount, texture->GetMipmapCount()) << c.what;
        EXPECT_EQ(1.0f / static_cast<float>(c.expectWidth), texture->GetTexelSize().x) << c.what;
        EXPECT_EQ(1.0f / static_cast<float>(c.expectHeight), texture->GetTexelSize().y) << c.what;
    }
}

TEST_F(RenderTextureTest, ACreatedTextureRefusesDescriptionChanges)
{
    struct Case
    {
        const char* message;   // empty: silent and unchanged
        std::function<void(RenderTexture&)> set;
        std::function<bool(const RenderTexture&)> unchanged;
    };
    const Case cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(256); },
         [](const RenderTexture& t) { return t.GetDataWidth() == 256; }},
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(128); },
         [](const RenderTexture& t) { return t.GetDataWidth() == 256; }},
        {"Setting height of already created render texture is not supported!", [](RenderTexture& t) { t.SetHeight(64); },
         [](const RenderTexture& t) { return t.GetDataHeight() == 256; }},
        {"Setting mipmap mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetMipMap(false); },
         [](const RenderTexture& t) { return !t.GetMipMap(); }},
        {"Setting color format of already created render texture is not supported!", [](RenderTexture& t) { t.SetColorFormat(0); },
         [](const RenderTexture& t) { return t.GetColorFormat() == 0; }},
        {"Setting color format of already created render texture is not supported!", [](RenderTexture& t) { t.SetColorFormat(2); },
         [](const RenderTexture& t) { return t.GetColorFormat() == 0; }},
        {"Setting anti-aliasing of already created render texture is not supported!", [](RenderTexture& t) { t.SetAntiAliasing(2); },
         [](const RenderTexture& t) { return t.GetAntiAliasing() == 1; }},
        {"", [](RenderTexture& t) { t.SetAntiAliasing(1); }, [](const RenderTexture& t) { return t.GetAntiAliasing() == 1; }},
        {"Setting depth format of already created render texture is not supported!", [](RenderTexture& t) { t.SetDepthFormat(0); },
         [](const RenderTexture& t) { return t.GetDepthFormat() == 2; }},
        {"", [](RenderTexture& t) { t.SetDepthFormat(2); }, [](const RenderTexture& t) { return t.GetDepthFormat() == 2; }},
        {"Setting dimension of already created render texture is not supported!", [](RenderTexture& t) { t.SetDimension(kTexDimCube); },
         [](const RenderTexture& t) { return t.GetDimension() == kTexDim2D; }},
        {"", [](RenderTexture& t) { t.SetDimension(kTexDim2D); }, [](const RenderTexture& t) { return t.GetDimension() == kTexDim2D; }},
        {"Setting volume depth of already created render texture is not supported!", [](RenderTexture& t) { t.SetVolumeDepth(4); },
         [](const RenderTexture& t) { return t.GetVolumeDepth() == 1; }},
        {"", [](RenderTexture& t) { t.SetVolumeDepth(1); }, [](const RenderTexture& t) { return t.GetVolumeDepth() == 1; }},
        {"Setting mipmap generation of already created render texture is not supported!",
         [](RenderTexture& t) { t.SetAutoGenerateMips(false); }, [](const RenderTexture& t) { return t.GetAutoGenerateMips(); }},
        {"", [](RenderTexture& t) { t.SetAutoGenerateMips(true); }, [](const RenderTexture& t) { return t.GetAutoGenerateMips(); }},
        {"Setting sRGB mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetSRGB(true); },
         [](const RenderTexture& t) { return !t.GetSRGB(); }},
        {"Setting VR usage of already created render texture is not supported!", [](RenderTexture& t) { t.SetVRUsage(1); },
         [](const RenderTexture& t) { return t.GetVRUsage() == 0; }},
        {"", [](RenderTexture& t) { t.SetVRUsage(0); }, [](const RenderTexture& t) { return t.GetVRUsage() == 0; }},
        {"Setting eye texture of already created render texture is not supported!", [](RenderTexture& t) { t.SetEyeTexture(true); },
         [](const RenderTexture& t) { return !t.GetEyeTexture(); }},
        {"", [](RenderTexture& t) { t.SetEyeTexture(false); }, [](const RenderTexture& t) { return !t.GetEyeTexture(); }},
        {"Setting random write mode of already created render texture is not supported!", [](RenderTexture& t) { t.SetRandomWrite(true); },
         [](const RenderTexture& t) { return !t.GetRandomWrite(); }},
        {"", [](RenderTexture& t) { t.SetRandomWrite(false); }, [](const RenderTexture& t) { return !t.GetRandomWrite(); }},
    };
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->EnsureCreated();
    ASSERT_TRUE(texture->IsCreated());
    for (const Case& c : cases)
    {
        LogCapture log;
        c.set(*texture);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.message[0] == '\0')
        {
            EXPECT_TRUE(entries.empty()) << entries.front().message;
        }
        else
        {
            ASSERT_EQ(1u, entries.size()) << c.message;
            EXPECT_EQ(c.message, entries[0].message);
        }
        EXPECT_TRUE(c.unchanged(*texture)) << c.message;
    }

    // Released, the same setters work again.
    texture->Release();
    LogCapture log;
    texture->SetWidth(128);
    texture->SetColorFormat(2);
    texture->SetAntiAliasing(2);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(128, texture->GetDataWidth());
    EXPECT_EQ(2, texture->GetColorFormat());
    EXPECT_EQ(2, texture->GetAntiAliasing());
}

TEST_F(RenderTextureTest, SettersRefuseValuesOutsideTheirRanges)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    struct Case
    {
        const char* message;
        std::function<void(RenderTexture&)> set;
    };
    const Case cases[] = {
        {"Invalid antiAliasing value (must be 1, 2, 4 or 8)", [](RenderTexture& t) { t.SetAntiAliasing(3); }},
        {"Invalid antiAliasing value (must be 1, 2, 4 or 8)", [](RenderTexture& t) { t.SetAntiAliasing(16); }},
        {"Invalid RenderTextureFormat!", [](RenderTexture& t) { t.SetColorFormat(23); }},
        {"Invalid DepthBufferFormat!", [](RenderTexture& t) { t.SetDepthFormat(3); }},
        {"Invalid DepthBufferFormat!", [](RenderTexture& t) { t.SetDepthFormat(-1); }},
        {"Setting unsupported RenderTexture dimension 1 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
         [](RenderTexture& t) { t.SetDimension(1); }},
        {"Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
         [](RenderTexture& t) { t.SetDimension(7); }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.set(*texture);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(1, texture->GetAntiAliasing()) << c.message;
        EXPECT_EQ(0, texture->GetColorFormat()) << c.message;
        EXPECT_EQ(2, texture->GetDepthFormat()) << c.message;
        EXPECT_EQ(kTexDim2D, texture->GetDimension()) << c.message;
    }
}

TEST_F(RenderTextureTest, FormatSevenIsTheDeviceDefaultAndDepthFormatsDropAnisotropy)
{
    device.defaultRTFormat = 8;
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(8, texture->GetColorFormat());
    const dynamic_array<uint8_t> bytes = TextureTestFixtures::WriteStreamed(*texture, false);
    // The colour format is the fifth word after the 4-byte empty name.
    const uint8_t eight[4] = {8, 0, 0, 0};
    EXPECT_EQ(0, memcmp(bytes.data() + 4 + 16, eight, 4));

    struct Case
    {
        int format;
        bool eyeTexture;
        int expectAniso;
    };
    const Case cases[] = {{0, false, 4}, {1, false, 0}, {3, false, 0}, {2, true, 0}};
    for (const Case& c : cases)
    {
        RenderTexture* other = Make();
        ASSERT_NE(nullptr, other);
        other->SetEyeTexture(c.eyeTexture);
        other->SetAnisoLevel(4);
        other->SetColorFormat(c.format);
        EXPECT_EQ(c.expectAniso, other->GetAnisoLevel()) << c.format << " " << c.eyeTexture;
    }
}

TEST_F(RenderTextureTest, ImageCountFollowsTheDimension)
{
    const int cases[][2] = {{kTexDim2D, 1}, {kTexDim3D, 5}, {kTexDimCube, 6}, {kTexDim2DArray, 5}, {kTexDimCubeArray, 5}};
    for (const auto& c : cases)
    {
        RenderTexture* texture = Make();
        ASSERT_NE(nullptr, texture);
        texture->SetVolumeDepth(5);
        texture->SetDimension(c[0]);
        EXPECT_EQ(c[1], texture->GetImageCount()) << c[0];
    }
}

int GammaColorSpaceForTests()
{
    return 0;
}

TEST_F(RenderTextureTest, MipsAndSRGBAreWhatTheDeviceAndColourSpaceAllow)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->SetWidth(256);
    texture->SetHeight(128);
    GetTextureDeviceCaps().hasRenderToMipmaps = false;
    texture->SetMipMap(true);
    EXPECT_FALSE(texture->GetMipMap());
    EXPECT_EQ(1, texture->GetMipmapCount());
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    texture->SetMipMap(true);
    EXPECT_TRUE(texture->GetMipMap());
    EXPECT_EQ(9, texture->GetMipmapCount());
    // Volumes need the device's volume mips too; the dimension is read at the call.
    texture->SetMipMap(false);
    texture->SetDimension(kTexDim3D);
    GetTextureDeviceCaps().no3DRenderTextureMips = true;
    texture->SetMipMap(true);
    EXPECT_FALSE(texture->GetMipMap());

    // sRGB: only while linear, and never for the default HDR format (2 on this device).
    texture->SetSRGB(true);
    EXPECT_TRUE(texture->GetSRGB());
    texture->SetSRGB(false);
    texture->SetColorFormat(2);
    texture->SetSRGB(true);
    EXPECT_FALSE(texture->GetSRGB());
    texture->SetColorFormat(0);
    SetActiveColorSpaceQuery(&GammaColorSpaceForTests);
    texture->SetSRGB(true);
    EXPECT_FALSE(texture->GetSRGB());
}

TEST_F(RenderTextureTest, MemorySizesCountColourMipsSlicesAndOneDepthBuffer)
{
    struct Case
    {
        int width, height, volumeDepth, colorFormat, depthFormat, dimension;
        bool mipMap, renderToMipmaps, nativeDepthTexture;
        int expected;
    };
    const Case cases[] = {
        {256, 256, 1, 0, 2, kTexDim2D, false, true, false, 256 * 256 * 4 + 256 * 256 * 4},
        {256, 256, 1, 0, 2, kTexDim2D, true, true, false, 349525 + 256 * 256 * 4},
        {256, 256, 1, 0, 2, kTexDim2D, true, false, false, 256 * 256 * 4 + 256 * 256 * 4},
        {64, 64, 1, 0, 0, kTexDimCube, false, true, false, 98304},
        {16, 16, 4, 11, 1, kTexDim3D, false, true, false, 16 * 16 * 16 * 4 + 16 * 16 * 2},
        {16, 16, 4, 11, 1, kTexDim2D, false, true, false, 16 * 16 * 16 + 16 * 16 * 2},
        // Shadow maps render into the depth surface (the default device has native shadow maps).
        {32, 32, 1, 3, 1, kTexDim2D, false, true, false, 32 * 32 * 2},
        {32, 32, 1, 1, 1, kTexDim2D, false, true, false, 32 * 32 * 4 + 32 * 32 * 2},
        {32, 32, 1, 1, 1, kTexDim2D, false, true, true, 32 * 32 * 2},
        {8, 8, 1, 16, 0, kTexDim2D, false, true, false, 64},
    };
    for (const Case& c : cases)
    {
        GetTextureDeviceCaps().hasRenderToMipmaps = c.renderToMipmaps;
        GetTextureDeviceCaps().hasNativeDepthTexture = c.nativeDepthTexture;
        EXPECT_EQ(c.expected, ComputeRenderTextureMemorySize(c.width, c.height, c.volumeDepth, c.colorFormat, c.depthFormat,
                                                             c.dimension, c.mipMap))
            << c.width << "x" << c.height << " format " << c.colorFormat << " dimension " << c.dimension;
    }
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    GetTextureDeviceCaps().hasNativeDepthTexture = false;

    // The runtime size counts every sample; creation registers it and the release takes it back.
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->SetAntiAliasing(8);
    EXPECT_EQ(8 * 524288, texture->GetRuntimeMemorySize());
    const int64_t before = GetRenderTextureMemoryTotal();
    texture->EnsureCreated();
    EXPECT_EQ(8 * 524288, texture->GetRegisteredMemorySize());
    EXPECT_EQ(before + 8 * 524288, GetRenderTextureMemoryTotal());
    texture->Release();
    EXPECT_EQ(0, texture->GetRegisteredMemorySize());
    EXPECT_EQ(before, GetRenderTextureMemoryTotal());
}

TEST_F(RenderTextureTest, TheListHoldsEveryLoadedRenderTextureOnce)
{
    const int before = GetRenderTextureCount();
    RenderTexture* first = Make();
    RenderTexture* second = Make();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Construction alone does not enter the list; the after-load step does, once.
    EXPECT_EQ(before, GetRenderTextureCount());
    first->AfterLoad(kAfterLoadCreatedByCode);
    first->AfterLoad(kAfterLoadCreatedByCode);
    second->AfterLoad(kAfterLoadCreatedByCode);
    EXPECT_EQ(before + 2, GetRenderTextureCount());
    // Releasing all of them releases the created ones; the next use creates them again.
    first->EnsureCreated();
    second->EnsureCreated();
    ReleaseAllRenderTextures();
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(second->IsCreated());
    EXPECT_EQ(4u, surfaces.destroyed.size());
    first->EnsureCreated();
    EXPECT_TRUE(first->IsCreated());
    m_Textures.erase(m_Textures.begin());
    DestroyObjectNow(first);
    EXPECT_EQ(before + 1, GetRenderTextureCount());
    second->AfterLoad(kAfterLoadCreatedByCode);
    EXPECT_EQ(before + 1, GetRenderTextureCount());
}

TEST_F(RenderTextureTest, ASampledDepthBufferCarriesTheDepthTextureID)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    const TextureID depthID = texture->GetDepthTextureID();
    EXPECT_NE(0u, depthID);
    EXPECT_NE(texture->GetTextureID(), depthID);

    // Without a sampled depth buffer the depth surface has no texture.
    texture->EnsureCreated();
    EXPECT_FALSE(texture->IsDepthSampled());
    ASSERT_EQ(2u, surfaces.surfaces.size());
    EXPECT_EQ(texture->GetTextureID(), LastSurfaceID(true));
    EXPECT_EQ(0u, LastSurfaceID(false));
    EXPECT_EQ(texture->GetTextureID() * 16, static_cast<TextureID>(texture->GetNativeDepthBufferPtr()));
    texture->Release();

    GetTextureDeviceCaps().hasSampledDepthBuffer = true;
    device.params.clear();
    texture->EnsureCreated();
    EXPECT_TRUE(texture->IsDepthSampled());
    EXPECT_EQ(depthID, LastSurfaceID(false));
    EXPECT_EQ(texture, Texture::FindTextureByID(depthID));
    EXPECT_EQ(depthID * 16, static_cast<TextureID>(texture->GetNativeDepthBufferPtr()));
    // Both ids get the sampler state, without anisotropy.
    ASSERT_EQ(2u, device.params.size());
    EXPECT_EQ(texture->GetTextureID(), device.params[0].textureID);
    EXPECT_EQ(depthID, device.params[1].textureID);
    EXPECT_EQ(1, device.params[1].anisoLevel); // anisotropy 0 reaches the device as 1
    EXPECT_EQ(0, texture->GetAnisoLevel());

    // Antialiased buffers are not sampled.
    texture->Release();
    texture->SetAntiAliasing(4);
    texture->EnsureCreated();
    EXPECT_FALSE(texture->IsDepthSampled());
    EXPECT_EQ(0u, LastSurfaceID(false));

    m_Textures.clear();
    DestroyObjectNow(texture);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(depthID));
    EXPECT_NE(std::find(device.freedIDs.begin(), device.freedIDs.end(), depthID), device.freedIDs.end());
}

TEST_F(RenderTextureTest, ShadowMapsRenderIntoTheirDepthSurface)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->SetColorFormat(3);
    texture->SetDepthFormat(0);
    // Before creation only shadow maps take a sampling mode, and a change applies the settings.
    device.params.clear();
    texture->SetShadowSamplingMode(1);
    EXPECT_EQ(1, texture->GetSamplerCompareMode());
    ASSERT_EQ(1u, device.params.size());
    EXPECT_EQ(1, device.params[0].compareMode);
    LogCapture log;
    texture->EnsureCreated();
    EXPECT_EQ(1, log.Count("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                           "Changing to a 16 bit depth buffer."));
    EXPECT_EQ(1, texture->GetDepthFormat());
    EXPECT_EQ(0, texture->GetSamplerCompareMode());
    EXPECT_EQ(0u, LastSurfaceID(true));
    EXPECT_EQ(texture->GetTextureID(), LastSurfaceID(false));

    RenderTexture* colour = Make();
    ASSERT_NE(nullptr, colour);
    device.params.clear();
    colour->SetShadowSamplingMode(0);
    EXPECT_EQ(kTexCompareLeaveAlone, colour->GetSamplerCompareMode());
    EXPECT_TRUE(device.params.empty());
}

TEST_F(RenderTextureTest, TheFlipStateIsTheTexelHeightsSignWhereRowsRunTopDown)
{
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->AfterLoad(kAfterLoadCreatedByCode);
    const float texel = 1.0f / 256.0f;
    texture->SetFlipState(false);
    EXPECT_EQ(-texel, texture->GetTexelSize().y);
    texture->SetFlipState(false);
    EXPECT_EQ(-texel, texture->GetTexelSize().y);
    texture->SetFlipState(true);
    EXPECT_EQ(texel, texture->GetTexelSize().y);
    EXPECT_EQ(texel, texture->GetTexelSize().x);
    EXPECT_TRUE(texture->NeedsProjectionFlip());

    GetTextureDeviceCaps().usesOpenGLTextureCoords = true;
    texture->SetFlipState(false);
    EXPECT_EQ(texel, texture->GetTexelSize().y);
    EXPECT_FALSE(texture->NeedsProjectionFlip());
    GetTextureDeviceCaps().usesOpenGLTextureCoords = false;
    texture->SetFlipProjection(false);
    EXPECT_FALSE(texture->NeedsProjectionFlip());
}

TEST_F(RenderTextureTest, TexturePairsTakeAndDropOneUsageEach)
{
    RenderTexture* first = Make();
    RenderTexture* second = Make();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const int32_t firstID = first->GetInstanceID();
    const int32_t secondID = second->GetInstanceID();
    RetainTexturePair(firstID, secondID);
    RetainTexturePair(firstID, 0);
    EXPECT_EQ(2, first->GetUsageCount());
    EXPECT_EQ(1, second->GetUsageCount());
    // Ids of no texture are passed over.
    RetainTexturePair(0, 123456789);
    ReleaseTexturePair(firstID, secondID);
    EXPECT_EQ(1, first->GetUsageCount());
    // The last reference destroys the texture.
    m_Textures.clear();
    m_Textures.push_back(first);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(secondID));
    ReleaseTexturePair(0, firstID);
    m_Textures.clear();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(firstID));
}

TEST_F(RenderTextureTest, CreationRefusesWhatTheDeviceCannotMakeAndLowersLargeSizes)
{
    struct Case
    {
        const char* what;
        int width, height, dimension, maxSize;
        const char* message;
        int expectWidth, expectHeight;
    };
    const Case cases[] = {
        {"no width", 0, 64, kTexDim2D, 4096, "RenderTexture.Create failed: width & height must be larger than 0", 0, 64},
        {"a flat cube", 128, 64, kTexDimCube, 4096,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height", 128, 64},
        {"a non-power-of-two cube", 48, 48, kTexDimCube, 4096,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height", 48, 48},
        {"too large and not a power of two", 5000, 3000, kTexDim2D, 4096,
         "RenderTexture.Create failed: requested size is too large.", 5000, 3000},
        {"a device maximum of 3", 8, 8, kTexDim2D, 3, "RenderTexture.Create failed: maxRenderTextureSize(3) is too small", 8, 8},
        {"halved until it fits", 8192, 2048, kTexDim2D, 4096, nullptr, 4096, 1024},
        {"the small side stays at 4 or more", 64, 8, kTexDim2D, 16, nullptr, 16, 4},
        {"fits as it is", 100, 60, kTexDim2D, 4096, nullptr, 100, 60},
    };
    for (const Case& c : cases)
    {
        GetTextureDeviceCaps().maxRenderTextureSize = c.maxSize;
        RenderTexture* texture = Make();
        ASSERT_NE(nullptr, texture);
        texture->SetWidth(c.width);
        texture->SetHeight(c.height);
        texture->SetDimension(c.dimension);
        const size_t surfacesBefore = surfaces.surfaces.size();
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, texture->EnsureCreated()) << c.what;
        EXPECT_EQ(c.message == nullptr, texture->IsCreated()) << c.what;
        if (c.message != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.message)) << c.what;
            EXPECT_EQ(surfacesBefore, surfaces.surfaces.size()) << c.what;
        }
        EXPECT_EQ(c.expectWidth, texture->GetDataWidth()) << c.what;
        EXPECT_EQ(c.expectHeight, texture->GetDataHeight()) << c.what;
    }
    // A created texture answers true without any check; the lowered size stays after a release.
    GetTextureDeviceCaps().maxRenderTextureSize = 4096;
    RenderTexture* texture = Make();
    ASSERT_NE(nullptr, texture);
    texture->SetWidth(8192);
    texture->SetHeight(2048);
    ASSERT_TRUE(texture->EnsureCreated());
    GetTextureDeviceCaps().maxRenderTextureSize = 3;
    EXPECT_TRUE(texture->EnsureCreated());
    texture->Release();
    EXPECT_EQ(4096, texture->GetDataWidth());
    EXPECT_EQ(1024, texture->GetDataHeight());
}
} // namespace render_texture_tests
