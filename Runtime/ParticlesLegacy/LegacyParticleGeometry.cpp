#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace LegacyParticleGeometry
{
struct ParticleSortKey
{
    float key;
    int32_t index;
};

// The quad's four corners, texture rectangle and colour for one particle.
struct QuadWriter
{
    LegacyParticleVertex* out;
    Vector3f normal;
    bool swapRedBlue;

    void Write(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, const Vector3f& c3, const Particle& p,
               float left, float right, float bottom, float top)
    {
        uint32_t color = p.color.GetUInt32();
        if (swapRedBlue)
            color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
        out[0] = LegacyParticleVertex{c0, normal, color, left, top};
        out[1] = LegacyParticleVertex{c1, normal, color, right, top};
        out[2] = LegacyParticleVertex{c2, normal, color, right, bottom};
        out[3] = LegacyParticleVertex{c3, normal, color, left, bottom};
        out += 4;
    }
};

struct TextureRect
{
    float left, right, bottom, top;
};

TextureRect FrameOf(const Particle& p, const ParticleRenderNodeData& data, const Rectf* rects)
{
    if (data.uvRectCount < 1 || rects == nullptr)
        return TextureRect{0.0f, 1.0f, 0.0f, 1.0f};
    float f = p.energy / p.startEnergy;
    if (f < 0.0f)
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    float position = float(data.uvFrameCount) * (1.0f - f);
    // NaN lives (a zero start energy) take the first frame.
    if (!(position >= 0.0f))
        position = 0.0f;
    const uint32_t frame = uint32_t(position) % uint32_t(data.uvRectCount);
    const Rectf& r = rects[frame];
    return TextureRect{r.x, r.x + r.width, r.y, r.y + r.height};
}

float CameraDepth(const Matrix4x4f& v, const Vector3f& w)
{
    return v.m_Data[2] * w.x + v.m_Data[6] * w.y + v.m_Data[10] * w.z + v.m_Data[14];
}

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.m_Data[column * 4], m.m_Data[column * 4 + 1], m.m_Data[column * 4 + 2]);
}

// 1 / sqrt(x) from the processor's estimate refined by one Newton step.
float ReciprocalSqrt(float x)
{
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return estimate * (1.5f - 0.5f * x * estimate * estimate);
}

// Particles turned together: the library's cosine and sine are taken for a block first, in a loop
// that calls nothing else, because a call in the corner loop sends every value in flight (the
// view's depth row, the camera axes, the corners) through the stack and back for each particle.
// An unturned particle's slots are left as they were: the corner loop never reads them.
constexpr int32_t kTurnBlock = 64;

// The hot mode: everything the loop reads is held in locals, so that the vertex stores (floats, as
// much of the snapshot is) cannot force it to be read again, and the per-snapshot choices are made
// once, outside the loop.
template<bool worldSpace, bool framed, bool swapRedBlue>
void CameraFacingLoop(QuadWriter& writer, const ParticleRenderNodeData& data, const Particle* particles, int32_t count,
                      const Matrix4x4f& M, const Vector3f& cameraRight, const Vector3f& cameraUp, const Rectf* rects)
{
    const float depthFactor = data.sizeLimitDepthFactor;
    const float depthConstant = data.sizeLimitConstant;
    const float v2 = data.viewMatrix.m_Data[2], v6 = data.viewMatrix.m_Data[6], v10 = data.viewMatrix.m_Data[10],
                v14 = data.viewMatrix.m_Data[14];
    const Vector3f right = cameraRight;
    const Vector3f up = cameraUp;
    const Matrix4x4f toWorld = M;
    const Vector3f normal = writer.normal;
    LegacyParticleVertex* out = writer.out;
    float cosines[kTurnBlock];
    float sines[kTurnBlock];
    for (int32_t first = 0; first < count; first += kTurnBlock)
    {
        const Particle* block = particles + first;
        const int32_t blockCount = std::min(kTurnBlock, count - first);
        for (int32_t i = 0; i < blockCount; ++i)
        {
            const float rotation = block[i].rotation;
            if (rotation != 0.0f)
            {
                cosines[i] = cosf(rotation);
                sines[i] = sinf(rotation);
            }
        }
        for (int32_t i = 0; i < blockCount; ++i)
        {
            const Particle& p = block[i];
            Vector3f w;
            if constexpr (worldSpace)
                w = p.position;
            else
                w = toWorld.MultiplyPoint3(p.position);
            const float limit = depthFactor * (v2 * w.x + v6 * w.y + v10 * w.z + v14) + depthConstant;
            const float h = std::min(limit, p.size) * 0.5f;
            Vector3f R, U;
            if (p.rotation == 0.0f)
            {
                R = right * h;
                U = up * h;
            }
            else
            {
                const float c = cosines[i];
                const float s = sines[i];
                R = (right * c - up * s) * h;
                U = (up * c + right * s) * h;
            }
            TextureRect t = {0.0f, 1.0f, 0.0f, 1.0f};
            if constexpr (framed)
                t = FrameOf(p, data, rects);
            uint32_t color = p.color.GetUInt32();
            if constexpr (swapRedBlue)
                color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
            out[0] = LegacyParticleVertex{w - R + U, normal, color, t.left, t.top};
            out[1] = LegacyParticleVertex{w + R + U, normal, color, t.right, t.top};
            out[2] = LegacyParticleVertex{w + R - U, normal, color, t.right, t.bottom};
            out[3] = LegacyParticleVertex{w - R - U, normal, color, t.left, t.bottom};
            out += 4;
        }
    }
    writer.out = out;
}

