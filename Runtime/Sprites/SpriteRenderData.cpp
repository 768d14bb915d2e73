#include "Runtime/Sprites/SpriteRenderData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <cstring>
#include <new>

// A stored vertex: its position ("pos", version 2). The first version also stored "uv", which is
// read into the texture coordinate; no version writes it.
template<>
struct SerializeTraits<SpriteVertex>
{
    static const char* GetTypeName() { return "SpriteVertex"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SpriteVertex& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.pos, "pos");
        if constexpr (TransferFunction::kIsReading)
        {
            if (transfer.IsStoredVersion(1))
                transfer.Transfer(data.uv, "uv");
        }
    }
};

namespace
{
// A stored "PPtr<Texture2D>": an instance id in memory, a file id and path id on disk.
struct SpriteTextureReference
{
    int32_t instanceID;
};
} // namespace

template<>
struct SerializeTraits<SpriteTextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture2D>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SpriteTextureReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

namespace
{
// A copy sized exactly to the source, under the source's label.
template<class T>
bool CopyExact(const dynamic_array<T>& from, dynamic_array<T>& to)
{
    to.free_memory();
    to.set_memory_label(from.get_memory_label());
    if (from.empty())
        return true;
    if (!to.reserve(from.size()))
        return false;
    to.resize_uninitialized(from.size());
    memcpy(to.data(), from.data(), sizeof(T) * from.size());
    return true;
}

template<class T>
void AssignExact(dynamic_array<T>& to, const T* source, unsigned count)
{
    to.clear();
    if (count == 0 || !to.reserve(count))
        return;
    to.resize_uninitialized(count);
    memcpy(to.data(), source, sizeof(T) * count);
}

template<class TransferFunction>
void TransferTexture(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    SpriteTextureReference reference = {instanceID};
    transfer.Transfer(reference, name);
    if constexpr (TransferFunction::kIsReading)
        instanceID = reference.instanceID;
}
} // namespace

SharedSpriteMeshData::SharedSpriteMeshData() : vertices(kMemDynamicArray), indices(kMemDynamicArray), m_RefCount(1) {}

SharedSpriteMeshData::~SharedSpriteMeshData()
{
    indices.free_memory();
    vertices.free_memory();
}

SharedSpriteMeshData* SharedSpriteMeshData::Create()
{
    void* storage = MallocWithLabel(sizeof(SharedSpriteMeshData), 16, kMemSprites, 0, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) SharedSpriteMeshData() : nullptr;
}

SharedSpriteMeshData* SharedSpriteMeshData::Clone() const
{
    SharedSpriteMeshData* copy = Create();
    if (copy == nullptr)
        return nullptr;
    if (!CopyExact(vertices, copy->vertices) || !CopyExact(indices, copy->indices))
    {
        copy->Release();
        return nullptr;
    }
    return copy;
}

void SharedSpriteMeshData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~SharedSpriteMeshData();
    FreeWithLabel(this, kMemSprites);
}

SpriteRenderData::SpriteRenderData()
    : texture(0), alphaTexture(0), textureRect(0, 0, 0, 0), textureRectOffset(0, 0), settingsRaw(0),
      uvTransform(1, 0, 1, 0), uvsDirty(true), mesh(SharedSpriteMeshData::Create())
{
}

SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
    : texture(other.texture), alphaTexture(other.alphaTexture), textureRect(other.textureRect),
      textureRectOffset(other.textureRectOffset), settingsRaw(other.settingsRaw), uvTransform(other.uvTransform),
      uvsDirty(other.uvsDirty), mesh(other.mesh)
{
    if (mesh != nullptr)
        mesh->AddRef();
}

SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (this == &other)
        return *this;
    if (other.mesh != nullptr)
        other.mesh->AddRef();
    if (mesh != nullptr)
        mesh->Release();
    mesh = other.mesh;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    settingsRaw = other.settingsRaw;
    uvTransform = other.uvTransform;
    uvsDirty = other.uvsDirty;
    return *this;
}

SpriteRenderData::~SpriteRenderData()
{
    if (mesh != nullptr)
        mesh->Release();
}

SharedSpriteMeshData* SpriteRenderData::AcquireMesh()
{
    if (mesh == nullptr)
        mesh = SharedSpriteMeshData::Create();
    if (mesh != nullptr)
        mesh->AddRef();
    return mesh;
}

void SpriteRenderData::UnshareMesh()
{
    if (mesh != nullptr && mesh->GetRefCount() != 1)
        CloneMesh();
}

