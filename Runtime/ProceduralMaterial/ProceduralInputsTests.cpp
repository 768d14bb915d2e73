// A material's inputs: lookup by name before label, the getters' defaults, how values are stored
// (enumerations, integer rounding and clamping, the change record), the texture setter's slots,
// the relink of the reserved inputs, image requests and their conversions against hand-computed
// bytes, and one computation on the kit from the material's data to the generated pixels.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/Graphics/Image/Image.h"
#include "Tools/Testing/LogCapture.h"

#include <cfloat>

using namespace ProceduralMaterialTestSupport;

namespace
{
class ProceduralInputsTest : public ProceduralMaterialTest
{
protected:
    ProceduralMaterial* MakeWithInputs(const std::vector<SubstanceInput>& inputs, int32_t behavior = kProceduralManual,
                                       uint32_t flags = 0)
    {
        return MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, inputs, behavior, flags);
    }
};

TEST_F(ProceduralInputsTest, ANameFindsTheInputNamedSoBeforeOneLabelledSo)
{
    SubstanceInput labelled = MakeInput("first", 0);
    labelled.label = "X";
    labelled.value.scalar[0] = 1.0f;
    SubstanceInput named = MakeInput("X", 0);
    named.label = "other";
    named.value.scalar[0] = 2.0f;
    ProceduralMaterial* material = MakeWithInputs({labelled, named});
    EXPECT_EQ(2.0f, material->GetProceduralFloat("X"));
    EXPECT_EQ(1.0f, material->GetProceduralFloat("first"));
    EXPECT_EQ(2.0f, material->GetProceduralFloat("other"));
    // Byte for byte: no case folding, no prefix matches.
    EXPECT_FALSE(material->HasProceduralProperty("x"));
    EXPECT_FALSE(material->HasProceduralProperty("firs"));
    // Unknown names give the defaults.
    float vector[4] = {9, 9, 9, 9};
    material->GetProceduralVector("none", vector);
    EXPECT_EQ(0.0f, vector[0] + vector[1] + vector[2] + vector[3]);
    EXPECT_FALSE(material->GetProceduralBoolean("none"));
    EXPECT_EQ(-1, material->GetProceduralEnum("none"));
    EXPECT_EQ(nullptr, material->GetProceduralTexture("none"));
    EXPECT_FALSE(material->IsProceduralPropertyCached("none"));
}

// One stored value: the input as it was, what is stored, and what it holds afterwards.
struct StoreCase
{
    const char* name;
    int32_t internalType;
    int32_t type;
    uint32_t flags;
    float minimum;
    float maximum;
    std::vector<int32_t> enumValues;
    std::vector<float> stored;
    std::vector<float> expected;
    bool changed;
};

