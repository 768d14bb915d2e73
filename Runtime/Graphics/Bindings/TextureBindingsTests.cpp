#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CubemapArray.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Testing/BindingManifestRows.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
// The scripts make and read textures.
const bool g_TextureClassesForTextureBindingTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);
// The main texture test makes a material.
const bool g_MaterialClassesForTextureBindingTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

class TextureBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_GfxDevice);
        InitRenderSurfaceOwnerMap();
        CollectObjectsOfType(&g_TextureClassRecord, m_TexturesBefore, false);
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        for (RenderTexture* texture : m_RenderTextures)
            DestroyObjectNow(texture);
        for (Object* texture : m_Kinds)
            DestroyObjectNow(texture);
        // Textures the scripts made stay engine objects until destroyed; each test's device numbers
        // its textures from the same start, so one left behind would share a later test's numbers.
        dynamic_array<Object*> left(kMemTempAlloc);
        CollectObjectsOfType(&g_TextureClassRecord, left, false);
        for (Object* texture : left)
            if (std::find(m_TexturesBefore.begin(), m_TexturesBefore.end(), texture) == m_TexturesBefore.end())
                DestroyObjectNow(texture);
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(m_SavedDevice);
        ObjectBindingTest::TearDown();
    }
    // A texture of another kind with storage: 8 x 8 (by 4 slices, cube maps or depth) RGBA32 with
    // mips; a sparse one of 256 x 256.
    template<class T>
    T* MakeKind(ClassRecord& record)
    {
        T* texture = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, texture);
        if (texture == nullptr)
            return nullptr;
        texture->ResetToDefaults();
        m_Kinds.push_back(texture);
        if constexpr (std::is_same_v<T, Cubemap>)
            EXPECT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 1, 6, -1, 0));
        else if constexpr (std::is_same_v<T, SparseTexture>)
            EXPECT_TRUE(texture->Create(256, 256, kTexFormatRGBA32, 1, false));
        else
            EXPECT_TRUE(texture->InitTexture(8, 8, 4, kTexFormatRGBA32, true));
        return texture;
    }
    RenderTexture* MakeRenderTexture(int width, int height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, texture);
        if (texture == nullptr)
            return nullptr;
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_RenderTextures.push_back(texture);
        return texture;
    }
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, texture);
        if (texture == nullptr)
            return nullptr;
        texture->ResetToDefaults();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 1, 1, -1, 0));
        m_Textures.push_back(texture);
        return texture;
    }
    static std::string Call(const char* method, int count, const AddArguments& add)
    {
        return CallTestString("TextureBindingChecks", method, count, add);
    }
    static ScriptingObjectPtr Wrapper(Texture* texture) { return texture != nullptr ? GetManagedWrapper(texture) : nullptr; }

    RecordingTextureDevice device;
    TargetRecordingDevice m_GfxDevice;
    dynamic_array<Object*> m_TexturesBefore{kMemTempAlloc};
    GfxDevice* m_SavedDevice = nullptr;
    std::vector<Texture2D*> m_Textures;
    std::vector<RenderTexture*> m_RenderTextures;
    std::vector<Object*> m_Kinds;
};

// The names registered for area 16 (the rows of its manifest) and for the device copies of area 11,
// in registration order.
TEST_F(TextureBindingsTest, TheAreasRegisterTheirNamesInTableOrder)
{
    const std::vector<std::string> texture = ReadBindingManifestNames(ZANTH_TEXTURE_BINDINGS_MANIFEST);
    ASSERT_FALSE(texture.empty());
    EXPECT_EQ("ZanthEngine.Texture::get_masterTextureLimit", texture.front());
    const std::vector<std::string> copies = {
        "ZanthEngine.Graphics::CopyTexture_Full",
        "ZanthEngine.Graphics::CopyTexture_Slice",
        "ZanthEngine.Graphics::CopyTexture_Region",
    };
    auto names = [](int number) {
        std::vector<std::string> result;
        const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(number);
        EXPECT_NE(nullptr, area) << number;
        for (int i = 0; area != nullptr && area->names[i] != nullptr; ++i)
        {
            EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
            result.push_back(area->names[i]);
        }
        return result;
    };
    EXPECT_EQ(texture, names(16));
    // The copies are the Graphics class's rows of the rendering area, one after another.
    const std::vector<std::string> rendering = names(11);
    const auto first = std::find(rendering.begin(), rendering.end(), copies[0]);
    ASSERT_LE(3, rendering.end() - first);
    EXPECT_EQ(copies, std::vector<std::string>(first, first + 3));
}

