// Bringing a font into working order: the after-load step every loaded or new font passes through,
// a dynamic font's new names, and the making of a whole dynamic font (font, texture and material).
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/FontMessages.h"

#include <algorithm>

namespace font_setup
{
bool SameNames(const dynamic_array<InlineString>& a, const dynamic_array<InlineString>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

void CopyNames(const dynamic_array<InlineString>& from, dynamic_array<InlineString>& to)
{
    to.clear();
    to.reserve(from.size());
    for (const InlineString& name : from)
        to.push_back(InlineString(name, kMemFont));
}

// A grid font stores minus its column count as the pixel scale: one over a cell's width in texels
// makes every glyph one cell, square.
void CompleteGridFont(FontImpl& font)
{
    const int32_t textureID = font.m_Owner->GetTexture();
    Object* object = textureID != 0 ? Object::FindByInstanceID(textureID) : nullptr;
    if (object != nullptr && object->IsDerivedFrom(g_TextureClassRecord))
        font.m_PixelScale = -font.m_PixelScale / static_cast<float>(static_cast<Texture*>(object)->GetDataWidth());
    else
        font.m_PixelScale = 1.0f;
    const float side = 1.0f / font.m_PixelScale;
    for (CharacterInfo& record : font.m_CharacterRects)
    {
        record.vert = Rectf(0.0f, 0.0f, side, -side);
        record.advance = record.advance / font.m_PixelScale;
    }
    font.m_Owner->m_LineSpacing /= font.m_PixelScale;
}

template<class T>
T* NewRunTimeObject(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}
} // namespace font_setup

using namespace font_setup;

void FontImpl::AwakeFromLoad(int32_t mode)
{
    if (m_PixelScale < 0.0f)
        CompleteGridFont(*this);
    RebuildCharacterLookup();

    const bool fromFile = (mode & 1) != 0;
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            LogFontError(FontMessages::kFontWithoutNames);
            m_FontNames.push_back(InlineString(FontMessages::kDefaultFamilyName, kMemFont));
        }
        LoadFaces();
        ResetTexture();
        // A font read from a file tells scripts only; one made by code tells scripts first, then text
        // meshes; other modes text meshes only.
        if (mode == 0)
        {
            InvokeTextureRebuilt();
            RebuildAllTextMeshes();
        }
        else if (fromFile)
            InvokeTextureRebuilt();
        else
            RebuildAllTextMeshes();
        return;
    }
    if (!fromFile)
        RebuildAllTextMeshes();
}

void FontImpl::SetFontNames(const dynamic_array<InlineString>& names)
{
    if (!IsDynamic())
    {
        LogFontError(FontMessages::kNamesOnlyForDynamicFonts);
        return;
    }
    if (SameNames(names, m_FontNames))
        return;
    // Faces are looked up by name when glyphs render; nobody is told.
    CopyNames(names, m_FontNames);
    ResetTexture();
}

Font* CreateDynamicFont(const dynamic_array<InlineString>& names, int32_t size)
{
    Font* font = NewRunTimeObject<Font>(g_FontClassRecord);
    Texture2D* texture = NewRunTimeObject<Texture2D>(g_Texture2DClassRecord);
    Material* material = NewRunTimeObject<Material>(g_MaterialClassRecord);
    if (font == nullptr || texture == nullptr || material == nullptr || font->GetImpl() == nullptr)
    {
        DestroyObjectNow(font);
        DestroyObjectNow(texture);
        DestroyObjectNow(material);
        return nullptr;
    }
    // The font is still static here: its after-load step rebuilds the text meshes.
    ResetAndAfterLoad(*font);
    ResetAndAfterLoad(*texture);
    ResetAndAfterLoad(*material);
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    font->m_Texture = texture->GetInstanceID();
    font->m_DefaultMaterial = material->GetInstanceID();
    font->m_FontSize = std::min(size, int32_t(kMaxDynamicFontSize));

    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    if (!SameNames(names, impl.m_FontNames))
    {
        CopyNames(names, impl.m_FontNames);
        impl.ResetTexture();
    }
    impl.LoadFaces();
    impl.ResetTexture();

    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* shader = resources != nullptr ? resources->GetResource(&g_ShaderClassRecord, FontMessages::kFontShaderName) : nullptr;
    material->SetShader(shader != nullptr && shader->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(shader) : nullptr);
    material->SetTexture(PropertyNameToIndex(FontMessages::kMainTexturePropertyName), texture);
    return font;
}

Font* FindBuiltinFont(int32_t& knownID)
{
    Object* known = knownID != 0 ? Object::FindByInstanceID(knownID) : nullptr;
    if (known != nullptr && known->IsDerivedFrom(g_FontClassRecord))
        return static_cast<Font*>(known);
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* found = resources != nullptr ? resources->GetResource(&g_FontClassRecord, FontMessages::kBuiltinFontName) : nullptr;
    if (found == nullptr || !found->IsDerivedFrom(g_FontClassRecord))
        return nullptr;
    knownID = found->GetInstanceID();
    return static_cast<Font*>(found);
}
