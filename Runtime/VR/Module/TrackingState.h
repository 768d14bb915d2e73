#pragma once
// The tracked nodes of a head-mounted display (the eyes and whatever the plug-in reports, such as
// hands) and the cameras that follow them. A camera's transform is registered the first time
// tracking drives it: its local pose is recorded, node poses are applied on top of that pose, and
// restoring puts it back. Controllers the plug-in reports feed the input manager as joysticks.
//
// Owned by the VR device; main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/VR/Module/VRPluginInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern const char* const kVRLeftEyeNodeName;
extern const char* const kVRRightEyeNodeName;
extern const char* const kVRCenterEyeNodeName;

struct NodePose
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::kIdentity;
    // The number of the last update that reported the node; the sweep erases nodes of older ones.
    uint32_t reportedIn = 0;
};

// The recorded local pose of a registered transform, with the inverse of its rotation-then-translation.
struct TransformRecord
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::kIdentity;
    Matrix4x4f inverse = Matrix4x4f::kIdentity;
};

class TrackingState
{
public:
    // The plug-in's entries are read from the block at each use; the block outlives this state.
    void Init(const VRDeviceInfo* info);

    // Reads every node from the plug-in (at most kMaxNodes), refreshes the centre eye from the two
    // eyes, and erases the nodes the plug-in no longer reports. The two eye nodes are never erased.
    void UpdateNodes();
    // Forgets registrations and nodes and makes the three eye nodes again at their defaults.
    void ResetNodes();
    // Records the transform's local pose once; an id without a transform does nothing.
    void RegisterTransform(int32_t transformInstanceID);
    // Writes the recorded local poses back, then resets the nodes (which forgets the registrations).
    void RestoreTransforms();

    // The record of the id, or the shared default (zero position, identity) when it is not registered.
    const TransformRecord& GetTransformRecord(int32_t transformInstanceID) const;
    // Poses of a node on top of the transform's recorded pose; a missing node gives zero or identity.
    Vector3f GetNodePosition(const std::string& name, int32_t transformInstanceID) const;
    Quaternionf GetNodeRotation(const std::string& name, int32_t transformInstanceID) const;
    Matrix4x4f GetNodeViewMatrix(const std::string& name, int32_t transformInstanceID) const;
    // The distance of the two eyes along their own right axes.
    float GetEyeSeparation() const;
    // Appends every node name in order (the list is not emptied).
    void GetNodeNames(std::vector<std::string>& names) const;

    // One poll of the plug-in's controllers into the input manager's joysticks.
    void UpdateControllers();

    // Names compare bytewise; lookups by view need no string.
    typedef std::map<std::string, NodePose, std::less<>> NodeMap;
    const NodeMap& GetNodes() const { return m_Nodes; }
    const std::map<std::string, bool>& GetControllers() const { return m_Controllers; }

    // A node query that never answers false still ends here.
    static constexpr int32_t kMaxNodes = 256;
    static constexpr int32_t kMaxControllers = 12;

private:
    NodePose& FindOrInsertNode(std::string_view name);
    // The node the plug-in reports at the index, looked up first where that index found it last.
    NodePose& FindReportedNode(int32_t index, std::string_view name);
    // Stamps the node as reported by this update; true when it was not stamped yet.
    bool MarkReported(NodePose& node);

    const VRDeviceInfo* m_Info = nullptr;
    std::map<int32_t, TransformRecord> m_TransformRecords;
    NodeMap m_Nodes;
    // Where each query index found its node in the last update: plug-ins report the same nodes in
    // the same order frame after frame, so one name comparison usually spares the tree search.
    // Emptied whenever a node is erased.
    std::vector<NodeMap::iterator> m_NodesByIndex;
    uint32_t m_Update = 0;
    // The eye entries are never erased, so these stay valid until the nodes are reset; the centre
    // eye's entry is dropped by a sweep without a query, and its pointer with it.
    NodePose* m_LeftEye = nullptr;
    NodePose* m_RightEye = nullptr;
    NodePose* m_CenterEye = nullptr;
    std::map<std::string, bool> m_Controllers;
};
