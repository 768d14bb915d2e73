#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteMessages.h"
#include "Runtime/Sprites/SpriteOutline.h"

#include <cstdio>

namespace
{
constexpr unsigned kMaxOverrideVertices = 65535;
// Smaller rectangles keep the full quad even when a tight mesh is asked for.
constexpr float kMinTightMeshSide = 32.0f;

void LogSpriteError(const Sprite& sprite, const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, sprite.GetInstanceID(), 0, 0);
}
} // namespace

Vector2f CalculateSpritePivotOffset(const Rectf& rect, const Vector2f& pivot)
{
    return Vector2f(pivot.x * rect.width + rect.x - (0.5f * rect.width + rect.x),
                    pivot.y * rect.height + rect.y - (rect.height * 0.5f + rect.y));
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits)
{
    SharedSpriteMeshData* writable = WritableMesh();
    const float hw = rect.width * 0.5f;
    const float hh = 0.5f * rect.height;
    const float ox = offset.x;
    const float oy = offset.y;
    const float p = pixelsToUnits;
    uvTransform = Vector4f(p, rect.x + hw + ox, p, rect.y + hh + oy);
    if (writable == nullptr)
        return;
    const SpriteVertex quad[4] = {
        {Vector3f((-hw - ox) / p, (hh - oy) / p, 0.0f), Vector2f(0, 0)},
        {Vector3f((hw - ox) / p, (hh - oy) / p, 0.0f), Vector2f(0, 0)},
        {Vector3f((-hw - ox) / p, (-hh - oy) / p, 0.0f), Vector2f(0, 0)},
        {Vector3f((hw - ox) / p, (-hh - oy) / p, 0.0f), Vector2f(0, 0)},
    };
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    SetVertices(quad, 4);
    SetIndices(indices, 6);
}

void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits, float detail,
                                         unsigned extrude, Rectf* tightRect, bool useGivenOutlines,
                                         dynamic_array<dynamic_array<Vector2f>>* outlines)
{
    SharedSpriteMeshData* writable = WritableMesh();
    if (writable == nullptr)
        return;
    GenerateSpriteOutline(texture, pixelsToUnits, rect, offset, detail, 0, true, extrude, 1, useGivenOutlines,
                          outlines, &writable->vertices, &writable->indices, tightRect, &uvTransform);
}

void SpriteRenderData::SetVerticesFromPixels(const Vector2f* points, unsigned count, const Sprite& sprite)
{
    const float p = sprite.GetPixelsToUnits();
    const float px = sprite.GetRect().width * sprite.GetPivot().x;
    const float py = sprite.GetRect().height * sprite.GetPivot().y;
    SharedSpriteMeshData* writable = WritableMesh();
    if (writable == nullptr)
        return;
    writable->vertices.resize(count, SpriteVertex{Vector3f(0, 0, 0), Vector2f(0, 0)});
    for (unsigned i = 0; i < count; ++i)
        writable->vertices[i].pos = Vector3f((points[i].x - px) / p, (points[i].y - py) / p, 0.0f);
    if (texture != 0 && ResolveSpriteTexture(texture) != nullptr)
    {
        const Vector2f pivot = sprite.GetPivot();
        const Rectf spriteRect = sprite.GetRect();
        UpdateUVs(pivot, spriteRect);
    }
}

void Sprite::Initialize(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, float pixelsToUnits,
                        unsigned extrude, int meshType, const Vector4f& border, float detail, bool isPolygon,
                        SpriteOutlinePaths* outlines)
{
    const bool tightWanted = meshType == 1 && rect.width >= kMinTightMeshSide && rect.height >= kMinTightMeshSide;
    const bool readable = texture.GetTexData() != nullptr;
    m_Rect = rect;
    m_Pivot = pivot;
    m_Offset = CalculateSpritePivotOffset(rect, pivot);
    if (pixelsToUnits > 0.0f)
        m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture.GetInstanceID();
    if ((tightWanted && readable) || isPolygon)
    {
        Rectf tight(0, 0, 0, 0);
        if (SharedSpriteMeshData* writable = m_RD.WritableMesh())
            GenerateSpriteOutline(m_RD.texture, pixelsToUnits, m_Rect, m_Offset, detail, 0, true, extrude, 1,
                                  isPolygon, outlines, &writable->vertices, &writable->indices, &tight,
                                  &m_RD.uvTransform);
        m_RD.textureRect = Rectf(tight.x + m_Rect.x, tight.y + m_Rect.y, tight.width, tight.height);
        m_RD.settingsRaw |= kSpriteTightMeshBit;
    }
    else
    {
        m_RD.GenerateQuadMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        if ((meshType & 1) != 0)
            m_RD.settingsRaw |= kSpriteTightMeshBit;
        else
            m_RD.settingsRaw &= ~kSpriteTightMeshBit;
    }
    m_RD.SetUVsDirty();
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
}

bool Sprite::OverrideGeometry(const Vector2f* vertices, unsigned vertexCount, const uint16_t* indices,
                              unsigned indexCount)
{
    char message[512];
    if (vertexCount > kMaxOverrideVertices)
    {
        snprintf(message, sizeof(message), SpriteMessages::kVertexArrayTooLarge, static_cast<int>(kMaxOverrideVertices));
        LogSpriteError(*this, message);
        return false;
    }
    if (indexCount % 3 != 0)
    {
        LogSpriteError(*this, SpriteMessages::kInvalidIndexCount);
        return false;
    }
    for (unsigned i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
        {
            snprintf(message, sizeof(message), SpriteMessages::kIndexOutOfBounds, static_cast<int>(indexCount),
                     static_cast<int>(vertexCount));
            LogSpriteError(*this, message);
            return false;
        }
    for (unsigned i = 0; i < vertexCount; ++i)
        if (vertices[i].x < 0.0f || vertices[i].y < 0.0f || vertices[i].x > m_Rect.width ||
            vertices[i].y > m_Rect.height)
        {
            snprintf(message, sizeof(message), SpriteMessages::kVertexOutsideRect, m_Rect.width, m_Rect.height);
            LogSpriteError(*this, message);
            return false;
        }
    m_RD.uvTransform = Vector4f(m_PixelsToUnits, m_Rect.x + m_Rect.width * 0.5f + m_Offset.x, m_PixelsToUnits,
                                m_Rect.y + m_Rect.height * 0.5f + m_Offset.y);
    m_RD.SetVerticesFromPixels(vertices, vertexCount, *this);
    m_RD.SetIndices(indices, indexCount);
    return true;
}

void Sprite::GenerateOutline(float detail, uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePaths& outlines,
                             int extrude)
{
    if (!m_IsPolygon)
    {
        const uint32_t pixels = extrude < 0 ? m_Extrude : static_cast<uint32_t>(extrude);
        GenerateSpriteOutline(m_RD.texture, m_PixelsToUnits, m_Rect, m_Offset, detail, alphaTolerance, holeDetection,
                              pixels, 1, true, &outlines, nullptr, nullptr, nullptr, nullptr);
        const float toUnits = 1.0f / m_PixelsToUnits;
        for (dynamic_array<Vector2f>& path : outlines)
            for (Vector2f& point : path)
                point = Vector2f(point.x * toUnits, point.y * toUnits);
        return;
    }
    outlines.resize(1, dynamic_array<Vector2f>(kMemDynamicArray));
    SharedSpriteMeshData* mesh = m_RD.AcquireMesh();
    if (mesh == nullptr)
    {
        outlines[0].clear();
        return;
    }
    GenerateOutlineFromMesh(mesh->indices, mesh->vertices, outlines[0]);
    mesh->Release();
}
