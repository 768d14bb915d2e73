// The Animator's batched update beside its anchor over the same scene: 1,000 Animators, each a
// generic rig of 10 bones whose controller plays one clip moving every bone, updated frame by
// frame by UpdateAnimators' evaluate and write passes on 4 workers (the director's prepare pass
// runs between the frames, untimed); beside a loop on 4 threads that samples the same clip's curves through the animation
// runtime (SampleClipCurves) and writes the same local positions. Within 1.5 times, both by the wall
// clock: the work of either runs on its threads, not on the one that times it.
// goal BM_Animator_UpdateAnimators <= 1.5 x BM_ClipSampling_WriteTransforms

#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/ClipBindings/GenericClipBake.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerBenchClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the test support adds for this file's benchmarks: they ask for it here, as the program starts.
const bool g_TestSupportForAnimatorBenchmarks = (ControllerBenchClasses::AddControllerBenchClasses(), true);

namespace AnimatorBenchmarksDetail
{
constexpr int kAnimatorCount = 1000;
constexpr int kBoneCount = 10;
constexpr int kWorkers = 4;
constexpr float kDeltaTime = 1.0f / 60.0f;
constexpr float kClipSeconds = 2.0f;

// The classes come from the other benchmark files of this program (clips, controllers, the
// Animator).
Transform* NewNode(const char* name, Transform* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    std::string error;
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, 4, nullptr, &error));
    if (transform == nullptr)
    {
        fprintf(stderr, "no Transform: %s\n", error.c_str());
        abort();
    }
    if (parent != nullptr)
        transform->SetParent(parent, KeepLocalPose);
    return transform;
}

// Every bone rises at its own rate; the keys are closer than the dense threshold, so the curves
// are streamed.
AnimationClip* NewBonesClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    clip->SetSampleRate(60.0f);
    for (int b = 0; b < kBoneCount; ++b)
    {
        Vector3Curve curve;
        for (int k = 0; k <= 8; ++k)
        {
            const float t = kClipSeconds * float(k) / 8.0f;
            curve.AddKey(Vector3Keyframe::Construct(t, Vector3f(float(b), t * float(b + 1), float(k % 2))));
        }
        char path[16];
        snprintf(path, sizeof(path), "Bone%d", b);
        clip->AddPositionCurve(curve, path);
    }
    BakeGenericRuntimeClip(*clip, true);
    return clip;
}

AnimatorController* NewController(AnimationClip& clip)
{
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    RuntimeAllocator& allocator = controller->GetAllocator();
    const uint32_t floatType = kFloatType;
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(&floatType, 1, allocator);
    ValueArray* defaults = AllocValueArray(*values, allocator);
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateConstantDescription description;
    description.nameID = description.pathID = description.fullPathID = 1;
    description.loop = true;
    StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, description, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    layer->m_DefaultWeight = 1.0f;
    InitFullHumanPoseMask(layer->m_BodyMask);
    controller->SetControllerConstant(CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator), 4096);
    controller->GetAnimationClips().push_back(clip.GetInstanceID());
    controller->BuildRuntimeData();
    return controller;
}