TEST_F(TextureBindingsTest, EveryTextureExternFindsItsNativeAndEveryInstanceOneRefusesADestroyedTexture)
{
    auto oneOfEach = [&]() {
        std::vector<Object*> made = {MakeTexture(8, 4), MakeRenderTexture(16, 16), MakeKind<Cubemap>(g_CubemapClassRecord),
                                     MakeKind<Texture3D>(g_Texture3DClassRecord),
                                     MakeKind<Texture2DArray>(g_Texture2DArrayClassRecord),
                                     MakeKind<CubemapArray>(g_CubemapArrayClassRecord),
                                     MakeKind<SparseTexture>(g_SparseTextureClassRecord)};
        return made;
    };
    auto sweep = [](const char* method, const std::vector<Object*>& textures) {
        ScriptingObjectPtr array = CallTestStatic("TextureBindingChecks", "OneOfEach", 7, [&](ManagedArgumentList& arguments) {
            for (Object* texture : textures)
                arguments.AddObject(GetManagedWrapper(texture));
        });
        return CallTestString("TextureBindingChecks", method, 1,
                              [&](ManagedArgumentList& arguments) { arguments.AddObject(array); });
    };
    LogCapture log;
    const std::vector<Object*> live = oneOfEach();
    EXPECT_EQ("", sweep("MissingNatives", live));
    const std::vector<Object*> doomed = oneOfEach();
    // The wrappers are made before the textures go.
    ScriptingObjectPtr array = CallTestStatic("TextureBindingChecks", "OneOfEach", 7, [&](ManagedArgumentList& arguments) {
        for (Object* texture : doomed)
            arguments.AddObject(GetManagedWrapper(texture));
    });
    m_Textures.pop_back();
    m_RenderTextures.pop_back();
    m_Kinds.resize(m_Kinds.size() - 5);
    for (Object* texture : doomed)
        DestroyObjectNow(texture);
    // Every extern taking a texture: Texture's 11 instance ones and three statics, Texture2D's 18
    // and five, RenderTexture's 22 and 14, and the 35 of the other kinds. The copies, the render
    // buffers, the pool's release, the active target, the stencil query and the setters that never
    // look at the texture take a destroyed one; so do the blits and the random-write target, which
    // test their other arguments first (a null material, an index beyond no targets).
    EXPECT_EQ("Graphics::Blit\nGraphics::CopyTexture_Full\nGraphics::CopyTexture_Region\nGraphics::CopyTexture_Slice\n"
              "Graphics::Internal_BlitMaterial ArgumentException: material is null\n"
              "Graphics::Internal_BlitMultiTap ArgumentException: material is null\n"
              "Graphics::Internal_SetRandomWriteTargetRT IndexOutOfRangeException: index (0) must be less than the number "
              "of random write targets (0)\n"
              "RenderTexture::GetColorBuffer\nRenderTexture::GetDepthBuffer\nRenderTexture::ReleaseTemporary\n"
              "RenderTexture::SupportsStencil\nRenderTexture::get_enabled\nRenderTexture::set_active\n"
              "RenderTexture::set_enabled\nRenderTexture::set_isPowerOfTwo\n:108",
              CallTestString("TextureBindingChecks", "AcceptingDestroyed", 1,
                             [&](ManagedArgumentList& arguments) { arguments.AddObject(array); }));
}

TEST_F(TextureBindingsTest, PropertiesReadTheTextureAndSettersReachTheSamplerRecord)
{
    Texture2D* texture = MakeTexture(8, 4);
    ASSERT_NE(nullptr, texture);
    const intptr_t handle = device.GetNativeTexturePointer(texture->GetTextureID());
    ScriptingObjectPtr wrapper = Wrapper(texture);
    const std::string sampler = std::to_string(texture->GetFilterMode()) + " " + std::to_string(texture->GetAnisoLevel()) +
                                " " + std::to_string(texture->GetWrapMode()) + " 0";
    EXPECT_EQ("8 4 2 " + sampler + " 0.125 0.25 " + std::to_string(handle) + " " + std::to_string(handle),
              Call("Describe", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); }));

    // Values outside the enumerations reach the record as written.
    CallTestStatic("TextureBindingChecks", "SetSampler", 5, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(wrapper);
        arguments.AddInt(7);
        arguments.AddInt(16);
        arguments.AddInt(3);
        arguments.AddFloat(-0.5f);
    });
    EXPECT_EQ(7, texture->GetFilterMode());
    EXPECT_EQ(16, texture->GetAnisoLevel());
    EXPECT_EQ(3, texture->GetWrapMode());
    EXPECT_EQ(-0.5f, texture->GetMipMapBias());
}

TEST_F(TextureBindingsTest, SamplerSettersApplyOnlyChangesAndNaNAlwaysCountsAsOne)
{
    Texture2D* texture = MakeTexture(8, 8);
    ASSERT_NE(nullptr, texture);
    ScriptingObjectPtr wrapper = Wrapper(texture);
    auto setBias = [&](float bias) {
        CallTestStatic("TextureBindingChecks", "SetBias", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(wrapper);
            arguments.AddFloat(bias);
        });
    };
    const int filter = texture->GetFilterMode();
    const int aniso = texture->GetAnisoLevel();
    const int wrap = texture->GetWrapMode();
    device.params.clear();
    CallTestStatic("TextureBindingChecks", "SetSampler", 5, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(wrapper);
        arguments.AddInt(filter);
        arguments.AddInt(aniso);
        arguments.AddInt(wrap);
        arguments.AddFloat(texture->GetMipMapBias());
    });
    EXPECT_TRUE(device.params.empty());
    setBias(std::nanf(""));
    setBias(std::nanf(""));
    EXPECT_EQ(2u, device.params.size());
}

