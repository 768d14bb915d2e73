// TextMesh: setters that rebuild only on change, the cached layout copied into the component's mesh
// through the anchor and character-size matrix, the renderer hook-up and the stored form.
#include "Runtime/TextRendering/TextMesh.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/Utilities/UTF16Buffer.h"

#include <cstring>
#include <new>

constinit ClassRecord g_TextMeshClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                               kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace text_mesh_component
{
constexpr int32_t kTextMeshStoredVersion = 3;
// Hidden and not saved: the mesh is made again from the text.
constexpr uint32_t kTextMeshOwnMeshHideFlags = 61;

// TextMesh's own default font, apart from the cache's; by instance id, so that nothing dangles
// when the built-in resources go.
constinit int32_t g_TextMeshDefaultFontID = 0;

// "PPtr<Font>": a file index and a 64-bit local id in files, held as the font's instance id.
struct FontReference
{
    int32_t instanceID;
};

Object* ResolveObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

MeshRenderer* FindMeshRenderer(const TextMesh& textMesh)
{
    GameObject* gameObject = textMesh.GetGameObject();
    return gameObject != nullptr
               ? static_cast<MeshRenderer*>(gameObject->FindComponentOfType(g_MeshRendererClassRecord))
               : nullptr;
}

void HandleDidAddComponent(Object* receiver, int, MessageData*)
{
    static_cast<TextMesh*>(receiver)->OnDidAddComponent();
}

// Stores a value that differs; floats compare as floats, so a NaN always counts as a change.
template<class T>
bool StoreIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace text_mesh_component

template<>
struct SerializeTraits<text_mesh_component::FontReference>
{
    static const char* GetTypeName() { return "PPtr<Font>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(text_mesh_component::FontReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace text_mesh_component;

TextMesh::TextMesh(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Text(label), m_Font(0), m_OffsetZ(0.0f), m_Alignment(0), m_Anchor(0),
      m_CharacterSize(1.0f), m_LineSpacing(1.0f), m_TabSize(4.0f), m_FontSize(0), m_FontStyle(0),
      m_Color(255, 255, 255, 255), m_RichText(true), m_Mesh(nullptr)
{
}

TextMesh::~TextMesh() {}

Object* TextMesh::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(TextMesh), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) TextMesh(label, mode);
}

void TextMesh::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_TextMeshClassRecord, kOnDidAddComponent, &HandleDidAddComponent,
                                       &g_ComponentClassRecord);
}

const ClassRecord* TextMesh::GetClassRecord() const
{
    return &g_TextMeshClassRecord;
}

void TextMesh::ResetToDefaults()
{
    Component::ResetToDefaults();
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kTextMeshStoredVersion);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    FontReference font = {m_Font};
    transfer.Transfer(font, "m_Font");
    if constexpr (TransferFunction::kIsReading)
        m_Font = font.instanceID;
    transfer.Transfer(m_Color, "m_Color");
}

IMPLEMENT_OBJECT_SERIALIZE(TextMesh);

void TextMesh::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    FontReference font = {m_Font};
    transfer.Transfer(font, "m_Font");
    if (transfer.IsWritingBack())
        m_Font = font.instanceID;
}

void TextMesh::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ApplyToRenderer();
    ApplyToMesh();
}

void TextMesh::PrepareForDestruction()
{
    if (m_Mesh != nullptr)
    {
        Mesh* mesh = m_Mesh;
        m_Mesh = nullptr;
        DestroyObjectNow(mesh);
    }
    Component::PrepareForDestruction();
}

void TextMesh::SetText(const char* text, size_t length)
{
    const size_t own = strnlen(m_Text.c_str(), m_Text.size());
    const size_t given = text != nullptr ? strnlen(text, length) : 0;
    if (m_Text.size() == length && own == given && memcmp(m_Text.c_str(), text != nullptr ? text : "", own) == 0)
        return;
    m_Text.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    ApplyToMesh();
}

void TextMesh::SetFont(int32_t fontID)
{
    if (StoreIfChanged(m_Font, fontID))
        ApplyToMesh();
}

void TextMesh::SetFontSize(int32_t size)
{
    if (StoreIfChanged(m_FontSize, size))
        ApplyToMesh();
}

void TextMesh::SetFontStyle(int32_t style)
{
    if (StoreIfChanged(m_FontStyle, style))
        ApplyToMesh();
}

void TextMesh::SetOffsetZ(float offset)
{
    if (StoreIfChanged(m_OffsetZ, offset))
        ApplyToMesh();
}

void TextMesh::SetAlignment(int16_t alignment)
{
    if (StoreIfChanged(m_Alignment, alignment))
        ApplyToMesh();
}