TEST_F(ProceduralInputsTest, StoredValuesFollowTheEnumerationRoundingAndClampingRules)
{
    const std::vector<StoreCase> cases = {
        {"enum keeps a listed value", 4, 7, 0, 0, 0, {0, 3, 7}, {7.0f}, {7.0f, 0, 0, 0}, true},
        {"enum takes the first item for an unlisted value", 4, 7, 0, 0, 0, {0, 3, 7}, {5.0f}, {0.0f, 0, 0, 0}, false},
        {"enum truncates toward zero", 4, 7, 0, 0, 0, {0, 3, 7}, {3.9f}, {3.9f, 0, 0, 0}, true},
        {"clamped integer above the range", 4, 1, kSubstanceInputClamped, 0, 10, {}, {10.6f}, {10.0f, 0, 0, 0}, true},
        {"clamped integer below the range", 4, 1, kSubstanceInputClamped, 0, 10, {}, {-0.4f}, {0.0f, 0, 0, 0}, false},
        {"clamped integer rounds half up", 4, 1, kSubstanceInputClamped, 0, 10, {}, {2.5f}, {3.0f, 0, 0, 0}, true},
        {"integer rounds half up", 4, 1, 0, 0, 0, {}, {2.5f}, {3.0f, 0, 0, 0}, true},
        {"integer truncates the rounded value toward zero", 4, 1, 0, 0, 0, {}, {-1.2f}, {0.0f, 0, 0, 0}, false},
        {"int3 rounds its three components", 9, 1, 0, 0, 0, {}, {1.4f, 1.6f, -2.6f, 9.9f}, {1.0f, 2.0f, -2.0f, 0.0f}, true},
        {"clamped float2 clamps two components", 1, 1, kSubstanceInputClamped, -1, 1, {}, {5.0f, -5.0f, 5.0f}, {1.0f, -1.0f, 0, 0}, true},
        {"a float stores its one component", 0, 1, 0, 0, 0, {}, {0.5f, 7.0f}, {0.5f, 0, 0, 0}, true},
        {"an image input stores no scalar", 5, 1, 0, 0, 0, {}, {0.5f}, {0, 0, 0, 0}, false},
        {"a huge integer saturates", 4, 1, 0, 0, 0, {}, {1e30f}, {2147483648.0f, 0, 0, 0}, true},
    };
    for (const StoreCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SubstanceInput input = MakeInput("v", test.internalType, test.type, test.flags);
        input.minimum = test.minimum;
        input.maximum = test.maximum;
        for (int32_t value : test.enumValues)
            input.enumValues.push_back(SubstanceEnumItem{value, InlineString("item")});
        ProceduralMaterial* material = MakeWithInputs({input});
        SubstanceValue value;
        for (size_t i = 0; i < test.stored.size(); ++i)
            value.scalar[i] = test.stored[i];
        material->SetInputValueByName("v", value);
        const SubstanceInput& stored = *material->FindInput("v");
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(test.expected[c], stored.value.scalar[c]) << "component " << c;
        EXPECT_EQ(test.changed, (stored.flags & kSubstanceInputChanged) != 0);
    }
}

TEST_F(ProceduralInputsTest, TheEnumSetterAndGetterGoThroughTheItems)
{
    SubstanceInput input = MakeInput("choice", 4, 7);
    for (int32_t value : {0, 3, 7})
        input.enumValues.push_back(SubstanceEnumItem{value, InlineString("item")});
    ProceduralMaterial* material = MakeWithInputs({input});
    material->SetProceduralEnum("choice", 2);
    EXPECT_EQ(7.0f, material->GetProceduralFloat("choice"));
    EXPECT_EQ(2, material->GetProceduralEnum("choice"));
    material->SetProceduralEnum("choice", 3);
    material->SetProceduralEnum("choice", -1);
    EXPECT_EQ(2, material->GetProceduralEnum("choice"));
    material->SetProceduralFloat("choice", 5.0f);
    EXPECT_EQ(0, material->GetProceduralEnum("choice"));
}

TEST_F(ProceduralInputsTest, ChangedIsRecordedOnceForAnEqualFloatAndEveryTimeForATexture)
{
    ProceduralTexture* pattern = MakeTexture(90);
    SubstanceInput image = MakeInput("pattern", kSubstanceInternalImage, kSubstancePropertyTexture);
    ProceduralMaterial* material = MakeWithInputs({MakeInput("amount", 0), image}, kProceduralGenerateAtLoadAndCache);
    SubstanceInput& amount = *material->FindInput("amount");
    material->SetProceduralFloat("amount", 0.75f);
    EXPECT_NE(0u, amount.flags & kSubstanceInputChanged);
    // A caching material's change makes its cache outdated and every input dirty.
    EXPECT_TRUE(material->GetSubstanceData().HasFlag(kProceduralCacheOutdated));
    amount.flags = 0;
    material->GetSubstanceData().SetFlag(kProceduralCacheOutdated, false);
    material->SetProceduralFloat("amount", 0.75f);
    EXPECT_EQ(0u, amount.flags & kSubstanceInputChanged);
    EXPECT_FALSE(material->GetSubstanceData().HasFlag(kProceduralCacheOutdated));

    SubstanceInput& texture = *material->FindInput("pattern");
    for (int i = 0; i < 2; ++i)
    {
        texture.flags = 0;
        material->SetProceduralTexture("pattern", pattern);
        EXPECT_NE(0u, texture.flags & kSubstanceInputChanged) << "store " << i;
    }
    EXPECT_EQ(pattern->GetInstanceID(), material->GetSubstanceData().m_TextureInputs[0].texture);
    EXPECT_EQ(pattern->GetInstanceID(), texture.value.texture.instanceID);
    EXPECT_EQ(pattern, material->GetProceduralTexture("pattern"));
    material->SetProceduralTexture("pattern", nullptr);
    EXPECT_EQ(nullptr, material->GetProceduralTexture("pattern"));
    // Caching is the script's choice and takes no BakeAndDiscard rule.
    material->CacheProceduralProperty("amount", true);
    EXPECT_TRUE(material->IsProceduralPropertyCached("amount"));
}

