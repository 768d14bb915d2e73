#include "Runtime/Sprites/SpriteOutline.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Sprites/OutlineGenerator.h"
#include "Runtime/Sprites/OutlineTessellation.h"
#include "Runtime/Sprites/SpriteMessages.h"
#include "Runtime/Sprites/SpriteRenderData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kMaxExtrude = 32;

// One undirected mesh edge in the order it was first met, with the number of triangles having it.
struct SpriteMeshEdge
{
    uint32_t key;
    uint32_t firstSeen;
    uint16_t from;
    uint16_t to;
};

uint32_t EdgeKey(uint16_t a, uint16_t b)
{
    const uint32_t low = a < b ? a : b;
    const uint32_t high = a < b ? b : a;
    return (low << 16) | high;
}

// Copies the rows of the pixel rectangle out of the whole level-0 image.
bool ReadPixelBlock(const Texture2D& texture, int x0, int y0, int w, int h, dynamic_array<ColorRGBA32>& block)
{
    const int textureWidth = texture.GetDataWidth();
    const int textureHeight = texture.GetDataHeight();
    dynamic_array<ColorRGBA32> image(kMemDefault);
    const size_t imageCount = static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight);
    if (imageCount == 0 || !image.reserve(imageCount) || !block.reserve(static_cast<size_t>(w) * h))
        return false;
    image.resize_uninitialized(imageCount);
    if (!texture.GetPixels32(0, image.data(), static_cast<int>(imageCount)))
        return false;
    block.resize_uninitialized(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j)
        memcpy(&block[static_cast<size_t>(j) * w], &image[static_cast<size_t>(y0 + j) * textureWidth + x0],
               sizeof(ColorRGBA32) * static_cast<size_t>(w));
    return true;
}
} // namespace

bool ComputeSpritePixelBounds(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1,
                              int& y1)
{
    x0 = static_cast<int>(floorf(rect.x));
    y0 = static_cast<int>(floorf(rect.y));
    x1 = static_cast<int>(ceilf(rect.x + rect.width));
    y1 = static_cast<int>(ceilf(rect.y + rect.height));
    const bool failed = x0 < 0 || y0 < 0 || x1 > textureWidth + 1 || y1 > textureHeight + 1;
    x1 = std::min(x1, textureWidth);
    y1 = std::min(y1, textureHeight);
    return failed;
}

