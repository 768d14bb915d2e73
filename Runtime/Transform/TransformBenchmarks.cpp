// World-space queries through parent chains of 1 to 16 levels beside the scalar 4x4 product they
// replace, and a root position change of a 1,000-node tree with no listeners beside a plain
// streaming read of the arrays that change touches.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <vector>

namespace
{
void EnsureTransformBenchmarkModule()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    // The transform classes' factories and callbacks, as the engine's registration installs them.
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    // The message table exists before the class callbacks register their handlers, as at start-up.
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    table.ResolveHandlers();
}

Transform* NewBenchmarkTransform(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    void* storage = NewWithLabel(sizeof(Transform), kMemBaseObject, 16, __FILE__, __LINE__);
    Transform* t = new (storage) Transform(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(t);
    t->ResetToDefaults();
    t->AfterLoad(kAfterLoadFromSerializedFile);
    t->SetLocalPositionRotationScale(position, rotation, scale);
    return t;
}

Quaternionf BenchmarkRotation(int level)
{
    const float angle = 0.1f + 0.05f * static_cast<float>(level);
    return Quaternionf(std::sin(angle) * 0.6f, std::sin(angle) * 0.8f, 0.0f, std::cos(angle));
}

// A chain of `depth` transforms, each rotated and non-uniformly scaled; returns them root first.
std::vector<Transform*> BuildBenchmarkChain(int depth)
{
    std::vector<Transform*> chain;
    for (int level = 0; level < depth; ++level)
    {
        Transform* t = NewBenchmarkTransform(Vector3f(1.0f, 0.5f, -0.25f), BenchmarkRotation(level),
                                             Vector3f(1.1f, 0.9f, 1.0f));
        if (!chain.empty())
            t->SetParent(chain.back(), KeepLocalPose);
        chain.push_back(t);
    }
    return chain;
}

void DestroyBenchmarkTransforms(std::vector<Transform*>& transforms)
{
    for (auto it = transforms.rbegin(); it != transforms.rend(); ++it)
        DestroyObjectNow(*it);
    transforms.clear();
}

// The anchor: one scalar column-major 4x4 product per level, the way a per-node cached matrix
// would be composed.
void ScalarMultiply4x4(const float* a, const float* b, float* out)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column * 4 + row] = a[row] * b[column * 4] + a[4 + row] * b[column * 4 + 1] +
                                    a[8 + row] * b[column * 4 + 2] + a[12 + row] * b[column * 4 + 3];
}

std::vector<Matrix4x4f> LocalMatricesOf(const std::vector<Transform*>& chain)
{
    std::vector<Matrix4x4f> matrices;
    for (Transform* t : chain)
    {
        Matrix4x4f m;
        QuaternionToMatrix4x4(t->GetLocalRotation(), m);
        const Vector3f s = t->GetLocalScale();
        const Vector3f p = t->GetLocalPosition();
        for (int row = 0; row < 3; ++row)
        {
            m.m_Data[row] *= s.x;
            m.m_Data[4 + row] *= s.y;
            m.m_Data[8 + row] *= s.z;
        }
        m.m_Data[12] = p.x;
        m.m_Data[13] = p.y;
        m.m_Data[14] = p.z;
        matrices.push_back(m);
    }
    return matrices;
}

void BM_Transform_GetPosition(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> chain = BuildBenchmarkChain(static_cast<int>(state.range(0)));
    Transform* leaf = chain.back();
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetPosition());
    DestroyBenchmarkTransforms(chain);
}
BENCHMARK(BM_Transform_GetPosition)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

void BM_Transform_GetLocalToWorldMatrix(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> chain = BuildBenchmarkChain(static_cast<int>(state.range(0)));
    Transform* leaf = chain.back();
    Matrix4x4f m;
    for (auto _ : state)
    {
        leaf->CopyLocalToWorldMatrix(m);
        benchmark::DoNotOptimize(m);
    }
    DestroyBenchmarkTransforms(chain);
}
BENCHMARK(BM_Transform_GetLocalToWorldMatrix)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

