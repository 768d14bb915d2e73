#pragma once
// The project's procedural-texture kit: a linker that turns packages of graphs into one linked
// program, and an engine that evaluates the outputs of a linked program into pixel buffers. The
// procedural materials (Runtime/ProceduralMaterial) are its only user and this is the only header
// they see. It reads only its own containers (ProceduralKitFormat.h), which the package writer
// (Tools/ProceduralPackageWriter) makes; packages of any other tool never link.
//
// Every operation answers kOk (0) or one of the Result codes below; an operation that makes an
// object answers it through its out argument, which stays null on failure.
//
// Threads: context set-up and release, and handle releases, may run on any one thread at a time;
// every other call runs on the one thread the engine dedicates to generation, and callbacks run on
// the thread of the call that causes them. Nothing here locks.
//
// Memory: the linker allocates under the "Substance" label of the memory manager. The engine
// context's record comes from the memory manager under the same label; everything an engine handle
// holds (the program, its inputs, node results and output buffers) comes through callbacks 5 and 6,
// which must be set before the first substanceHandleInit.
//
// What every pixel is. A graph evaluates at W x H texels, W = 2^a and H = 2^b for the value (a, b)
// of its input named "$outputsize" (type 8), each clamped to 0-12; (8, 8) without such an input.
// Pixel (x, y) has x in [0, W), y in [0, H), row 0 first in every buffer. A node's result is a
// grey value or an RGBA colour per pixel, in float; a grey value g reads as (g, g, g, 1). The
// formulas, with every operation in single precision in the order written:
//   constant colour   the four parameters.
//   input colour      the input's value; a float3 input gives alpha 1.
//   uniform           grey: the float input's value.
//   checker           cx = x * tiles / W, cy = y * tiles / H (integer divisions); the first operand
//                     where cx + cy is even, else the second; grey when both operands are grey.
//   value noise       grey. For octave k = 0, 1, ...: c = cells x 2^k, n = (2x + 1) c, d = 2W,
//                     i = n / d, tx = (float)(n % d) / (float)d, sx = tx tx (3 - 2 tx); j, ty, sy
//                     the same along y with H; the lattice value L(p, q) = (Hash(seed, p % c,
//                     q % c, k) >> 8) x (1 / 16777216); top = L(i, j) + (L(i+1, j) - L(i, j)) sx,
//                     bottom = L(i, j+1) + (L(i+1, j+1) - L(i, j+1)) sx, v = top + (bottom - top)
//                     sy. The result is sum(a_k v_k) / sum(a_k), a_0 = 1, a_k+1 = a_k x 0.5, both
//                     sums taken in octave order. The seed is the int1 input's value and Hash (all
//                     32-bit unsigned, wrapping) is h = seed x 0x9E3779B1 ^ p x 0x85EBCA77 ^
//                     q x 0xC2B2AE3D ^ k x 0x27D4EB2F, then h ^= h >> 16, h x= 0x85EBCA6B,
//                     h ^= h >> 13, h x= 0xC2B2AE35, h ^= h >> 16.
//   gradient          grey: (float)(2x + 1) / (float)(2W) along x, (float)(2y + 1) / (float)(2H)
//                     along y.
//   blend             first + (second - first) x m per channel, m the mask's red (its grey); grey
//                     when both are grey.
//   levels            per colour channel (alpha unchanged) t = (v - inLow) / (inHigh - inLow)
//                     clamped to [0, 1], then outLow + (outHigh - outLow) t.
//   height to normal  h the height's red; dx = (h(x+1) - h(x-1)) strength, dy = (h(y+1) -
//                     h(y-1)) strength with neighbours wrapping round; nx = -dx, ny = -dy,
//                     len = sqrt(nx nx + ny ny + 1); (nx / len 0.5 + 0.5, ny / len 0.5 + 0.5,
//                     1 / len 0.5 + 0.5, 1).
//   image input       the image the engine handed over (callback 9), nearest texel
//                     (x iw / W, y ih / H), 8-bit samples / 255, 16-bit ones / 65535, alpha 1 for
//                     RGB and grey images, grey repeated; (0, 0, 0, 0) without an image.
//   channel split     grey: the operand's channel.
//   channel merge     (red source's channel, green's, blue's, alpha's).
// An output byte is q(v) = 0 for v <= 0 or NaN, 255 for v >= 1, else (uint8)(v x 255 + 0.5); an
// output's channel slot i takes its source's channel through the levels lo + (hi - lo) v when its
// levels flag is set. Mip level m+1 of an RGBA8 output is the box filter of level m: each byte is
// (a + b + c + d + 2) / 4 of the 2 x 2 block at (2x, 2y), a side of 1 repeating its texel. DXT
// outputs compress each level in 4 x 4 blocks (see CompressDXTBlock in ProceduralKitNodes.cpp):
// colour end points the per-channel maximum and minimum in RGB565, each texel the nearest of the
// four palette colours (lowest index on a tie), DXT5 alpha the same over the eight-value ramp.

