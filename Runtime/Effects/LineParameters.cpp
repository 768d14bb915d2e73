#include "Runtime/Effects/LineParameters.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace
{
constexpr size_t kRecordAlignment = 16;
constexpr uint16_t kGradientEndTime = 65535;
constexpr int32_t kMaxLineExtraVertices = 90;

int32_t ClampExtraVertices(int32_t count)
{
    return count < 0 ? 0 : (count > kMaxLineExtraVertices ? kMaxLineExtraVertices : count);
}

template<class Record>
Record* AllocateRecord(MemoryLabel label)
{
    return static_cast<Record*>(ZANTH_MALLOC_ALIGNED(label, sizeof(Record), kRecordAlignment));
}

template<class Record>
void ReleaseRecord(Record* record, int32_t& count, MemoryLabel label)
{
    if (record == nullptr)
        return;
    if (__atomic_sub_fetch(&count, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    record->~Record();
    ZANTH_FREE(label, record);
}

// The width curve as the line settings store it: an ordinary curve whose four fields are hidden in
// type trees.
struct LineWidthCurve
{
    AnimationCurve* curve;
};
} // namespace

template<>
struct SerializeTraits<LineWidthCurve>
{
    static const char* GetTypeName() { return "AnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: the settings hold one curve, never an array of them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(LineWidthCurve& data, TransferFunction& transfer)
    {
        AnimationCurve& curve = *data.curve;
        transfer.SetVersion(2);
        transfer.Transfer(curve.m_Curve, "m_Curve", kMetaFlagHidden);
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kMetaFlagHidden);
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kMetaFlagHidden);
        transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kMetaFlagHidden);
        if constexpr (TransferFunction::kIsReading)
            curve.InvalidateCache();
    }
};

LineParameters::LineParameters(MemoryLabel label)
    : widthMultiplier(1.0f), numCornerVertices(0), numCapVertices(0), alignment(0), textureMode(0), m_RefCount(1),
      m_MemoryLabel(label)
{
    colorGradient.Construct();
}

// The key array copies to exactly its size, under the source array's label.
LineParameters::LineParameters(const LineParameters& other)
    : widthMultiplier(other.widthMultiplier), widthCurve(other.widthCurve), colorGradient(other.colorGradient),
      numCornerVertices(other.numCornerVertices), numCapVertices(other.numCapVertices), alignment(other.alignment),
      textureMode(other.textureMode), m_RefCount(1), m_MemoryLabel(other.m_MemoryLabel)
{
}

LineParameters::~LineParameters() = default;

LineParameters* LineParameters::Create(MemoryLabel label)
{
    LineParameters* parameters = new (AllocateRecord<LineParameters>(label)) LineParameters(label);
    parameters->ResetToDefaults();
    return parameters;
}

void LineParameters::Unshare(LineParameters*& holder)
{
    if (holder == nullptr || holder->GetRefCount() == 1)
        return;
    LineParameters* old = holder;
    holder = new (AllocateRecord<LineParameters>(old->m_MemoryLabel)) LineParameters(*old);
    Release(old);
}

void LineParameters::Release(LineParameters* parameters)
{
    if (parameters != nullptr)
        ReleaseRecord(parameters, parameters->m_RefCount, parameters->m_MemoryLabel);
}

void LineParameters::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
}

int32_t LineParameters::GetRefCount() const
{
    return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE);
}

void LineParameters::ResetToDefaults()
{
    widthMultiplier = 1.0f;
    widthCurve.m_Curve.clear();
    widthCurve.InvalidateCache();
    widthCurve.AddKey(Keyframe::Construct(0.0f, 1.0f));
    const GradientColorKey colors[2] = {{ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
    colorGradient.m_ColorTimes[1] = kGradientEndTime;
    colorGradient.m_AlphaTimes[1] = kGradientEndTime;
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
}

void LineParameters::Clamp()
{
    numCornerVertices = ClampExtraVertices(numCornerVertices);
    numCapVertices = ClampExtraVertices(numCapVertices);
    // NaN fails the test and lands on 0.
    widthMultiplier = widthMultiplier >= 0.0f ? widthMultiplier : 0.0f;
}

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        TransferCheckedRead(transfer);
    }
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        LineWidthCurve width = {&widthCurve};
        transfer.Transfer(width, "widthCurve");
        transfer.Transfer(colorGradient, "colorGradient");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
    }
}