TEST_F(ProceduralInputsTest, SettingTheSeedOfARelinkingMaterialDropsItsHandle)
{
    for (bool relink : {true, false})
    {
        SCOPED_TRACE(relink);
        SubstanceArchive* archive = MakeCheckerArchive();
        SubstanceInput seed = MakeInput("$randomseed", 4);
        seed.internalIdentifier = 2;
        ProceduralMaterial* material =
            MakeMaterial(archive, {MakeTexture(10)}, {seed}, kProceduralManual, relink ? uint32_t(kProceduralRelinkOnSizeOrSeed) : 0u);
        LinkMaterialForTest(*material);
        material->SetProceduralFloat("$randomseed", 4.0f);
        EXPECT_EQ(relink, material->GetSubstanceHandle() == nullptr);
        EXPECT_FALSE(material->GetSubstanceData().HasFlag(kProceduralRelinkOnSizeOrSeed));
        // The package is taken again from the archive for the next link.
        EXPECT_EQ(archive->GetPackage(), material->GetSubstanceData().GetPackageData());
    }
}

// A texture input slot's image with the given three-channel pixels, converted for a format.
TEST_F(ProceduralInputsTest, ImageConversionsGiveTheKitItsFormatsBytes)
{
    const uint8_t pixels[2][3] = {{10, 20, 40}, {255, 254, 1}};
    struct ConversionCase
    {
        const char* name;
        bool oneChannel;
        bool sixteenBit;
        int bytesPerPixel;
        std::vector<uint8_t> expected;
    };
    auto u16 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    std::vector<uint8_t> sixteen;
    for (const auto& pixel : pixels)
        for (uint8_t v : pixel)
            for (uint8_t byte : u16(v * 257u))
                sixteen.push_back(byte);
    std::vector<uint8_t> greySixteen;
    for (const auto& pixel : pixels)
        for (uint8_t byte : u16(((pixel[0] + pixel[1] + pixel[2]) * 256u) / 3))
            greySixteen.push_back(byte);
    const std::vector<ConversionCase> cases = {
        {"one channel", true, false, 1, {uint8_t((10 + 20 + 40) / 3), uint8_t((255 + 254 + 1) / 3)}},
        {"16-bit", false, true, 6, sixteen},
        {"one channel, 16-bit", true, true, 2, greySixteen},
    };
    for (const ConversionCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        TextureInput slot;
        void* memory = NewWithLabel(sizeof(PixelImage), kMemSubstance, 16, __FILE__, __LINE__);
        slot.image = new (memory) PixelImage(2, 1, kTexFormatRGB24);
        memcpy(slot.image->GetPixels(), pixels, sizeof(pixels));
        if (test.sixteenBit)
            slot.buffer = MallocWithLabel(test.expected.size(), 16, kMemSubstance, 0, __FILE__, __LINE__);
        slot.ConvertPixels(test.oneChannel, test.sixteenBit, test.bytesPerPixel);
        const uint8_t* result = test.sixteenBit ? static_cast<const uint8_t*>(slot.buffer) : slot.image->GetPixels();
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(test.expected, std::vector<uint8_t>(result, result + test.expected.size()));
        if (test.oneChannel && !test.sixteenBit)
        {
            EXPECT_EQ(kTexFormatAlpha8, slot.image->GetFormat());
            EXPECT_EQ(slot.image->GetPixels(), slot.kitImage.buffer);
        }
    }
}

