#pragma once
// CrunchWriter: lays out crunched texture data in the project's container (Platform/Crunch/
// CrunchContainer.h), for tests, benchmarks and sample data folders. The blocks come from the
// engine's own run-time DXT compression (CompressImageDXT), so what the unpacking returns can be
// compared with what compressing the same pixels gives. One thread per call.

#include <cstdint>
#include <vector>

// The faces' RGBA32 pixels: facePixels[f] holds face f's full chain of `levels` levels, level 0
// first, each level max(1, width >> l) x max(1, height >> l) pixels with rows of 4 bytes a pixel,
// one level right after another. DXT5 blocks when dxt5 is set, else DXT1.
std::vector<uint8_t> WriteCrunchFromRGBA(uint32_t width, uint32_t height, uint32_t levels, bool dxt5,
                                         const std::vector<const uint8_t*>& facePixels);

// A container around prepared block data (any format code, any counts), laid out level after level
// and face after face as the container says. Nothing is checked: tests damage containers this way.
std::vector<uint8_t> WriteCrunchContainer(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, uint32_t formatCode,
                                          const std::vector<uint8_t>& blocks);

// The DXT blocks CompressImageDXT gives for each level of one face, in the same order, for
// comparisons.
std::vector<uint8_t> CompressFaceChain(uint32_t width, uint32_t height, uint32_t levels, bool dxt5, const uint8_t* pixels);
