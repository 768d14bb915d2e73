#include "Runtime/TextRendering/GUIText.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/UTF16Buffer.h"

#include <cmath>
#include <new>

constinit ClassRecord g_GUITextClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                              kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace gui_text_component
{
constexpr int32_t kGUITextStoredVersion = 3;
const char kNoDefaultFontMessage[] = "Couldn't load default font!";
const char kNoDefaultFontMaterialMessage[] = "Couldn't load default font material!";

// The default font the screen texts share, by instance id so that nothing dangles when the built-in
// resources go; 0 until a lookup finds it.
constinit int32_t g_GUITextDefaultFontID = 0;

// "PPtr<Font>" and "PPtr<Material>": a file index and a 64-bit local id in files, held as the
// object's instance id.
struct GUITextFontReference
{
    int32_t instanceID;
};
struct GUITextMaterialReference
{
    int32_t instanceID;
};

Object* ResolveGUITextObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

template<class T>
T* ResolveGUITextObjectAs(int32_t instanceID, const ClassRecord& record)
{
    Object* object = ResolveGUITextObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

// floor(v + 0.5): halves go up, also below zero.
float RoundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}

void LogGUITextMessage(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeLog, 0, 0, 0);
}

const Transform* TransformOf(const GUIText& text)
{
    const GameObject* gameObject = text.GetGameObject();
    const Component* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    return static_cast<const Transform*>(transform);
}

// Where the record's anchor puts the block's top-left corner relative to the position, in layout
// units (y down); rounded for pixel-placed text.
Vector2f AnchorOffset(const CachedTextMesh& record)
{
    const float width = record.textRect.width;
    const float height = record.textRect.height;
    Vector2f offset(0.0f, 0.0f);
    if (record.anchor >= 0 && record.anchor <= 8)
    {
        const float fractions[3] = {0.0f, 0.5f, 1.0f};
        offset.x = -width * fractions[record.anchor % 3];
        offset.y = height * fractions[record.anchor / 3];
    }
    if (record.pixelCorrect)
    {
        offset.x = RoundHalfUp(offset.x);
        offset.y = RoundHalfUp(offset.y);
    }
    return offset;
}
} // namespace gui_text_component

template<>
struct SerializeTraits<gui_text_component::GUITextFontReference>
{
    static const char* GetTypeName() { return "PPtr<Font>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(gui_text_component::GUITextFontReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<gui_text_component::GUITextMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<Material>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(gui_text_component::GUITextMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace gui_text_component;

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode), m_Text(label)
{
}

GUIText::~GUIText() = default;

Object* GUIText::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(GUIText), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) GUIText(label, mode);
}

const ClassRecord* GUIText::GetClassRecord() const
{
    return &g_GUITextClassRecord;
}

void GUIText::ResetToDefaults()
{
    GUIElement::ResetToDefaults();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kGUITextStoredVersion);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    GUITextFontReference font = {m_Font};
    transfer.Transfer(font, "m_Font");
    GUITextMaterialReference material = {m_Material};
    transfer.Transfer(material, "m_Material");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Font = font.instanceID;
        m_Material = material.instanceID;
    }
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}

IMPLEMENT_OBJECT_SERIALIZE(GUIText);

void GUIText::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    GUITextFontReference font = {m_Font};
    transfer.Transfer(font, "m_Font");
    GUITextMaterialReference material = {m_Material};
    transfer.Transfer(material, "m_Material");
    if (transfer.IsWritingBack())
    {
        m_Font = font.instanceID;
        m_Material = material.instanceID;
    }
}

Font* GUIText::GetFont() const
{
    if (Font* font = ResolveGUITextObjectAs<Font>(m_Font, g_FontClassRecord))
        return font;
    return FindBuiltinFont(g_GUITextDefaultFontID);
}

void GUIText::GetFontAndMaterial(Font*& font, Material*& material) const
{
    font = ResolveGUITextObjectAs<Font>(m_Font, g_FontClassRecord);
    material = ResolveGUITextObjectAs<Material>(m_Material, g_MaterialClassRecord);
    if (material == nullptr && font != nullptr)
        material = ResolveGUITextObjectAs<Material>(font->GetMaterial(), g_MaterialClassRecord);
    if (font != nullptr && material != nullptr)
        return;
    if (g_GUITextDefaultFontID == 0 || ResolveGUITextObject(g_GUITextDefaultFontID) == nullptr)
    {
        // Only the call that fills the cache reports what is missing.
        Font* defaultFont = FindBuiltinFont(g_GUITextDefaultFontID);
        if (defaultFont == nullptr)
        {
            LogGUITextMessage(kNoDefaultFontMessage);
            font = nullptr;
            material = nullptr;
            return;
        }
        if (ResolveGUITextObjectAs<Material>(defaultFont->GetMaterial(), g_MaterialClassRecord) == nullptr)
        {
            LogGUITextMessage(kNoDefaultFontMaterialMessage);
            font = nullptr;
            material = nullptr;
            return;
        }
    }
    Font* defaultFont = ResolveGUITextObjectAs<Font>(g_GUITextDefaultFontID, g_FontClassRecord);
    if (font == nullptr)
        font = defaultFont;
    if (material == nullptr && defaultFont != nullptr)
        material = ResolveGUITextObjectAs<Material>(defaultFont->GetMaterial(), g_MaterialClassRecord);
}

