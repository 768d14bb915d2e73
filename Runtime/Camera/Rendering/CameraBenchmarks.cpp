// The camera's two hot paths beside glm, the anchor, in the same binary: the world-to-clip matrix
// read after the camera moved (the view rebuilt from the transform, times the cached projection)
// beside the same inverse, scale and product in glm (goal: within 1.5x, no allocation), and 10,000
// world-to-screen conversions beside glm::inverse and glm::project per point (goal: within 1.5x).
// The conversion needs the camera-to-world inverse for its depth; the camera inverts the view again
// only when the view's bits changed, so here it inverts once, where the anchor inverts per point.

// goal BM_Camera_WorldToClipAfterMove <= 1.5 x BM_Glm_WorldToClipAfterMove
// goal BM_Camera_WorldToScreenPoint10000 <= 1.5 x BM_Glm_InverseAndProject10000

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

namespace
{
constexpr int kPointCount = 10000;
constexpr int kPositionRing = 64;

// The program's shared engine start (core classes, the 1024 x 768 screen, the null device). A
// start of its own would run the runtime initialisations again and leave another screen size for
// the rest of the program, and a camera later rendering to a 1024 x 768 target would then see a
// viewport that is not its whole target and clear through a shader quad instead of the device.
void EnsureCameraBenchmarkModule()
{
    RenderBenchDevice();
}

const Quaternionf kTurn(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f));

// A camera on a game object with its transform, the way a loaded scene has it.
struct BenchCamera
{
    GameObject* gameObject;
    Transform* transform;
    Camera* camera;
};

BenchCamera MakeBenchCamera()
{
    EnsureCameraBenchmarkModule();
    BenchCamera c;
    c.gameObject = static_cast<GameObject*>(Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    c.transform = static_cast<Transform*>(Object::CreateByFactory(&g_TransformClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    c.camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    c.transform->ResetToDefaults();
    c.camera->ResetToDefaults();
    c.gameObject->AppendComponentPair(*c.transform);
    c.gameObject->AppendComponentPair(*c.camera);
    c.transform->AfterLoad(kAfterLoadFromSerializedFile);
    c.camera->AfterLoad(0);
    c.transform->SetRotation(kTurn);
    c.transform->SetPosition(Vector3f(1.0f, 2.0f, -5.0f));
    return c;
}

std::vector<Vector3f> PositionRing()
{
    std::vector<Vector3f> positions;
    for (int i = 0; i < kPositionRing; ++i)
        positions.push_back(Vector3f(0.1f * static_cast<float>(i), 2.0f - 0.05f * static_cast<float>(i), -5.0f));
    return positions;
}

glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[column][row] = m.Get(row, column);
    return out;
}

void BM_Camera_WorldToClipAfterMove(benchmark::State& state)
{
    BenchCamera c = MakeBenchCamera();
    const std::vector<Vector3f> positions = PositionRing();
    c.camera->GetWorldToClipMatrix();
    int index = 0;
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
    {
        c.transform->SetPosition(positions[index]);
        const Matrix4x4f& clip = c.camera->GetWorldToClipMatrix();
        benchmark::DoNotOptimize(clip.m_Data[0]);
        index = (index + 1) & (kPositionRing - 1);
    }
    const size_t allocatedAfter = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore);
    // A matrix left from an earlier position would read as the fastest of rows: the last one must
    // be the last pose's, worked out in glm from the camera's own projection.
    const Vector3f& last = positions[(index - 1) & (kPositionRing - 1)];
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(last.x, last.y, last.z)) *
                           glm::mat4_cast(glm::quat(kTurn.w, kTurn.x, kTurn.y, kTurn.z));
    const glm::mat4 expected = ToGlm(c.camera->GetProjectionMatrix()) *
                               (glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(pose));
    const glm::mat4 clip = ToGlm(c.camera->GetWorldToClipMatrix());
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (std::fabs(clip[column][row] - expected[column][row]) > 1e-4f * (1.0f + std::fabs(expected[column][row])))
            {
                state.SkipWithError("the world-to-clip matrix did not follow the camera's last move");
                return;
            }
}
BENCHMARK(BM_Camera_WorldToClipAfterMove);

void BM_Glm_WorldToClipAfterMove(benchmark::State& state)
{
    const std::vector<Vector3f> positions = PositionRing();
    Matrix4x4f projection;
    projection.MakePerspective(60.0f, 1920.0f / 1080.0f, 0.3f, 1000.0f);
    const glm::mat4 p = ToGlm(projection);
    const glm::quat rotation(kTurn.w, kTurn.x, kTurn.y, kTurn.z);
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    int index = 0;
    for (auto _ : state)
    {
        const Vector3f& position = positions[index];
        // The transform's pose, its inverse, turned to look down -z, times the projection.
        const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) *
                               glm::mat4_cast(rotation);
        const glm::mat4 clip = p * (flip * glm::inverse(pose));
        benchmark::DoNotOptimize(clip[0][0]);
        index = (index + 1) & (kPositionRing - 1);
    }
}
BENCHMARK(BM_Glm_WorldToClipAfterMove);

std::vector<Vector3f> PointsInFront()
{
    std::vector<Vector3f> points;
    points.reserve(kPointCount);
    for (int i = 0; i < kPointCount; ++i)
    {
        const float t = static_cast<float>(i);
        points.push_back(Vector3f(std::sin(t) * 8.0f, std::cos(t * 0.7f) * 5.0f, 5.0f + std::fmod(t, 90.0f)));
    }
    return points;
}

void BM_Camera_WorldToScreenPoint10000(benchmark::State& state)
{
    BenchCamera c = MakeBenchCamera();
    const std::vector<Vector3f> points = PointsInFront();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : points)
            sum += c.camera->WorldToScreenPoint(p).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_Camera_WorldToScreenPoint10000);

void BM_Glm_InverseAndProject10000(benchmark::State& state)
{
    BenchCamera c = MakeBenchCamera();
    const std::vector<Vector3f> points = PointsInFront();
    const glm::mat4 view = ToGlm(c.camera->GetWorldToCameraMatrix());
    const glm::mat4 projection = ToGlm(c.camera->GetProjectionMatrix());
    const glm::vec4 viewport(0.0f, 0.0f, 1024.0f, 768.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : points)
        {
            // The camera's position and axis come from the inverted view, as the conversion's depth.
            const glm::mat4 cameraToWorld = glm::inverse(view);
            const glm::vec3 screen = glm::project(glm::vec3(p.x, p.y, p.z), view, projection, viewport);
            sum += screen.x + cameraToWorld[3][2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_Glm_InverseAndProject10000);
} // namespace
