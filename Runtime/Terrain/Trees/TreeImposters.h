#pragma once
// TreeImposters: the imposter atlas of one tree renderer. Every prototype of the tree store is
// drawn side by side into one render texture by a hidden orthographic camera that looks at the
// trees from the viewing camera's pitch and yaw; far trees are billboards cut from it. The atlas
// is drawn again only after the viewing camera turned by 0.1 degree or more, or when the texture
// lost its device surfaces.
//
// Owned by the tree renderer. Main thread, inside the viewing camera's rendering.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Camera;
class RenderTexture;
class TreeDatabase;

class TreeImposters
{
public:
    static constexpr int32_t kAtlasHeight = 256;
    static constexpr int32_t kMaxAtlasWidth = 2048;

    TreeImposters();
    ~TreeImposters();
    TreeImposters(const TreeImposters&) = delete;
    TreeImposters& operator=(const TreeImposters&) = delete;

    // Lays the prototypes out along the atlas and makes the texture and the camera.
    void Init(TreeDatabase& database);
    // The camera's game object by the destruction rules, the atlas at once, the rectangles.
    void Cleanup();
    // Draws the atlas again when needed. Always false: the texture object never changes, so the
    // billboard material keeps the binding its renderer made.
    bool UpdateImposters(Camera& viewingCamera);
    // One prototype into its rectangle with the imposter camera as set up by UpdateImposters.
    void RenderImposter(const Rectf& rect, int prototypeIndex);
    // 1 - cos of the last pitch, and how far the billboards fade toward looking straight down.
    void GetBillboardParams(float& tilt, float& fade) const;

    const dynamic_array<Rectf>& GetAtlasRects() const { return m_AtlasRects; }
    RenderTexture* GetAtlas() const { return m_Atlas; }
    Camera* GetImposterCamera() const { return m_ImposterCamera; }
    int32_t GetAtlasWidth() const { return m_AtlasWidth; }
    // The imposter camera's camera-to-world matrix at the last drawing; identity before it.
    const Matrix4x4f& GetImposterCameraMatrix() const { return m_CameraMatrix; }
    float GetLastPitch() const { return m_LastPitch; }

    // The layout of prototypes of the given aspect ratios: the atlas width, and one full-height
    // strip each proportional to its aspect (at most 1) with a texel of border on either side.
    static int32_t LayoutAtlas(const float* aspectRatios, size_t count, Rectf* rects);
    // Whether a turn from the last angles to the new ones (radians) reaches 0.1 degree on either
    // axis, with the differences wrapped into a half turn.
    static bool HasTurned(float lastPitch, float lastYaw, float pitch, float yaw);

private:
    TreeDatabase* m_Database;
    dynamic_array<Rectf> m_AtlasRects;
    Camera* m_ImposterCamera;
    int32_t m_ImposterCameraID;
    RenderTexture* m_Atlas;
    int32_t m_AtlasID;
    // +infinity before the first drawing.
    float m_LastPitch;
    float m_LastYaw;
    int32_t m_AtlasWidth;
    Matrix4x4f m_CameraMatrix;
};
