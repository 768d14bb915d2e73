// Writes the starting corpus of the animation clip fuzzer into a folder: a clip with every curve
// kind, events, packed rotations and a runtime clip of streamed, dense and constant curves, in the
// native and by-name kinds; the empty clip; truncations of the filled one; and every 32-bit word of
// it in turn set to a huge and to a negative count. Usage: animation-clip-fuzz-seeds <folder>

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <cmath>

namespace
{
AnimationCurve ClipSeedFloatKeys()
{
    AnimationCurve curve;
    curve.AddKey(Keyframe::Construct(0.0f, 1.0f));
    curve.AddKey(Keyframe::Construct(0.75f, 4.0f));
    return curve;
}

void ClipSeedFill(AnimationClip& clip)
{
    clip.SetName("Walk");
    clip.m_Compressed = true;
    QuaternionCurve rotation;
    rotation.AddKey(QuaternionKeyframe::Construct(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotation.AddKey(QuaternionKeyframe::Construct(1.0f, Quaternionf(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f))));
    clip.AddRotationCurve(rotation, "Hips/Spine");
    Vector3Curve position;
    position.AddKey(Vector3Keyframe::Construct(0.0f, Vector3f(1, 2, 3)));
    position.AddKey(Vector3Keyframe::Construct(1.5f, Vector3f(-1, 0.5f, 7)));
    clip.AddPositionCurve(position, "Hips");
    clip.AddEulerCurve(position, "Hips/Arm");
    clip.AddScaleCurve(position, "");
    clip.AddFloatCurve(ClipSeedFloatKeys(), "Lamp", 108, "m_Intensity");
    PPtrCurve sprites;
    sprites.path = "Body";
    sprites.attribute = "m_Sprite";
    sprites.classID = 212;
    sprites.curve.push_back(PPtrKeyframe{0.0f, 0});
    sprites.curve.push_back(PPtrKeyframe{0.5f, 0});
    clip.m_PPtrCurves.push_back(sprites);
    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = "Footstep";
    step.data = "left";
    AnimationEvent land = step;
    land.time = 1.25f;
    land.functionName = "Land";
    AnimationEvent both[] = {step, land};
    clip.SetEvents(both, 2);

    // A runtime clip of one streamed, two dense and one constant curve, each with its binding.
    for (uint32_t i = 0; i < 4; ++i)
    {
        GenericBinding binding;
        binding.path = 0x1000 + i;
        binding.attribute = 0x2000 + i;
        binding.classID = 1234;
        clip.m_ClipBindingConstant.genericBindings.push_back(binding);
    }
    RuntimeAllocator& allocator = clip.GetClipAllocator();
    Clip* curves = AllocClip(allocator);
    // Streamed frames: the first at -3.4028235e38 keying curve 0 (index, then a, b, c, d), and the
    // terminator at +infinity without keys.
    const float first = -3.4028235e38f;
    const float end = INFINITY;
    const float value = 0.5f;
    uint32_t words[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    memcpy(&words[0], &first, 4);
    memcpy(&words[6], &value, 4);
    memcpy(&words[7], &end, 4);
    uint32_t* stream = NewBlobElements<uint32_t>(&allocator, 9);
    memcpy(stream, words, sizeof(words));
    curves->m_StreamedClip.data.Set(stream);
    curves->m_StreamedClip.dataSize = 9;
    curves->m_StreamedClip.curveCount = 1;
    curves->m_DenseClip.m_FrameCount = 2;
    curves->m_DenseClip.m_CurveCount = 2;
    curves->m_DenseClip.m_SampleRate = 30.0f;
    curves->m_DenseClip.m_BeginTime = 0.0f;
    float* dense = NewBlobElements<float>(&allocator, 4);
    dense[0] = 1.0f, dense[1] = 2.0f, dense[2] = 3.0f, dense[3] = 4.0f;
    curves->m_DenseClip.m_SampleArray.Set(dense);
    curves->m_DenseClip.m_SampleArraySize = 4;
    float* constant = NewBlobElements<float>(&allocator, 1);
    constant[0] = 0.75f;
    curves->m_ConstantClip.data.Set(constant);
    curves->m_ConstantClip.dataSize = 1;
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, allocator);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    clip.SetRuntimeClip(muscle, 64);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: animation-clip-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterAnimationClipClasses);
    BuildCrcTable();
    BuildMuscleCurveNameTable();
    AnimationClip* clip = ObjectFuzz::NewObject<AnimationClip>(g_AnimationClipClassRecord);
    const std::vector<uint8_t> empty = FuzzSeedFiles::StreamOf(*clip);
    ClipSeedFill(*clip);
    const std::vector<uint8_t> full = FuzzSeedFiles::StreamOf(*clip);
    DestroyObjectNow(clip);
    return FuzzSeedFiles::WriteObjectSeeds("animation-clip-fuzz-seeds", argv[1], empty, full) ? 0 : 1;
}