TEST_F(TextureBindingsTest, GlobalLimitsCapTheAnisotropyThatReachesTheDeviceNotTheStoredLevel)
{
    Texture2D* strong = MakeTexture(8, 8);
    Texture2D* weak = MakeTexture(8, 8);
    ASSERT_NE(nullptr, strong);
    ASSERT_NE(nullptr, weak);
    strong->GetSettings().m_Aniso = 16;
    weak->GetSettings().m_Aniso = 1;
    auto setFiltering = [&](int forcedMin, int globalMax, int mode) {
        return Call("SetFiltering", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(forcedMin);
            arguments.AddInt(globalMax);
            arguments.AddInt(mode);
        });
    };
    auto lastAniso = [&](const Texture& texture) {
        int level = -1;
        for (const RecordedTextureParams& params : device.params)
            if (params.textureID == texture.GetTextureID())
                level = params.anisoLevel;
        return level;
    };
    EXPECT_EQ("1", setFiltering(2, 8, 1));
    EXPECT_EQ(8, lastAniso(*strong));
    EXPECT_EQ(1, lastAniso(*weak));
    EXPECT_EQ(16, strong->GetAnisoLevel());
    // The defaults again: applied once more, with the maximum 16.
    EXPECT_EQ("1", setFiltering(-1, -1, 1));
    EXPECT_EQ(16, lastAniso(*strong));
    EXPECT_EQ("5", Call("SetMasterLimit", 1, [](ManagedArgumentList& arguments) { arguments.AddInt(5); }));
    EXPECT_EQ(5, Texture::GetMasterTextureLimit());
    EXPECT_EQ("0", Call("SetMasterLimit", 1, [](ManagedArgumentList& arguments) { arguments.AddInt(0); }));
}

class Texture2DBindingsTest : public TextureBindingsTest
{
protected:
    static std::string Call2D(const char* method, Texture2D* texture, std::vector<int> values)
    {
        return CallTestString("TextureBindingChecks", method, 1 + static_cast<int>(values.size()),
                              [&](ManagedArgumentList& arguments) {
                                  arguments.AddObject(Wrapper(texture));
                                  for (int value : values)
                                      arguments.AddInt(value);
                              });
    }
};

TEST_F(Texture2DBindingsTest, ConstructionFailsWithoutLeavingAnObject)
{
    auto create = [](int width, int format, bool mipmap) {
        return CallTestString("TextureBindingChecks", "Create", 4, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(width);
            arguments.AddInt(16);
            arguments.AddInt(format);
            arguments.AddBoolean(mipmap);
        });
    };
    const uint32_t objects = GetInstanceIDMap()->size();
    LogCapture log;
    EXPECT_EQ("ZanthException:Failed to create texture because of invalid parameters.", create(20000, kTexFormatRGBA32, false));
    EXPECT_EQ(1, log.Count("Texture has out of range width / height"));
    EXPECT_EQ(objects, GetInstanceIDMap()->size());
    // 32 x 16 with mips has six levels.
    EXPECT_EQ("32 5 6", create(32, kTexFormatARGB32, true));
    EXPECT_EQ(objects + 1, GetInstanceIDMap()->size());
}

// The bindings that touch the pixel memory raise once the pixels are the device's alone; the format
// is still read.
TEST_F(Texture2DBindingsTest, PixelBindingsRaiseForATextureThatIsNotReadable)
{
    Texture2D* texture = MakeTexture(4, 4);
    ASSERT_NE(nullptr, texture);
    texture->SetName("atlas");
    const char* const bindings[] = {"SetPixel", "GetPixel", "GetPixelBilinear", "SetPixels", "SetAllPixels32",
                                    "SetBlockOfPixels32", "LoadRawTextureData_ImplArray",
                                    "LoadRawTextureData_ImplPointer", "GetPixels", "GetPixels32", "Apply",
                                    "Internal_ResizeWH", "ReadPixels", "EncodeToPNG", "EncodeToJPG"};
    const std::string refusal = "ZanthException:Texture 'atlas' is not readable, the texture memory can not be accessed "
                                "from scripts. You can make the texture readable in the Texture Import Settings.";
    auto expected = [&](bool readable) {
        std::string result;
        for (const char* binding : bindings)
        {
            const std::string name = binding;
            result += name + ":" + (readable ? "" : refusal) + "\n";
        }
        return result + std::to_string(kTexFormatRGBA32);
    };
    {
        LogCapture log;
        EXPECT_EQ(expected(true), Call2D("ReadableBindings", texture, {}));
    }
    Call2D("MakeNonReadable", texture, {});
    ASSERT_FALSE(texture->IsReadable());
    EXPECT_EQ(expected(false), Call2D("ReadableBindings", texture, {}));
}

TEST_F(Texture2DBindingsTest, ReturnedPixelArraysFollowTheRequestAndRefuseWhatCannotExist)
{
    Texture2D* texture = MakeTexture(64, 32);
    ASSERT_NE(nullptr, texture);
    LogCapture log;
    EXPECT_EQ("null", Call2D("PixelsLength", texture, {0, 0, 65536, 65536, 0}));
    EXPECT_EQ("null", Call2D("PixelsLength", texture, {0, 0, -2, -3, 0}));
    EXPECT_EQ("6", Call2D("PixelsLength", texture, {0, 0, 2, 3, 0}));
    // Mip 6 of 64 x 32 is 1 x 1; 32 >> 6 is 0 and counts as the format's smallest side.
    EXPECT_EQ("1", Call2D("Pixels32Length", texture, {6}));
    EXPECT_EQ("128", Call2D("Pixels32Length", texture, {2}));
    EXPECT_EQ("null", Call2D("Pixels32Length", texture, {7}));
    EXPECT_EQ(1, log.Count("GetPixels32 failed: invalid miplevel, must be between 0 and 7"));
    EXPECT_EQ("null", Call2D("Pixels32Length", texture, {-1}));
    EXPECT_EQ(2, log.Count("GetPixels32 failed: invalid miplevel, must be between 0 and 7"));
}

