#pragma once
// Test support and sample data, what the Animator's tests and the sample data folder's writer both
// build: a position curve through points in straight segments, and a controller whose layers each
// run a state machine of their own with one state playing one clip of the controller's clip list,
// at full weight and with the full body mask, each layer overriding or adding to the ones below it,
// with the float parameter "Speed" (default 1).

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace AnimatorSampleBuilders
{
// The transform at path moves through the points (time, position) in straight segments: each key's
// slopes are those of the segments beside it, the ends' those of their one segment.
inline void AddStraightPositionCurve(AnimationClip& clip, const char* path,
                                     const std::vector<std::pair<float, Vector3f>>& points)
{
    Vector3Curve curve;
    for (size_t k = 0; k < points.size(); ++k)
    {
        auto slope = [&](size_t a, size_t b) {
            return (points[b].second - points[a].second) / (points[b].first - points[a].first);
        };
        const Vector3f in = k > 0 ? slope(k - 1, k) : (points.size() > 1 ? slope(0, 1) : Vector3f(0.0f, 0.0f, 0.0f));
        const Vector3f out = k + 1 < points.size() ? slope(k, k + 1) : in;
        curve.AddKey(Vector3Keyframe{points[k].first, points[k].second, in, out});
    }
    clip.AddPositionCurve(curve, path);
}

struct LayerState
{
    // The layer's name ("Base Layer" for the first, say) and its one state's name.
    const char* layerName;
    const char* stateName;
    // Index into the controller's clip list.
    uint32_t clipIndex;
    bool additive;
    // Off for a humanoid clip that holds no feet goals, whose feet the muscles then place.
    bool ikOnFeet = true;
};

// The constant of the layers into the controller, its clip list left to the caller; false when
// the controller's allocator refuses a record.
inline bool BuildLayeredController(AnimatorController& controller, const std::vector<LayerState>& layers)
{
    AvatarTableOfStrings& names = controller.GetTableOfStrings();
    RuntimeAllocator& allocator = controller.GetAllocator();
    const uint32_t floatType = kFloatType;
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(&floatType, 1, allocator);
    ValueArray* defaults = values != nullptr ? AllocValueArray(*values, allocator) : nullptr;
    if (defaults == nullptr)
        return false;
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layerConstants;
    for (const LayerState& layer : layers)
    {
        BlendTreeConstant* tree = CreateSingleClipBlendTree(layer.clipIndex, allocator);
        StateConstantDescription description;
        description.ikOnFeet = layer.ikOnFeet;
        description.nameID = HashAndStoreName(names, layer.stateName);
        description.pathID = HashAndStoreName(names, (std::string(layer.layerName) + "." + layer.stateName).c_str());
        description.fullPathID = description.pathID;
        StateConstant* state = tree != nullptr ? CreateStateConstant(nullptr, 0, &tree, 1, description, allocator) : nullptr;
        StateMachineConstant* machine =
            state != nullptr ? CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator) : nullptr;
        LayerConstant* constant = CreateLayerConstant(uint32_t(machines.size()), 0, allocator);
        if (machine == nullptr || constant == nullptr)
            return false;
        constant->m_Binding = HashAndStoreName(names, layer.layerName);
        constant->m_DefaultWeight = 1.0f;
        constant->m_LayerBlendingMode = layer.additive ? 1u : 0u;
        InitFullHumanPoseMask(constant->m_BodyMask);
        machines.push_back(machine);
        layerConstants.push_back(constant);
    }
    ControllerConstant* constant = CreateControllerConstant(uint32_t(layerConstants.size()), layerConstants.data(),
                                                            uint32_t(machines.size()), machines.data(), values,
                                                            defaults, allocator);
    if (constant == nullptr)
        return false;
    values->m_ValueArray[0].m_ID = HashAndStoreName(names, "Speed");
    defaults->m_FloatValues[0] = 1.0f;
    // The size only sizes a reader's first block.
    controller.SetControllerConstant(constant, 4096);
    return true;
}
} // namespace AnimatorSampleBuilders
