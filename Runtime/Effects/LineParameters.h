#pragma once
// The settings shared by a line or trail and the render nodes of frames in flight: width curve and
// multiplier, colour gradient, corner and cap vertices, alignment and texture mode. A renderer holds
// one reference for its whole life; render preparation takes one per node and drops it when the
// node's geometry step has run. Writers unshare first (copy-on-write), so a frame being drawn keeps
// the values it started with; the last release destroys and frees the record.
//
// Main thread writes; releases may come from any thread.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/Gradient.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class SafeBinaryReader;

class LineParameters
{
public:
    // Count 1, the label given, the defaults of ResetToDefaults.
    static LineParameters* Create(MemoryLabel label);
    // Nothing while the holder's record has count 1; else the holder gets a private copy (count 1,
    // the old record's label, the key array copied to exactly its size) and drops its reference to
    // the old one.
    static void Unshare(LineParameters*& holder);
    // Atomic; the caller that brings the count to 0 destroys and frees the record.
    static void Release(LineParameters* parameters);
    void AddRef();
    int32_t GetRefCount() const;
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

    // Multiplier 1; one width key (0, 1); a white opaque two-key gradient; the four integers 0.
    // The curve's infinity modes and rotation order stay.
    void ResetToDefaults();
    // Corner and cap vertices into 0..90, the multiplier to at least 0 (NaN 0). Readers store what
    // the data holds; the owner clamps after loading.
    void Clamp();

    // The older layouts' two widths: the larger (at least 1) becomes the multiplier, the curve runs
    // from the start width to the end width over it.
    void SetWidthsFromOldLayout(float startWidth, float endWidth);

    static const char* GetTypeName() { return "LineParameters"; }
    // "LineParameters" version 2; the checked read also converts version-1 data.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Field by field, each missing one keeping its value; data of version 1 or lower then has its
    // start and end widths turned into multiplier and curve, and its start and end colours into the
    // gradient (a pair that is not stored leaves its part as it is).
    void TransferCheckedRead(SafeBinaryReader& transfer);

    virtual ~LineParameters();

    float widthMultiplier;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    int32_t alignment;
    int32_t textureMode;

private:
    explicit LineParameters(MemoryLabel label);
    LineParameters(const LineParameters& other);

    int32_t m_RefCount;
    MemoryLabel m_MemoryLabel;
};

// One point a trail left behind: where, and when (seconds of game time).
struct TrailPoint
{
    float x, y, z;
    float time;
};
static_assert(sizeof(TrailPoint) == 16, "a trail point is four floats");

// A line's positions or a trail's points, shared with geometry jobs like the line parameters: count
// 1 at creation, copied by the next writer while a job holds it, freed with its label by the last
// release.
template<class Point>
class SharedPointList
{
public:
    static SharedPointList* Create(MemoryLabel label);
    // A private copy (same label, capacity equal to size) when the count is not 1.
    static void Unshare(SharedPointList*& holder);
    static void Release(SharedPointList* list);
    void AddRef();
    int32_t GetRefCount() const;
    virtual ~SharedPointList();

    dynamic_array<Point> points;

private:
    explicit SharedPointList(MemoryLabel label);
    SharedPointList(const SharedPointList& other);

    int32_t m_RefCount;
    MemoryLabel m_MemoryLabel;
};

typedef SharedPointList<Vector3f> SharedLinePositions;
typedef SharedPointList<TrailPoint> SharedTrailPoints;
extern template class SharedPointList<Vector3f>;
extern template class SharedPointList<TrailPoint>;

// 0..1 (NaN 0) times 255, plus 0.5, truncated, in single precision.
uint8_t LineColorComponentToByte(float value);