TEST_F(Texture2DBindingsTest, BlockWritesNeedAnAreaTheArrayHolds)
{
    Texture2D* texture = MakeTexture(8, 8);
    ASSERT_NE(nullptr, texture);
    LogCapture log;
    Call2D("SetBlock32", texture, {10, -1, 5});
    Call2D("SetBlock32", texture, {10, 4, 3});
    EXPECT_EQ(1, log.Count("SetPixels32 failed: array of size 10 cannot contain -1x5 area"));
    EXPECT_EQ(1, log.Count("SetPixels32 failed: array of size 10 cannot contain 4x3 area"));
    Call2D("SetBlock32", texture, {12, 4, 3});
    EXPECT_EQ(2u, log.Entries().size());
}

TEST_F(Texture2DBindingsTest, JPEGQualityIsClampedToOneHundred)
{
    Texture2D* texture = MakeTexture(16, 16);
    ASSERT_NE(nullptr, texture);
    for (int i = 0; i < 16; ++i)
        texture->SetPixel(0, i, i, ColorRGBA(i / 16.0f, 0.5f, 1.0f - i / 16.0f, 1.0f));
    const std::string same = Call2D("CompareJPG", texture, {250, 100});
    EXPECT_EQ(0u, same.find("same ")) << same;
    EXPECT_NE("same", Call2D("CompareJPG", texture, {100, 10}).substr(0, 4));
}

TEST_F(Texture2DBindingsTest, PackingLogsAnUnreadableTextureOnceAndGivesItAnEmptyRectangle)
{
    Texture2D* atlas = MakeTexture(4, 4);
    Texture2D* locked = MakeTexture(8, 8);
    Texture2D* open = MakeTexture(8, 8);
    ASSERT_NE(nullptr, open);
    locked->SetIsReadable(false);
    LogCapture log;
    const std::string rects = CallTestString("TextureBindingChecks", "Pack", 3, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(Wrapper(atlas));
        arguments.AddObject(Wrapper(locked));
        arguments.AddObject(Wrapper(open));
    });
    EXPECT_EQ(1, log.Count("Texture atlas needs textures to have Readable flag set!"));
    EXPECT_EQ(0u, rects.find("0,0,0,0 ")) << rects;
    EXPECT_NE(std::string::npos, rects.find(' ')) << rects;
}

TEST_F(Texture2DBindingsTest, PackingLeavesTheAtlasUnreadableOnlyWhenTheScriptAsks)
{
    for (bool makeNoLongerReadable : {false, true})
    {
        Texture2D* atlas = MakeTexture(4, 4);
        Texture2D* texture = MakeTexture(8, 8);
        ASSERT_NE(nullptr, texture);
        ASSERT_TRUE(atlas->IsReadable());
        CallTestStatic("TextureBindingChecks", "PackInto", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(Wrapper(atlas));
            arguments.AddObject(Wrapper(texture));
            arguments.AddBoolean(makeNoLongerReadable);
        });
        EXPECT_EQ(!makeNoLongerReadable, atlas->IsReadable()) << makeNoLongerReadable;
        EXPECT_EQ(8, atlas->GetDataWidth()) << makeNoLongerReadable;
    }
}

TEST_F(Texture2DBindingsTest, ReadPixelsTruncatesTheRectangleAndClampsWhatNoIntHolds)
{
    Texture2D* texture = MakeTexture(32, 32);
    ASSERT_NE(nullptr, texture);
    auto read = [&](float x, float y, float w, float h) {
        CallTestStatic("TextureBindingChecks", "ReadAt", 5, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(Wrapper(texture));
            arguments.AddFloat(x);
            arguments.AddFloat(y);
            arguments.AddFloat(w);
            arguments.AddFloat(h);
        });
    };
    read(10.9f, 3.99f, 4.5f, 2.2f);
    ASSERT_EQ(1u, device.readbacks.size());
    EXPECT_EQ(10, device.readbacks[0].left);
    EXPECT_EQ(3, device.readbacks[0].bottom);
    EXPECT_EQ(4, device.readbacks[0].width);
    EXPECT_EQ(2, device.readbacks[0].height);
    EXPECT_EQ(1, device.readbacks[0].destinationX);
    EXPECT_EQ(2, device.readbacks[0].destinationY);
    // NaN and values past int32 read nothing and undefined conversions never happen.
    LogCapture log;
    read(std::nanf(""), 1e20f, -1e20f, 2.0f);
    EXPECT_EQ(1u, device.readbacks.size());
}

