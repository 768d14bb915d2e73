#pragma once
// Every text the renderers and the renderer scene print, in one place.

inline constexpr const char kLightmapIndexTooLargeMessage[] = "Lightmap index must be less than %d";
inline constexpr const char kAddRendererDuringRenderingMessage[] =
    "Enabling or adding a Renderer during rendering; this is not allowed. Renderer '%s' will not be added.";
inline constexpr const char kInvalidSceneHandleMessage[] = "Invalid SceneHandle";
inline constexpr const char kNotFiniteRendererMessage[] =
    "Renderer '%s' is not drawn: its world bounds or matrix hold a value that is not finite.";
inline constexpr const char kInvalidSortingLayerIDMessage[] =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";
inline constexpr const char kNullRendererName[] = "<null>";
inline constexpr const char kIdentityTransformName[] = "InternalIdentityTransform";