Material* GUIText::GetMaterial() const
{
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    return material;
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
}

CachedTextMesh* GUIText::GetCachedText(Font& font) const
{
    UTF16Buffer text;
    UTF8ToUTF16Buffer(text, m_Text.c_str(), kMemUTF16String);
    CachedTextMesh* record = TextMeshCache::Get(text.GetData(), static_cast<int32_t>(text.GetLength()), font.GetImpl(),
                                                m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText,
                                                m_PixelCorrect, m_Color, 1.0f, m_FontSize, m_FontStyle);
    FreeIfOwned(text);
    return record;
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    if (m_Text.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    CachedTextMesh* record = font != nullptr && font->GetImpl() != nullptr ? GetCachedText(*font) : nullptr;
    if (record == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector2f offset = AnchorOffset(*record);
    const float width = record->textRect.width;
    const float height = record->textRect.height;
    const Transform* transform = TransformOf(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const ScreenManager* screen = GetScreenManagerIfAny();
    const float screenWidth = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float screenHeight = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    Rectf rect;
    if (m_PixelCorrect)
    {
        const float px = RoundHalfUp(screenWidth * position.x + m_PixelOffset.x);
        const float py = RoundHalfUp(screenHeight * position.y + m_PixelOffset.y);
        rect = Rectf(px + offset.x, py + offset.y, width, -height);
    }
    else
    {
        const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float pixelScale = font->GetImpl()->m_PixelScale;
        const float sx = 0.05f * pixelScale * scale.x;
        const float sy = -0.05f * pixelScale * scale.y;
        rect = Rectf((position.x + offset.x * sx) * screenWidth, (position.y - offset.y * sy) * screenHeight,
                     width * sx * screenWidth, height * sy * screenHeight);
    }
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

void GUIText::DrawElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    if (m_Text.empty())
        return;
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    if (font == nullptr || material == nullptr || font->GetImpl() == nullptr)
        return;
    CachedTextMesh* record = GetCachedText(*font);
    Mesh* mesh = record != nullptr ? record->mesh : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetTotalIndexCount() == 0 || device == nullptr)
        return;
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    Vector2f offset = AnchorOffset(*record);
    const float width = record->textRect.width;
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? RoundHalfUp(width * 0.5f) : width * 0.5f;
    else if (m_Alignment == 2)
        offset.x += width;
    const Transform* transform = TransformOf(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), *device, true);
        const float px = RoundHalfUp(position.x * cameraRect.width + m_PixelOffset.x);
        const float py = RoundHalfUp(position.y * cameraRect.height + m_PixelOffset.y);
        // One layout unit a pixel, the layout's y (down) turned up.
        view.MakeScale(Vector3f(1.0f, -1.0f, 1.0f));
        view.Get(0, 3) = px + offset.x;
        view.Get(1, 3) = py + offset.y;
    }
    else
    {
        Matrix4x4f projection;
        projection.MakeOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(projection);
        const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float pixelScale = font->GetImpl()->m_PixelScale;
        const float sx = 0.05f * pixelScale * scale.x;
        const float sy = -0.05f * pixelScale * scale.y;
        view.MakeScale(Vector3f(sx, sy, 1.0f));
        view.Get(0, 3) = position.x + offset.x * sx;
        view.Get(1, 3) = position.y - offset.y * sy;
    }
    device->SetViewMatrix(view);
    const int passCount = material->GetPassCount();
    for (int i = 0; i < passCount; ++i)
    {
        const uint32_t* channels = material->SetPassWithShader(i, context, 0, true);
        if (channels != nullptr)
            DrawMeshImmediate(channels, *mesh);
    }
    RestoreDeviceMatrices(saved);
}

void RegisterGUITextClass(TypeRegistry& registry)
{
    if (registry.FindByID(kGUITextClassID) != nullptr)
        return;
    RegisterClass(registry, ClassRegistration{&g_GUIElementClassRecord, &GUIText::Produce, "GUIText",
                                              "TextRenderingPrivate", kGUITextClassID,
                                              static_cast<int32_t>(sizeof(GUIText)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_GUITextClassRecord, nullptr,
                                              nullptr, nullptr});
}

void ForgetGUITextDefaultFont()
{
    g_GUITextDefaultFontID = 0;
}
