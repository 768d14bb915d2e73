#include "Runtime/VR/Module/TrackingState.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Platform/Linux/Joysticks/VirtualJoystickRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"

#include <cmath>
#include <cstring>

const char* const kVRLeftEyeNodeName = "HMD1_LeftEye";
const char* const kVRRightEyeNodeName = "HMD1_RightEye";
const char* const kVRCenterEyeNodeName = "HMD1_CenterEye";

namespace
{
const TransformRecord kDefaultTransformRecord;

const uint8_t kNoButtonValue = 255;
const float kNoAxisValue = 255.0f;

Transform* TransformOf(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Objects made at run time carry negative ids, which only the instance-id map knows.
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TransformClassRecord) ? static_cast<Transform*>(object) : nullptr;
}

std::string_view NameOf(const char (&name)[64])
{
    return std::string_view(name, strnlen(name, sizeof(name)));
}

// The rotation halfway between the eyes, taken along the shorter arc; eyes whose blend has no
// length (both rotations zero) give the identity rather than a division by zero.
Quaternionf CenterRotation(const Quaternionf& left, const Quaternionf& right)
{
    const Quaternionf toward = Dot(left, right) < 0.0f ? -right : right;
    const Quaternionf blend = left + (toward - left) * 0.5f;
    const float length = std::sqrt(SqrMagnitude(blend));
    return length > 0.0f ? blend / length : Quaternionf::kIdentity;
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(SqrMagnitude(q));
    return length > 0.0f ? q / length : Quaternionf::kIdentity;
}

// Joystick 0 is the button of any joystick.
void SetButton(InputManager& input, int joystick, int button, bool down)
{
    const int code = JoystickButtonToKeyCode(joystick, button);
    if (code != 0)
        input.SetKeyState(static_cast<uint32_t>(code), down);
}
} // namespace

void TrackingState::Init(const VRDeviceInfo* info)
{
    m_Info = info;
    m_TransformRecords.clear();
    m_NodesByIndex.clear();
    m_Nodes.clear();
    m_Controllers.clear();
    RestoreTransforms();
}

void TrackingState::UpdateNodes()
{
    ++m_Update;
    // Distinct nodes stamped by this update: when they are all the map holds, the sweep has
    // nothing to erase.
    size_t reported = 0;
    if (m_Info != nullptr && m_Info->nodeQuery != nullptr)
    {
        NodeRecord record;
        for (int32_t index = 0; index < kMaxNodes; ++index)
        {
            std::memset(&record, 0, sizeof(record));
            if (!m_Info->nodeQuery(index, &record))
                break;
            NodePose& node = FindReportedNode(index, NameOf(record.name));
            node.position = Vector3f(record.position[0], record.position[1], record.position[2]);
            node.rotation = Quaternionf(record.rotation[0], record.rotation[1], record.rotation[2], record.rotation[3]);
            reported += MarkReported(node) ? 1 : 0;
        }
        if (m_LeftEye == nullptr)
            m_LeftEye = &FindOrInsertNode(kVRLeftEyeNodeName);
        reported += MarkReported(*m_LeftEye) ? 1 : 0;
        if (m_RightEye == nullptr)
            m_RightEye = &FindOrInsertNode(kVRRightEyeNodeName);
        reported += MarkReported(*m_RightEye) ? 1 : 0;

        if (m_CenterEye == nullptr)
            m_CenterEye = &FindOrInsertNode(kVRCenterEyeNodeName);
        NodePose& center = *m_CenterEye;
        center.position = (m_LeftEye->position + m_RightEye->position) * 0.5f;
        center.rotation = CenterRotation(m_LeftEye->rotation, m_RightEye->rotation);
        reported += MarkReported(center) ? 1 : 0;
    }
    if (reported == m_Nodes.size())
        return;

    // The eye nodes stay even without a query: the device reads them for as long as tracking exists.
    m_NodesByIndex.clear();
    for (auto it = m_Nodes.begin(); it != m_Nodes.end();)
    {
        const bool isEye = &it->second == m_LeftEye || &it->second == m_RightEye;
        if (it->second.reportedIn == m_Update || isEye)
            ++it;
        else
        {
            if (&it->second == m_CenterEye)
                m_CenterEye = nullptr;
            it = m_Nodes.erase(it);
        }
    }
}

