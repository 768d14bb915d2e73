// ProceduralTexture's uploads on a recording device: what a load shows (baked pixels or the 1x1
// placeholder), baked data whose stored mip count claims more levels than its bytes hold, the
// device hand-over, generated uploads replaced or written in place with the readable copy they
// leave, and a clone re-pointing its material's properties at its first generated upload.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/LogCapture.h"

#include <algorithm>

using namespace ProceduralMaterialTestSupport;

namespace
{
// The parsed-shader fixture's device, capabilities and shaders, borrowed by a test of another
// fixture for the material a clone re-points.
struct LitShaderHost : ParsedShaderTesting::ParsedShaderFixture
{
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    Shader* MakeShaderWithTwoTextures()
    {
        Shader* shader = NewShader();
        PrepareStored(*shader, "Tested/Procedural",
                      {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("FORWARD", "ForwardBase")})}, "");
        SerializedProperties& properties = shader->GetStoredForm()->m_PropInfo;
        const dynamic_array<InlineString> none(kMemTest);
        properties.AddTextureProperty("_MainTex", "Albedo", none, "white", 2);
        properties.AddTextureProperty("_BumpMap", "Normal", none, "bump", 2);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        return shader;
    }
};

class ProceduralTextureTest : public ProceduralMaterialTest
{
protected:
    // The texture class's start-up: the id map and the description of textures for property sheets.
    void SetUp() override
    {
        Texture::InitializeClass();
        ProceduralMaterialTest::SetUp();
    }
    void TearDown() override
    {
        ProceduralMaterialTest::TearDown();
        Texture::CleanupClass();
    }
    // A texture as a load leaves it before its after-load step.
    ProceduralTexture* MakeStored(const TextureParameters& baked, size_t bakedBytes)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>(g_ProceduralTextureClassRecord);
        texture->m_BakedParameters = baked;
        for (size_t i = 0; i < bakedBytes; ++i)
            texture->m_BakedData.push_back(uint8_t(i * 7));
        return texture;
    }
    const RecordedUpload* LastUploadOf(const ProceduralTexture& texture) const
    {
        for (size_t i = device.uploads.size(); i-- > 0;)
        {
            if (device.uploads[i].textureID == texture.GetTextureID())
                return &device.uploads[i];
        }
        return nullptr;
    }
    size_t DeletesOf(const ProceduralTexture& texture) const
    {
        return size_t(std::count(device.deletedIDs.begin(), device.deletedIDs.end(), texture.GetTextureID()));
    }

    RecordingTextureDevice device;
};

TEST_F(ProceduralTextureTest, ALoadShowsTheBakedPixelsOrElseTheOneTexelPlaceholder)
{
    ProceduralTexture* baked = MakeStored(TextureParameters{4, 2, 1, 4}, 32);
    baked->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(kUploadStateBaked, baked->GetUploadState());
    const RecordedUpload* upload = LastUploadOf(*baked);
    ASSERT_NE(nullptr, upload);
    EXPECT_EQ(4, upload->width);
    EXPECT_EQ(2, upload->height);
    EXPECT_EQ(1, upload->mipCount);
    EXPECT_EQ(TextureFormat(4), upload->format);
    ASSERT_EQ(32u, upload->bytes.size());
    EXPECT_EQ(uint8_t(31 * 7), upload->bytes[31]);
    // The bytes are gone once on the device; the parameters stay and describe what it holds.
    EXPECT_TRUE(baked->m_BakedData.empty());
    EXPECT_EQ((TextureParameters{4, 2, 1, 4}), baked->m_BakedParameters);
    EXPECT_EQ((TextureParameters{4, 2, 1, 4}), baked->m_TextureParameters);
    EXPECT_FLOAT_EQ(0.25f, baked->GetTexelSize().x);
    EXPECT_FLOAT_EQ(0.5f, baked->GetTexelSize().y);
    EXPECT_EQ(baked, Texture::FindTextureByID(baked->GetTextureID()));

    ProceduralTexture* bare = MakeStored(TextureParameters{}, 0);
    bare->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(kUploadStatePlaceholder, bare->GetUploadState());
    upload = LastUploadOf(*bare);
    ASSERT_NE(nullptr, upload);
    EXPECT_EQ(2, upload->dimension);
    EXPECT_EQ(1, upload->width);
    EXPECT_EQ(1, upload->height);
    EXPECT_EQ(1, upload->mipCount);
    EXPECT_EQ(TextureFormat(5), upload->format);
    EXPECT_EQ(1u, upload->uploadFlags);
    EXPECT_EQ(0, upload->colorSpace);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}), upload->bytes);
    // The placeholder leaves the texture's size alone.
    EXPECT_EQ(TextureParameters{}, bare->m_TextureParameters);
    ASSERT_FALSE(device.params.empty());
    EXPECT_FALSE(device.params.back().hasMipMaps);

    // A second after-load of a texture that shows something uploads nothing more.
    const size_t uploads = device.uploads.size();
    bare->AfterLoad(kAfterLoadFromSerializedFile);
    baked->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(uploads, device.uploads.size());
}