void GenerateSpriteOutline(int32_t textureID, float pixelsToUnits, const Rectf& rect, const Vector2f& offset,
                           float detail, uint8_t alphaTolerance, bool holeDetection, uint32_t extrude, int32_t mode,
                           bool useGivenOutlines, SpriteOutlinePaths* outlines, dynamic_array<SpriteVertex>* vertices,
                           dynamic_array<uint16_t>* indices, Rectf* tightRect, Vector4f* uvTransform)
{
    if (textureID == 0)
        return;
    const Texture2D* texture = ResolveSpriteTexture(textureID);
    if (texture == nullptr)
        return;
    int x0, y0, x1, y1;
    if (ComputeSpritePixelBounds(texture->GetDataWidth(), texture->GetDataHeight(), rect, x0, y0, x1, y1))
        return;
    const int w = x1 - x0;
    const int h = y1 - y0;
    const float ox = offset.x + static_cast<float>(w) / 2.0f - (rect.x - static_cast<float>(x0));
    const float oy = offset.y + static_cast<float>(h) / 2.0f - (rect.y - static_cast<float>(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsToUnits, rect.x + ox, pixelsToUnits, rect.y + oy);

    OutlineGenerator generator;
    dynamic_array<OutlineContour>& contours = generator.GetContours();
    if (useGivenOutlines && outlines != nullptr && !outlines->empty())
    {
        for (const dynamic_array<Vector2f>& path : *outlines)
        {
            OutlineContour& contour = contours.emplace_back(kMemDefault);
            for (const Vector2f& point : path)
            {
                OutlineVertex vertex = {};
                vertex.x = point.x + static_cast<float>(w) / 2.0f;
                vertex.y = point.y + static_cast<float>(h) / 2.0f;
                contour.points.push_back(vertex);
            }
            contour.SetSize(w, h);
        }
    }
    else
    {
        dynamic_array<ColorRGBA32> block(kMemDefault);
        if (w <= 0 || h <= 0 || !ReadPixelBlock(*texture, x0, y0, w, h, block))
        {
            EmitLogMessage(SpriteMessages::kUnreadableTexture, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            return;
        }
        const float reduction = detail >= 0.0f ? 1.0f - std::clamp(detail, 0.0f, 1.0f) : detail;
        const int dilation = extrude == 0 ? 1 : static_cast<int>(std::min(extrude, kMaxExtrude));
        generator.Generate(reinterpret_cast<const uint8_t*>(block.data()), w, h, reduction, alphaTolerance,
                           holeDetection, dilation, 1.0f, mode);
        if (outlines != nullptr)
        {
            outlines->resize(contours.size(), dynamic_array<Vector2f>(kMemDynamicArray));
            for (size_t i = 0; i < contours.size(); ++i)
            {
                const OutlineContour output = CopyContourForOutput(generator, static_cast<int>(i));
                dynamic_array<Vector2f> path(kMemDynamicArray);
                path.reserve(output.points.size());
                for (const OutlineVertex& vertex : output.points)
                    path.push_back(Vector2f(vertex.x - ox, vertex.y - oy));
                (*outlines)[i].swap(path);
            }
        }
    }

    if (vertices != nullptr && indices != nullptr)
    {
        dynamic_array<Vector2f> meshVertices(kMemTempAlloc);
        dynamic_array<uint16_t> meshIndices(kMemTempAlloc);
        TessellateOutlines(contours, meshVertices, meshIndices, !useGivenOutlines);
        if (!meshIndices.empty())
        {
            vertices->clear();
            indices->clear();
            indices->reserve(meshIndices.size());
            // Reversed, which also turns each triangle's winding.
            for (size_t i = meshIndices.size(); i-- > 0;)
                indices->push_back(meshIndices[i]);
            vertices->reserve(meshVertices.size());
            for (const Vector2f& vertex : meshVertices)
                vertices->push_back(SpriteVertex{
                    Vector3f((vertex.x - ox) / pixelsToUnits, (vertex.y - oy) / pixelsToUnits, 0.0f), Vector2f(0, 0)});
        }
    }
    if (tightRect != nullptr && !GetOutlineBounds(contours, *tightRect))
        *tightRect = Rectf(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
}

void GenerateOutlineFromMesh(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                             dynamic_array<Vector2f>& outline)
{
    dynamic_array<SpriteMeshEdge> edges(kMemTempAlloc);
    edges.reserve(indices.size());
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int corner = 0; corner < 3; ++corner)
        {
            const uint16_t from = indices[t + static_cast<size_t>(corner)];
            const uint16_t to = indices[t + static_cast<size_t>((corner + 1) % 3)];
            edges.push_back(SpriteMeshEdge{EdgeKey(from, to), static_cast<uint32_t>(edges.size()), from, to});
        }
    // Equal keys side by side, each run in the order its edges were met.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const SpriteMeshEdge& a, const SpriteMeshEdge& b) { return a.key < b.key; });
    dynamic_array<SpriteMeshEdge> boundary(kMemTempAlloc);
    for (size_t i = 0; i < edges.size();)
    {
        size_t end = i + 1;
        while (end < edges.size() && edges[end].key == edges[i].key)
            ++end;
        if (end - i == 1)
            boundary.push_back(edges[i]);
        i = end;
    }
    std::sort(boundary.begin(), boundary.end(),
              [](const SpriteMeshEdge& a, const SpriteMeshEdge& b) { return a.firstSeen < b.firstSeen; });
    for (size_t n = 1; n < boundary.size(); ++n)
        for (size_t k = n; k < boundary.size(); ++k)
            if (boundary[k].from == boundary[n - 1].to)
            {
                std::swap(boundary[k], boundary[n]);
                break;
            }
    dynamic_array<Vector2f> points(outline.get_memory_label());
    points.reserve(boundary.size());
    for (const SpriteMeshEdge& edge : boundary)
        if (edge.from < vertices.size())
            points.push_back(Vector2f(vertices[edge.from].pos.x, vertices[edge.from].pos.y));
    outline.swap(points);
}
