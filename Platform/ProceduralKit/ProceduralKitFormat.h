#pragma once
// The two containers of the procedural-texture kit, for the kit itself and the package writer
// (Tools/ProceduralPackageWriter); engine code sees only ProceduralKit.h. Both are little-endian
// and made of 32-bit words; a string is a word holding its byte length followed by its bytes, with
// no terminator and no padding.
//
// Package ("ZSBS"), what the linker reads:
//   "ZSBS", version (1), graph count
//   per graph: prototype name (string),
//     input count, per input: UID, name, label (strings), type (0-5 or 8-10), default (4 words:
//       floats for types 0-3, signed integers for 4 and 8-10, zero for 5), minimum, maximum
//       (floats), enum item count, per item value (int32) and text (string), visibleIf (string);
//     output count, per output: UID, usage, format (a pixel format of PixelFormat), mip count
//       (0 the full chain), node index;
//     node count, per node: op (NodeOp), operand count, the operands (indices into the graph's
//       node list, in any order but without cycles), parameter count, the parameter words.
//   The container ends with its last graph: trailing bytes make it invalid.
//
// Program ("ZSBL"), what the linker writes and the engine runs:
//   "ZSBL", version (1), byte size (of the whole program), input count, fixed input count,
//     segment count, node count, output count
//   inputs:       UID, type, default (4 words), minimum, maximum
//   fixed inputs: UID, type, value (4 words)
//   segments:     the input that gives the segment's size (an index into inputs then fixed
//                 inputs), or kNoInput for the default size
//   nodes, in topological order: op, segment, operand count, operands (indices of earlier nodes),
//     parameter count, parameters (input references are indices into inputs then fixed inputs)
//   outputs:      UID, usage, format, mip count, segment, four channel sources (node, channel,
//                 level minimum, level maximum), levels flag
// A segment is one pushed graph: its nodes and outputs share its size.
//
// Node parameters, by op (the words marked input are input UIDs in a package and input indices in
// a program; floats travel as their bits):
//   kNodeConstantColor  0 operands; red, green, blue, alpha (floats)
//   kNodeInputColor     0 operands; input (type 2 or 3)
//   kNodeUniform        0 operands; input (type 0)
//   kNodeChecker        2 operands (first, second); tiles per side (1-4096)
//   kNodeValueNoise     0 operands; seed input (type 4), cells per side (1-256), octaves (1-8),
//                       with cells x 2^(octaves - 1) at most 1024
//   kNodeGradient       0 operands; axis (0 along x, 1 along y)
//   kNodeBlend          3 operands (first, second, mask); none
//   kNodeLevels         1 operand; input low, input high (differing), output low, output high
//   kNodeHeightToNormal 1 operand (height); strength (float)
//   kNodeImageInput     0 operands; input (type 5), requested pixel format (0, 8, 12, 16, 24, 28)
//   kNodeChannelSplit   1 operand; channel (0-3)
//   kNodeChannelMerge   4 operands (red, green, blue, alpha sources); their channels (0-3 each)
// Every float parameter is finite.

#include <cstdint>

namespace ProceduralKit
{
constexpr char kPackageMagic[4] = {'Z', 'S', 'B', 'S'};
constexpr char kProgramMagic[4] = {'Z', 'S', 'B', 'L'};
constexpr uint32_t kPackageVersion = 1;
constexpr uint32_t kProgramVersion = 1;

// Program header: magic, version, byte size, then the five counts.
constexpr uint32_t kProgramHeaderWords = 8;
constexpr uint32_t kProgramByteSizeOffset = 8;

constexpr uint32_t kNoInput = 0xFFFFFFFFu;

enum NodeOp : uint32_t
{
    kNodeConstantColor = 1,
    kNodeInputColor = 2,
    kNodeUniform = 3,
    kNodeChecker = 4,
    kNodeValueNoise = 5,
    kNodeGradient = 6,
    kNodeBlend = 7,
    kNodeLevels = 8,
    kNodeHeightToNormal = 9,
    kNodeImageInput = 10,
    kNodeChannelSplit = 11,
    kNodeChannelMerge = 12,
    kNodeOpCount = 13,
};

// The fixed operand and parameter counts of each op, indexed by op (0 unused).
constexpr uint32_t kNodeOperandCounts[kNodeOpCount] = {0, 0, 0, 0, 2, 0, 0, 3, 1, 1, 0, 1, 4};
constexpr uint32_t kNodeParameterCounts[kNodeOpCount] = {0, 4, 1, 1, 1, 3, 1, 0, 4, 1, 2, 1, 4};

// The limits of the node parameters.
constexpr uint32_t kMaxCheckerTiles = 4096;
constexpr uint32_t kMaxNoiseCells = 256;
constexpr uint32_t kMaxNoiseOctaves = 8;
constexpr uint32_t kMaxNoiseFinestCells = 1024;

// The reserved input names the kit reads.
constexpr const char kOutputSizeInputName[] = "$outputsize";
}
