// The natives of the managed classes Sprite, SpriteRenderer and Sprites.DataUtility. A null or
// destroyed self raises NullReferenceException in the generated entry before these run, except for
// the sprite's creation (a null texture gives null) and the renderer's SetSprite_INTERNAL (the
// sprite's id is taken first).
//
// Main thread, like every script.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"

#include <cstdint>
#include <cstdio>
#include <new>

namespace
{
const char* const kSpriteNotPackedMessage = "Sprite is not packed.";
const char* const kTextureRectInvalidMessage = "Sprite is not rectangle-packed. TextureRect is invalid.";
const char* const kTextureRectOffsetInvalidMessage = "Sprite is not rectangle-packed. TextureRectOffset is invalid.";
const char* const kSpriteOutsideTextureMessage = "Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.";
const char* const kPixelsToUnitsMessage = "PixelToUnits must be set to a positive non-zero value.";
const char* const kOverrideNotAllowedMessage = "Not allowed to override geometry on sprite '%s'";
// Sprites made by scripts count as made by code.
constexpr int32_t kSpriteCreatedByScript = 4;

ScriptingObject* SpriteWrapperOfInstance(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperFromInstanceID(instanceID) : nullptr;
}

SharedSpriteMeshData& SpriteMesh(Sprite& sprite)
{
    SpriteRenderData& data = sprite.GetRenderData();
    if (data.mesh == nullptr)
        data.mesh = SharedSpriteMeshData::Create();
    return *data.mesh;
}

// One Vector2 per mesh vertex: its position's x and y, or its texture coordinate.
ScriptingObject* VertexArray(Sprite& sprite, bool uvs)
{
    const SharedSpriteMeshData& mesh = SpriteMesh(sprite);
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().vector2, sizeof(Vector2f), mesh.vertices.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
    {
        const SpriteVertex& vertex = mesh.vertices[i];
        *static_cast<Vector2f*>(GetScriptingArrayElementPtr(array, i, sizeof(Vector2f))) =
            uvs ? vertex.uv : Vector2f(vertex.pos.x, vertex.pos.y);
    }
    return array;
}
} // namespace

