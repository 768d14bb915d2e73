#include "Runtime/Graphics/CubemapFilter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/CubemapGeometry.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

void IntBox3::Clear()
{
    minX = minY = minZ = INT32_MAX;
    maxX = maxY = maxZ = INT32_MIN;
}

void IntBox3::Augment(int32_t x, int32_t y, int32_t z)
{
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

void IntBox3::ClampMin(int32_t x, int32_t y, int32_t z)
{
    minX = std::max(minX, x);
    minY = std::max(minY, y);
    minZ = std::max(minZ, z);
}

void IntBox3::ClampMax(int32_t x, int32_t y, int32_t z)
{
    maxX = std::min(maxX, x);
    maxY = std::min(maxY, y);
    maxZ = std::min(maxZ, z);
}

CubemapFilterProcessor::CubemapFilterProcessor() : lookupTableSize(kCubemapFilterLookupTableSize)
{
    lookupTable = static_cast<float*>(ZANTH_MALLOC(kMemTexture, sizeof(float) * kCubemapFilterLookupTableSize));
    if (lookupTable != nullptr)
        std::fill(lookupTable, lookupTable + lookupTableSize, 0.0f);
    else
        lookupTableSize = 0;
}

CubemapFilterProcessor::~CubemapFilterProcessor()
{
    if (lookupTable != nullptr)
        ZANTH_FREE(kMemTexture, lookupTable);
}

CubemapFilterCone ComputeCubemapFilterCone(int sourceSize, float coneAngle, float radiusScale, int maxRadius)
{
    const float texelAngle = std::atan2(1.0f, static_cast<float>(sourceSize)) * 57.295776f;
    CubemapFilterCone cone;
    cone.halfAngle = std::min(90.0f, std::max(texelAngle, coneAngle * 0.5f));
    cone.radius = static_cast<int>(std::ceil(cone.halfAngle / (texelAngle * radiusScale)));
    if (maxRadius > 0)
        cone.radius = std::min(cone.radius, maxRadius);
    cone.radius = std::max(cone.radius, 1);
    cone.threshold = std::cos(cone.halfAngle * 0.017453292f);
    return cone;
}

void CubemapFilterProcessor::Prepare(int kind, int sourceSize, float coneAngle, int fixupKind, float power)
{
    const CubemapFilterCone cone = ComputeCubemapFilterCone(sourceSize, coneAngle, 1.0f, 0);
    BuildFilterLookupTable(lookupTable, lookupTableSize, kind, cone.halfAngle, power);
    BuildCubemapDirectionTable(sourceSize, directionTable, fixupKind);
}

void BuildFilterLookupTable(float* table, int count, int kind, float halfAngle, float power)
{
    if (table == nullptr || count < 2)
        return;
    const double pi = 3.14159265358979323846;
    const float coneRadians = static_cast<float>(halfAngle * pi / 180.0);
    const double sigma = halfAngle * pi / 180.0 / 3.0;
    const float gaussianFactor = static_cast<float>(1.0 / (2.0 * sigma * sigma));
    for (int i = 0; i < count; ++i)
    {
        const float c = static_cast<float>(i) / static_cast<float>(count - 1);
        switch (kind)
        {
            case kCubemapFilterCone: table[i] = std::max(0.0f, (coneRadians - std::acos(c)) / coneRadians); break;
            case kCubemapFilterGaussian:
            {
                const float angle = std::acos(c);
                table[i] = std::exp(-(angle * angle) * gaussianFactor);
                break;
            }
            case kCubemapFilterCosinePowerTable: table[i] = std::pow(c, power); break;
            default: return;
        }
    }
}

bool BuildCubemapDirectionTable(int size, CubemapFaceImage* faces, int fixupKind)
{
    for (int face = 0; face < 6; ++face)
    {
        if (!faces[face].Init(size, size, 4, kMemTexture))
            return false;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                float* entry = faces[face].GetTexel(x, y);
                CubemapTexelToDirection(face, static_cast<float>(x), static_cast<float>(y), size, fixupKind, entry);
                entry[3] = CubemapTexelSolidAngle(static_cast<float>(x), static_cast<float>(y), size);
            }
    }
    return true;
}