void TrackingState::ResetNodes()
{
    m_TransformRecords.clear();
    m_NodesByIndex.clear();
    m_Nodes.clear();
    m_LeftEye = &FindOrInsertNode(kVRLeftEyeNodeName);
    m_RightEye = &FindOrInsertNode(kVRRightEyeNodeName);
    m_CenterEye = &FindOrInsertNode(kVRCenterEyeNodeName);
    if (m_Info != nullptr && m_Info->nodesReset != nullptr)
        m_Info->nodesReset();
}

void TrackingState::RegisterTransform(int32_t transformInstanceID)
{
    Transform* transform = TransformOf(transformInstanceID);
    if (transform == nullptr || m_TransformRecords.count(transformInstanceID) != 0)
        return;
    TransformRecord record;
    record.position = transform->GetLocalPosition();
    record.rotation = transform->GetLocalRotation();
    record.inverse.MakeTRInverse(record.position, record.rotation);
    m_TransformRecords.emplace(transformInstanceID, record);
    if (m_Info != nullptr && m_Info->transformRegistered != nullptr)
        m_Info->transformRegistered(transformInstanceID, record.position.x, record.position.y, record.position.z,
                                    record.rotation.x, record.rotation.y, record.rotation.z, record.rotation.w);
}

void TrackingState::RestoreTransforms()
{
    for (const auto& [id, record] : m_TransformRecords)
    {
        if (Transform* transform = TransformOf(id))
        {
            transform->SetLocalPosition(record.position);
            transform->SetLocalRotation(record.rotation);
        }
    }
    ResetNodes();
}

const TransformRecord& TrackingState::GetTransformRecord(int32_t transformInstanceID) const
{
    auto it = m_TransformRecords.find(transformInstanceID);
    return it != m_TransformRecords.end() ? it->second : kDefaultTransformRecord;
}

Vector3f TrackingState::GetNodePosition(const std::string& name, int32_t transformInstanceID) const
{
    auto node = m_Nodes.find(name);
    if (node == m_Nodes.end())
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (TransformOf(transformInstanceID) == nullptr)
        return node->second.position;
    const TransformRecord& record = GetTransformRecord(transformInstanceID);
    return record.position + TransformPoseMath::Rotate(record.rotation, node->second.position);
}

Quaternionf TrackingState::GetNodeRotation(const std::string& name, int32_t transformInstanceID) const
{
    auto node = m_Nodes.find(name);
    if (node == m_Nodes.end())
        return Quaternionf::kIdentity;
    if (TransformOf(transformInstanceID) == nullptr)
        return node->second.rotation;
    return GetTransformRecord(transformInstanceID).rotation * node->second.rotation;
}

Matrix4x4f TrackingState::GetNodeViewMatrix(const std::string& name, int32_t transformInstanceID) const
{
    Matrix4x4f view;
    view.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    auto node = m_Nodes.find(name);
    if (node != m_Nodes.end())
    {
        Matrix4x4f nodeInverse;
        nodeInverse.MakeTRInverse(node->second.position, NormalizedOrIdentity(node->second.rotation));
        view.MultiplyInPlace(nodeInverse);
    }
    if (Transform* transform = TransformOf(transformInstanceID))
    {
        view.MultiplyInPlace(GetTransformRecord(transformInstanceID).inverse);
        if (Transform* parent = transform->GetParent())
        {
            const Vector3f scale = parent->GetLossyScale();
            view.m_Data[12] *= scale.x;
            view.m_Data[13] *= scale.y;
            view.m_Data[14] *= scale.z;
            view.MultiplyInPlace(parent->GetWorldToLocalMatrixNoScale());
        }
    }
    return view;
}

