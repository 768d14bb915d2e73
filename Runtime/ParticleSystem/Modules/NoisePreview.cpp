#include "Runtime/ParticleSystem/Modules/NoisePreview.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/Modules/NoiseField.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

#include <xmmintrin.h>

namespace NoisePreviewDetail
{
// The image spans five lattice units of the base frequency in each direction.
constexpr float kPreviewSpan = 5.0f;

float PreviewClamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

NoiseDerivatives4 PreviewSample(int32_t dimension, const __m128 c[3], __m128 f, const NoiseModule& m)
{
    const __m128 scale = _mm_set1_ps(m.octaveScale);
    const __m128 multiplier = _mm_set1_ps(m.octaveMultiplier);
    if (dimension == 1)
        return FractalNoiseDerivatives1D(c[0], f, m.octaves, scale, multiplier);
    if (dimension == 2)
        return FractalNoiseDerivatives2D(c[0], c[1], f, m.octaves, scale, multiplier);
    return FractalNoiseDerivatives3D(c[0], c[1], c[2], f, m.octaves, scale, multiplier);
}
} // namespace NoisePreviewDetail

using namespace NoisePreviewDetail;

void NoisePreviewJob(void* jobData)
{
    const NoisePreviewJobData& job = *static_cast<const NoisePreviewJobData*>(jobData);
    const NoiseModule& m = *job.module;
    const float fc = m.frequency > kNoiseSmallestFrequency ? m.frequency : kNoiseSmallestFrequency;
    const float inv = 1.0f / fc;
    const float damping = m.damping ? inv : 1.0f;
    const __m128 f = _mm_set1_ps(fc);
    const float scroll = kPreviewSpan * m.scrollOffset;
    const MinMaxCurve* strengths[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    const MinMaxCurve* remaps[3] = {&m.remap, &m.remapY, &m.remapZ};
    MinMaxCurveCaches remapCaches[3];
    // On an image narrower than three columns the strips are a column wide, so x, y and z still
    // take the first, second and every further column.
    const uint32_t strip = job.width / 3 > 0 ? job.width / 3 : 1;
    const uint32_t lastRow = job.firstRow + kNoisePreviewBatchRows < job.height ? job.firstRow + kNoisePreviewBatchRows
                                                                                : job.height;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t y = job.firstRow; y < lastRow; ++y)
    {
        const float c1 = kPreviewSpan * float(y) / float(job.height);
        for (uint32_t x = 0; x < job.width; x += 4)
        {
            const uint32_t axis = m.separateAxes ? (x / strip < 2 ? x / strip : 2) : 0;
            const float k = strengths[axis]->scalar * inv * damping;
            alignas(16) float c0[4];
            for (uint32_t lane = 0; lane < 4; ++lane)
                c0[lane] = kPreviewSpan * float(x + lane) / float(job.width);
            __m128 c[3] = {_mm_load_ps(c0), _mm_set1_ps(c1), _mm_setzero_ps()};
            c[job.dimension - 1] = _mm_add_ps(c[job.dimension - 1], _mm_set1_ps(scroll));
            alignas(16) float v[4];
            _mm_store_ps(v, _mm_mul_ps(_mm_set1_ps(k), PreviewSample(job.dimension, c, f, m).p));
            if (m.remapEnabled)
            {
                float at[4];
                for (uint32_t lane = 0; lane < 4; ++lane)
                    at[lane] = PreviewClamp01(0.5f * v[lane] + 0.5f);
                remaps[axis]->Evaluate4(at, ones, v, remapCaches[axis]);
            }
            ColorRGBA* row = job.pixels + size_t(y) * job.width;
            for (uint32_t lane = 0; lane < 4 && x + lane < job.width; ++lane)
            {
                const float b = PreviewClamp01(0.5f * v[lane] + 0.5f);
                row[x + lane] = ColorRGBA{b, b, b, 1.0f};
            }
        }
    }
}

void NoiseModule::GeneratePreviewTexture(Texture2D& texture) const
{
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const uint32_t w = width > 0 ? uint32_t(width) : 0;
    const uint32_t h = height > 0 ? uint32_t(height) : 0;
    const size_t pixelCount = size_t(w) * h;
    const size_t bytes = sizeof(ColorRGBA) * pixelCount;
    alignas(16) unsigned char stackPixels[kNoiseStackListBytes];
    ColorRGBA* pixels = bytes <= sizeof(stackPixels)
                            ? reinterpret_cast<ColorRGBA*>(stackPixels)
                            : static_cast<ColorRGBA*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(ColorRGBA)));
    if (pixels == nullptr)
        return;
    // Mid grey where no batch writes: all of it when the quality names no dimension.
    for (size_t i = 0; i < pixelCount; ++i)
        pixels[i] = ColorRGBA{0.5f, 0.5f, 0.5f, 1.0f};

    const int32_t dimension = NoiseDimension(quality);
    if (dimension == 0)
        EmitLogMessage(kNoiseDimensionsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    const uint32_t batches = dimension != 0 && w != 0 ? CountNoisePreviewBatches(h) : 0;
    if (batches != 0)
    {
        const size_t listBytes = size_t(batches) * (sizeof(JobDescription) + sizeof(NoisePreviewJobData));
        alignas(16) unsigned char stackList[kNoiseStackListBytes];
        void* block = listBytes <= sizeof(stackList)
                          ? stackList
                          : ZANTH_MALLOC_ALIGNED(kMemTempAlloc, listBytes, alignof(NoisePreviewJobData));
        if (block != nullptr)
        {
            JobDescription* jobs = static_cast<JobDescription*>(block);
            NoisePreviewJobData* records = reinterpret_cast<NoisePreviewJobData*>(jobs + batches);
            for (uint32_t k = 0; k < batches; ++k)
            {
                records[k] = NoisePreviewJobData{this, k * kNoisePreviewBatchRows, w, h, pixels, dimension};
                jobs[k] = JobDescription{&NoisePreviewJob, &records[k]};
            }
            if (HasJobWorkerPool())
            {
                JobToken token;
                EnqueueJobArray(token, jobs, batches, 0);
                WaitJobToken(token);
            }
            else
            {
                for (uint32_t k = 0; k < batches; ++k)
                    NoisePreviewJob(&records[k]);
            }
            if (block != stackList)
                ZANTH_FREE(kMemTempAlloc, block);
        }
    }

    texture.SetIsReadable(false);
    texture.SetPixels(0, 0, width, height, pixels, int(pixelCount), 0, 0);
    texture.Apply(false, false);
    if (reinterpret_cast<unsigned char*>(pixels) != stackPixels)
        ZANTH_FREE(kMemTempAlloc, pixels);
}