void ClearFilterExtents(IntBox3* boxes)
{
    for (int face = 0; face < 6; ++face)
        boxes[face].Clear();
}

namespace
{
void ClampToFace(IntBox3& box, int last)
{
    box.ClampMin(0, 0, 0);
    box.ClampMax(last, last, 0);
}
}

void CubemapFilterExtents(const float* direction, int sourceSize, int radius, IntBox3* boxes)
{
    const int last = sourceSize - 1;
    const CubemapTexel centre = CubemapDirectionToTexel(direction, sourceSize);
    IntBox3& own = boxes[centre.face];
    own.Augment(centre.x - radius, centre.y - radius, 0);
    own.Augment(centre.x + radius, centre.y + radius, 0);
    ClampToFace(own, last);

    // Edges in the order of the neighbour table: left, right, top, bottom.
    const int overflow[4] = {radius - centre.x, centre.x + radius - last, radius - centre.y, centre.y + radius - last};
    const int spanMin[4] = {own.minY, own.minY, own.minX, own.minX};
    const int spanMax[4] = {own.maxY, own.maxY, own.maxX, own.maxX};
    for (int edge = 0; edge < 4; ++edge)
    {
        const int band = overflow[edge];
        if (band <= 0)
            continue;
        const CubemapEdgeNeighbour& neighbour = kCubemapEdgeNeighbours[centre.face][edge];
        int s0 = spanMin[edge];
        int s1 = spanMax[edge];
        // Edges of equal number, or left meeting bottom and right meeting top, run the opposite way.
        if (neighbour.edge == edge || neighbour.edge + edge == 3)
        {
            s0 = last - s0;
            s1 = last - s1;
        }
        IntBox3& box = boxes[neighbour.face];
        switch (neighbour.edge)
        {
            case 0:
                box.Augment(0, s0, 0);
                box.Augment(band, s1, 0);
                break;
            case 1:
                box.Augment(last - band, s0, 0);
                box.Augment(last, s1, 0);
                break;
            case 2:
                box.Augment(s0, 0, 0);
                box.Augment(s1, band, 0);
                break;
            default:
                box.Augment(s0, last - band, 0);
                box.Augment(s1, last, 0);
                break;
        }
        ClampToFace(box, last);
        if (band > sourceSize)
        {
            IntBox3& opposite = boxes[centre.face ^ 1];
            opposite.Augment(0, 0, 0);
            opposite.Augment(last, last, 0);
            ClampToFace(opposite, last);
        }
    }
}

