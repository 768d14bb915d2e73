// libFuzzer target of the legacy particle renderer's read kinds: renderers come from scenes and
// prefabs, and a damaged one must read as a corrupted file, never crash or overflow on its stored
// tile counts, sizes and modes. The first byte picks the kind (native, opposite byte order, or by
// name against the class's own tree in either order); the rest is the component's stream. What was
// read is checked and loaded as a file's object is, and a few particles are built into quads from a
// snapshot of its stored settings and frame rectangles, as a draw would build them.

#include "Runtime/ParticlesLegacy/LegacyParticleModule.h"
#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <vector>

namespace
{
TypeTree* g_ParticleRendererFuzzTree = nullptr;

constexpr int kFuzzParticleCount = 4;

void ParticleRendererFuzzQuery(ParticleRenderer& renderer)
{
    renderer.CheckConsistency();
    renderer.AfterLoad(kAfterLoadFromSerializedFile);
    Particle particles[kFuzzParticleCount] = {};
    for (int i = 0; i < kFuzzParticleCount; ++i)
    {
        particles[i].position = Vector3f(float(i), 0.5f * float(i), 2.0f);
        particles[i].velocity = Vector3f(0.0f, 1.0f, float(i));
        particles[i].size = 0.5f;
        particles[i].rotation = 0.25f * float(i);
        particles[i].energy = 1.0f + float(i);
        particles[i].startEnergy = 4.0f;
    }
    ParticleRenderNodeData data = {};
    data.emitterMatrix = Matrix4x4f::kIdentity;
    data.viewMatrix = Matrix4x4f::kIdentity;
    data.cameraRotation = Quaternionf::kIdentity;
    data.sizeLimitConstant = renderer.m_MaxParticleSize;
    data.cameraVelocityScale = renderer.m_CameraVelocityScale;
    data.velocityScale = renderer.m_VelocityScale;
    data.lengthScale = renderer.m_LengthScale;
    data.renderMode = renderer.m_StretchParticles;
    data.uvFrameCount = LegacyParticleFrameCount(renderer.GetUVRectCount(), renderer.GetUVAnimationCycles());
    data.particleCount = kFuzzParticleCount;
    data.particles = particles;
    data.uvRectCount = renderer.GetUVRectCount();
    data.uvRects = const_cast<Rectf*>(renderer.GetUVRects());
    std::vector<LegacyParticleVertex> vertices(size_t(kFuzzParticleCount) * 4);
    (void)GenerateLegacyParticleGeometry(vertices.data(), data, particles, renderer.GetUVRects());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterLegacyParticleClasses, &Transform::InstallClassHooks);
    g_ParticleRendererFuzzTree = ObjectFuzz::GenerateTypeTree<ParticleRenderer>(g_ParticleRendererClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ObjectFuzz::ReadAndQuery<ParticleRenderer>(g_ParticleRendererClassRecord, *g_ParticleRendererFuzzTree, data,
                                                      size, ParticleRendererFuzzQuery);
}
