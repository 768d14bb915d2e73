#pragma once
// The texts the sprites subsystem logs, in one place.

namespace SpriteMessages
{
inline constexpr const char kUnreadableTexture[] =
    "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?";
// With the most vertices a mesh may hold and the count asked for.
inline constexpr const char kTooManyTessellatedVertices[] =
    "Sprite outline tessellation needs %u vertices, more than a sprite mesh's %u; the mesh is left as it was.";
// With the most vertices a mesh may have.
inline constexpr const char kVertexArrayTooLarge[] =
    "Vertex array is too large. A sprite mesh may not have more than %d vertices.";
inline constexpr const char kInvalidIndexCount[] =
    "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3.";
// With the index count and the vertex count.
inline constexpr const char kIndexOutOfBounds[] =
    "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d.";
// With the sprite rectangle's width and height.
inline constexpr const char kVertexOutsideRect[] =
    "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (%f, %f).";
// With the renderer's game object's name.
inline constexpr const char kSpriteRendererMaterials[] =
    "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.";
inline constexpr const char kPolygonPathOutOfBounds[] = "Failed setting path. Index is out of bounds.";
} // namespace SpriteMessages