// The recording device writes each read texel's source row into green and 77 into blue: a device
// that inverts its projection gets the rows flipped, and the mips are rebuilt from the read only
// when the script asks.
TEST_F(Texture2DBindingsTest, ReadPixelsFlipsForAnInvertingDeviceAndRebuildsMipsOnlyWhenAsked)
{
    for (bool invert : {false, true})
        for (bool recalculate : {false, true})
        {
            Texture2D* texture = MakeTexture(4, 4);
            ASSERT_NE(nullptr, texture);
            const ColorRGBA white[4] = {ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 1, 1, 1),
                                        ColorRGBA(1, 1, 1, 1)};
            texture->SetPixels(0, 0, 2, 2, white, 4, 1, 0);
            m_GfxDevice.GfxDevice::SetInvertProjectionMatrix(invert);
            CallTestStatic("TextureBindingChecks", "ReadInto", 4, [&](ManagedArgumentList& arguments) {
                arguments.AddObject(Wrapper(texture));
                arguments.AddInt(4);
                arguments.AddInt(4);
                arguments.AddBoolean(recalculate);
            });
            m_GfxDevice.GfxDevice::SetInvertProjectionMatrix(false);
            for (int y : {0, 3})
                EXPECT_EQ(invert ? 3 - y : y, std::lround(texture->GetPixel(0, 0, y).g * 255.0f))
                    << "invert " << invert << " row " << y;
            ColorRGBA level1;
            ASSERT_TRUE(texture->GetPixels(0, 0, 1, 1, 1, &level1, 0));
            EXPECT_EQ(recalculate ? 77 : 255, std::lround(level1.b * 255.0f)) << "recalculate " << recalculate;
        }
}

TEST_F(Texture2DBindingsTest, RawDataNeedsEnoughBytesAndANegativeSizeReadsNothing)
{
    Texture2D* texture = MakeTexture(4, 4);
    ASSERT_NE(nullptr, texture);
    const std::string shortData = "ZanthException:LoadRawTextureData: not enough data provided (will result in overread).";
    LogCapture log;
    // The pointer is never read: a negative size is refused before, and 8 bytes are too few.
    EXPECT_EQ(shortData, Call2D("LoadRawPointer", texture, {-1}));
    EXPECT_EQ(shortData, Call2D("LoadRawPointer", texture, {8}));
    EXPECT_EQ("", Call2D("LoadRawPointer", texture, {0}));
    EXPECT_EQ(1, log.Count("No texture data provided to LoadRawTextureData"));
    // 4 x 4 RGBA32 with mips: 64 + 16 + 4 bytes, without the reading margin behind them; the
    // bytes are handed out readable or not.
    texture->SetPixel(0, 0, 0, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ("84 255", Call2D("RawLength", texture, {}));
    texture->SetIsReadable(false);
    EXPECT_EQ("84 255", Call2D("RawLength", texture, {}));
}

// The smallest texture, one Alpha8 texel without mips, takes exactly one byte; one byte more is
// taken too (only what is missing is refused), none is refused.
TEST_F(Texture2DBindingsTest, RawDataOfExactlyTheTexturesSizeIsTakenDownToOneByte)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, texture);
    m_Textures.push_back(texture);
    texture->ResetToDefaults();
    ASSERT_TRUE(texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, -1, 0));
    const auto load = [texture](int length, int value) {
        return CallTestString("TextureBindingChecks", "LoadRawBytes", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(Wrapper(texture));
            arguments.AddInt(length);
            arguments.AddInt(value);
        });
    };
    EXPECT_EQ("", load(1, 0x7F));
    EXPECT_EQ("1 127", Call2D("RawLength", texture, {}));
    EXPECT_EQ("", load(2, 0x33));
    EXPECT_EQ("1 51", Call2D("RawLength", texture, {}));
    LogCapture log;
    EXPECT_EQ("", load(0, 0x11));
    EXPECT_EQ(1, log.Count("No texture data provided to LoadRawTextureData"));
    EXPECT_EQ("1 51", Call2D("RawLength", texture, {}));
}

class RenderTextureBindingsTest : public TextureBindingsTest
{
protected:
    static std::string CallRT(const char* method, RenderTexture* texture, const AddArguments& more = nullptr)
    {
        return CallTestString("TextureBindingChecks", method, more ? 2 : 1, [&](ManagedArgumentList& arguments) {
                                  arguments.AddObject(Wrapper(texture));
                                  if (more)
                                      more(arguments);
                              });
    }
};

TEST_F(RenderTextureBindingsTest, DepthBitsMapOntoTheThreeDepthFormats)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_NE(nullptr, texture);
    struct Case
    {
        int bits;
        int format;
        const char* reported;
    };
    const Case cases[] = {{-1, 0, "0"}, {0, 0, "0"}, {1, 1, "16"}, {16, 1, "16"}, {17, 2, "24"}, {24, 2, "24"}, {32, 2, "24"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.reported, CallRT("Depth", texture, [&](ManagedArgumentList& arguments) { arguments.AddInt(c.bits); }))
            << c.bits;
        EXPECT_EQ(c.format, texture->GetDepthFormat()) << c.bits;
    }
}

// Loaded data is the only road to a depth format past the three the setter takes; it reads as no
// depth buffer.
TEST_F(RenderTextureBindingsTest, ALoadedDepthFormatPastTheTableReadsAsNoDepth)
{
    RenderTexture* sixteen = MakeRenderTexture(16, 16);
    RenderTexture* none = MakeRenderTexture(16, 16);
    RenderTexture* loaded = MakeRenderTexture(16, 16);
    ASSERT_NE(nullptr, loaded);
    sixteen->SetDepthFormat(1);
    none->SetDepthFormat(0);
    dynamic_array<uint8_t> bytes(kMemTest);
    dynamic_array<uint8_t> other(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*sixteen, false, bytes));
    ASSERT_TRUE(WriteInByteOrder(*none, false, other));
    ASSERT_EQ(bytes.size(), other.size());
    // The one byte that differs is the low byte of the stored depth format.
    std::vector<size_t> differing;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != other[i])
            differing.push_back(i);
    ASSERT_EQ(1u, differing.size());
    for (uint8_t format : {2, 3})
    {
        bytes[differing[0]] = format;
        ASSERT_EQ(bytes.size(), ReadInByteOrder(*loaded, false, bytes, kMemTest));
        ASSERT_EQ(format, loaded->GetDepthFormat());
        EXPECT_EQ(format == 2 ? "24" : "0", CallRT("DepthOf", loaded)) << int(format);
    }
}