struct Scene
{
    Scene()
    {
        AnimatorBenchStartup::StartObjectModuleOnce();
        BuildCrcTable();
        BuildMuscleCurveNameTable();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        if (GetAnimationBindingRegistry() == nullptr)
            CreateAnimationBindingRegistry(nullptr);
        if (GetJobWorkerPool() == nullptr)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", kWorkers);
        clip = NewBonesClip();
        controller = NewController(*clip);
        if (clip->GetMuscleClipIfValid() == nullptr || controller->GetAnimationSet() == nullptr)
        {
            fprintf(stderr, "the clip or its controller cannot be built\n");
            abort();
        }
        for (int a = 0; a < kAnimatorCount; ++a)
        {
            Transform* rig = NewNode("Rig", nullptr);
            std::vector<Transform*> bones;
            for (int b = 0; b < kBoneCount; ++b)
            {
                char name[16];
                snprintf(name, sizeof(name), "Bone%d", b);
                bones.push_back(NewNode(name, rig));
            }
            std::string error;
            Animator* animator = static_cast<Animator*>(AddComponent(*rig->GetGameObject(), 95, nullptr, &error));
            if (animator == nullptr)
            {
                fprintf(stderr, "no Animator: %s\n", error.c_str());
                abort();
            }
            rig->GetGameObject()->SetActive(true);
            animator->SetRuntimeAnimatorController(controller);
            animator->EnsureInitialized();
            animators.push_back(animator);
            rigBones.push_back(bones);
        }
        for (Animator* animator : animators)
        {
            DirectorPlayback* playback = animator->GetPlayback();
            if (playback == nullptr || playback->roots.empty())
            {
                fprintf(stderr, "an Animator plays nothing\n");
                abort();
            }
            entries.push_back(DirectorProcessEntry{playback, animator, 0, playback != nullptr ? playback->roots[0] : nullptr});
        }
    }

    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> rigBones;
    std::vector<DirectorProcessEntry> entries;
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_Animator_UpdateAnimators(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // The director's clock and prepare pass (which steps the controllers) are the scheduler's,
        // not the update's.
        state.PauseTiming();
        for (const DirectorProcessEntry& entry : scene.entries)
        {
            entry.playback->Advance(kDeltaTime, 1.0f);
            entry.playback->ComputeSignature(entry.root);
        }
        state.ResumeTiming();
        Animator::UpdateAnimators(scene.entries.data(), scene.entries.size(), true, false, false);
        Animator::UpdateAnimators(scene.entries.data(), scene.entries.size(), false, true, false);
    }
    benchmark::DoNotOptimize(scene.rigBones[0][9]->GetLocalPosition());
}
BENCHMARK(BM_Animator_UpdateAnimators)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor's threads, made once and woken together each frame, as the job system's workers are:
// making four threads every frame timed the system's thread start-up (from 0.6 to 6 ms a frame on
// a loaded machine) and not the work, so the pair's ratio moved by a factor of five between runs.
class FrameThreads
{
public:
    FrameThreads(int count, std::function<void(int)> work) : m_Work(std::move(work))
    {
        for (int t = 0; t < count; ++t)
            m_Threads.emplace_back([this, t] { Serve(t); });
    }
    ~FrameThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    // Runs the work once on every thread and returns when all are done.
    void RunFrame()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Pending = static_cast<int>(m_Threads.size());
        ++m_Frame;
        m_Wake.notify_all();
        m_Done.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    void Serve(int index)
    {
        uint64_t served = 0;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [&] { return m_Stopping || m_Frame != served; });
                if (m_Stopping)
                    return;
                served = m_Frame;
            }
            m_Work(index);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_Pending == 0)
                m_Done.notify_one();
        }
    }

    std::function<void(int)> m_Work;
    std::vector<std::thread> m_Threads;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    uint64_t m_Frame = 0;
    int m_Pending = 0;
    bool m_Stopping = false;
};

// The anchor: each thread samples the runtime clip for its share of the rigs and writes the bones.
void BM_ClipSampling_WriteTransforms(benchmark::State& state)
{
    Scene& scene = GetScene();
    const Clip& curves = *scene.clip->GetMuscleClipIfValid()->m_Clip.Get();
    LabelRuntimeAllocator allocator(kMemAnimation);
    std::vector<ClipEvalCache*> caches;
    std::vector<ClipSampleBuffer*> buffers;
    for (int a = 0; a < kAnimatorCount; ++a)
        caches.push_back(AllocClipEvalCache(curves, allocator));
    for (int w = 0; w < kWorkers; ++w)
        buffers.push_back(AllocClipSampleBuffer(curves, allocator));
    float clipTime = 0.0f;
    {
        FrameThreads workers(kWorkers, [&](int w) {
            ClipSampleBuffer& buffer = *buffers[size_t(w)];
            for (int a = w; a < kAnimatorCount; a += kWorkers)
            {
                SampleClipCurves(curves, clipTime, *caches[size_t(a)], buffer);
                const std::vector<Transform*>& bones = scene.rigBones[size_t(a)];
                for (int b = 0; b < kBoneCount; ++b)
                {
                    const float* v = buffer.m_Values + 3 * b;
                    bones[size_t(b)]->SetLocalPositionWithoutNotification(Vector3f(v[0], v[1], v[2]));
                }
            }
        });
        float time = 0.0f;
        for (auto _ : state)
        {
            time += kDeltaTime;
            clipTime = time - kClipSeconds * float(int(time / kClipSeconds));
            workers.RunFrame();
        }
    }
    for (ClipEvalCache* cache : caches)
        FreeClipEvalCache(cache, allocator);
    for (ClipSampleBuffer* buffer : buffers)
        FreeClipSampleBuffer(buffer, allocator);
}
BENCHMARK(BM_ClipSampling_WriteTransforms)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace AnimatorBenchmarksDetail