void TextMesh::SetAnchor(int16_t anchor)
{
    if (StoreIfChanged(m_Anchor, anchor))
        ApplyToMesh();
}

void TextMesh::SetCharacterSize(float size)
{
    if (StoreIfChanged(m_CharacterSize, size))
        ApplyToMesh();
}

void TextMesh::SetLineSpacing(float spacing)
{
    if (StoreIfChanged(m_LineSpacing, spacing))
        ApplyToMesh();
}

void TextMesh::SetTabSize(float size)
{
    if (StoreIfChanged(m_TabSize, size))
        ApplyToMesh();
}

void TextMesh::SetRichText(bool richText)
{
    if (StoreIfChanged(m_RichText, richText))
        ApplyToMesh();
}

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (StoreIfChanged(m_Color, color))
        ApplyToMesh();
}


Font* TextMesh::GetFont() const
{
    Object* object = ResolveObject(m_Font);
    if (object != nullptr && object->IsDerivedFrom(g_FontClassRecord))
        return static_cast<Font*>(object);
    return FindBuiltinFont(g_TextMeshDefaultFontID);
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh != nullptr)
        return m_Mesh;
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->AfterLoad(kAfterLoadCreatedByCode);
    mesh->SetHideFlags(kTextMeshOwnMeshHideFlags);
    m_Mesh = mesh;
    return mesh;
}

void TextMesh::ApplyToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer == nullptr)
        return;
    // Without any font there is neither a layout nor a material to connect.
    Font* font = GetFont();
    Mesh* mesh = GetMesh();
    if (font == nullptr || mesh == nullptr)
        return;
    renderer->SetCachedMesh(mesh->GetInstanceID());
    if (renderer->GetMaterialCount() > 0 && ResolveObject(renderer->GetMaterial(0)) == nullptr)
        renderer->SetMaterialAt(font->GetMaterial(), 0);
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    Font* font = GetFont();
    if (font == nullptr)
    {
        mesh->Clear(false);
        return;
    }

    UTF16Buffer text;
    UTF8ToUTF16Buffer(text, m_Text.c_str(), kMemUTF16String);
    CachedTextMesh* record = TextMeshCache::Get(text.GetData(), static_cast<int32_t>(text.GetLength()), font->GetImpl(),
                                                m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText, false,
                                                m_Color, 1.0f, m_FontSize, m_FontStyle);
    FreeIfOwned(text);
    if (record == nullptr || record->mesh == nullptr)
    {
        mesh->Clear(false);
        return;
    }

    const float width = record->textRect.width;
    const float height = record->textRect.height;
    float ox = 0.0f;
    float oy = 0.0f;
    if (record->anchor >= 0 && record->anchor <= 8)
    {
        ox = -width * 0.5f * static_cast<float>(record->anchor % 3);
        oy = height * 0.5f * static_cast<float>(record->anchor / 3);
    }
    // The generator centres lines on x = 0 and ends right-aligned ones there; the block's left edge
    // comes back to x = 0 before the anchor applies.
    if (m_Alignment == 1)
        ox += width * 0.5f;
    else if (m_Alignment == 2)
        ox += width;

    const float s = m_CharacterSize * font->GetImpl()->m_PixelScale;
    Matrix4x4f matrix;
    matrix.MakeTranslation(Vector3f(ox * s, oy * s, m_OffsetZ));
    matrix.ScaleBasis(Vector3f(s, -s, s));
    mesh->CopyTransformed(*record->mesh, matrix);
    AABB bounds;
    TransformBounds(record->mesh->GetLocalAABB(), matrix, bounds);
    mesh->SetBounds(bounds);

    if (MeshRenderer* renderer = FindMeshRenderer(*this))
        renderer->SetCachedMesh(mesh->GetInstanceID());
}

void TextMesh::OnDidAddComponent()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        ApplyToRenderer();
}

void RegisterTextMeshClass(TypeRegistry& registry)
{
    if (registry.FindByID(kTextMeshClassID) != nullptr)
        return;
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &TextMesh::Produce, "TextMesh",
                                              "TextRenderingPrivate", kTextMeshClassID,
                                              static_cast<int32_t>(sizeof(TextMesh)), kClassRecordUnnumbered, 0,
                                              false, false, false, false, false, &g_TextMeshClassRecord,
                                              &TextMesh::InitializeClass, nullptr, &TextMesh::CleanupClass});
    SetTextMeshRebuildFunction(&RebuildAllTextMeshesNow);
}

void RebuildAllTextMeshesNow()
{
    TextMeshCache::ReleaseAll();
    dynamic_array<Object*> textMeshes(kMemTempAlloc);
    CollectObjectsOfType(&g_TextMeshClassRecord, textMeshes, false);
    for (Object* object : textMeshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