#include <cstddef>
#include <cstdint>

namespace ProceduralKit
{
enum Result : int32_t
{
    kOk = 0,
    // A null pointer, an unknown callback kind, selection kind or interface version.
    kErrorInvalidArgument = 1,
    // Push: the bytes are not a valid package (magic, version, a count, length or index that does
    // not fit, an unknown type or op, a wrong operand or parameter count, a cycle).
    kErrorInvalidPackage = 2,
    // Handle init: the bytes are not a valid program.
    kErrorInvalidProgram = 3,
    // An input or output UID the handle does not have.
    kErrorUnknownUID = 4,
    // An input index the handle does not have.
    kErrorIndexOutOfRange = 5,
    // PushInput with a type other than the input's.
    kErrorTypeMismatch = 6,
    kErrorOutOfMemory = 7,
    // substanceHandleInit before callbacks 5 and 6 were set.
    kErrorNoAllocator = 8,
    // CreateOutput with a format the kit does not produce (it makes 0, 1 and 17).
    kErrorUnsupportedFormat = 9,
    // CreateOutput with a source that is not a direct output, a channel outside 0-3, non-finite
    // levels, a levels flag other than 0 and 1, or sources of different graphs.
    kErrorInvalidRecombination = 10,
    // Link with nothing pushed.
    kErrorNothingToLink = 11,
    // GrabOutput of an output that the last Start did not compute or that was grabbed already.
    kErrorNoOutput = 12,
    // SetConstantInput of an image input or of an input fixed already.
    kErrorNotConstant = 13,
};

// Input types: 0-3 float1-float4, 4 int1, 5 image, 8-10 int2-int4.
enum InputType : uint32_t
{
    kInputFloat1 = 0,
    kInputFloat2 = 1,
    kInputFloat3 = 2,
    kInputFloat4 = 3,
    kInputInteger1 = 4,
    kInputImage = 5,
    kInputInteger2 = 8,
    kInputInteger3 = 9,
    kInputInteger4 = 10,
};

// Pixel formats of outputs and of image inputs. Outputs are made in RGBA8, DXT1 or DXT5; image
// inputs may come as RGBA8, RGB8, L8 or their 16-bit forms.
enum PixelFormat : uint32_t
{
    kPixelRGBA8 = 0,
    kPixelDXT1 = 1,
    kPixelRGB8 = 8,
    kPixelL8 = 12,
    kPixelRGBA16 = 16,
    kPixelDXT5 = 17,
    kPixelRGB16 = 24,
    kPixelL16 = 28,
};

// Flags of PushInput and PushOutputs.
enum PushFlags : uint32_t
{
    kPushValue = 0,
    kPushOutputs = 2,
    // A hint that the value or outputs will change soon: checked and otherwise ignored.
    kPushHint = 0x800,
};

// Callback kinds of the engine context.
enum CallbackKind : uint32_t
{
    kCallbackOutputCompleted = 2,
    kCallbackMemoryBudget = 3,
    kCallbackMalloc = 5,
    kCallbackFree = 6,
    kCallbackInputImage = 9,
    // Accepted and never called.
    kCallbackReserved = 10,
};

// Linker selection kinds.
enum SelectKind : uint32_t
{
    Substance_Linker_Select_Select = 1,
    // With UID 0: forget the selection.
    Substance_Linker_Select_Clear = 2,
};

// Kinds of the linker's UID-changed callback.
enum UIDKind : uint32_t
{
    kUIDOutput = 0,
    kUIDInput = 1,
};

constexpr uint32_t kEngineInterfaceVersion = 0x10004;
constexpr uint32_t kLinkerInterfaceVersion = 0x10001;
// The engine target of the linker's programs: this kit's engine.
constexpr uint32_t kLinkerEngineTarget = 19;

struct SubstanceContext;
struct SubstanceKitHandle;
struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;

// The engine's processor and memory settings of one handle: 88 bytes, zero unless set. Byte i of
// cores is 9 when processor i may be used and 1 when not (the kit computes on the calling thread
// and reads the word only for its own record); the memory budget bounds the bytes of node results
// the handle keeps between two Starts, 0 for no bound.
struct SubstanceEngineResources
{
    uint8_t reserved0[4];
    uint8_t cores[32];
    uint8_t reserved1[32];
    uint32_t memoryBudget;
    uint8_t reserved2[16];
};
static_assert(sizeof(SubstanceEngineResources) == 88, "the resources record is 88 bytes");
static_assert(offsetof(SubstanceEngineResources, cores) == 4, "the cores start at byte 4");
static_assert(offsetof(SubstanceEngineResources, memoryBudget) == 68, "the budget sits at byte 68");

// One computed output as GrabOutput hands it over: the buffer (every mip level, level 0 first,
// rows top first) and its descriptor.
struct SubstanceOutputTexture
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t channelOrder;  // 0: R, G, B, A
    uint8_t mipCount;
};