TEST_F(ProceduralInputsTest, AMovedSlotTakesTheImageAndBufferAndACopyLeavesThemWithTheirOwner)
{
    TextureInput source;
    void* memory = NewWithLabel(sizeof(PixelImage), kMemSubstance, 16, __FILE__, __LINE__);
    source.image = new (memory) PixelImage(2, 1, kTexFormatRGB24);
    source.buffer = MallocWithLabel(16, 16, kMemSubstance, 0, __FILE__, __LINE__);
    source.texture = 7;
    PixelImage* const image = source.image;
    void* const buffer = source.buffer;

    const TextureInput copy(source);
    EXPECT_EQ(7, copy.texture);
    EXPECT_EQ(nullptr, copy.image);
    EXPECT_EQ(nullptr, copy.buffer);

    TextureInput moved(std::move(source));
    EXPECT_EQ(image, moved.image);
    EXPECT_EQ(buffer, moved.buffer);
    EXPECT_EQ(nullptr, source.image) << "one owner, one free";
    EXPECT_EQ(nullptr, source.buffer);
    TextureInput assigned;
    assigned = std::move(moved);
    EXPECT_EQ(image, assigned.image);
    EXPECT_EQ(nullptr, moved.image);
    EXPECT_EQ(nullptr, moved.buffer);
}

TEST_F(ProceduralInputsTest, AnImageRequestOfAFormatOrSizeTheTableLacksIsRefusedBeforeAnythingIsAllocated)
{
    SubstanceInput image = MakeInput("pattern", kSubstanceInternalImage, kSubstancePropertyTexture);
    image.internalIndex = 3;
    ProceduralMaterial* material = MakeWithInputs({image});
    ProceduralMaterialData& data = material->GetSubstanceData();
    struct RequestCase
    {
        int32_t width;
        int32_t height;
        uint32_t format;
        int reported;
    };
    const RequestCase cases[] = {{8, 8, 5, 5}, {8, 8, 29, 29}, {8193, 8, 0, 0}, {8, 100000, 16, 16}};
    for (const RequestCase& test : cases)
    {
        LogCapture log;
        ProceduralKit::SubstanceTextureInputRequest request{};
        request.width = test.width;
        request.height = test.height;
        request.format = test.format;
        data.ApplyTextureInput(*GetSubstanceSystem(), 3, request);
        EXPECT_EQ(1, log.Count("Failed to push Substance texture input : unsupported format " + std::to_string(test.reported) +
                               " for input pattern"));
        EXPECT_EQ(nullptr, data.m_TextureInputs[0].image);
        EXPECT_EQ(nullptr, data.m_TextureInputs[0].buffer);
    }
    // An index no input has is the unexpected error, reported for the material.
    LogCapture log;
    ProceduralKit::SubstanceTextureInputRequest request{};
    data.ApplyTextureInput(*GetSubstanceSystem(), 9, request);
    EXPECT_EQ(1, log.Count("Failed to push Substance texture input : unexpected error Material(Material) Error Code (0)"));
}