void BM_ScalarMatrixChain_Multiply(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> chain = BuildBenchmarkChain(static_cast<int>(state.range(0)));
    const std::vector<Matrix4x4f> locals = LocalMatricesOf(chain);
    Matrix4x4f result;
    for (auto _ : state)
    {
        Matrix4x4f accumulated = locals.back();
        for (size_t level = locals.size() - 1; level-- > 0;)
        {
            ScalarMultiply4x4(locals[level].m_Data, accumulated.m_Data, result.m_Data);
            accumulated = result;
        }
        benchmark::DoNotOptimize(accumulated);
    }
    DestroyBenchmarkTransforms(chain);
}
BENCHMARK(BM_ScalarMatrixChain_Multiply)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);

// A 1,000-node tree: a root with nine children of 110 leaves each, nobody listening.
std::vector<Transform*> BuildWideTree()
{
    std::vector<Transform*> all;
    Transform* root = NewBenchmarkTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    all.push_back(root);
    root->SetHierarchyCapacity(1000);
    for (int branch = 0; branch < 9; ++branch)
    {
        Transform* middle = NewBenchmarkTransform(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        middle->SetParent(root, KeepLocalPose);
        all.push_back(middle);
        for (int leaf = 0; leaf < 110; ++leaf)
        {
            Transform* t = NewBenchmarkTransform(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            t->SetParent(middle, KeepLocalPose);
            all.push_back(t);
        }
    }
    return all;
}

void BM_Transform_SetRootLocalPosition1000(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> tree = BuildWideTree();
    Transform* root = tree.front();
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        root->SetLocalPosition(Vector3f(x, 0, 0));
    }
    state.counters["nodes"] = static_cast<double>(root->GetHierarchyCount());
    DestroyBenchmarkTransforms(tree);
}
BENCHMARK(BM_Transform_SetRootLocalPosition1000);

// The anchor: one pass over the arrays a root change reads and writes for every node (interest and
// changed bits, the chain, the pending kinds and parents, the listener bits).
void BM_StreamingRead_TouchedArrays1000(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> tree = BuildWideTree();
    const TransformHierarchy& h = *tree.front()->GetHierarchy();
    const uint32_t count = h.subtreeSize[0];
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += h.systemInterest[i] + h.systemChanged[i] + static_cast<uint32_t>(h.nextInOrder[i]) +
                   h.pendingMessageKinds[i] + static_cast<uint32_t>(h.parentOf[i]) + (h.messageInterestBits[i >> 5] >> (i & 31));
        benchmark::DoNotOptimize(sum);
    }
    DestroyBenchmarkTransforms(tree);
}
BENCHMARK(BM_StreamingRead_TouchedArrays1000);
}

namespace
{
// The two halves of a root change, to show where its time goes: marking the subtree's system bits,
// and propagating the message kinds (with the collect pass) when nobody listens.
void BM_TransformHierarchy_MarkChanged1000(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> tree = BuildWideTree();
    TransformHierarchy& h = *tree.front()->GetHierarchy();
    for (auto _ : state)
        h.MarkChanged(0, h.positionSystems);
    DestroyBenchmarkTransforms(tree);
}
BENCHMARK(BM_TransformHierarchy_MarkChanged1000);

void BM_TransformHierarchy_SendTransformChangedMessages1000(benchmark::State& state)
{
    EnsureTransformBenchmarkModule();
    std::vector<Transform*> tree = BuildWideTree();
    TransformHierarchy& h = *tree.front()->GetHierarchy();
    for (auto _ : state)
        h.SendTransformChangedMessages(0, kTransformMessagePosition);
    DestroyBenchmarkTransforms(tree);
}
BENCHMARK(BM_TransformHierarchy_SendTransformChangedMessages1000);
}