TEST_F(RenderTextureBindingsTest, ShapeFlagsSelectTheirDimensionAndFalseGives2D)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_NE(nullptr, texture);
    auto shape = [&](const char* setter, bool value) {
        return CallTestString("TextureBindingChecks", "Shape", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(Wrapper(texture));
            arguments.AddString(setter);
            arguments.AddBoolean(value);
        });
    };
    EXPECT_EQ("3 False True", shape("isVolume", true));
    EXPECT_EQ("2 False False", shape("isCubemap", false));
    EXPECT_EQ("4 True False", shape("isCubemap", true));
    EXPECT_EQ("2 False False", shape("isVolume", false));
}

TEST_F(RenderTextureBindingsTest, SettersRefuseOnceCreatedAndPowerOfTwoReadsBothSides)
{
    RenderTexture* texture = MakeRenderTexture(256, 100);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ("False", CallRT("PowerOfTwo", texture));
    texture->SetHeight(256);
    texture->SetWidth(512);
    EXPECT_EQ("True", CallRT("PowerOfTwo", texture));
    ASSERT_TRUE(texture->EnsureCreated());
    LogCapture log;
    EXPECT_EQ("512", CallRT("Width", texture, [](ManagedArgumentList& arguments) { arguments.AddInt(64); }));
    EXPECT_EQ(1, log.Count("Setting width of already created render texture is not supported!"));
}

TEST_F(RenderTextureBindingsTest, RenderBuffersOfADestroyedTextureAreEmptyAndEnabledIsAlwaysTrue)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_NE(nullptr, texture);
    ASSERT_FALSE(texture->IsCreated());
    const std::string id = std::to_string(texture->GetInstanceID());
    EXPECT_EQ(id + " True " + id + " True True", CallRT("Buffers", texture));
    EXPECT_TRUE(texture->IsCreated());
    ScriptingObjectPtr wrapper = Wrapper(texture);
    m_RenderTextures.clear();
    DestroyObjectNow(texture);
    EXPECT_EQ("0 False 0 False True", CallTestString("TextureBindingChecks", "Buffers", 1, [&](ManagedArgumentList& arguments) {
                  arguments.AddObject(wrapper);
              }));
    EXPECT_EQ("16", CallTestString("TextureBindingChecks", "BufferSize", 0, [](ManagedArgumentList&) {}));
}

TEST_F(RenderTextureBindingsTest, TemporariesComeFromThePoolAndOnlyItsOwnGoBack)
{
    const bool madePool = GetTempRenderTexturePool() == nullptr;
    if (madePool)
        CreateTempRenderTexturePool();
    auto temporary = [](int depth, int antiAliasing) {
        return CallTestString("TextureBindingChecks", "Temporary", 6, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(64);
            arguments.AddInt(64);
            arguments.AddInt(depth);
            arguments.AddInt(0);
            arguments.AddInt(0);
            arguments.AddInt(antiAliasing);
        });
    };
    {
        LogCapture log;
        EXPECT_EQ("24 False", temporary(24, 1));
        EXPECT_EQ("null", temporary(24, 3));
        EXPECT_EQ(0u, log.Entries().size());
    }
    RenderTexture* own = static_cast<RenderTexture*>(
        GetScriptingObjectNativePointer(CallTestStatic("TextureBindingChecks", "NewRenderTexture", 3, [](ManagedArgumentList& arguments) {
            arguments.AddInt(32);
            arguments.AddInt(32);
            arguments.AddInt(16);
        })));
    ASSERT_NE(nullptr, own);
    m_RenderTextures.push_back(own);
    EXPECT_TRUE(own->GetScriptOwned());
    EXPECT_EQ(1, own->GetDepthFormat());
    LogCapture log;
    auto release = [](ScriptingObjectPtr texture) {
        CallTestStatic("TextureBindingChecks", "ReleaseTemporary", 1,
                       [&](ManagedArgumentList& arguments) { arguments.AddObject(texture); });
    };
    release(nullptr);
    release(Wrapper(own));
    EXPECT_EQ(1, log.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(1u, log.Entries().size());
    if (madePool)
    {
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        // Without a pool a release finds nothing to give back to and says nothing.
        LogCapture quiet;
        release(Wrapper(own));
        EXPECT_EQ(0u, quiet.Entries().size());
    }
}

TEST_F(RenderTextureBindingsTest, TheActiveTextureRoundTripsAndNullIsTheBackBuffer)
{
    RenderTexture* texture = MakeRenderTexture(16, 16);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ("True True True", CallRT("Active", texture));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(m_GfxDevice.GetBackBufferColorSurface(), m_GfxDevice.setups.back().color[0]);
}

