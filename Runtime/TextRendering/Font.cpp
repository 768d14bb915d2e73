#include "Runtime/TextRendering/Font.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/TextRendering/FontEngine.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/FontMessages.h"

constinit ClassRecord g_FontClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                           kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
constexpr float kDefaultLineSpacing = 0.1f;
constexpr float kDefaultPixelScale = 0.1f;
} // namespace

// --- Font ----------------------------------------------------------------------------------------

Font::Font(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_LineSpacing(kDefaultLineSpacing), m_FontSize(0), m_DefaultMaterial(0), m_Texture(0),
      m_Impl(nullptr)
{
    m_Impl = new (ZanthNewPlacement(), NewWithLabel(sizeof(FontImpl), label, 16, __FILE__, __LINE__)) FontImpl(*this);
}

Font::~Font()
{
    DeleteWithLabel(m_Impl, GetMemoryLabel());
    m_Impl = nullptr;
}

const ClassRecord* Font::GetClassRecord() const
{
    return &g_FontClassRecord;
}

void Font::AfterLoad(int32_t mode)
{
    if (m_Impl != nullptr)
        m_Impl->AwakeFromLoad(mode);
}

void Font::ResetToDefaults()
{
    if (m_Impl != nullptr)
    {
        m_Impl->m_Tracking = 1.0f;
        m_Impl->m_AsciiStartOffset = 0;
        m_Impl->m_ConvertCase = kFontConvertCaseNone;
    }
    m_LineSpacing = kDefaultLineSpacing;
}

int32_t Font::GetTexture() const
{
    if (m_Texture != 0 && Object::FindByInstanceID(m_Texture) != nullptr)
        return m_Texture;
    if (m_DefaultMaterial == 0)
        return 0;
    Object* object = Object::FindByInstanceID(m_DefaultMaterial);
    if (object == nullptr || !object->IsDerivedFrom(g_MaterialClassRecord))
        return 0;
    Texture* texture = static_cast<Material*>(object)->GetTexture(PropertyNameToIndex(FontMessages::kMainTexturePropertyName));
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

float Font::GetAscent() const
{
    return m_Impl != nullptr ? m_Impl->m_Ascent : 0.0f;
}

bool Font::IsDynamic() const
{
    return m_Impl != nullptr && m_Impl->IsDynamic();
}

void Font::InitializeClass()
{
    InitializeFontEngine();
}

void Font::CleanupClass()
{
    CleanupFontEngine();
}

void RegisterFontClass(TypeRegistry& registry)
{
    if (registry.FindByID(kFontClassID) != nullptr)
        return;
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<Font>, "Font", "TextRendering",
                                              kFontClassID, static_cast<int32_t>(sizeof(Font)), kClassRecordUnnumbered,
                                              0, false, false, false, false, false, &g_FontClassRecord,
                                              &Font::InitializeClass, nullptr, &Font::CleanupClass});
}

// --- FontImpl's life -----------------------------------------------------------------------------

FontImpl::FontImpl(Font& owner)
    : m_Tracking(1.0f), m_CharacterSpacing(0), m_CharacterPadding(1), m_AsciiStartOffset(0),
      m_ConvertCase(kFontConvertCaseNone), m_PixelScale(kDefaultPixelScale), m_CharacterRects(owner.GetMemoryLabel()),
      m_CharacterLookup(kMemFont), m_Owner(&owner), m_FontData(owner.GetMemoryLabel()), m_FontNames(kMemFont),
      m_FallbackFonts(kMemFont), m_PlacedRects(kMemFont), m_FreeCorners(kMemFont), m_NextCorner(0), m_TexWidth(kInitialDynamicFontTextureSize),
      m_TexHeight(kInitialDynamicFontTextureSize), m_CellSize(1), m_CellIndex(0), m_DefaultStyle(0), m_Ascent(0.0f),
      m_Descent(0.0f), m_FontRenderingMode(0), m_FaceCache(nullptr),
      m_WarnedOfUnrenderableGlyph(false)
{
    ResetPacking();
    m_FaceCache = ZANTH_NEW(FontFaceCache, kMemFont)();
}

FontImpl::~FontImpl()
{
    // The faces are closed before anything they may read (the font data) goes.
    ZANTH_DELETE(m_FaceCache, kMemFont);
    m_FaceCache = nullptr;
}