void SpriteRenderData::CloneMesh()
{
    if (mesh == nullptr)
        return;
    SharedSpriteMeshData* copy = mesh->Clone();
    // Without memory for a copy the edit would reach the other holders: it goes nowhere instead.
    mesh->Release();
    mesh = copy;
}

SharedSpriteMeshData* SpriteRenderData::WritableMesh()
{
    if (mesh == nullptr)
        mesh = SharedSpriteMeshData::Create();
    else
        UnshareMesh();
    if (mesh != nullptr)
        mesh->MarkChanged();
    return mesh;
}

void SpriteRenderData::SetVertices(const SpriteVertex* source, unsigned count)
{
    if (SharedSpriteMeshData* writable = WritableMesh())
        AssignExact(writable->vertices, source, count);
}

void SpriteRenderData::SetIndices(const uint16_t* source, unsigned count)
{
    if (SharedSpriteMeshData* writable = WritableMesh())
        AssignExact(writable->indices, source, count);
}

void SpriteRenderData::UpdateUVs(const Vector2f& pivot, const Rectf& rect)
{
    SharedSpriteMeshData* writable = WritableMesh();
    const Texture2D* resolved = ResolveSpriteTexture(texture);
    if (writable == nullptr || resolved == nullptr)
        return;
    CalculateSpriteUVs(writable->vertices, *resolved, pivot, rect, uvTransform, textureRect, textureRectOffset,
                       GetPackingRotation());
    uvsDirty = false;
}

void SpriteRenderData::UpdateUVsIfDirty(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvsDirty && !force)
        return;
    if (texture == 0 || ResolveSpriteTexture(texture) == nullptr)
        return;
    UpdateUVs(pivot, rect);
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    TransferTexture(transfer, texture, "texture");
    TransferTexture(transfer, alphaTexture, "alphaTexture");
    SharedSpriteMeshData* arrays = nullptr;
    if constexpr (TransferFunction::kIsReading)
        arrays = WritableMesh();
    else
        arrays = mesh;
    // Without a block (no memory) the stored arrays still pass, into arrays that go away.
    dynamic_array<SpriteVertex> noVertices(kMemDynamicArray);
    dynamic_array<uint16_t> noIndices(kMemDynamicArray);
    transfer.Transfer(arrays != nullptr ? arrays->vertices : noVertices, "vertices");
    transfer.Transfer(arrays != nullptr ? arrays->indices : noIndices, "indices");
    transfer.Align();
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
}

ZANTH_INSTANTIATE_TRANSFER(SpriteRenderData);

void CalculateSpriteUVs(dynamic_array<SpriteVertex>& vertices, const Texture2D& texture, const Vector2f& pivot,
                        const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                        const Vector2f& textureRectOffset, unsigned rotation)
{
    const float width = static_cast<float>(texture.GetGLWidth());
    const float height = static_cast<float>(texture.GetGLHeight());
    // The mirror span of the texture rectangle.
    const float left = (uvTransform.y - rect.width * pivot.x + textureRectOffset.x) / width;
    const float right = (uvTransform.y - rect.width * pivot.x + textureRect.width + textureRectOffset.x) / width;
    const float bottom = (uvTransform.w - rect.height * pivot.y + textureRectOffset.y) / height;
    const float top = (uvTransform.w - rect.height * pivot.y + textureRect.height + textureRectOffset.y) / height;
    for (SpriteVertex& vertex : vertices)
    {
        const float u = (vertex.pos.x * uvTransform.x + uvTransform.y) / width;
        const float v = (vertex.pos.y * uvTransform.z + uvTransform.w) / height;
        switch (rotation)
        {
            case kSpritePackingRotationNone: vertex.uv = Vector2f(u, v); break;
            case kSpritePackingRotationFlipHorizontal: vertex.uv = Vector2f(right - u + left, v); break;
            case kSpritePackingRotationFlipVertical: vertex.uv = Vector2f(u, top - v + bottom); break;
            case kSpritePackingRotationRotate180: vertex.uv = Vector2f(right - u + left, top - v + bottom); break;
            case kSpritePackingRotationSwapAxes:
                vertex.uv = Vector2f((vertex.pos.y * uvTransform.x + uvTransform.y) / width,
                                     (vertex.pos.x * uvTransform.z + uvTransform.w) / height);
                break;
            default: break;
        }
    }
}

Texture2D* ResolveSpriteTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object)
                                                                                : nullptr;
}