TEST_F(ProceduralTextureTest, BakedDataUploadOnlyTheLevelsTheirBytesHold)
{
    // 8x8 RGBA32 levels take 256, 64, 16 and 4 bytes; the stored count claims four.
    struct Case
    {
        size_t bytes;
        int32_t levels;
        size_t dataSize;
    };
    const Case cases[] = {{340, 4, 340}, {339, 3, 336}, {320, 2, 320}, {256, 1, 256}};
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.bytes);
        ProceduralTexture* texture = MakeStored(TextureParameters{8, 8, 4, 4}, row.bytes);
        texture->AfterLoad(kAfterLoadFromSerializedFile);
        const RecordedUpload* upload = LastUploadOf(*texture);
        ASSERT_NE(nullptr, upload);
        EXPECT_EQ(row.levels, upload->mipCount);
        EXPECT_EQ(row.dataSize, upload->dataSize);
        EXPECT_EQ(row.levels, texture->GetMipmapCount());
        EXPECT_EQ(row.levels != 1, texture->HasMipMap()) << "one level is no mip chain";
        EXPECT_EQ(kUploadStateBaked, texture->GetUploadState());
    }
    // Fewer bytes than one level, or sides no texture has: the placeholder.
    const std::pair<TextureParameters, size_t> refused[] = {
        {TextureParameters{8, 8, 1, 4}, 255}, {TextureParameters{-8, 8, 1, 4}, 256}, {TextureParameters{8, 8, 1, 999}, 256}};
    for (const auto& [parameters, bytes] : refused)
    {
        ProceduralTexture* texture = MakeStored(parameters, bytes);
        texture->AfterLoad(kAfterLoadFromSerializedFile);
        EXPECT_EQ(kUploadStatePlaceholder, texture->GetUploadState());
        EXPECT_EQ(1, LastUploadOf(*texture)->width);
    }
}

TEST_F(ProceduralTextureTest, TheDeviceHandOverReleasesAndUploadsAgainOrReloadsTheFile)
{
    ProceduralTexture* texture = MakeStored(TextureParameters{2, 2, 1, 4}, 16);
    texture->AfterLoad(kAfterLoadFromSerializedFile);
    texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(kUploadStateNothing, texture->GetUploadState());
    EXPECT_EQ(1u, DeletesOf(*texture));

    // Without the bytes a persistent texture is read again from its file.
    static int s_Reloads;
    s_Reloads = 0;
    const TextureReloadHooks saved = GetTextureReloadHooks();
    TextureReloadHooks hooks = saved;
    hooks.reloadFromDisk = [](Object&) {
        ++s_Reloads;
        return true;
    };
    SetTextureReloadHooks(hooks);
    texture->SetIsPersistent(true);
    texture->UploadToGfxDevice();
    EXPECT_EQ(1, s_Reloads);
    // With the bytes back (what the reload reads), they are uploaded.
    for (int i = 0; i < 16; ++i)
        texture->m_BakedData.push_back(3);
    const size_t uploads = device.uploads.size();
    texture->UploadToGfxDevice();
    EXPECT_EQ(uploads + 1, device.uploads.size());
    EXPECT_EQ(kUploadStateBaked, texture->GetUploadState());
    // No baked parameters: nothing at all.
    ProceduralTexture* bare = MakeStored(TextureParameters{}, 0);
    bare->AfterLoad(kAfterLoadFromSerializedFile);
    bare->SetIsPersistent(true);
    bare->UploadToGfxDevice();
    EXPECT_EQ(1, s_Reloads);
    SetTextureReloadHooks(saved);
    texture->SetIsPersistent(false);
    bare->SetIsPersistent(false);
}