// An image handed to the kit for an image input: the engine owns the record and its pixels, the
// kit keeps the record's address from PushInput and reads it during Start.
struct SubstanceTextureInput
{
    const void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t reserved;
    uint8_t channelOrder;
    uint8_t mipCount;
};

// What callback 9 asks for: the image record as the kit holds it, then the size and format wanted
// (the pixel format in the low byte of format, the channel order in its second byte).
struct SubstanceTextureInputRequest
{
    SubstanceTextureInput image;
    int32_t width;
    int32_t height;
    uint32_t format;
};

struct SubstanceInputDesc
{
    uint32_t uid;
    uint32_t type;
    uint32_t defaultValue[4];
    float minimum;
    float maximum;
};

struct SubstanceOutputDesc
{
    uint32_t uid;
    uint32_t usage;
    uint32_t pixelFormat;
    uint32_t mipCount;
};

// One channel of a recombined output: the source output's UID, its channel (0-3 red to alpha) and
// the level range that maps it (1 to 0 inverts).
struct ShuffleChannelSource
{
    uint32_t sourceUID;
    int32_t channel;
    float levelMinimum;
    float levelMaximum;
};
static_assert(sizeof(ShuffleChannelSource) == 16, "a channel source is 16 bytes");

// A recombined output: channel slots 0-3 (bytes 0-3 of each RGBA8 texel), then whether the levels
// apply (1) or not (0).
struct SubstanceRecombination
{
    ShuffleChannelSource channels[4];
    int32_t levels;
};
static_assert(sizeof(SubstanceRecombination) == 68, "a recombination request is 68 bytes");

// Callbacks of the engine context.
typedef void (*OutputCompletedCallback)(SubstanceKitHandle* handle, uint32_t outputIndex);
// Called once in a Start whose node results exceeded the budget, with the bytes they took; the
// results over the budget are then released.
typedef void (*MemoryBudgetCallback)(SubstanceKitHandle* handle, size_t bytesWanted);
typedef void* (*MallocCallback)(size_t bytes, size_t alignment);
typedef void (*FreeCallback)(void* block);
// userData is the context's; the engine fills the record it pushed for the input.
typedef void (*InputImageCallback)(SubstanceKitHandle* handle, void* userData, uint32_t inputIndex, uint32_t inputUID,
                                   SubstanceTextureInputRequest* request);
// Of the linker context: an input (kind 1) or output (kind 0) of the graph being pushed took a new
// UID because its own was in the handle already. userData is the linker handle.
typedef void (*UIDChangedCallback)(void* userData, uint32_t kind, uint32_t previousUID, uint32_t newUID);
typedef void (*CallbackFunction)();

