// Curve editing of AnimationClip: the channel table, SetCurve's assignment and removal, reading a
// curve back, clearing, rotation continuity, copying and decompression.
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Curves/ComponentCurves.h"
#include "Runtime/Curves/CurveSplitting.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace
{
enum ClipChannel
{
    kChannelRotation,
    kChannelEuler,
    kChannelPosition,
    kChannelScale,
    kChannelNone,
};

struct ChannelRow
{
    ClipChannel channel;
    const char* storedPrefix;
    const char* scriptPrefix;
    bool rectTransformToo;
    const char* removeStart;
    const char* removeEnd;
};

// Tried in this order; position belongs to the layout on a RectTransform, so only class 4 has it.
constexpr ChannelRow kChannelRows[] = {
    {kChannelRotation, "m_LocalRotation", "localRotation", true, AnimationMessages::kRemoveRotationStart,
     AnimationMessages::kRemoveRotationEnd},
    {kChannelEuler, "m_LocalEuler", "localEuler", true, AnimationMessages::kRemoveEulerStart,
     AnimationMessages::kRemoveEulerEnd},
    {kChannelPosition, "m_LocalPosition", "localPosition", false, AnimationMessages::kRemovePositionStart,
     AnimationMessages::kRemovePositionEnd},
    {kChannelScale, "m_LocalScale", "localScale", true, AnimationMessages::kRemoveScaleStart,
     AnimationMessages::kRemoveScaleEnd},
};

constexpr int32_t kTransformClassID = 4;
constexpr int32_t kRectTransformClassID = 224;

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

const ChannelRow* FindChannelRow(int32_t classID, const char* attribute)
{
    const bool transform = classID == kTransformClassID;
    const bool rectTransform = classID == kRectTransformClassID;
    if (!transform && !rectTransform)
        return nullptr;
    for (const ChannelRow& row : kChannelRows)
    {
        if (rectTransform && !row.rectTransformToo)
            continue;
        if (StartsWith(attribute, row.storedPrefix) || StartsWith(attribute, row.scriptPrefix))
            return &row;
    }
    return nullptr;
}

// x, y, z (and w where allowed) to 0-3; -1 for anything else.
int ComponentOfAttribute(const char* attribute, bool allowW)
{
    const size_t length = strlen(attribute);
    const char last = length > 0 ? attribute[length - 1] : '\0';
    switch (last)
    {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        case 'w': return allowW ? 3 : -1;
        default: return -1;
    }
}

void EmitClipError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

template<class Record>
int FindRecordByPath(const dynamic_array<Record>& records, const char* path)
{
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (strcmp(records[i].path.c_str(), path) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int FindFloatRecord(const dynamic_array<FloatCurve>& records, const char* path, int32_t classID, int32_t script,
                    const char* attribute)
{
    for (size_t i = 0; i < records.size(); ++i)
    {
        const FloatCurve& record = records[i];
        if (record.classID == classID && record.script == script && strcmp(record.path.c_str(), path) == 0 &&
            strcmp(record.attribute.c_str(), attribute) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

template<class Record>
Record& FindOrAppendRecord(dynamic_array<Record>& records, const char* path)
{
    const int index = FindRecordByPath(records, path);
    if (index >= 0)
        return records[static_cast<size_t>(index)];
    records.push_back(Record());
    Record& record = records.back();
    record.path.assign(path);
    return record;
}

template<class Record>
bool RemoveRecordByPath(dynamic_array<Record>& records, const char* path)
{
    const int index = FindRecordByPath(records, path);
    if (index < 0)
        return false;
    records.erase(records.begin() + index);
    return true;
}

template<class Record>
void CopyRecordRanges(const dynamic_array<Record>& source, dynamic_array<Record>& destination, float t0, float t1,
                      bool addLoopFrame, float sampleRate)
{
    for (const Record& record : source)
    {
        Record part;
        if (!record.curve.ExtractRange(part.curve, t0, t1))
            continue;
        if (addLoopFrame)
            part.curve.AddLoopKey((t1 - t0) + 1.0f / sampleRate);
        part.path.assign(record.path.c_str());
        if constexpr (std::is_same<Record, FloatCurve>::value)
        {
            part.attribute.assign(record.attribute.c_str());
            part.classID = record.classID;
            part.script = record.script;
        }
        destination.push_back(std::move(part));
    }
}

template<class Record, class Curve>
void AppendRecord(dynamic_array<Record>& records, const Curve& curve, const char* path)
{
    records.push_back(Record());
    Record& record = records.back();
    record.curve = curve;
    record.curve.InvalidateCache();
    record.path.assign(path);
}
} // namespace

void AnimationClip::SetCurve(const char* path, int32_t classID, int32_t script, const char* attribute,
                             const AnimationCurve* curve)
{
    if (!IsLegacy())
    {
        EmitClipError(AnimationMessages::kSetCurveNotLegacy);
        return;
    }
    if (classID == -1)
    {
        EmitClipError(AnimationMessages::kSetCurveNotComponent);
        return;
    }

    if (const ChannelRow* row = FindChannelRow(classID, attribute))
    {
        if (curve == nullptr)
        {
            if (strcmp(attribute, row->storedPrefix) != 0 && strcmp(attribute, row->scriptPrefix) != 0)
            {
                EmitClipError(std::string(row->removeStart) + attribute + row->removeEnd);
                return;
            }
            bool removed = false;
            switch (row->channel)
            {
                case kChannelRotation: removed = RemoveRecordByPath(m_RotationCurves, path); break;
                case kChannelEuler: removed = RemoveRecordByPath(m_EulerCurves, path); break;
                case kChannelPosition: removed = RemoveRecordByPath(m_PositionCurves, path); break;
                default: removed = RemoveRecordByPath(m_ScaleCurves, path); break;
            }
            if (!removed)
                return;
        }
        else
        {
            const bool rotation = row->channel == kChannelRotation;
            const int component = ComponentOfAttribute(attribute, rotation);
            if (rotation)
            {
                RotationCurve& record = FindOrAppendRecord(m_RotationCurves, path);
                if (component >= 0)
                    MergeComponentCurve(*curve, component, record.curve, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
            }
            else
            {
                dynamic_array<Vector3CurveRecord>& records = row->channel == kChannelEuler      ? m_EulerCurves
                                                             : row->channel == kChannelPosition ? m_PositionCurves
                                                                                                : m_ScaleCurves;
                Vector3CurveRecord& record = FindOrAppendRecord(records, path);
                const Vector3f defaultValue = row->channel == kChannelScale ? Vector3f(1.0f, 1.0f, 1.0f)
                                                                            : Vector3f(0.0f, 0.0f, 0.0f);
                if (component >= 0)
                    MergeComponentCurve(*curve, component, record.curve, defaultValue);
            }
            // The record appended for a bad component stays, as it is, and the clip still notifies.
            if (component < 0)
                EmitClipError(std::string(AnimationMessages::kAssignCurveStart) + attribute +
                              AnimationMessages::kInvalidTransformPropertyEnd);
        }
    }
    else
    {
        const int index = FindFloatRecord(m_FloatCurves, path, classID, script, attribute);
        if (curve == nullptr)
        {
            if (index < 0)
                return;
            m_FloatCurves.erase(m_FloatCurves.begin() + index);
        }
        else if (index >= 0)
        {
            AnimationCurve& target = m_FloatCurves[static_cast<size_t>(index)].curve;
            target = *curve;
            target.InvalidateCache();
        }
        else
        {
            AddFloatCurve(*curve, path, classID, attribute);
            m_FloatCurves.back().script = script;
        }
    }
    ClearRuntimeData();
    NotifyClipChanged();
}

bool AnimationClip::GetCurve(const char* path, int32_t classID, int32_t script, const char* attribute,
                             AnimationCurve& out)
{
    if (classID == kTransformClassID)
    {
        const bool rotation = StartsWith(attribute, "m_LocalRotation");
        const bool position = !rotation && StartsWith(attribute, "m_LocalPosition");
        const bool scale = !rotation && !position && StartsWith(attribute, "m_LocalScale");
        if (rotation || position || scale)
        {
            const int index = rotation ? FindRecordByPath(m_RotationCurves, path)
                                       : FindRecordByPath(position ? m_PositionCurves : m_ScaleCurves, path);
            if (index < 0)
                return false;
            const int component = ComponentOfAttribute(attribute, rotation);
            if (component < 0)
            {
                EmitClipError(std::string(AnimationMessages::kGetCurveStart) + attribute +
                              AnimationMessages::kInvalidTransformPropertyEnd);
                return false;
            }
            AnimationCurve* outputs[4] = {nullptr, nullptr, nullptr, nullptr};
            outputs[component] = &out;
            if (rotation)
                SplitQuaternionCurve(m_RotationCurves[static_cast<size_t>(index)].curve, outputs);
            else
                SplitVector3Curve((position ? m_PositionCurves : m_ScaleCurves)[static_cast<size_t>(index)].curve, outputs);
            return true;
        }
    }
    const int index = FindFloatRecord(m_FloatCurves, path, classID, script, attribute);
    if (index < 0)
        return false;
    out = m_FloatCurves[static_cast<size_t>(index)].curve;
    out.InvalidateCache();
    return true;
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClearRuntimeData();
    NotifyClipChanged();
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (RotationCurve& record : m_RotationCurves)
        record.curve.EnsureQuaternionContinuity();
    if (AnimationStateClipChangedFunction hook = GetAnimationStateClipChangedFunction())
        hook(this, m_StateList);
}

void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].Decode(m_RotationCurves[i]);
}

void AnimationClip::CopyCurves(AnimationClip& destination) const
{
    destination.m_RotationCurves = m_RotationCurves;
    destination.m_EulerCurves = m_EulerCurves;
    destination.m_PositionCurves = m_PositionCurves;
    destination.m_ScaleCurves = m_ScaleCurves;
    destination.m_FloatCurves = m_FloatCurves;
}

void AnimationClip::CopyCurveRange(AnimationClip& destination, float t0, float t1, bool addLoopFrame) const
{
    if (t0 > t1)
        std::swap(t0, t1);
    CopyRecordRanges(m_RotationCurves, destination.m_RotationCurves, t0, t1, addLoopFrame, m_SampleRate);
    CopyRecordRanges(m_EulerCurves, destination.m_EulerCurves, t0, t1, addLoopFrame, m_SampleRate);
    CopyRecordRanges(m_PositionCurves, destination.m_PositionCurves, t0, t1, addLoopFrame, m_SampleRate);
    CopyRecordRanges(m_ScaleCurves, destination.m_ScaleCurves, t0, t1, addLoopFrame, m_SampleRate);
    CopyRecordRanges(m_FloatCurves, destination.m_FloatCurves, t0, t1, addLoopFrame, m_SampleRate);
}

void AnimationClip::AddRotationCurve(const QuaternionCurve& curve, const char* path)
{
    AppendRecord(m_RotationCurves, curve, path);
}

void AnimationClip::AddEulerCurve(const Vector3Curve& curve, const char* path)
{
    AppendRecord(m_EulerCurves, curve, path);
}

void AnimationClip::AddPositionCurve(const Vector3Curve& curve, const char* path)
{
    AppendRecord(m_PositionCurves, curve, path);
}

void AnimationClip::AddScaleCurve(const Vector3Curve& curve, const char* path)
{
    AppendRecord(m_ScaleCurves, curve, path);
}

void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const char* path, int32_t classID, const char* attribute)
{
    AppendRecord(m_FloatCurves, curve, path);
    m_FloatCurves.back().classID = classID;
    m_FloatCurves.back().attribute.assign(attribute);
}
