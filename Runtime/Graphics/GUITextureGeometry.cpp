#include "Runtime/Graphics/GUITextureGeometry.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int kTriangleListTopology = 0;
constexpr uint32_t kQuadVertexCount = 4;
constexpr uint32_t kQuadIndexCount = 6;
constexpr uint32_t kGridVertexCount = 16;
constexpr uint32_t kGridIndexCount = 54;
constexpr float kTwoToThe31 = 2147483648.0f;

int32_t CheckedWholeNumber(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= kTwoToThe31)
        return INT32_MAX;
    if (value < -kTwoToThe31)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void WriteVertex(GUITextureVertex& vertex, float x, float y, uint32_t color, float u, float v)
{
    vertex.x = x;
    vertex.y = y;
    vertex.z = 0.0f;
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
}
} // namespace

void WriteNineCellGrid(GUITextureVertex* vertices, uint16_t* indices, const float x[4], const float y[4], const float u[4],
                       const float v[4], uint32_t color)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            WriteVertex(vertices[4 * r + c], x[c], y[r], color, u[c], v[r]);
    uint32_t written = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t i = static_cast<uint16_t>(4 * r + c);
            const uint16_t cell[6] = {i, static_cast<uint16_t>(i + 4), static_cast<uint16_t>(i + 1),
                                      static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 4),
                                      static_cast<uint16_t>(i + 5)};
            for (uint16_t index : cell)
                indices[written++] = index;
        }
}

float RoundToWholePixel(float value)
{
    return static_cast<float>(CheckedWholeNumber(std::floor(value + 0.5f)));
}

bool BuildGUITextureGeometry(const Rectf& screenRect, const Texture& texture, const Rectf& sourceRect, float borderScale,
                             int left, int right, int bottom, int top, uint32_t color, int& triangleCount,
                             DynamicGeometryChunk& chunk)
{
    const Vector2f texel = texture.GetTexelSize();
    const float scaleU = static_cast<float>(texture.GetDataWidth()) * texel.x;
    const float scaleV = static_cast<float>(texture.GetDataHeight()) * texel.y;

    // The far edges round from the sums, so a rectangle keeps its pixel edges wherever it starts.
    const float x0 = RoundToWholePixel(screenRect.x);
    const float x1 = RoundToWholePixel(screenRect.x + screenRect.width);
    const float y0 = RoundToWholePixel(screenRect.y);
    const float y1 = RoundToWholePixel(screenRect.y + screenRect.height);

    const float u0 = sourceRect.x * scaleU;
    const float u1 = (sourceRect.x + sourceRect.width) * scaleU;
    const float v0 = sourceRect.y * scaleV;
    const float v1 = (sourceRect.y + sourceRect.height) * scaleV;

    GfxDevice* device = GetGfxDevice();
    DynamicGeometry* geometry = device != nullptr ? device->GetDynamicGeometry() : nullptr;
    if (geometry == nullptr)
        return false;

    if (left == 0 && right == 0 && bottom == 0 && top == 0)
    {
        if (!geometry->BeginWrite(sizeof(GUITextureVertex), kQuadVertexCount, kQuadIndexCount, kTriangleListTopology,
                                  chunk))
            return false;
        GUITextureVertex* vertices = static_cast<GUITextureVertex*>(chunk.vertices);
        WriteVertex(vertices[0], x0, y1, color, u0, v0);
        WriteVertex(vertices[1], x1, y1, color, u1, v0);
        WriteVertex(vertices[2], x0, y0, color, u0, v1);
        WriteVertex(vertices[3], x1, y0, color, u1, v1);
        uint16_t* indices = static_cast<uint16_t*>(chunk.indices);
        const uint16_t quad[kQuadIndexCount] = {0, 2, 1, 1, 2, 3};
        for (uint32_t i = 0; i < kQuadIndexCount; ++i)
            indices[i] = quad[i];
        geometry->EndWrite(chunk, kQuadVertexCount, kQuadIndexCount);
        triangleCount = 2;
        return true;
    }

    if (!geometry->BeginWrite(sizeof(GUITextureVertex), kGridVertexCount, kGridIndexCount, kTriangleListTopology, chunk))
        return false;
    // Border offsets in texture space go by the texel size alone, not by the scale above, and
    // nothing is clamped: crossing borders give crossing columns, as computed.
    const float k = borderScale;
    const float columnX[4] = {x0, x0 + static_cast<float>(left), x1 - static_cast<float>(right), x1};
    const float columnU[4] = {u0, u0 + static_cast<float>(left) * texel.x * k, u1 - static_cast<float>(right) * texel.x * k,
                              u1};
    const float rowY[4] = {y1, y1 - static_cast<float>(bottom), y0 + static_cast<float>(top), y0};
    const float rowV[4] = {v0, v0 + static_cast<float>(bottom) * texel.y * k, v1 - static_cast<float>(top) * texel.y * k,
                           v1};
    WriteNineCellGrid(static_cast<GUITextureVertex*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices), columnX, rowY,
                      columnU, rowV, color);
    geometry->EndWrite(chunk, kGridVertexCount, kGridIndexCount);
    triangleCount = 18;
    return true;
}
