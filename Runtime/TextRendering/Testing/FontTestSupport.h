#pragma once
// Test support for the font runtime: the object module started as the player starts it, with the
// Font class (whose class callbacks start the font engine), textures, shaders and materials and the
// persistent object manager; a null device that keeps what it is sent of each texture's level 0 and
// counts the glyph uploads; fonts made from the fonts-dejavu-core files; and a fixture that points
// the system's font table at an empty folder, so that no test sees the machine's own fonts.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontEngine.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/OSFonts.h"
#include "Runtime/TextRendering/Testing/DynamicFontSupport.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace FontTestSupport
{
// A bitmap-only font (FreeType reads it by its content, whatever its name says).
inline constexpr const char* kBitmapFont = "STARTFONT 2.1\n"
                                "FONT -zanth-bitmapfixture-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                "SIZE 8 75 75\n"
                                "FONTBOUNDINGBOX 8 8 0 0\n"
                                "STARTPROPERTIES 3\n"
                                "FAMILY_NAME \"Bitmap Fixture\"\n"
                                "FONT_ASCENT 8\n"
                                "FONT_DESCENT 0\n"
                                "ENDPROPERTIES\n"
                                "CHARS 1\n"
                                "STARTCHAR A\n"
                                "ENCODING 65\n"
                                "SWIDTH 1000 0\n"
                                "DWIDTH 8 0\n"
                                "BBX 8 8 0 0\n"
                                "BITMAP\n"
                                "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\n"
                                "ENDCHAR\n"
                                "ENDFONT\n";

inline void RemoveFolderForTest(const std::string& folder)
{
    if (!folder.empty())
        (void)!system(("rm -rf '" + folder + "'").c_str());
}

// Level 0 of every 2D texture as the device was sent it: whole uploads replace it, glyph uploads
// write into it.
class TextureMirrorDevice : public NullGfxDevice
{
public:
    struct Level
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> texels;
    };
    struct SubUpload
    {
        TextureID texture;
        int x, y, width, height, format, colorSpace;
    };

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int textureWord, int colorSpace) override
    {
        (void)dimension, (void)mipCount, (void)uploadFlags, (void)textureWord, (void)colorSpace;
        Level& level = levels[texture];
        level.width = width;
        level.height = height;
        level.texels.assign(static_cast<size_t>(width) * height, 0xEE);
        if (format == kTexFormatAlpha8 && data != nullptr && dataSize >= width * height)
            memcpy(level.texels.data(), data, level.texels.size());
        ++wholeUploads;
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override
    {
        subUploads.push_back(SubUpload{texture, x, y, width, height, format, colorSpace});
        Level& level = levels[texture];
        if (mipLevel != 0 || data == nullptr || dataSize < width * height)
            return;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const int tx = x + column;
                const int ty = y + row;
                if (tx >= 0 && ty >= 0 && tx < level.width && ty < level.height)
                    level.texels[static_cast<size_t>(ty) * level.width + tx] = data[static_cast<size_t>(row) * width + column];
                else
                    ++outsideWrites;
            }
    }

    // The renderer kind the device answers with (the null device's by default).
    void SetRendererKind(int kind) { m_Renderer = kind; }

    std::map<TextureID, Level> levels;
    std::vector<SubUpload> subUploads;
    int wholeUploads = 0;
    int outsideWrites = 0;
};

