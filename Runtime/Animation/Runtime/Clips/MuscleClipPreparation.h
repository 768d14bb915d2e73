#pragma once
// Filling the derived fields of a freshly built clip muscle constant, which every later evaluation
// relies on. The clip asset's builder first copies the clip's times, offsets and flags into the
// constant, then calls InitClipMuscleDeltas, then ComputeClipAverageSpeeds with 20: the speeds
// depend on m_StartX and the flags. Both sample the clip through temporary records they release
// before returning (under "TempAlloc" unless an allocator is given); they change only the fields
// named here. Run once per clip, on the thread that builds it.

#include "Runtime/Animation/Runtime/Math/Float4.h"

class RuntimeAllocator;
struct ClipMuscleConstant;
struct HumanPose;

// m_ValueArrayDelta (each curve's value at m_StartTime and m_StopTime), m_StartX and m_StopX (the
// root at both ends) and, for a humanoid clip, m_DeltaPose (the start pose relative to the stop
// pose) and the two feet goals at the start. Nothing changes when the temporary records cannot be
// had (false).
bool InitClipMuscleDeltas(ClipMuscleConstant& constant, bool human);
bool InitClipMuscleDeltas(ClipMuscleConstant& constant, bool human, RuntimeAllocator& temporary);
// m_AverageSpeed and m_AverageAngularSpeed from n intervals (n + 1 samples) of the motion: from the
// motion curves, else from the root turned about the vertical axis with the orientation offset and
// flags. Both are 0 for no intervals or a clip of zero length.
bool ComputeClipAverageSpeeds(ClipMuscleConstant& constant, int32_t intervals);
bool ComputeClipAverageSpeeds(ClipMuscleConstant& constant, int32_t intervals, RuntimeAllocator& temporary);
// The poses at times a and b: their difference (a relative to b) into delta, a's and b's roots and
// a's two feet goals into the four transforms. False (nothing written) without memory.
bool ComputeMuscleClipPoseDelta(const ClipMuscleConstant& constant, float a, float b, HumanPose& delta, xform& rootA,
                                xform& rootB, xform& leftFootA, xform& rightFootA, RuntimeAllocator& allocator);