void CubemapFilterTexel(const float* direction, float threshold, const IntBox3* boxes,
                        const CubemapFilterProcessor& processor, const CubemapFaceImage* source, float* output,
                        int kind, bool solidAngleWeighting, float power)
{
    const int channels = source[0].channelCount;
    double sums[kCubemapFilterMaxChannels] = {};
    double total = 0.0;
    const float tableScale = static_cast<float>(processor.lookupTableSize - 1);
    const float dx = direction[0], dy = direction[1], dz = direction[2];
    for (int face = 0; face < 6; ++face)
    {
        const IntBox3& box = boxes[face];
        if (box.IsEmpty())
            continue;
        const CubemapFaceImage& table = processor.directionTable[face];
        const CubemapFaceImage& image = source[face];
        for (int y = box.minY; y <= box.maxY; ++y)
            for (int x = box.minX; x <= box.maxX; ++x)
            {
                const float* entry = table.GetTexel(x, y);
                const float c = entry[0] * dx + entry[1] * dy + entry[2] * dz;
                if (c < threshold)
                    continue;
                const float base = solidAngleWeighting ? entry[3] : 1.0f;
                float weight;
                switch (kind)
                {
                    case kCubemapFilterCone:
                    case kCubemapFilterGaussian:
                    case kCubemapFilterCosinePowerTable:
                        weight = base * processor.lookupTable[std::max(0, static_cast<int>(tableScale * c))];
                        break;
                    case kCubemapFilterCosine: weight = c > 0.0f ? base * c : 0.0f; break;
                    case kCubemapFilterSpecularPower:
                        if (c <= 0.0f)
                            continue;
                        weight = entry[3] * std::pow(c, power);
                        break;
                    default: weight = base; break;
                }
                const float* texel = image.GetTexel(x, y);
                for (int ch = 0; ch < channels; ++ch)
                    sums[ch] += static_cast<double>(texel[ch] * weight);
                total += weight;
            }
    }
    if (total == 0.0)
    {
        const float* nearest = CubemapTexelForDirection(direction, source);
        for (int ch = 0; ch < channels; ++ch)
            output[ch] = nearest[ch];
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
        output[ch] = static_cast<float>(sums[ch] / total);
}

void CubemapFilterRows(const CubemapFaceImage* source, CubemapFaceImage& destination, int face, int firstRow,
                       int endRow, int radius, int kind, float threshold, bool solidAngleWeighting, float power,
                       int fixupKind, const CubemapFilterProcessor& processor)
{
    const int size = destination.width;
    const int sourceSize = source[0].width;
    IntBox3 boxes[6];
    float direction[3];
    for (int y = firstRow; y < endRow; ++y)
        for (int x = 0; x < size; ++x)
        {
            CubemapTexelToDirection(face, static_cast<float>(x), static_cast<float>(y), size, fixupKind, direction);
            ClearFilterExtents(boxes);
            CubemapFilterExtents(direction, sourceSize, radius, boxes);
            CubemapFilterTexel(direction, threshold, boxes, processor, source, destination.GetTexel(x, y), kind,
                               solidAngleWeighting, power);
        }
}

int SplitCubemapFilterRows(int rowCount, CubemapFilterRowRange* ranges)
{
    if (rowCount <= 0)
        return 0;
    if (rowCount < 64)
    {
        for (int i = 0; i < rowCount; ++i)
            ranges[i] = {i, i + 1};
        return rowCount;
    }
    const int rowsPerJob = rowCount / 64;
    int row = 0;
    for (int i = 0; i < 64; ++i)
    {
        const int rows = i == 0 ? rowCount - 63 * rowsPerJob : rowsPerJob;
        ranges[i] = {row, row + rows};
        row += rows;
    }
    return 64;
}

namespace
{
struct FilterJobParameters
{
    const CubemapFaceImage* source;
    CubemapFaceImage* destination;
    int radius;
    float threshold;
    int kind;
    bool solidAngleWeighting;
    float power;
    int fixupKind;
    const CubemapFilterProcessor* processor;
};

struct FilterFaceJobs
{
    const FilterJobParameters* parameters;
    int face;
    CubemapFilterRowRange ranges[64];
};

void FilterRowsJob(void* userData, uint32_t index)
{
    const FilterFaceJobs& jobs = *static_cast<const FilterFaceJobs*>(userData);
    const FilterJobParameters& p = *jobs.parameters;
    CubemapFilterRows(p.source, p.destination[jobs.face], jobs.face, jobs.ranges[index].firstRow,
                      jobs.ranges[index].endRow, p.radius, p.kind, p.threshold, p.solidAngleWeighting, p.power,
                      p.fixupKind, *p.processor);
}

// The six-face pass: each face's row jobs finish before the next face starts, so the progress
// callback always reports finished faces.
void FilterFacesOnJobs(const FilterJobParameters& parameters, const CubemapFilterProgress& progress)
{
    FilterFaceJobs jobs;
    jobs.parameters = &parameters;
    for (int face = 0; face < 6; ++face)
    {
        jobs.face = face;
        const int count = SplitCubemapFilterRows(parameters.destination[face].height, jobs.ranges);
        if (HasJobWorkerPool())
        {
            JobToken token;
            EnqueueJobForEach(token, FilterRowsJob, &jobs, static_cast<uint32_t>(count));
            WaitJobToken(token);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                FilterRowsJob(&jobs, static_cast<uint32_t>(i));
        }
        if (progress.callback != nullptr)
            progress.callback(progress.start + static_cast<float>(face + 1) / 6.0f * (progress.end - progress.start),
                              progress.userData);
    }
}

// Six square faces of one size and channel count, with pixels.
bool IsUniformCube(const CubemapFaceImage* faces, int minChannels, int maxChannels)
{
    const int size = faces[0].width;
    const int channels = faces[0].channelCount;
    if (size <= 0 || channels < minChannels || channels > maxChannels)
        return false;
    for (int face = 0; face < 6; ++face)
        if (faces[face].width != size || faces[face].height != size || faces[face].channelCount != channels ||
            faces[face].data == nullptr)
            return false;
    return true;
}

bool DirectionTableFits(const CubemapFilterProcessor& processor, int size)
{
    if (processor.lookupTable == nullptr)
        return false;
    for (int face = 0; face < 6; ++face)
        if (processor.directionTable[face].width != size || processor.directionTable[face].height != size ||
            processor.directionTable[face].channelCount != 4)
            return false;
    return true;
}

bool CubesMatch(const CubemapFaceImage* source, const CubemapFaceImage* destination)
{
    return IsUniformCube(source, 1, kCubemapFilterMaxChannels) &&
           IsUniformCube(destination, 1, kCubemapFilterMaxChannels) &&
           source[0].channelCount == destination[0].channelCount;
}
}

bool FilterCubeSurfaces(const CubemapFaceImage* source, CubemapFaceImage* destination, float coneAngle, int kind,
                        bool solidAngleWeighting, float power, int fixupKind, int maxRadius, float radiusScale,
                        const CubemapFilterProcessor& processor, const CubemapFilterProgress& progress)
{
    if (!CubesMatch(source, destination) || !DirectionTableFits(processor, source[0].width))
        return false;
    const CubemapFilterCone cone = ComputeCubemapFilterCone(source[0].width, coneAngle, radiusScale, maxRadius);
    const FilterJobParameters parameters = {source, destination, cone.radius,         cone.threshold, kind,
                                            solidAngleWeighting, power,   fixupKind, &processor};
    FilterFacesOnJobs(parameters, progress);
    return true;
}

CubemapMipLevelFilter ComputeCubemapMipLevelFilter(const CubemapMipFilterSettings& settings, int level, float exponent)
{
    const float value = settings.levelValues[level];
    CubemapMipLevelFilter filter;
    if (settings.kind == kCubemapFilterSpecularPower)
    {
        filter.coneAngle = 180.0f;
        filter.power = std::min(value, 4096.0f);
    }
    else
    {
        filter.coneAngle = value;
        const float rho = std::pow(value / 180.0f, 1.0f / exponent);
        filter.power = 2.0f / (rho * rho * rho * rho) - 2.0f;
    }
    filter.fixupKind = level >= settings.firstFixupLevel ? settings.fixupKind : kCubemapNoFixup;
    return filter;
}

bool FilterCubemapMipChain(const CubemapFaceImage* sourceLevels, CubemapFaceImage* destinationLevels, int levelCount,
                           const CubemapMipFilterSettings& settings, float exponent)
{
    if (levelCount <= 0 || levelCount > kCubemapMipFilterMaxLevels)
        return false;
    // Every level is checked before anything is written, so a bad chain leaves the destination whole.
    for (int level = 0; level < levelCount; ++level)
    {
        if (!CubesMatch(sourceLevels + 6 * level, destinationLevels + 6 * level))
            return false;
        if (level == 0 ? destinationLevels[0].width != sourceLevels[0].width
                       : sourceLevels[6 * level].channelCount != sourceLevels[0].channelCount)
            return false;
    }

    CubemapFilterProcessor processor;
    if (processor.lookupTable == nullptr)
        return false;
    for (int level = 0; level < levelCount; ++level)
    {
        const CubemapMipLevelFilter filter = ComputeCubemapMipLevelFilter(settings, level, exponent);
        CubemapFaceImage* destination = destinationLevels + 6 * level;
        if (level == 0)
        {
            // Four floats per texel is one format-6 pixel, so the blit moves the floats unchanged.
            const int channels = sourceLevels[0].channelCount;
            for (int face = 0; face < 6; ++face)
            {
                const CubemapFaceImage& from = sourceLevels[face];
                CubemapFaceImage& to = destination[face];
                if (channels == 4)
                {
                    const ImageView source(from.width, from.height, from.width * 16, kTexFormatARGBFloat, from.data);
                    const ImageView target(to.width, to.height, to.width * 16, kTexFormatARGBFloat, to.data);
                    ImageView::Blit(target, source, kImageBlitBilinear);
                }
                else
                    std::memcpy(to.data, from.data, sizeof(float) * from.width * from.height * channels);
            }
            continue;
        }
        const CubemapFaceImage* source = sourceLevels + 6 * (level - 1);
        const int sourceSize = source[0].width;
        const CubemapFilterCone cone =
            ComputeCubemapFilterCone(sourceSize, filter.coneAngle, settings.radiusScale, settings.maxRadius);
        BuildFilterLookupTable(processor.lookupTable, processor.lookupTableSize, settings.kind, cone.halfAngle,
                               filter.power);
        if (!BuildCubemapDirectionTable(sourceSize, processor.directionTable, filter.fixupKind))
            return false;
        const FilterJobParameters parameters = {source,      destination,         cone.radius, cone.threshold,
                                                settings.kind, settings.solidAngleWeighting, filter.power,
                                                filter.fixupKind, &processor};
        CubemapFilterProgress progress;
        progress.callback = settings.progressCallback;
        progress.userData = settings.userData;
        progress.start = static_cast<float>(level) / static_cast<float>(levelCount);
        progress.end = static_cast<float>(level + 1) / static_cast<float>(levelCount);
        FilterFacesOnJobs(parameters, progress);
        CubemapFixupEdges(destination, filter.fixupKind, settings.fixupWidth);
    }
    return true;
}

void EvaluateSHBasis25(const float* direction, double* b)
{
    const double x = direction[0], y = direction[1], z = direction[2];
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    b[0] = 0.28209479177387814;
    b[1] = -0.9772050238058398 * 0.5 * y;
    b[2] = 0.9772050238058398 * 0.5 * z;
    b[3] = -0.9772050238058398 * 0.5 * x;
    b[4] = 2.1850968611841584 * 0.5 * x * y;
    b[5] = -2.1850968611841584 * 0.5 * y * z;
    b[6] = 1.2615662610100802 * 0.25 * (3.0 * z2 - 1.0);
    b[7] = -2.1850968611841584 * 0.5 * x * z;
    b[8] = 2.1850968611841584 * 0.25 * (x2 - y2);
    b[9] = 2.360174359706574 * 0.25 * (y2 * y - 3.0 * x2 * y);
    b[10] = 5.781222885281108 * 0.5 * x * y * z;
    b[11] = -1.828183197857863 * 0.25 * y * (5.0 * z2 - 1.0);
    b[12] = 1.4927053303604616 * 0.25 * z * (5.0 * z2 - 3.0);
    b[13] = -1.828183197857863 * 0.25 * x * (5.0 * z2 - 1.0);
    b[14] = 5.781222885281108 * 0.25 * z * (x2 - y2);
    b[15] = -2.360174359706574 * 0.25 * (x2 * x - 3.0 * x * y2);
    b[16] = 10.013371767186818 * 0.25 * x * y * (x2 - y2);
    b[17] = -7.080523079119722 * 0.25 * z * (3.0 * x2 * y - y2 * y);
    b[18] = 3.7846987830302403 * 0.25 * x * y * (7.0 * z2 - 1.0);
    b[19] = -2.676186174229157 * 0.25 * y * z * (7.0 * z2 - 3.0);
    b[20] = 3.0 * (35.0 * z2 * z2 - 30.0 * z2 + 3.0) / 28.359261614488254;
    b[21] = -2.676186174229157 * 0.25 * x * z * (7.0 * z2 - 3.0);
    b[22] = 3.7846987830302403 * 0.125 * (x2 - y2) * (7.0 * z2 - 1.0);
    b[23] = -7.080523079119722 * 0.25 * z * (x2 * x - 3.0 * x * y2);
    b[24] = 10.013371767186818 * 0.0625 * (x2 * x2 - 6.0 * x2 * y2 + y2 * y2);
}

bool FilterCubemapSHIrradiance(const CubemapFaceImage* source, CubemapFaceImage* destination,
                               bool solidAngleWeighting, int fixupKind, CubemapFilterProcessor& processor)
{
    if (!IsUniformCube(source, 3, 4) || !IsUniformCube(destination, 3, 4))
        return false;
    const int sourceSize = source[0].width;
    const int sourceChannels = source[0].channelCount;
    if (!BuildCubemapDirectionTable(sourceSize, processor.directionTable, fixupKind))
        return false;

    double coefficients[4][25] = {};
    double total = 0.0;
    double basis[25];
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < sourceSize; ++y)
            for (int x = 0; x < sourceSize; ++x)
            {
                const float* entry = processor.directionTable[face].GetTexel(x, y);
                const float* texel = source[face].GetTexel(x, y);
                const double weight = solidAngleWeighting ? entry[3] : 1.0;
                EvaluateSHBasis25(entry, basis);
                const double r = texel[0] * weight, g = texel[1] * weight, bl = texel[2] * weight;
                const double a = (sourceChannels > 3 ? texel[3] : 1.0f) * weight;
                for (int k = 0; k < 25; ++k)
                {
                    coefficients[0][k] += basis[k] * r;
                    coefficients[1][k] += basis[k] * g;
                    coefficients[2][k] += basis[k] * bl;
                    coefficients[3][k] += basis[k] * a;
                }
                total += weight;
            }
    const double normalization = 12.566370614359172 / total;
    for (double(&channel)[25] : coefficients)
        for (double& c : channel)
            c *= normalization;

    // Convolution with the clamped cosine, band by band; band 3 vanishes.
    static const double kBandWeights[25] = {1.0,        2.0 / 3.0,  2.0 / 3.0,  2.0 / 3.0,  0.25,       0.25,
                                            0.25,       0.25,       0.25,       0.0,        0.0,        0.0,
                                            0.0,        0.0,        0.0,        0.0,        -1.0 / 24.0, -1.0 / 24.0,
                                            -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0, -1.0 / 24.0,
                                            -1.0 / 24.0};
    const int size = destination[0].width;
    const int channels = destination[0].channelCount;
    if (!BuildCubemapDirectionTable(size, processor.directionTable, fixupKind))
        return false;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                EvaluateSHBasis25(processor.directionTable[face].GetTexel(x, y), basis);
                float sums[4] = {};
                for (int ch = 0; ch < 4; ++ch)
                    for (int k = 0; k < 25; ++k)
                        sums[ch] += static_cast<float>(coefficients[ch][k] * basis[k] * kBandWeights[k]);
                float* out = destination[face].GetTexel(x, y);
                for (int ch = 0; ch < channels; ++ch)
                    out[ch] = sums[ch];
            }
    return true;
}
