#pragma once
// The noise module's preview image: its field drawn as grey, computed in batches of rows that run
// as one job group (NoiseModule::GeneratePreviewTexture forks and waits for them).

#include <cstdint>

class NoiseModule;
struct ColorRGBA;

inline constexpr uint32_t kNoisePreviewBatchRows = 12;

// One batch: rows [firstRow, min(firstRow + kNoisePreviewBatchRows, height)) of a width x height
// image, row after row, of dimension 1..3.
struct NoisePreviewJobData
{
    const NoiseModule* module;
    uint32_t firstRow;
    uint32_t width;
    uint32_t height;
    ColorRGBA* pixels;
    int32_t dimension;
};

// The number of batches a height needs.
inline uint32_t CountNoisePreviewBatches(uint32_t height)
{
    return (height + kNoisePreviewBatchRows - 1) / kNoisePreviewBatchRows;
}

// Writes the batch's pixels: (b, b, b, 1) with b the field's derivative along x scaled by the
// strength scalar of the pixel's strip (x, y and z side by side with separate axes), remapped when
// remapping is on, mapped from -1..1 onto 0..1. Columns at or past the width are never written.
void NoisePreviewJob(void* jobData);