// Every font test: the device above installed, capabilities of a device that takes 4096 texels on a
// side, the font engine running with an empty system font table, and the objects it made destroyed.
class FontTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        GetGraphicsCaps()->maxTextureSize = kMaxDynamicFontTextureSize;
        GetTextureDeviceCaps().maxTextureSize = kMaxDynamicFontTextureSize;
        GetGraphicsCaps()->updatesTexturesThroughPixelCopy = false;
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_EmptyFontFolder = MakeTemporaryFolderForTest();
        BuildOSFontTableFrom(m_EmptyFontFolder.c_str());
    }
    void TearDown() override
    {
        if (m_Time != nullptr)
        {
            SetGlobalManager(kTimeManagerSlot, nullptr);
            DestroyObjectNow(m_Time);
            m_Time = nullptr;
        }
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(Object::FindByInstanceID(*it));
        SetTextMeshRebuildFunction(nullptr);
        SetGfxDevice(m_PreviousDevice);
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        ReleaseOSFontTable();
        RemoveFolderForTest(m_EmptyFontFolder);
    }

    template<class T>
    T* Make(const ClassRecord& record)
    {
        T* object = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // A reset static font.
    Font* MakeFont()
    {
        Font* font = Make<Font>(g_FontClassRecord);
        if (font != nullptr)
            font->ResetToDefaults();
        return font;
    }

    // A dynamic font over the bytes of a font file (see SetUpDynamicFont).
    Font* MakeDynamicFont(const char* path, int32_t size, int32_t mode = 1)
    {
        Font* font = MakeFont();
        Texture2D* texture = Make<Texture2D>(g_Texture2DClassRecord);
        if (font == nullptr || texture == nullptr)
            return nullptr;
        SetUpDynamicFont(*font, *texture, path, size, mode);
        return font;
    }

    // A time manager in its slot, whose frame count the glyphs are stamped with; NextFrame counts on.
    void StartFrames()
    {
        m_Time = static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    void NextFrame()
    {
        if (m_Time != nullptr)
            m_Time->Update();
    }

    Texture2D* TextureOf(const Font& font)
    {
        Object* object = Object::FindByInstanceID(font.GetTexture());
        return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object)
                                                                                   : nullptr;
    }

    // Level 0 of the font's texture as the device holds it.
    const TextureMirrorDevice::Level* LevelOf(const Font& font)
    {
        Texture2D* texture = TextureOf(font);
        if (texture == nullptr)
            return nullptr;
        const auto found = m_Device.levels.find(texture->GetTextureID());
        return found != m_Device.levels.end() ? &found->second : nullptr;
    }

    TextureMirrorDevice m_Device;
    TimeManager* m_Time = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
    std::string m_EmptyFontFolder;
    std::vector<int32_t> m_Objects;
};

// The built-in resources of the sample data folder (which the build writes beside the player), read
// under the path the engine names them by: the default font "Arial.ttf" over DejaVuSans.ttf's bytes,
// its texture and material, and "Font.shader".
class BuiltinFontTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        if (!HasFileSystem())
            CreateFileSystem();
        m_OwnsReader = GetAsyncReadManager() == nullptr;
        if (m_OwnsReader)
            CreateAsyncReadManager();
        const std::string file = std::string(ZANTH_SAMPLE_DATA_FOLDER) + "/Resources/zanth default resources";
        ASSERT_TRUE(FileExistsForTest(file)) << file;
        PersistentObjectManager* manager = GetPersistentObjectManager();
        ASSERT_NE(nullptr, manager);
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", file);
        manager->Unlock();
        InitializeBuiltinResources();
    }
    void TearDown() override
    {
        FontTest::TearDown();
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            resources->DestroyAllResources();
        PersistentObjectManager* manager = GetPersistentObjectManager();
        manager->UnloadStream(kBuiltinResourceFilePath, true);
        manager->RemoveInstanceIDsOfPath(kBuiltinResourceFilePath);
        manager->Lock();
        manager->SetPathRemap("library/zanth default resources", "");
        manager->Unlock();
        if (m_OwnsReader)
            DestroyAsyncReadManager();
    }

    bool m_OwnsReader = false;

    Font* BuiltinFont()
    {
        Object* font = GetBuiltinResourceManager()->GetResource(&g_FontClassRecord, "Arial.ttf");
        return font != nullptr && font->IsDerivedFrom(g_FontClassRecord) ? static_cast<Font*>(font) : nullptr;
    }
};

// UTF-16 code units of an ASCII text.
inline std::vector<uint16_t> Utf16(const char* text)
{
    std::vector<uint16_t> units;
    for (const char* c = text; *c != '\0'; ++c)
        units.push_back(static_cast<uint8_t>(*c));
    return units;
}
} // namespace FontTestSupport
