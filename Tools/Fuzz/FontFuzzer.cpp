// libFuzzer target of the font's read kinds: fonts come from serialized files with their character
// tables, kerning and, for dynamic fonts, the font file's bytes, and a damaged one must read as a
// corrupted file, never crash, allocate what its counts claim without the bytes behind them, or
// keep tables and faces that layout and glyph rendering would read past. The first byte picks the
// kind (native, opposite byte order, or by name against the class's own tree in either order); the
// rest is the font's stream. A dynamic font gets a texture of the fuzzer's own (the stored reference
// names none here); every font goes through its after-load step and then lays out and renders a
// text in two styles on a null device, with no system fonts to fall back on.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/OSFonts.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <string>
#include <unistd.h>

namespace
{
TypeTree* g_FontFuzzTree = nullptr;
NullGfxDevice* g_FontFuzzDevice = nullptr;
std::string g_FontFuzzEmptyFolder;

// Letters, digits, a space, accented and wide characters, a surrogate half and a character of no
// face.
const uint16_t kFontFuzzText[] = {'Z', 'a', 'n', 't', 'h', ' ', '0', '9', 0xE9, 0xDF, 0x4E2D, 0xD800, 0xFFFF};
constexpr int32_t kFontFuzzTextLength = int32_t(sizeof(kFontFuzzText) / sizeof(kFontFuzzText[0]));

void InstallFontFuzzClassHooks()
{
    InstallTextureClassHooks();
    InstallShaderAssetClassHooks();
}

void RemoveFontFuzzFolder()
{
    rmdir(g_FontFuzzEmptyFolder.c_str());
}

void StartFontFuzzRendering()
{
    GetTypeRegistry()->CallInitializeClassCallbacks();
    g_FontFuzzDevice = new NullGfxDevice();
    SetGfxDevice(g_FontFuzzDevice);
    GetGraphicsCaps()->maxTextureSize = 1024;
    GetGraphicsCaps()->updatesTexturesThroughPixelCopy = false;
    GetTextureDeviceCaps().maxTextureSize = 1024;
    char folder[] = "/tmp/font-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    g_FontFuzzEmptyFolder = folder;
    atexit(RemoveFontFuzzFolder);
    BuildOSFontTableFrom(folder);
}

void FontFuzzQuery(Font& font, Texture2D& texture)
{
    FontImpl& impl = *font.GetImpl();
    if (impl.IsDynamic())
        font.m_Texture = texture.GetInstanceID();
    font.AfterLoad(kAfterLoadFromSerializedFile);
    for (uint32_t style : {kFontStyleNormal, kFontStyleBold})
    {
        (void)impl.RequestCharacters(kFontFuzzText, kFontFuzzTextLength, 0, 1.0f, style, nullptr);
        for (uint16_t character : kFontFuzzText)
        {
            uint32_t warnings = 0;
            (void)impl.HasCharacter(character, 0);
            (void)impl.HasCharacterInTexture(character, 0, style, 1.0f, &warnings);
            (void)impl.GetCharacterAdvance(character, 0, style, 1.0f, &warnings);
        }
        (void)impl.CountCharactersFittingWidth(kFontFuzzText, kFontFuzzTextLength, 100.0f, 0, style);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterFontClass, InstallFontFuzzClassHooks);
    StartFontFuzzRendering();
    g_FontFuzzTree = ObjectFuzz::GenerateTypeTree<Font>(g_FontClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Texture2D* texture = ObjectFuzz::NewObject<Texture2D>(g_Texture2DClassRecord);
    texture->ResetToDefaults();
    ObjectFuzz::ReadAndQuery<Font>(g_FontClassRecord, *g_FontFuzzTree, data, size,
                                   [texture](Font& font) { FontFuzzQuery(font, *texture); });
    DestroyObjectNow(texture);
    return 0;
}