float TrackingState::GetEyeSeparation() const
{
    if (m_LeftEye == nullptr || m_RightEye == nullptr)
        return 0.0f;
    const float left = TransformPoseMath::Rotate(Conjugate(m_LeftEye->rotation), m_LeftEye->position).x;
    const float right = TransformPoseMath::Rotate(Conjugate(m_RightEye->rotation), m_RightEye->position).x;
    return std::fabs(right - left);
}

void TrackingState::GetNodeNames(std::vector<std::string>& names) const
{
    for (const auto& node : m_Nodes)
        names.push_back(node.first);
}

void TrackingState::UpdateControllers()
{
    if (m_Info == nullptr || m_Info->controllerQuery == nullptr)
        return;
    ControllerRecord records[kMaxControllers];
    for (ControllerRecord& record : records)
    {
        std::memset(record.name, 0, sizeof(record.name));
        for (float& axis : record.axes)
            axis = kNoAxisValue;
        std::memset(record.buttons, kNoButtonValue, sizeof(record.buttons));
    }
    uint8_t anyJoystick[20];
    std::memset(anyJoystick, kNoButtonValue, sizeof(anyJoystick));

    m_Info->controllerQuery(records, kMaxControllers);

    for (auto& controller : m_Controllers)
        controller.second = false;
    InputManager* input = GetInputManagerOrNull();
    for (const ControllerRecord& record : records)
    {
        if (record.name[0] == '\0')
            break;
        const std::string name(NameOf(record.name));
        const int joystick = FindOrAddVirtualJoystick(name.c_str()) + 1;
        m_Controllers[name] = true;
        if (input == nullptr || joystick < 1)
            continue;
        for (int button = 0; button < 20; ++button)
        {
            const uint8_t value = record.buttons[button];
            if (value == kNoButtonValue)
                continue;
            SetButton(*input, joystick, button, value != 0);
            anyJoystick[button] = anyJoystick[button] == kNoButtonValue ? value : static_cast<uint8_t>(anyJoystick[button] | value);
        }
        for (int axis = 0; axis < 28; ++axis)
            if (record.axes[axis] < kNoAxisValue)
                input->SetJoystickPosition(joystick, axis, record.axes[axis]);
    }
    if (input != nullptr)
        for (int button = 0; button < 20; ++button)
            if (anyJoystick[button] != kNoButtonValue)
                SetButton(*input, 0, button, anyJoystick[button] != 0);
    for (const auto& controller : m_Controllers)
        SetVirtualJoystickConnected(controller.first.c_str(), controller.second);
}

NodePose& TrackingState::FindOrInsertNode(std::string_view name)
{
    auto it = m_Nodes.find(name);
    if (it == m_Nodes.end())
        it = m_Nodes.emplace(std::string(name), NodePose()).first;
    return it->second;
}

NodePose& TrackingState::FindReportedNode(int32_t index, std::string_view name)
{
    const size_t slot = static_cast<size_t>(index);
    if (slot < m_NodesByIndex.size() && std::string_view(m_NodesByIndex[slot]->first) == name)
        return m_NodesByIndex[slot]->second;
    auto it = m_Nodes.find(name);
    if (it == m_Nodes.end())
        it = m_Nodes.emplace(std::string(name), NodePose()).first;
    // Indexes come in order from 0, so the list grows by one at its end or is rewritten in place.
    if (slot < m_NodesByIndex.size())
        m_NodesByIndex[slot] = it;
    else if (slot == m_NodesByIndex.size())
        m_NodesByIndex.push_back(it);
    return it->second;
}

bool TrackingState::MarkReported(NodePose& node)
{
    if (node.reportedIn == m_Update)
        return false;
    node.reportedIn = m_Update;
    return true;
}