void LineParameters::SetWidthsFromOldLayout(float startWidth, float endWidth)
{
    // A NaN multiplier fails the test and becomes 1, so thin lines keep their curve values.
    float multiplier = endWidth > startWidth ? endWidth : startWidth;
    if (!(multiplier > 1.0f))
        multiplier = 1.0f;
    widthMultiplier = multiplier;
    widthCurve.m_Curve.clear();
    widthCurve.InvalidateCache();
    widthCurve.AddKey(Keyframe::Construct(0.0f, startWidth / multiplier));
    widthCurve.AddKey(Keyframe::Construct(1.0f, endWidth / multiplier));
}

void LineParameters::TransferCheckedRead(SafeBinaryReader& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    if (!transfer.IsStoredVersionAtMost(1))
        return;

    // The old layout kept two widths and two colours.
    float startWidth = 0.0f;
    float endWidth = 0.0f;
    transfer.Transfer(startWidth, "startWidth");
    const bool hasStartWidth = transfer.DidReadLastField();
    transfer.Transfer(endWidth, "endWidth");
    if (hasStartWidth && transfer.DidReadLastField())
        SetWidthsFromOldLayout(startWidth, endWidth);

    ColorRGBA32 startColor(255, 255, 255, 255);
    ColorRGBA32 endColor(255, 255, 255, 255);
    transfer.Transfer(startColor, "m_StartColor");
    const bool hasStartColor = transfer.DidReadLastField();
    transfer.Transfer(endColor, "m_EndColor");
    if (hasStartColor && transfer.DidReadLastField())
    {
        colorGradient.m_Keys[0] = startColor;
        colorGradient.m_Keys[1] = endColor;
        colorGradient.m_ColorTimes[0] = 0;
        colorGradient.m_ColorTimes[1] = kGradientEndTime;
        colorGradient.m_AlphaTimes[0] = 0;
        colorGradient.m_AlphaTimes[1] = kGradientEndTime;
        colorGradient.m_NumColorKeys = 2;
        colorGradient.m_NumAlphaKeys = 2;
    }
}

ZANTH_INSTANTIATE_TRANSFER(LineParameters);

template<class Point>
SharedPointList<Point>::SharedPointList(MemoryLabel label) : points(label), m_RefCount(1), m_MemoryLabel(label)
{
}

// dynamic_array's copy takes exactly the source's size.
template<class Point>
SharedPointList<Point>::SharedPointList(const SharedPointList& other)
    : points(other.points), m_RefCount(1), m_MemoryLabel(other.m_MemoryLabel)
{
}

template<class Point>
SharedPointList<Point>::~SharedPointList() = default;

template<class Point>
SharedPointList<Point>* SharedPointList<Point>::Create(MemoryLabel label)
{
    return new (AllocateRecord<SharedPointList>(label)) SharedPointList(label);
}

template<class Point>
void SharedPointList<Point>::Unshare(SharedPointList*& holder)
{
    if (holder == nullptr || holder->GetRefCount() == 1)
        return;
    SharedPointList* old = holder;
    holder = new (AllocateRecord<SharedPointList>(old->m_MemoryLabel)) SharedPointList(*old);
    Release(old);
}

template<class Point>
void SharedPointList<Point>::Release(SharedPointList* list)
{
    if (list != nullptr)
        ReleaseRecord(list, list->m_RefCount, list->m_MemoryLabel);
}

template<class Point>
void SharedPointList<Point>::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
}

template<class Point>
int32_t SharedPointList<Point>::GetRefCount() const
{
    return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE);
}

template class SharedPointList<Vector3f>;
template class SharedPointList<TrailPoint>;

uint8_t LineColorComponentToByte(float value)
{
    // NaN fails the first test and lands on 0.
    const float clamped = value >= 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
