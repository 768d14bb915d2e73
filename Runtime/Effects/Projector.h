#pragma once
// Projector (class 119): a behaviour that throws its material onto the renderers in its frustum.
// While enabled on an active game object it sits in the render manager's projector list under the
// key of its material's queue, and gives each camera's render-node queue one custom node, whose
// payload holds a counted reference to the material's shared data until the queue releases it.
//
// For each camera the node names the already culled renderer nodes whose bounds touch the
// projector's frustum and whose layer it does not ignore; drawing it draws each receiver again,
// pass by pass, with the projector's material and three matrices that take the receiver's vertices
// into the projector's texture, distance and depth spaces.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Material;
struct PageBlockWriter;
class RenderNodeQueue;
class SharedMaterialData;

// The payload of a projector's custom node, in the queue's scratch pages, for one camera's frame.
struct ProjectorNodeData
{
    // One reference, dropped by Projector::ReleaseNode.
    SharedMaterialData* materialData;
    // World to projector texture space, to distance along the axis over far, to depth between the
    // planes, and to projector clip space (culling only).
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f cullingMatrix;
    Material* material;
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t receiverCount;
    // Indices of the receivers' nodes in the camera's queue, also in the scratch pages.
    int32_t* receivers;
};

// The four matrices of a projector's frustum from world space.
struct ProjectorMatrices
{
    Matrix4x4f projector;
    Matrix4x4f distance;
    Matrix4x4f clip;
    Matrix4x4f culling;
};

class Projector : public Behaviour
{
public:
    Projector(MemoryLabel label, ObjectCreationMode mode);
    ~Projector() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory, and the node producer installed at class initialisation (removed at clean-up).
    static void InstallClassHooks();
    // Near 0.1, far 100, field of view 60, aspect 1, perspective, size 10, no ignored layer; the
    // material stays.
    void ResetToDefaults() override;
    // Far moved off near, near kept at 0.01 or more in perspective, and the three extents kept
    // at least 1e-8 from zero with their sign; strict single-precision comparisons, NaN untouched.
    void CheckConsistency() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The material by its instance id (loaded when not in memory); null when it names nothing or
    // no material.
    Material* GetMaterial() const;
    void SetMaterial(const Material* material);
    // Orthographic or perspective along local +Z, from the current values.
    Matrix4x4f GetProjectionMatrix() const;
    // The four matrices for the world-to-local matrix of the transform (rotation and position only).
    ProjectorMatrices ComputeMatrices(const Matrix4x4f& worldToLocalNoScale) const;

    // The node producer of the camera's render-node fill: with a resolvable material, a camera that
    // renders the projector's layer without a replacement shader, and at least one receiver among
    // the queue's renderer nodes, one custom node at the index (sort queue = key). False otherwise.
    static bool AddRenderNode(int renderQueue, int nodeIndex, Projector* projector, RenderNodeQueue& queue,
                              PageBlockWriter& scratch);
    // The node's draw: every receiver, for each pass of the material's first sub-shader, for each of
    // its material slots whose shader does not ignore projectors.
    static void DrawNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int subsetIndex);
    // Drops the node data's shared-data reference once.
    static void ReleaseNode(RenderNodeQueue& queue, int nodeIndex);

    // Stored fields, in stored order.
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    uint32_t m_IgnoreLayers;
    int32_t m_Material;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

// The built-in matrix slots a projector's draw fills for each receiver.
enum
{
    kBuiltinMatrixProjector = 11,         // "zanth_Projector"
    kBuiltinMatrixProjectorDistance = 12, // "zanth_ProjectorDistance"
    kBuiltinMatrixProjectorClip = 13,     // "zanth_ProjectorClip"
};
