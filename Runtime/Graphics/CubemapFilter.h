#pragma once
// CPU prefiltering of float cube maps: each output texel becomes the weighted mean of the source
// texels inside a cone around its direction, with the weight shaped by a selectable kernel. One
// cube level on worker jobs, a whole mip chain with a blur growing per level, and diffuse
// irradiance through a 25-term harmonic basis. Cubes are six CubemapFaceImage records in face
// order; the drivers take sizes and channel counts from face 0 and refuse cubes that disagree.

#include "Runtime/Graphics/Image/CubemapEdgeFixup.h"

#include <cstdint>

// An integer box of filter extents; the filter uses x and y and keeps z at 0..0.
struct IntBox3
{
    int32_t minX, minY, minZ;
    int32_t maxX, maxY, maxZ;

    void Clear();
    bool IsEmpty() const { return minX > maxX || minY > maxY || minZ > maxZ; }
    void Augment(int32_t x, int32_t y, int32_t z);
    void ClampMin(int32_t x, int32_t y, int32_t z);
    void ClampMax(int32_t x, int32_t y, int32_t z);
};

enum CubemapFilterKind
{
    kCubemapFilterUniform = 0,
    kCubemapFilterCone = 1,
    kCubemapFilterCosine = 2,
    kCubemapFilterGaussian = 3,
    kCubemapFilterSpecularPower = 4,
    kCubemapFilterCosinePowerTable = 5,
};

enum
{
    kCubemapFilterLookupTableSize = 4096,
    // Per-channel sums live on the stack; float cubes carry at most RGBA.
    kCubemapFilterMaxChannels = 4,
    kCubemapMipFilterMaxLevels = 16,
};

// The read-only state one filtering pass shares between its jobs: per source texel its unit
// direction and solid angle, and the kernel weight as a function of the cosine to the centre.
// Must not be prepared again while jobs run on it.
struct CubemapFilterProcessor
{
    CubemapFaceImage directionTable[6];
    float* lookupTable;
    int32_t lookupTableSize;

    CubemapFilterProcessor();
    ~CubemapFilterProcessor();
    CubemapFilterProcessor(const CubemapFilterProcessor&) = delete;
    CubemapFilterProcessor& operator=(const CubemapFilterProcessor&) = delete;

    void Prepare(int kind, int sourceSize, float coneAngle, int fixupKind, float power);
};

// The cone one source size and cone angle (degrees) give: the half angle, never below one texel's
// angle nor above 90 degrees, the radius in source texels that covers it, and the cosine threshold.
struct CubemapFilterCone
{
    float halfAngle;
    int radius;
    float threshold;
};
CubemapFilterCone ComputeCubemapFilterCone(int sourceSize, float coneAngle, float radiusScale, int maxRadius);

// Kernel weight by cosine, entry i at cosine i / (count - 1), for the cone, Gaussian and cosine-power
// kinds; other kinds leave the table as it is.
void BuildFilterLookupTable(float* table, int count, int kind, float halfAngle, float power);
// Re-initialises the six faces as size x size x 4: direction in channels 0-2, solid angle in 3.
// False when the memory is not there.
bool BuildCubemapDirectionTable(int size, CubemapFaceImage* faces, int fixupKind);

void ClearFilterExtents(IntBox3* boxes);
// Grows the six boxes by the source texels that can lie within radius texels of the direction:
// the square around it on its own face, the bands it spills into across each edge, and the whole
// opposite face when it spills past a full face.
void CubemapFilterExtents(const float* direction, int sourceSize, int radius, IntBox3* boxes);
// The weighted mean of the source texels inside the boxes whose cosine reaches the threshold,
// written to output (source channel count); the nearest source texel when nothing weighs.
void CubemapFilterTexel(const float* direction, float threshold, const IntBox3* boxes,
                        const CubemapFilterProcessor& processor, const CubemapFaceImage* source, float* output,
                        int kind, bool solidAngleWeighting, float power);
void CubemapFilterRows(const CubemapFaceImage* source, CubemapFaceImage& destination, int face, int firstRow,
                       int endRow, int radius, int kind, float threshold, bool solidAngleWeighting, float power,
                       int fixupKind, const CubemapFilterProcessor& processor);

// One face's rows cut into jobs: 64 for 64 rows or more (the first takes the remainder), else one
// row each. Returns the job count and writes [first, end) pairs.
struct CubemapFilterRowRange
{
    int firstRow;
    int endRow;
};
int SplitCubemapFilterRows(int rowCount, CubemapFilterRowRange* ranges);

typedef void (*CubemapFilterProgressCallback)(float progress, void* userData);
struct CubemapFilterProgress
{
    CubemapFilterProgressCallback callback = nullptr;
    void* userData = nullptr;
    float start = 0.0f;
    float end = 1.0f;
};

// Filters one cube level face by face on the main job pool (inline when there is none). The
// processor must be prepared for the source size. False, with nothing written, for cubes whose
// faces differ in size or channels, or that do not match each other or the processor.
bool FilterCubeSurfaces(const CubemapFaceImage* source, CubemapFaceImage* destination, float coneAngle, int kind,
                        bool solidAngleWeighting, float power, int fixupKind, int maxRadius, float radiusScale,
                        const CubemapFilterProcessor& processor, const CubemapFilterProgress& progress);

struct CubemapMipFilterSettings
{
    int32_t kind = kCubemapFilterCone;
    // Per level: the cone angle in degrees, or for the specular-power kind the power.
    float levelValues[kCubemapMipFilterMaxLevels] = {};
    int32_t fixupKind = kCubemapNoFixup;
    int32_t fixupWidth = 0;
    int32_t firstFixupLevel = 0;
    int32_t maxRadius = 0;
    float radiusScale = 1.0f;
    bool solidAngleWeighting = false;
    CubemapFilterProgressCallback progressCallback = nullptr;
    void* userData = nullptr;
};

struct CubemapMipLevelFilter
{
    float coneAngle;
    float power;
    int fixupKind;
};
CubemapMipLevelFilter ComputeCubemapMipLevelFilter(const CubemapMipFilterSettings& settings, int level, float exponent);

// Level i of the destination from source level i - 1, level 0 copied; each level consecutive six
// faces, each half the size of the one before. False, with nothing written, when the levels do not
// fit (fewer than two sizes, faces unequal, channel counts differing, more levels than values).
bool FilterCubemapMipChain(const CubemapFaceImage* sourceLevels, CubemapFaceImage* destinationLevels, int levelCount,
                           const CubemapMipFilterSettings& settings, float exponent);

// The harmonic basis, bands 0-4, at a unit direction.
void EvaluateSHBasis25(const float* direction, double* basis);
// Diffuse irradiance of the source projected through the basis and evaluated per destination
// texel. The processor's direction table is rebuilt for both sizes. Source and destination need 3
// or 4 channels; false, with nothing written, otherwise.
bool FilterCubemapSHIrradiance(const CubemapFaceImage* source, CubemapFaceImage* destination,
                               bool solidAngleWeighting, int fixupKind, CubemapFilterProcessor& processor);