class TextureKindsBindingsTest : public TextureBindingsTest
{
protected:
    static std::string CreateKind(const char* kind, int width, int height, int depth)
    {
        return CallTestString("TextureBindingChecks", "CreateKind", 4, [&](ManagedArgumentList& arguments) {
            arguments.AddString(kind);
            arguments.AddInt(width);
            arguments.AddInt(height);
            arguments.AddInt(depth);
        });
    }
    static std::string LevelLength(Object* texture, int mip)
    {
        return CallTestString("TextureBindingChecks", "LevelLength", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(GetManagedWrapper(texture));
            arguments.AddInt(mip);
        });
    }
};

// A refused creation raises the class's text and leaves no object registered; an accepted one
// binds the texture, with the colour space only the arrays take from the script.
TEST_F(TextureKindsBindingsTest, CreationRaisesTheClassTextAndLeavesNoOrphan)
{
    const uint32_t objects = GetInstanceIDMap()->size();
    LogCapture log;
    const std::string invalid = "ZanthException:Failed to create texture because of invalid parameters.";
    EXPECT_EQ(invalid, CreateKind("Cubemap", 48, 48, 0));
    EXPECT_EQ(invalid, CreateKind("Texture3D", 3, 4, 4));
    EXPECT_EQ("ZanthException:Failed to create 2D array texture because of invalid parameters.",
              CreateKind("Texture2DArray", 3, 4, 2));
    EXPECT_EQ("ZanthException:Failed to create cubemap array texture because of invalid parameters.",
              CreateKind("CubemapArray", 3, 3, 2));
    EXPECT_EQ("ZanthException:Failed to create sparse texture because of invalid parameters.",
              CreateKind("SparseTexture", 0, 3, 0));
    EXPECT_EQ(objects, GetInstanceIDMap()->size());
    EXPECT_EQ(5u, log.Entries().size());

    EXPECT_EQ("64x64", CreateKind("CubemapArray", 64, 64, 3));
    EXPECT_EQ("16x8", CreateKind("Texture2DArray", 16, 8, 3));
    EXPECT_EQ(objects + 2, GetInstanceIDMap()->size());
}

// A script's cube map has its whole mip chain (8, 4, 2, 1) when it asks for mips, and one level
// when it does not.
TEST_F(TextureKindsBindingsTest, AScriptsCubemapHasMipsOnlyWhenAskedFor)
{
    const auto create = [](bool mipmap) {
        return CallTestString("TextureBindingChecks", "CreateCubemap", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(8);
            arguments.AddBoolean(mipmap);
        });
    };
    EXPECT_EQ("8 1", create(false));
    EXPECT_EQ("8 4", create(true));
}

