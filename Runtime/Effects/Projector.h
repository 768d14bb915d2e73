#pragma once
// Projector (class 119): a behaviour that throws its material onto the renderers in its frustum.
// While enabled on an active game object it sits in the render manager's projector list under the
// key of its material's queue, and gives each camera's render-node queue one custom node, whose
// payload holds a counted reference to the material's shared data until the queue releases it.
//
// This is the least form: the fields, reset, consistency repair, stored form, the manager hooks and
// the node producer. The node names no receivers and draws nothing yet.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"

#include <cstdint>

class Material;
struct PageBlockWriter;
class RenderNodeQueue;
class SharedMaterialData;

// The payload of a projector's custom node, in the queue's scratch pages.
struct ProjectorNodeData
{
    SharedMaterialData* materialData;
    Material* material;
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

// The node producer: with a resolvable material, one custom node at the index (sort queue = key,
// payload = a ProjectorNodeData holding one shared-data reference); false without a material or
// scratch memory.
bool ProjectorAddRenderNode(int renderQueue, int nodeIndex, Projector* projector, RenderNodeQueue& queue,
                            PageBlockWriter& scratch);
// The clean-up of a projector node: drops the payload's shared-data reference once.
void ProjectorNodeCleanup(RenderNodeQueue& queue, int nodeIndex);