namespace SubstanceEngine
{
// version must be kEngineInterfaceVersion; flags are reserved (0).
int32_t CreateContext(SubstanceContext** out, void* userData, uint32_t version, uint32_t flags);
// The function (cast to CallbackFunction) of a CallbackKind; null unsets it.
int32_t SetCallback(SubstanceContext* context, uint32_t kind, CallbackFunction function);
// Handles made on the context must be released first.
int32_t ReleaseContext(SubstanceContext* context);

// 0 with the description while the index exists (indices count the inputs the program offers;
// fixed inputs are not among them), else kErrorIndexOutOfRange.
int32_t GetInputDesc(SubstanceKitHandle* handle, uint32_t index, SubstanceInputDesc* out);
// Takes effect at the next Start. The two words after the handle and after the record are
// reserved (0).
int32_t SetMemoryBudget(SubstanceKitHandle* handle, uint32_t reserved, const SubstanceEngineResources* resources,
                        uint32_t reserved2, uint32_t reserved3);
// The value of input index for the next Start: four floats (types 0-3, as many read as the type
// has), four int32 (4, 8-10) or a SubstanceTextureInput* (5, null for none). A changed value
// makes the node results that depend on it stale; a pushed image always does.
int32_t PushInput(SubstanceKitHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value,
                  uint32_t reserved);
// Adds the outputs to those the next Start computes (kPushHint: checked, not added).
int32_t PushOutputs(SubstanceKitHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count, uint32_t reserved);
// Computes the pushed outputs in push order, each reaching callback 2 before Start returns, then
// forgets them; with none pushed it only applies the budget. Node results that are not stale are
// reused. kErrorOutOfMemory when a buffer cannot be had (the outputs before it were delivered).
int32_t Start(SubstanceKitHandle* handle, uint32_t reserved);
// Releases the outputs of the last Start that were not grabbed. Always kOk.
int32_t EndPass(SubstanceKitHandle* handle);
// For callback 2's arguments: the output's description.
int32_t GetOutputDesc(SubstanceKitHandle* handle, uint32_t outputIndex, SubstanceOutputDesc* out);
// The computed output's buffer and descriptor; the buffer then belongs to the caller, who frees it
// as callback 6 frees. The words around the UID are reserved (2 and 1).
int32_t GrabOutput(SubstanceKitHandle* handle, uint32_t reserved, uint32_t uid, uint32_t reserved2,
                   SubstanceOutputTexture* out);
// Always kOk; null does nothing.
int32_t ReleaseHandle(SubstanceKitHandle* handle);
}

// A handle from a linked program. size 0 takes the program's own byte size (a stored copy). The
// program is checked whole and copied: the bytes may be freed afterwards.
int32_t substanceHandleInit(SubstanceKitHandle** out, SubstanceContext* context, const void* data, size_t size,
                            uint32_t reserved);

namespace SubstanceLinker
{
// version must be kLinkerInterfaceVersion and target kLinkerEngineTarget.
int32_t CreateContext(SubstanceLinkerContext** out, uint32_t version, uint32_t target);
// Kind 4: a UIDChangedCallback.
int32_t SetCallback(SubstanceLinkerContext* context, uint32_t kind, CallbackFunction function);
int32_t CreateHandle(SubstanceLinkerHandle** out, SubstanceLinkerContext* context);
// A new output built channel by channel from direct outputs of one graph, in a format the kit
// makes (0, 1, 17) with mipCount levels (0 the full chain); its UID comes back in outUID. The
// word before the request is reserved (2).
int32_t CreateOutput(SubstanceLinkerHandle* handle, uint32_t* outUID, uint32_t format, uint32_t mipCount,
                     uint32_t reserved, const SubstanceRecombination* request);
// Fixes the input to the value (floats take the integers converted) and takes it out of the
// program's inputs.
int32_t SetConstantInput(SubstanceLinkerHandle* handle, uint32_t uid, const int32_t value[4]);
// Always kOk; null does nothing.
int32_t ReleaseHandle(SubstanceLinkerHandle* handle);
int32_t ReleaseContext(SubstanceLinkerContext* context);
}

// Checks the package whole and copies its graphs into the handle; the bytes may be freed
// afterwards. A UID that the handle holds already is renamed to one above every UID of its kind in
// the handle, and callback 4 reports each rename on the calling thread. On failure the handle is
// unchanged.
int32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t byteCount);
// Kind 2 with UID 0 forgets the selection; kind 1 adds an output.
int32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t uid);
// The program of everything pushed: every input of every graph (fixed ones apart), the outputs
// selected (all of them while nothing is) with the recombined outputs made from them, and the nodes
// those need, in topological order. The buffer belongs to the handle until its next link or its
// release.
int32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** outData, size_t* outSize);
}