ScriptingObject* Sprite_CUSTOM_INTERNAL_CALL_Create(ScriptingObject* texture, const Rectf* rect, const Vector2f* pivot,
                                                    float pixelsToUnits, uint32_t extrude, int32_t meshType,
                                                    const Vector4f* border)
{
    const int32_t textureID = GetInstanceIDOfManagedObject(texture);
    Object* object = textureID != 0 ? Object::FindByInstanceID(textureID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(g_Texture2DClassRecord))
        return nullptr;
    Texture2D& source = *static_cast<Texture2D*>(object);
    const int width = source.GetDataWidth();
    const int height = source.GetDataHeight();
    if (rect->x + rect->width > static_cast<float>(width) || rect->y + rect->height > static_cast<float>(height))
        RaiseArgumentException(kSpriteOutsideTextureMessage, rect->x, rect->y, rect->width, rect->height, width, height);
    if (pixelsToUnits <= 0.0f)
        RaiseArgumentException("%s", kPixelsToUnitsMessage);
    Sprite* sprite = new (NewWithLabel(sizeof(Sprite), kMemBaseObject, 16, __FILE__, __LINE__))
        Sprite(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(sprite);
    sprite->ResetToDefaults();
    sprite->AfterLoad(kSpriteCreatedByScript);
    const Vector2f pivotCopy = *pivot;
    sprite->Initialize(source, *rect, pivotCopy, pixelsToUnits, extrude, meshType, *border, -1.0f, false, nullptr);
    sprite->AfterLoad(kSpriteCreatedByScript);
    return GetManagedWrapper(sprite);
}

void Sprite_CUSTOM_INTERNAL_get_bounds(Sprite& self, AABB* value)
{
    *value = self.GetBounds(Vector2f(0, 0), false, false);
}

void Sprite_CUSTOM_INTERNAL_get_rect(Sprite& self, Rectf* value)
{
    *value = self.GetRect();
}

float Sprite_Get_Custom_PropPixelsPerUnit(Sprite& self)
{
    return self.GetPixelsToUnits();
}

ScriptingObject* Sprite_Get_Custom_PropTexture(Sprite& self)
{
    return SpriteWrapperOfInstance(self.GetRenderData().texture);
}

ScriptingObject* Sprite_Get_Custom_PropAssociatedAlphaSplitTexture(Sprite& self)
{
    return SpriteWrapperOfInstance(self.GetRenderData().alphaTexture);
}

void Sprite_CUSTOM_INTERNAL_get_textureRect(Sprite& self, Rectf* value)
{
    if (self.GetRenderData().IsPackedTightly())
        RaiseZanthException("%s", kTextureRectInvalidMessage);
    *value = self.GetRenderData().textureRect;
}

bool Sprite_Get_Custom_PropPacked(Sprite& self)
{
    return self.GetRenderData().IsPacked();
}

int32_t Sprite_Get_Custom_PropPackingMode(Sprite& self)
{
    if (!self.GetRenderData().IsPacked())
        RaiseZanthException("%s", kSpriteNotPackedMessage);
    return static_cast<int32_t>(self.GetRenderData().GetPackingMode());
}

int32_t Sprite_Get_Custom_PropPackingRotation(Sprite& self)
{
    if (!self.GetRenderData().IsPacked())
        RaiseZanthException("%s", kSpriteNotPackedMessage);
    return static_cast<int32_t>(self.GetRenderData().GetPackingRotation());
}

void Sprite_CUSTOM_Internal_GetTextureRectOffset(Sprite& self, Vector2f* output)
{
    if (self.GetRenderData().IsPackedTightly())
        RaiseZanthException("%s", kTextureRectOffsetInvalidMessage);
    *output = self.GetRenderData().textureRectOffset;
}

void Sprite_CUSTOM_Internal_GetPivot(Sprite& self, Vector2f* output)
{
    *output = Vector2f(self.GetRect().width * self.GetPivot().x, self.GetRect().height * self.GetPivot().y);
}

void Sprite_CUSTOM_INTERNAL_get_border(Sprite& self, Vector4f* value)
{
    *value = self.GetBorder();
}

ScriptingObject* Sprite_Get_Custom_PropVertices(Sprite& self)
{
    return VertexArray(self, false);
}

ScriptingObject* Sprite_Get_Custom_PropTriangles(Sprite& self)
{
    const SharedSpriteMeshData& mesh = SpriteMesh(self);
    const ScriptClassRegistry* registry = GetScriptClassRegistry();
    ScriptingArrayPtr array = CreateScriptingArray(registry != nullptr ? registry->m_CommonClasses.uInt16 : nullptr,
                                                   sizeof(uint16_t), mesh.indices.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < mesh.indices.size(); ++i)
        *static_cast<uint16_t*>(GetScriptingArrayElementPtr(array, i, sizeof(uint16_t))) = mesh.indices[i];
    return array;
}

ScriptingObject* Sprite_Get_Custom_PropUv(Sprite& self)
{
    const Vector2f pivot = self.GetPivot();
    const Rectf rect = self.GetRect();
    self.GetRenderData().UpdateUVsIfDirty(false, pivot, rect);
    return VertexArray(self, true);
}

void Sprite_CUSTOM_OverrideGeometry(Sprite& self, ScriptingObject* vertices, ScriptingObject* triangles)
{
    if (!self.HasTightMesh())
    {
        char message[512];
        snprintf(message, sizeof(message), kOverrideNotAllowedMessage, self.GetName());
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    const uintptr_t vertexCount = vertices != nullptr ? GetScriptingArraySize(vertices) : 0;
    const uintptr_t indexCount = triangles != nullptr ? GetScriptingArraySize(triangles) : 0;
    const Vector2f* vertexData =
        vertexCount > 0 ? static_cast<const Vector2f*>(GetScriptingArrayElementPtr(vertices, 0, sizeof(Vector2f))) : nullptr;
    const uint16_t* indexData =
        indexCount > 0 ? static_cast<const uint16_t*>(GetScriptingArrayElementPtr(triangles, 0, sizeof(uint16_t))) : nullptr;
    self.OverrideGeometry(vertexData, static_cast<unsigned>(vertexCount), indexData, static_cast<unsigned>(indexCount));
}

ScriptingObject* SpriteRenderer_CUSTOM_GetSprite_INTERNAL(SpriteRenderer& self)
{
    return SpriteWrapperOfInstance(self.GetSprite());
}

void SpriteRenderer_CUSTOM_SetSprite_INTERNAL(ScriptingObject* self, ScriptingObject* sprite)
{
    const int32_t spriteID = GetInstanceIDOfManagedObject(sprite);
    NativeObjectOrRaise<SpriteRenderer>(self).SetSprite(spriteID);
}

void SpriteRenderer_CUSTOM_INTERNAL_get_color(SpriteRenderer& self, ColorRGBA* value)
{
    *value = self.GetColor();
}

void SpriteRenderer_CUSTOM_INTERNAL_set_color(SpriteRenderer& self, const ColorRGBA* value)
{
    self.SetColor(*value);
}

bool SpriteRenderer_Get_Custom_PropFlipX(SpriteRenderer& self)
{
    return self.GetFlipX();
}

void SpriteRenderer_Set_Custom_PropFlipX(SpriteRenderer& self, uint8_t value)
{
    self.SetFlipX(value != 0);
}

bool SpriteRenderer_Get_Custom_PropFlipY(SpriteRenderer& self)
{
    return self.GetFlipY();
}

void SpriteRenderer_Set_Custom_PropFlipY(SpriteRenderer& self, uint8_t value)
{
    self.SetFlipY(value != 0);
}

void SpriteRenderer_CUSTOM_INTERNAL_CALL_GetSpriteBounds(SpriteRenderer& self, AABB* value)
{
    *value = self.GetSpriteBounds();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(Sprite& sprite, Vector4f* value)
{
    *value = sprite.GetInnerUVs();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(Sprite& sprite, Vector4f* value)
{
    *value = sprite.GetOuterUVs();
}

void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(Sprite& sprite, Vector4f* value)
{
    *value = sprite.GetPadding();
}

void DataUtility_CUSTOM_Internal_GetMinSize(Sprite& sprite, Vector2f* output)
{
    const Vector4f& border = sprite.GetBorder();
    *output = Vector2f(border.x + border.z, border.y + border.w);
}