void CameraFacing(QuadWriter& writer, const ParticleRenderNodeData& data, const Particle* particles, int32_t count,
                  const Matrix4x4f& M, const Vector3f& right, const Vector3f& up, const Rectf* rects)
{
    typedef void (*Loop)(QuadWriter&, const ParticleRenderNodeData&, const Particle*, int32_t, const Matrix4x4f&,
                         const Vector3f&, const Vector3f&, const Rectf*);
    static const Loop kLoops[8] = {&CameraFacingLoop<false, false, false>, &CameraFacingLoop<false, false, true>,
                                   &CameraFacingLoop<false, true, false>,  &CameraFacingLoop<false, true, true>,
                                   &CameraFacingLoop<true, false, false>,  &CameraFacingLoop<true, false, true>,
                                   &CameraFacingLoop<true, true, false>,   &CameraFacingLoop<true, true, true>};
    const bool framed = data.uvRectCount >= 1 && rects != nullptr;
    kLoops[(data.useWorldSpace ? 4 : 0) + (framed ? 2 : 0) + (writer.swapRedBlue ? 1 : 0)](writer, data, particles, count, M,
                                                                                          right, up, rects);
}
} // namespace LegacyParticleGeometry

bool GenerateLegacyParticleGeometry(LegacyParticleVertex* out, const ParticleRenderNodeData& data,
                                    const Particle* particles, const Rectf* rects, bool swapRedBlue)
{
    using namespace LegacyParticleGeometry;
    const int32_t mode = data.renderMode;
    if (mode < kRenderCameraFacing || mode > kRenderVertical || out == nullptr || particles == nullptr)
        return false;
    const int32_t count = data.particleCount;
    const Matrix4x4f M = data.useWorldSpace ? Matrix4x4f::kIdentity : data.emitterMatrix;
    const Matrix4x4f& V = data.viewMatrix;
    Matrix4x4f T;
    Matrix4x4f::InvertFull(V, T);
    const Vector3f right = Column(T, 0);
    const Vector3f up = Column(T, 1);
    QuadWriter writer{out, Column(T, 2), swapRedBlue};
    Matrix4x4f P = V;
    if ((mode == kRenderStretchedAhead || mode == kRenderSortedCameraFacing || mode == kRenderStretched) &&
        !data.useWorldSpace)
        MultiplyMatrices4x4(V, M, P);
    auto limitAt = [&data](float depth) { return data.sizeLimitDepthFactor * depth + data.sizeLimitConstant; };

    switch (mode)
    {
    case kRenderCameraFacing:
        CameraFacing(writer, data, particles, count, M, right, up, rects);
        return true;
    case kRenderSortedCameraFacing:
    {
        ParticleSortKey stackKeys[249];
        const size_t keyBytes = size_t(count) * sizeof(ParticleSortKey);
        ParticleSortKey* keys = keyBytes + 3 < 2000
                                    ? stackKeys
                                    : static_cast<ParticleSortKey*>(
                                          MallocWithLabel(keyBytes, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        Particle* sorted = static_cast<Particle*>(
            MallocWithLabel(size_t(count) * sizeof(Particle), 16, kMemTempAlloc, 0, __FILE__, __LINE__));
        if (keys == nullptr || sorted == nullptr)
        {
            if (keys != stackKeys)
                FreeWithLabel(keys, kMemTempAlloc);
            FreeWithLabel(sorted, kMemTempAlloc);
            return false;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector3f& x = particles[i].position;
            keys[i] = ParticleSortKey{P.m_Data[8] * x.x + P.m_Data[9] * x.y + P.m_Data[10] * x.z, i};
        }
        std::sort(keys, keys + count, [](const ParticleSortKey& a, const ParticleSortKey& b) { return a.key < b.key; });
        for (int32_t i = 0; i < count; ++i)
            sorted[i] = particles[keys[i].index];
        if (keys != stackKeys)
            FreeWithLabel(keys, kMemTempAlloc);
        CameraFacing(writer, data, sorted, count, M, right, up, rects);
        FreeWithLabel(sorted, kMemTempAlloc);
        return true;
    }
    case kRenderStretchedAhead:
    case kRenderStretched:
    {
        const bool ahead = mode == kRenderStretchedAhead;
        for (int32_t i = 0; i < count; ++i)
        {
            const Particle& p = particles[i];
            const Vector3f u = p.velocity - data.cameraVelocity * data.cameraVelocityScale;
            const float speedSquared = Dot(u, u);
            const float s = speedSquared > 1e-5f ? p.size * data.lengthScale / sqrtf(speedSquared) + data.velocityScale : 0.0f;
            const Vector3f head = P.MultiplyPoint3(p.position);
            Vector3f n;
            Vector3f other;
            if (ahead)
            {
                other = P.MultiplyPoint3(p.position + u * s);
                float dx = other.x - head.x;
                float dy = other.y - head.y;
                if (dx * dx + dy * dy < 1e-5f)
                {
                    dx = 1.0f;
                    dy = 0.0f;
                }
                const float h = std::min(limitAt(other.z), p.size) * 0.5f;
                const float length = sqrtf(dx * dx + dy * dy);
                n = Vector3f(h * -dy / length, h * dx / length, 0.0f);
            }
            else
            {
                other = P.MultiplyPoint3(p.position - u * s);
                const Vector3f D = head - other;
                auto away = [](float c) { return copysignf(std::max(fabsf(c), 0.01f), c); };
                const Vector3f H(away(head.x), away(head.y), away(head.z));
                const float kx = H.y * D.z - H.z * D.y;
                const float ky = H.z * D.x - H.x * D.z;
                const float h = std::min(limitAt(other.z), p.size) * 0.5f;
                const float lengthSquared = kx * kx + ky * ky;
                // A tail straight behind the head leaves no width: no area, and no NaN.
                const float scale = lengthSquared > 0.0f ? h * ReciprocalSqrt(lengthSquared) : 0.0f;
                n = Vector3f(kx * scale, ky * scale, 0.0f);
            }
            const TextureRect t = FrameOf(p, data, rects);
            writer.Write(T.MultiplyPoint3(head + n), T.MultiplyPoint3(other + n), T.MultiplyPoint3(other - n),
                         T.MultiplyPoint3(head - n), p, t.left, t.right, t.bottom, t.top);
        }
        return true;
    }
    case kRenderHorizontal:
    case kRenderVertical:
    default:
    {
        Vector3f A, B;
        if (mode == kRenderHorizontal)
        {
            A = Column(M, 0);
            B = Column(M, 2);
        }
        else
        {
            B = Column(M, 1);
            Matrix3x3f cameraRotation;
            QuaternionToMatrix3x3(data.cameraRotation, cameraRotation);
            const Vector3f f = cameraRotation.GetColumn(2);
            const Vector3f g = M.MultiplyVector3(f);
            const Vector3f cross = Cross(B, g);
            const float length = Magnitude(cross);
            A = length > 1e-5f ? cross / length : Vector3f(0, 0, 0);
        }
        for (int32_t i = 0; i < count; ++i)
        {
            const Particle& p = particles[i];
            const Vector3f w = M.MultiplyPoint3(p.position);
            const float depth = CameraDepth(V, w);
            const TextureRect t = FrameOf(p, data, rects);
            if (p.rotation == 0.0f)
            {
                const float h = std::min(limitAt(depth - 0.70710677f * p.size), p.size) * 0.5f;
                const Vector3f a = A * h;
                const Vector3f b = B * h;
                writer.Write(w - a + b, w + a + b, w + a - b, w - a - b, p, t.left, t.right, t.bottom, t.top);
            }
            else
            {
                const float h = std::min(limitAt(depth), p.size) * 0.5f;
                const float c = cosf(p.rotation);
                const float s = sinf(p.rotation);
                const Vector3f first = (A * c + B * s) * h;
                const Vector3f second = (B * c - A * s) * h;
                writer.Write(w + first, w + second, w - first, w - second, p, t.left, t.right, t.bottom, t.top);
            }
        }
        return true;
    }
    }
}