TEST_F(ProceduralTextureTest, AGeneratedUploadReplacesTheDeviceTextureUnlessItMatchesTheLastGeneration)
{
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {texture}, {}, kProceduralManual, kProceduralReadable);
    texture->SetOwner(material);
    std::vector<uint8_t> pixels(256 * 64 * 4 * 2, 0x5A);
    pixels[0] = 1;
    ProceduralKit::SubstanceOutputTexture output{pixels.data(), 256, 64, 0, 0, 0};
    const size_t placeholderDeletes = DeletesOf(*texture);
    ASSERT_TRUE(texture->UploadSubstanceTexture(output));
    EXPECT_EQ(9, output.mipCount);
    EXPECT_EQ((TextureParameters{256, 64, 9, 4}), texture->m_TextureParameters);
    EXPECT_EQ(placeholderDeletes + 1, DeletesOf(*texture));
    // The readable RAW copy: the first level only, with the generated parameters.
    EXPECT_EQ(size_t(256 * 64 * 4), texture->m_BakedData.size());
    EXPECT_EQ((TextureParameters{256, 64, 9, 4}), texture->m_BakedParameters);
    std::vector<uint32_t> read(256 * 64);
    EXPECT_TRUE(texture->GetPixels32(read.data(), read.size()));

    // The same size, mips and format again: written in place.
    ASSERT_TRUE(texture->UploadSubstanceTexture(output));
    EXPECT_EQ(placeholderDeletes + 1, DeletesOf(*texture));
    // After the generated flag is cleared, or with another size, the texture is replaced.
    texture->ClearGeneratedFlag();
    ASSERT_TRUE(texture->UploadSubstanceTexture(output));
    EXPECT_EQ(placeholderDeletes + 2, DeletesOf(*texture));
    ProceduralKit::SubstanceOutputTexture smaller{pixels.data(), 128, 64, 0, 0, 0};
    ASSERT_TRUE(texture->UploadSubstanceTexture(smaller));
    EXPECT_EQ(placeholderDeletes + 3, DeletesOf(*texture));
    EXPECT_EQ(kUploadStateGenerated, texture->GetUploadState());

    // Uploading the copy as baked data sends the one level it holds and drops it: no pixels to
    // read afterwards, and no message either.
    texture->UploadBakedData();
    EXPECT_EQ(1, LastUploadOf(*texture)->mipCount);
    EXPECT_EQ(kUploadStateBaked, texture->GetUploadState());
    LogCapture log;
    EXPECT_FALSE(texture->GetPixels32(read.data(), read.size()));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ProceduralTextureTest, AClonesFirstGeneratedUploadRepointsThePropertiesThatShowedItsSource)
{
    LitShaderHost host;
    host.Start();
    ProceduralTexture* source = MakeTexture(10, 3, "Diffuse");
    source->GetDescription().AlphaSource = 2;
    source->GetSettings().m_FilterMode = 2;
    ProceduralTexture* other = MakeTexture(11, 1, "Normal");
    ProceduralMaterial* owner = Make<ProceduralMaterial>(g_ProceduralMaterialClassRecord);
    owner->SetShader(host.MakeShaderWithTwoTextures());
    const int32_t mainTex = PropertyNameToIndex("_MainTex");
    const int32_t bumpMap = PropertyNameToIndex("_BumpMap");
    owner->SetTexture(mainTex, source);
    owner->SetTexture(bumpMap, other);

    ProceduralTexture* clone = source->Clone(owner);
    ASSERT_NE(nullptr, clone);
    Track(clone);
    EXPECT_NE(source->GetInstanceID(), clone->GetInstanceID());
    EXPECT_EQ(clone->GetInstanceID(), clone->GetDescription().textureInstanceID);
    EXPECT_STREQ("Diffuse", clone->GetName());
    EXPECT_EQ(3, clone->GetDescription().Type);
    EXPECT_EQ(2, clone->GetDescription().AlphaSource);
    EXPECT_EQ(source->GetDescription().m_SubstanceTextureUID, clone->GetDescription().m_SubstanceTextureUID);
    EXPECT_EQ(owner, clone->GetOwner());
    EXPECT_EQ(owner->GetInstanceID(), clone->m_SubstanceMaterial);
    EXPECT_NE(2, clone->GetSettings().m_FilterMode);
    EXPECT_NE(0u, clone->GetDescription().flags & kProceduralTextureRepointMaterial);
    EXPECT_EQ(source, owner->GetTexture(mainTex));

    std::vector<uint8_t> pixels(16 * 16 * 4 * 2, 0x11);
    ProceduralKit::SubstanceOutputTexture output{pixels.data(), 16, 16, 0, 0, 1};
    ASSERT_TRUE(clone->UploadSubstanceTexture(output));
    EXPECT_EQ(clone, owner->GetTexture(mainTex));
    EXPECT_EQ(other, owner->GetTexture(bumpMap));
    const ShaderPropertySheet& sheet = owner->GetProperties();
    const int index = sheet.Find(kShaderPropertyTexture, mainTex);
    ASSERT_GE(index, 0);
    ShaderPropertyTextureValue value;
    memcpy(&value, sheet.GetValueAddress(index), sizeof(value));
    EXPECT_EQ(clone->GetTextureID(), value.textureID);
    EXPECT_EQ(0u, clone->GetDescription().flags & kProceduralTextureRepointMaterial);

    for (size_t i = m_Objects.size(); i-- > 0;)
    {
        if (Object* object = Object::FindByInstanceID(m_Objects[i]))
            DestroyObjectNow(object);
    }
    m_Objects.clear();
    host.Stop();
}
} // namespace