TEST_F(TextureKindsBindingsTest, ReturnedLevelsFollowTheMipRuleAndAnUnreachableLevelGivesAnEmptyArray)
{
    Cubemap* cubemap = static_cast<Cubemap*>(Object::CreateByFactory(&g_CubemapClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, cubemap);
    m_Kinds.push_back(cubemap);
    cubemap->ResetToDefaults();
    ASSERT_TRUE(cubemap->InitTexture(256, 256, kTexFormatRGBA32, 1, 6, -1, 0));
    Texture2DArray* array = static_cast<Texture2DArray*>(
        Object::CreateByFactory(&g_Texture2DArrayClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, array);
    m_Kinds.push_back(array);
    ASSERT_TRUE(array->InitTexture(64, 32, 2, kTexFormatRGBA32, true));
    Texture3D* volume =
        static_cast<Texture3D*>(Object::CreateByFactory(&g_Texture3DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, volume);
    m_Kinds.push_back(volume);
    ASSERT_TRUE(volume->InitTexture(32, 16, 8, kTexFormatRGBA32, true));
    CubemapArray* cubeArray = MakeKind<CubemapArray>(g_CubemapArrayClassRecord);
    ASSERT_NE(nullptr, cubeArray);

    EXPECT_EQ("4096", LevelLength(cubemap, 2));
    EXPECT_EQ("1", LevelLength(cubemap, 8));
    EXPECT_EQ("1", LevelLength(array, 6));
    EXPECT_EQ("2", LevelLength(volume, 4));
    EXPECT_EQ("16", LevelLength(cubeArray, 1));
    LogCapture log;
    for (Object* texture : std::vector<Object*>{cubemap, array, volume, cubeArray})
    {
        EXPECT_EQ("0", LevelLength(texture, 40)) << texture->GetClassRecord()->className;
        EXPECT_EQ("0", LevelLength(texture, -1)) << texture->GetClassRecord()->className;
    }
    // Each refusal is the read's own message.
    EXPECT_EQ(8u, log.Entries().size());

    // The texels come back on every level, the single texel of the last one included.
    for (int mip : {7, 8})
    {
        const ColorRGBA texel(0.0f, 0.6f, 0.0f, 1.0f);
        const ColorRGBA texels[4] = {texel, texel, texel, texel};
        cubemap->SetPixels(0, 0, 8 - mip + 1, 8 - mip + 1, texels, (8 - mip + 1) * (8 - mip + 1), mip, 0);
        EXPECT_EQ("153", CallTestString("TextureBindingChecks", "CubeTexelGreen", 2, [&](ManagedArgumentList& arguments) {
                      arguments.AddObject(GetManagedWrapper(cubemap));
                      arguments.AddInt(mip);
                  })) << mip;
    }
}

TEST_F(TextureKindsBindingsTest, ApplyingWithoutReadabilityLeavesOnlyTheQueriesWorking)
{
    const std::string refusal = "ZanthException:Texture '' is not readable, the texture memory can not be accessed from "
                                "scripts. You can make the texture readable in the Texture Import Settings.";
    struct Case
    {
        Object* texture;
        std::string queries;
    };
    const Case cases[] = {{MakeKind<Cubemap>(g_CubemapClassRecord), "4 4"},
                          {MakeKind<Texture3D>(g_Texture3DClassRecord), "4 4"},
                          {MakeKind<Texture2DArray>(g_Texture2DArrayClassRecord), "4 4"},
                          {MakeKind<CubemapArray>(g_CubemapArrayClassRecord), "4 4"}};
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.texture);
        const size_t uploads = device.uploads.size() + device.cubeUploads.size() + device.volumeUploads.size() +
                               device.arrayUploads.size() + device.cubeArrayUploads.size();
        EXPECT_EQ(c.queries + " " + refusal + " | " + refusal,
                  CallTestString("TextureBindingChecks", "ApplyNonReadable", 1, [&](ManagedArgumentList& arguments) {
                      arguments.AddObject(GetManagedWrapper(c.texture));
                  }))
            << c.texture->GetClassRecord()->className;
        EXPECT_EQ(uploads + 1, device.uploads.size() + device.cubeUploads.size() + device.volumeUploads.size() +
                                   device.arrayUploads.size() + device.cubeArrayUploads.size())
            << c.texture->GetClassRecord()->className;
    }
}

TEST_F(TextureKindsBindingsTest, ASparseTextureTakesTheColourSpaceTheScriptAsksFor)
{
    for (bool linear : {false, true})
    {
        SparseTexture* sparse = static_cast<SparseTexture*>(GetScriptingObjectNativePointer(
            CallTestStatic("TextureBindingChecks", "NewSparse", 1,
                           [&](ManagedArgumentList& arguments) { arguments.AddBoolean(linear); })));
        ASSERT_NE(nullptr, sparse) << linear;
        EXPECT_TRUE(sparse->IsCreated()) << linear;
        EXPECT_EQ(linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB, sparse->GetStoredColorSpace()) << linear;
    }
}

TEST_F(TextureKindsBindingsTest, SparseTilesUnloadAsARawUpdateWithoutData)
{
    SparseTexture* sparse = MakeKind<SparseTexture>(g_SparseTextureClassRecord);
    ASSERT_NE(nullptr, sparse);
    device.sparseTiles.clear();
    const std::string state = CallTestString("TextureBindingChecks", "SparseState", 1, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(GetManagedWrapper(sparse));
    });
    EXPECT_EQ(std::to_string(sparse->GetTileWidth()) + " " + std::to_string(sparse->GetTileHeight()) + " True", state);
    ASSERT_EQ(2u, device.sparseTiles.size());
    EXPECT_EQ(device.sparseTiles[0].bytes, device.sparseTiles[1].bytes);
    EXPECT_TRUE(device.sparseTiles[1].bytes.empty());
}

// Each form of Graphics.CopyTexture hands its arguments to the copy in their places; a null or
// destroyed texture arrives as null.
TEST_F(TextureBindingsTest, CopyTextureFormsPassTheirArgumentsInOrder)
{
    Texture2D* source = MakeTexture(16, 16);
    Texture2D* destination = MakeTexture(16, 16);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, destination);
    Texture2D* doomed = MakeTexture(4, 4);
    ScriptingObjectPtr gone = Wrapper(doomed);
    m_Textures.pop_back();
    DestroyObjectNow(doomed);
    auto copy = [](const char* method, ScriptingObjectPtr from, ScriptingObjectPtr to, int count, int mip) {
        CallTestStatic("TextureBindingChecks", method, count, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(from);
            arguments.AddObject(to);
            if (count == 3)
                arguments.AddInt(mip);
        });
    };
    LogCapture log;
    copy("CopyFull", nullptr, Wrapper(destination), 2, 0);
    copy("CopyFull", Wrapper(source), gone, 2, 0);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with null source texture"));
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with null destination texture"));
    copy("CopySlice", Wrapper(source), Wrapper(destination), 3, 9);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with invalid destination mip level (got 9, have 5 mips)"));
    copy("CopyRegion", Wrapper(source), Wrapper(destination), 2, 0);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 2, srcWidth "
                           "3, srcHeight 4, dstX 5, dstY 6)"));
}
// A material's main texture, offset and scale are its "_MainTex" property's: a material whose
// saved properties hold the texture slot (as its shader's property would) has no texture there, no
// offset and a scale of one before the script sets them.
TEST_F(TextureBindingsTest, TheMainTextureMembersAreTheMainTexProperty)
{
    Material* material = Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, material);
    material->GetSavedProperties().m_TexEnvs.Insert(PropertyNameToIndex("_MainTex"), ZanthTexEnv());
    Texture2D* first = MakeTexture(4, 4);
    Texture2D* second = MakeTexture(8, 8);
    EXPECT_EQ("True 0,0 1,1 | True 0.25,0.5 2,3 | True -1,4 5,0.75",
              CallTestString("TextureBindingChecks", "MainTexture", 3, [&](ManagedArgumentList& arguments) {
                  arguments.AddObject(GetManagedWrapper(material));
                  arguments.AddObject(Wrapper(first));
                  arguments.AddObject(Wrapper(second));
              }));
    DestroyObjectNow(material);
}
} // namespace