TEST_F(ProceduralInputsTest, AnImageInputWithoutTextureIsFedBlackAndForgetsWhatAnEarlierTextureLeft)
{
    SubstanceInput image = MakeInput("pattern", kSubstanceInternalImage, kSubstancePropertyTexture);
    image.internalIndex = 0;
    ProceduralMaterial* material = MakeWithInputs({image});
    ProceduralMaterialData& data = material->GetSubstanceData();
    ProceduralKit::SubstanceTextureInputRequest request{};
    request.width = 4;
    request.height = 2;
    request.format = 24;
    data.ApplyTextureInput(*GetSubstanceSystem(), 0, request);
    TextureInput& slot = data.m_TextureInputs[0];
    ASSERT_NE(nullptr, slot.buffer);
    EXPECT_EQ(slot.buffer, slot.kitImage.buffer);
    EXPECT_EQ(4, slot.kitImage.width);
    EXPECT_EQ(24, slot.kitImage.pixelFormat);
    const std::vector<uint8_t> zeros(4 * 2 * 6, 0);
    EXPECT_EQ(zeros, std::vector<uint8_t>(static_cast<uint8_t*>(slot.buffer), static_cast<uint8_t*>(slot.buffer) + zeros.size()));
    // What a texture once wrote into the 16-bit buffer does not survive a request without one.
    memset(slot.buffer, 0x7F, zeros.size());
    data.ApplyTextureInput(*GetSubstanceSystem(), 0, request);
    EXPECT_EQ(zeros, std::vector<uint8_t>(static_cast<uint8_t*>(slot.buffer), static_cast<uint8_t*>(slot.buffer) + zeros.size()));
    EXPECT_TRUE(GetSubstanceSystem()->HasCachedInput(material->GetSubstanceHandle(), material->GetInstanceID()));
}

// The material's data computed on the kit: inputs pushed by index, the outputs of the output table
// delivered through the system's output callback, and the pixels the checker's formula gives.
TEST_F(ProceduralInputsTest, AComputationPushesTheInputsAndGrabsEveryRequestedOutput)
{
    SubstanceInput size = MakeInput("$outputsize", 8);
    size.internalIdentifier = 1;
    size.value = ValueOf(3, 2);
    SubstanceInput color1 = MakeInput("color1", 3);
    color1.internalIdentifier = 3;
    color1.value = ValueOf(0.0f, 1.0f, 0.0f, 1.0f);
    SubstanceInput color2 = MakeInput("color2", 3);
    color2.internalIdentifier = 4;
    color2.value = ValueOf(1.0f, 1.0f, 1.0f, 1.0f);
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {texture}, {size, color1, color2});
    LinkMaterialForTest(*material);
    for (SubstanceInput& input : material->GetSubstanceData().m_Inputs)
    {
        input.flags |= kSubstanceInputDirty;
        input.alteredTexturesUID.insert(10);
    }
    ProceduralMaterialData request;
    ProceduralMaterialData::CopyFromMaterial(request, *material);
    SubstanceSystem& system = *GetSubstanceSystem();
    system.SetCurrentRequest(&request);
    LogCapture log;
    EXPECT_TRUE(request.StartComputation(system));
    system.SetCurrentRequest(nullptr);
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    // Inputs pushed leave their dirty and changed marks in the request.
    for (const SubstanceInput& input : request.m_Inputs)
        EXPECT_EQ(0u, input.flags & (kSubstanceInputDirty | kSubstanceInputChanged));
    EXPECT_FALSE(request.HasFlag(kProceduralInputsDirty));
    ASSERT_EQ(1u, system.GetOutputTable().size());
    ASSERT_EQ(1u, system.GetGeneratedOutputs().size());
    const SubstanceGeneratedOutput& output = system.GetGeneratedOutputs()[0];
    EXPECT_EQ(texture->GetInstanceID(), output.textureID);
    ASSERT_EQ(8, output.texture.width);
    ASSERT_EQ(4, output.texture.height);
    const uint8_t* bytes = static_cast<const uint8_t*>(output.texture.buffer);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool first = ((x * 4 / 8) + (y * 4 / 4)) % 2 == 0;
            const uint8_t expected[4] = {uint8_t(first ? 0 : 255), 255, uint8_t(first ? 0 : 255), 255};
            EXPECT_EQ(0, memcmp(expected, bytes + (y * 8 + x) * 4, 4)) << x << ", " << y;
        }
    system.ReleaseGeneratedOutputs();

    // Nothing changed and every output generated: the kit is not started again.
    for (ProceduralOutputRecord& record : request.m_OutputRecords)
        record.generated = true;
    EXPECT_FALSE(request.StartComputation(system));
    EXPECT_TRUE(system.GetGeneratedOutputs().empty());
}
} // namespace
