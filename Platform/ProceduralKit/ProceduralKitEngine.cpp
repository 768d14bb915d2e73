// The kit's engine: handles made from linked programs, the inputs pushed into them, and Start,
// which evaluates the nodes the pushed outputs need (reusing results that are still current),
// encodes each output and hands it over through callback 2. Every block a handle holds comes
// through the context's callbacks 5 and 6.
#include "Platform/ProceduralKit/ProceduralKitInternal.h"
#include "Runtime/Math/FloatUtilities.h"

using namespace ProceduralKit::Detail;

namespace ProceduralKit
{
struct SubstanceContext
{
    void* userData;
    OutputCompletedCallback outputCompleted;
    MemoryBudgetCallback memoryBudget;
    MallocCallback allocate;
    FreeCallback release;
    InputImageCallback inputImage;
    CallbackFunction reserved;
};

namespace EngineRecords
{
// Sides are 2^0 to 2^12 texels.
constexpr uint32_t kMaxSizeLog2 = 12;
constexpr uint32_t kDefaultSizeLog2 = 8;

struct EngineInput
{
    uint32_t uid;
    uint32_t type;
    uint32_t value[4];
    uint32_t defaultValue[4];
    float minimum;
    float maximum;
    const SubstanceTextureInput* image;
};

struct EngineNode
{
    uint32_t op;
    uint32_t segment;
    uint32_t operandCount;
    uint32_t operands[4];
    uint32_t parameters[4];
    // The result while it is held: values for width x height texels of `channels` floats.
    float* values;
    size_t bytes;
    uint32_t channels;
    uint32_t width;
    uint32_t height;
    // The held result matches the inputs as they are now.
    bool current;
    // Scratch mark of the walks over the nodes.
    bool marked;
    uint64_t lastUse;
};

struct EngineOutput
{
    uint32_t uid;
    uint32_t usage;
    uint32_t format;
    uint32_t mipCount;
    uint32_t segment;
    uint32_t nodes[4];
    uint32_t channels[4];
    float levelMinimum[4];
    float levelMaximum[4];
    int32_t levels;
};

struct ComputedOutput
{
    uint32_t outputIndex;
    SubstanceOutputTexture texture;
};

size_t AlignUp(size_t value)
{
    return (value + 15) & ~size_t(15);
}
} // namespace EngineRecords
using namespace EngineRecords;

struct SubstanceKitHandle
{
    SubstanceContext* context;
    void* block;
    uint32_t inputCount;
    uint32_t fixedCount;
    uint32_t segmentCount;
    uint32_t nodeCount;
    uint32_t outputCount;
    // Offered inputs, then fixed ones.
    EngineInput* inputs;
    // Per segment: the input giving its size, or kNoInput.
    uint32_t* segments;
    EngineNode* nodes;
    EngineOutput* outputs;
    uint32_t* pushed;
    uint32_t pushedCount;
    ComputedOutput* computed;
    uint32_t computedCount;
    SubstanceEngineResources resources;
    uint32_t budget;
    uint32_t pendingBudget;
    bool budgetPending;
    uint64_t startCount;
};

namespace
{
void* Allocate(SubstanceContext& context, size_t bytes)
{
    return context.allocate(bytes, 16);
}

void Release(SubstanceContext& context, void* block)
{
    if (block != nullptr)
        context.release(block);
}

bool ReadWords(WordReader& reader, uint32_t* words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!reader.Word(words[i]))
            return false;
    }
    return true;
}

// Fills the handle's tables from the program, checking every word; false when the program is not
// one this engine runs.
bool ReadProgramBody(WordReader& reader, SubstanceKitHandle& handle)
{
    const uint32_t combined = handle.inputCount + handle.fixedCount;
    for (uint32_t i = 0; i < combined; ++i)
    {
        EngineInput& input = handle.inputs[i];
        input = EngineInput{};
        const bool fixed = i >= handle.inputCount;
        if (!reader.Word(input.uid) || !reader.Word(input.type) || !IsInputType(input.type) ||
            !ReadWords(reader, input.defaultValue, 4))
            return false;
        if (fixed && input.type == kInputImage)
            return false;
        if (!fixed && (!reader.Float(input.minimum) || !reader.Float(input.maximum)))
            return false;
        memcpy(input.value, input.defaultValue, sizeof(input.value));
    }
    for (uint32_t s = 0; s < handle.segmentCount; ++s)
    {
        uint32_t& size = handle.segments[s];
        if (!reader.Word(size) || (size != kNoInput && (size >= combined || handle.inputs[size].type != kInputInteger2)))
            return false;
    }
    for (uint32_t n = 0; n < handle.nodeCount; ++n)
    {
        EngineNode& node = handle.nodes[n];
        node = EngineNode{};
        uint32_t parameterCount;
        if (!reader.Word(node.op) || node.op == 0 || node.op >= kNodeOpCount || !reader.Word(node.segment) ||
            node.segment >= handle.segmentCount || !reader.Word(node.operandCount) ||
            node.operandCount != kNodeOperandCounts[node.op])
            return false;
        for (uint32_t i = 0; i < node.operandCount; ++i)
        {
            // Operands come first and lie in the node's own segment, whose size they share.
            if (!reader.Word(node.operands[i]) || node.operands[i] >= n ||
                handle.nodes[node.operands[i]].segment != node.segment)
                return false;
        }
        if (!reader.Word(parameterCount) || parameterCount != kNodeParameterCounts[node.op] ||
            !ReadWords(reader, node.parameters, parameterCount))
            return false;
        const uint32_t inputParameter = NodeInputParameter(node.op);
        if (inputParameter != kNoInput && (node.parameters[inputParameter] >= combined ||
                                           !NodeAcceptsInputType(node.op, handle.inputs[node.parameters[inputParameter]].type)))
            return false;
        if (!NodeParametersValid(node.op, node.parameters))
            return false;
    }
    for (uint32_t o = 0; o < handle.outputCount; ++o)
    {
        EngineOutput& output = handle.outputs[o];
        if (!reader.Word(output.uid) || !reader.Word(output.usage) || !reader.Word(output.format) ||
            !IsOutputPixelFormat(output.format) || !reader.Word(output.mipCount) || !reader.Word(output.segment) ||
            output.segment >= handle.segmentCount)
            return false;
        for (uint32_t c = 0; c < 4; ++c)
        {
            if (!reader.Word(output.nodes[c]) || output.nodes[c] >= handle.nodeCount ||
                handle.nodes[output.nodes[c]].segment != output.segment || !reader.Word(output.channels[c]) ||
                output.channels[c] > 3 || !reader.Float(output.levelMinimum[c]) || !reader.Float(output.levelMaximum[c]) ||
                !IsFinite(output.levelMinimum[c]) || !IsFinite(output.levelMaximum[c]))
                return false;
        }
        uint32_t levels;
        if (!reader.Word(levels) || levels > 1)
            return false;
        output.levels = static_cast<int32_t>(levels);
    }
    return true;
}

void SegmentSize(const SubstanceKitHandle& handle, uint32_t segment, uint32_t& width, uint32_t& height)
{
    uint32_t log2[2] = {kDefaultSizeLog2, kDefaultSizeLog2};
    const uint32_t input = handle.segments[segment];
    if (input != kNoInput)
    {
        for (int axis = 0; axis < 2; ++axis)
        {
            const int32_t value = static_cast<int32_t>(handle.inputs[input].value[axis]);
            log2[axis] = value < 0 ? 0 : (value > int32_t(kMaxSizeLog2) ? kMaxSizeLog2 : uint32_t(value));
        }
    }
    width = 1u << log2[0];
    height = 1u << log2[1];
}

bool ReferencesInput(const EngineNode& node, uint32_t input)
{
    const uint32_t parameter = NodeInputParameter(node.op);
    return parameter != kNoInput && node.parameters[parameter] == input;
}

// Results that depend on the input, directly or through their operands or their segment's size,
// are no longer current.
void MarkDependentsStale(SubstanceKitHandle& handle, uint32_t input)
{
    for (uint32_t n = 0; n < handle.nodeCount; ++n)
    {
        EngineNode& node = handle.nodes[n];
        bool dirty = ReferencesInput(node, input) || handle.segments[node.segment] == input;
        for (uint32_t i = 0; i < node.operandCount && !dirty; ++i)
            dirty = handle.nodes[node.operands[i]].marked;
        node.marked = dirty;
        if (dirty)
            node.current = false;
    }
}

void ReleaseNodeResult(SubstanceKitHandle& handle, EngineNode& node)
{
    Release(*handle.context, node.values);
    node.values = nullptr;
    node.bytes = 0;
    node.current = false;
}

void ReleaseComputed(SubstanceKitHandle& handle)
{
    for (uint32_t i = 0; i < handle.computedCount; ++i)
        Release(*handle.context, handle.computed[i].texture.buffer);
    handle.computedCount = 0;
}

bool Usable(const EngineNode& node, uint32_t width, uint32_t height)
{
    return node.values != nullptr && node.current && node.width == width && node.height == height;
}

bool ComputeNode(SubstanceKitHandle& handle, uint32_t n, uint32_t width, uint32_t height)
{
    EngineNode& node = handle.nodes[n];
    NodeImage operandImages[4];
    NodeArguments arguments{};
    arguments.parameters = node.parameters;
    for (uint32_t i = 0; i < node.operandCount; ++i)
    {
        const EngineNode& operand = handle.nodes[node.operands[i]];
        operandImages[i] = NodeImage{operand.values, operand.channels};
        arguments.operands[i] = &operandImages[i];
    }
    const uint32_t inputParameter = NodeInputParameter(node.op);
    if (inputParameter != kNoInput)
    {
        const uint32_t index = node.parameters[inputParameter];
        EngineInput& input = handle.inputs[index];
        arguments.inputValue = input.value;
        arguments.inputType = input.type;
        if (node.op == kNodeImageInput && input.image != nullptr)
        {
            SubstanceContext& context = *handle.context;
            if (context.inputImage != nullptr)
            {
                SubstanceTextureInputRequest request{};
                request.image = *input.image;
                request.width = static_cast<int32_t>(width);
                request.height = static_cast<int32_t>(height);
                request.format = node.parameters[1];
                context.inputImage(&handle, context.userData, index, input.uid, &request);
            }
            arguments.image = input.image;
        }
    }
    const uint32_t channels = NodeResultChannels(node.op, arguments.operands);
    const size_t bytes = size_t(width) * height * channels * sizeof(float);
    if (node.values == nullptr || node.bytes != bytes)
    {
        ReleaseNodeResult(handle, node);
        node.values = static_cast<float*>(Allocate(*handle.context, bytes));
        if (node.values == nullptr)
            return false;
        node.bytes = bytes;
    }
    const size_t scratchBytes = NodeScratchBytes(node.op, width, height);
    if (scratchBytes != 0)
    {
        arguments.scratch = Allocate(*handle.context, scratchBytes);
        if (arguments.scratch == nullptr)
            return false;
    }
    NodeImage result{node.values, channels};
    EvaluateNode(node.op, arguments, width, height, result);
    Release(*handle.context, arguments.scratch);
    node.channels = channels;
    node.width = width;
    node.height = height;
    node.current = true;
    return true;
}

// The nodes the output reads, computed where their held result cannot serve.
bool EvaluateOutputNodes(SubstanceKitHandle& handle, const EngineOutput& output, uint32_t width, uint32_t height)
{
    for (uint32_t n = 0; n < handle.nodeCount; ++n)
        handle.nodes[n].marked = false;
    for (uint32_t c = 0; c < 4; ++c)
        handle.nodes[output.nodes[c]].marked = true;
    for (uint32_t n = handle.nodeCount; n-- > 0;)
    {
        EngineNode& node = handle.nodes[n];
        if (!node.marked || Usable(node, width, height))
            continue;
        for (uint32_t i = 0; i < node.operandCount; ++i)
            handle.nodes[node.operands[i]].marked = true;
    }
    for (uint32_t n = 0; n < handle.nodeCount; ++n)
    {
        EngineNode& node = handle.nodes[n];
        if (!node.marked)
            continue;
        node.lastUse = handle.startCount;
        if (!Usable(node, width, height) && !ComputeNode(handle, n, width, height))
            return false;
    }
    return true;
}

bool EncodeOutput(SubstanceKitHandle& handle, uint32_t outputIndex, uint32_t width, uint32_t height,
                  SubstanceOutputTexture& texture)
{
    SubstanceContext& context = *handle.context;
    const EngineOutput& output = handle.outputs[outputIndex];
    const uint32_t fullCount = FullMipCount(width, height);
    const uint32_t mipCount = output.mipCount == 0 || output.mipCount > fullCount ? fullCount : output.mipCount;
    size_t total = 0;
    for (uint32_t level = 0; level < mipCount; ++level)
    {
        const uint32_t w = width >> level > 0 ? width >> level : 1;
        const uint32_t h = height >> level > 0 ? height >> level : 1;
        total += LevelByteSize(output.format, w, h);
    }
    uint8_t* buffer = static_cast<uint8_t*>(Allocate(context, total));
    if (buffer == nullptr)
        return false;

    NodeImage images[4];
    ChannelSource sources[4];
    for (uint32_t c = 0; c < 4; ++c)
    {
        const EngineNode& node = handle.nodes[output.nodes[c]];
        images[c] = NodeImage{node.values, node.channels};
        sources[c] = ChannelSource{&images[c], output.channels[c], output.levelMinimum[c], output.levelMaximum[c]};
    }
    const size_t pixels = size_t(width) * height;
    if (output.format == kPixelRGBA8)
    {
        WriteOutputTexels(sources, output.levels != 0, pixels, buffer);
        uint8_t* level = buffer;
        for (uint32_t m = 1; m < mipCount; ++m)
        {
            const uint32_t w = width >> (m - 1) > 0 ? width >> (m - 1) : 1;
            const uint32_t h = height >> (m - 1) > 0 ? height >> (m - 1) : 1;
            uint8_t* next = level + LevelByteSize(kPixelRGBA8, w, h);
            DownsampleLevel(level, w, h, next);
            level = next;
        }
    }
    else
    {
        // The RGBA8 levels pass through two working buffers, each level compressed in turn.
        uint8_t* current = static_cast<uint8_t*>(Allocate(context, pixels * 4));
        uint8_t* below = mipCount > 1 ? static_cast<uint8_t*>(Allocate(context, pixels * 4)) : nullptr;
        if (current == nullptr || (mipCount > 1 && below == nullptr))
        {
            Release(context, current);
            Release(context, below);
            Release(context, buffer);
            return false;
        }
        WriteOutputTexels(sources, output.levels != 0, pixels, current);
        uint8_t* destination = buffer;
        for (uint32_t m = 0; m < mipCount; ++m)
        {
            const uint32_t w = width >> m > 0 ? width >> m : 1;
            const uint32_t h = height >> m > 0 ? height >> m : 1;
            CompressLevelDXT(current, w, h, output.format == kPixelDXT5, destination);
            destination += LevelByteSize(output.format, w, h);
            if (m + 1 < mipCount)
            {
                DownsampleLevel(current, w, h, below);
                uint8_t* swap = current;
                current = below;
                below = swap;
            }
        }
        Release(context, current);
        Release(context, below);
    }
    texture.buffer = buffer;
    texture.width = static_cast<uint16_t>(width);
    texture.height = static_cast<uint16_t>(height);
    texture.pixelFormat = static_cast<uint8_t>(output.format);
    texture.channelOrder = 0;
    texture.mipCount = static_cast<uint8_t>(mipCount);
    return true;
}

// Releases held results over the budget: those of earlier Starts first, lowest index first, then
// this Start's from the last node back.
void ApplyBudget(SubstanceKitHandle& handle)
{
    size_t held = 0;
    for (uint32_t n = 0; n < handle.nodeCount; ++n)
        held += handle.nodes[n].bytes;
    if (handle.budget == 0 || held <= handle.budget)
        return;
    if (handle.context->memoryBudget != nullptr)
        handle.context->memoryBudget(&handle, held);
    for (uint32_t n = 0; n < handle.nodeCount && held > handle.budget; ++n)
    {
        EngineNode& node = handle.nodes[n];
        if (node.values != nullptr && node.lastUse < handle.startCount)
        {
            held -= node.bytes;
            ReleaseNodeResult(handle, node);
        }
    }
    for (uint32_t n = handle.nodeCount; n-- > 0 && held > handle.budget;)
    {
        EngineNode& node = handle.nodes[n];
        if (node.values != nullptr)
        {
            held -= node.bytes;
            ReleaseNodeResult(handle, node);
        }
    }
}

uint32_t FindOutputIndex(const SubstanceKitHandle& handle, uint32_t uid)
{
    for (uint32_t o = 0; o < handle.outputCount; ++o)
    {
        if (handle.outputs[o].uid == uid)
            return o;
    }
    return kNoInput;
}
} // namespace

namespace SubstanceEngine
{
int32_t CreateContext(SubstanceContext** out, void* userData, uint32_t version, uint32_t flags)
{
    (void)flags;
    if (out == nullptr)
        return kErrorInvalidArgument;
    *out = nullptr;
    if (version != kEngineInterfaceVersion)
        return kErrorInvalidArgument;
    void* memory = MallocWithLabel(sizeof(SubstanceContext), 16, kMemSubstance, 1, __FILE__, __LINE__);
    if (memory == nullptr)
        return kErrorOutOfMemory;
    SubstanceContext* context = new (memory) SubstanceContext{};
    context->userData = userData;
    *out = context;
    return kOk;
}

int32_t SetCallback(SubstanceContext* context, uint32_t kind, CallbackFunction function)
{
    if (context == nullptr)
        return kErrorInvalidArgument;
    switch (kind)
    {
        case kCallbackOutputCompleted: context->outputCompleted = reinterpret_cast<OutputCompletedCallback>(function); return kOk;
        case kCallbackMemoryBudget: context->memoryBudget = reinterpret_cast<MemoryBudgetCallback>(function); return kOk;
        case kCallbackMalloc: context->allocate = reinterpret_cast<MallocCallback>(function); return kOk;
        case kCallbackFree: context->release = reinterpret_cast<FreeCallback>(function); return kOk;
        case kCallbackInputImage: context->inputImage = reinterpret_cast<InputImageCallback>(function); return kOk;
        case kCallbackReserved: context->reserved = function; return kOk;
        default: return kErrorInvalidArgument;
    }
}

int32_t ReleaseContext(SubstanceContext* context)
{
    if (context == nullptr)
        return kOk;
    FreeWithLabel(context, kMemSubstance);
    return kOk;
}

int32_t GetInputDesc(SubstanceKitHandle* handle, uint32_t index, SubstanceInputDesc* out)
{
    if (handle == nullptr || out == nullptr)
        return kErrorInvalidArgument;
    if (index >= handle->inputCount)
        return kErrorIndexOutOfRange;
    const EngineInput& input = handle->inputs[index];
    out->uid = input.uid;
    out->type = input.type;
    memcpy(out->defaultValue, input.defaultValue, sizeof(out->defaultValue));
    out->minimum = input.minimum;
    out->maximum = input.maximum;
    return kOk;
}

int32_t SetMemoryBudget(SubstanceKitHandle* handle, uint32_t reserved, const SubstanceEngineResources* resources,
                        uint32_t reserved2, uint32_t reserved3)
{
    (void)reserved;
    (void)reserved2;
    (void)reserved3;
    if (handle == nullptr || resources == nullptr)
        return kErrorInvalidArgument;
    handle->resources = *resources;
    handle->pendingBudget = resources->memoryBudget;
    handle->budgetPending = true;
    return kOk;
}

int32_t PushInput(SubstanceKitHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value,
                  uint32_t reserved)
{
    (void)reserved;
    if (handle == nullptr || (flags != kPushValue && flags != kPushHint))
        return kErrorInvalidArgument;
    if (index >= handle->inputCount)
        return kErrorIndexOutOfRange;
    EngineInput& input = handle->inputs[index];
    if (type != input.type)
        return kErrorTypeMismatch;
    if (flags == kPushHint)
        return kOk;
    if (type == kInputImage)
    {
        input.image = static_cast<const SubstanceTextureInput*>(value);
        MarkDependentsStale(*handle, index);
        return kOk;
    }
    if (value == nullptr)
        return kErrorInvalidArgument;
    const uint32_t components = InputComponentCount(type);
    if (memcmp(input.value, value, components * 4) != 0)
    {
        memcpy(input.value, value, components * 4);
        MarkDependentsStale(*handle, index);
    }
    return kOk;
}

int32_t PushOutputs(SubstanceKitHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count, uint32_t reserved)
{
    (void)reserved;
    if (handle == nullptr || (uids == nullptr && count != 0) || (flags != kPushOutputs && flags != (kPushOutputs | kPushHint)))
        return kErrorInvalidArgument;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (FindOutputIndex(*handle, uids[i]) == kNoInput)
            return kErrorUnknownUID;
    }
    if ((flags & kPushHint) != 0)
        return kOk;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = FindOutputIndex(*handle, uids[i]);
        bool already = false;
        for (uint32_t p = 0; p < handle->pushedCount && !already; ++p)
            already = handle->pushed[p] == index;
        if (!already)
            handle->pushed[handle->pushedCount++] = index;
    }
    return kOk;
}

int32_t Start(SubstanceKitHandle* handle, uint32_t reserved)
{
    (void)reserved;
    if (handle == nullptr)
        return kErrorInvalidArgument;
    if (handle->budgetPending)
    {
        handle->budget = handle->pendingBudget;
        handle->budgetPending = false;
    }
    ++handle->startCount;
    // Outputs of an earlier pass that nobody grabbed go now.
    ReleaseComputed(*handle);
    int32_t result = kOk;
    for (uint32_t p = 0; p < handle->pushedCount; ++p)
    {
        const uint32_t outputIndex = handle->pushed[p];
        const EngineOutput& output = handle->outputs[outputIndex];
        uint32_t width;
        uint32_t height;
        SegmentSize(*handle, output.segment, width, height);
        ComputedOutput& computed = handle->computed[handle->computedCount];
        computed.outputIndex = outputIndex;
        if (!EvaluateOutputNodes(*handle, output, width, height) ||
            !EncodeOutput(*handle, outputIndex, width, height, computed.texture))
        {
            result = kErrorOutOfMemory;
            break;
        }
        ++handle->computedCount;
        if (handle->context->outputCompleted != nullptr)
            handle->context->outputCompleted(handle, outputIndex);
    }
    handle->pushedCount = 0;
    ApplyBudget(*handle);
    return result;
}

int32_t EndPass(SubstanceKitHandle* handle)
{
    if (handle != nullptr)
        ReleaseComputed(*handle);
    return kOk;
}

int32_t GetOutputDesc(SubstanceKitHandle* handle, uint32_t outputIndex, SubstanceOutputDesc* out)
{
    if (handle == nullptr || out == nullptr)
        return kErrorInvalidArgument;
    if (outputIndex >= handle->outputCount)
        return kErrorIndexOutOfRange;
    const EngineOutput& output = handle->outputs[outputIndex];
    out->uid = output.uid;
    out->usage = output.usage;
    out->pixelFormat = output.format;
    out->mipCount = output.mipCount;
    return kOk;
}

int32_t GrabOutput(SubstanceKitHandle* handle, uint32_t reserved, uint32_t uid, uint32_t reserved2,
                   SubstanceOutputTexture* out)
{
    (void)reserved;
    (void)reserved2;
    if (handle == nullptr || out == nullptr)
        return kErrorInvalidArgument;
    for (uint32_t i = 0; i < handle->computedCount; ++i)
    {
        if (handle->outputs[handle->computed[i].outputIndex].uid != uid)
            continue;
        *out = handle->computed[i].texture;
        handle->computed[i] = handle->computed[--handle->computedCount];
        return kOk;
    }
    return kErrorNoOutput;
}

int32_t ReleaseHandle(SubstanceKitHandle* handle)
{
    if (handle == nullptr)
        return kOk;
    SubstanceContext& context = *handle->context;
    ReleaseComputed(*handle);
    for (uint32_t n = 0; n < handle->nodeCount; ++n)
        Release(context, handle->nodes[n].values);
    Release(context, handle->block);
    return kOk;
}
} // namespace SubstanceEngine

int32_t substanceHandleInit(SubstanceKitHandle** out, SubstanceContext* context, const void* data, size_t size,
                            uint32_t reserved)
{
    (void)reserved;
    if (out == nullptr)
        return kErrorInvalidArgument;
    *out = nullptr;
    if (context == nullptr || data == nullptr)
        return kErrorInvalidArgument;
    if (context->allocate == nullptr || context->release == nullptr)
        return kErrorNoAllocator;

    // The header first: a stored copy (size 0) is as long as its own size word says.
    WordReader header(data, size != 0 ? size : kProgramHeaderWords * 4);
    uint32_t version;
    uint32_t byteSize;
    uint32_t counts[5];
    if (!header.Magic(kProgramMagic) || !header.Word(version) || version != kProgramVersion || !header.Word(byteSize) ||
        !ReadWords(header, counts, 5) || byteSize < kProgramHeaderWords * 4 || (size != 0 && byteSize != size))
        return kErrorInvalidProgram;
    WordReader reader(static_cast<const uint8_t*>(data) + kProgramHeaderWords * 4, byteSize - kProgramHeaderWords * 4);
    // Each record's fewest bytes bound its count before anything is sized from it.
    const uint64_t least = uint64_t(counts[0]) * 32 + uint64_t(counts[1]) * 24 + uint64_t(counts[2]) * 4 +
                           uint64_t(counts[3]) * 16 + uint64_t(counts[4]) * 88;
    if (least > byteSize - kProgramHeaderWords * 4)
        return kErrorInvalidProgram;

    const size_t combined = size_t(counts[0]) + counts[1];
    const size_t handleBytes = AlignUp(sizeof(SubstanceKitHandle));
    const size_t inputBytes = AlignUp(combined * sizeof(EngineInput));
    const size_t segmentBytes = AlignUp(size_t(counts[2]) * sizeof(uint32_t));
    const size_t nodeBytes = AlignUp(size_t(counts[3]) * sizeof(EngineNode));
    const size_t outputBytes = AlignUp(size_t(counts[4]) * sizeof(EngineOutput));
    const size_t pushedBytes = AlignUp(size_t(counts[4]) * sizeof(uint32_t));
    const size_t computedBytes = AlignUp(size_t(counts[4]) * sizeof(ComputedOutput));
    uint8_t* block = static_cast<uint8_t*>(Allocate(*context, handleBytes + inputBytes + segmentBytes + nodeBytes +
                                                                  outputBytes + pushedBytes + computedBytes));
    if (block == nullptr)
        return kErrorOutOfMemory;
    SubstanceKitHandle* handle = new (block) SubstanceKitHandle{};
    handle->context = context;
    handle->block = block;
    handle->inputCount = counts[0];
    handle->fixedCount = counts[1];
    handle->segmentCount = counts[2];
    handle->nodeCount = counts[3];
    handle->outputCount = counts[4];
    uint8_t* cursor = block + handleBytes;
    handle->inputs = reinterpret_cast<EngineInput*>(cursor);
    cursor += inputBytes;
    handle->segments = reinterpret_cast<uint32_t*>(cursor);
    cursor += segmentBytes;
    handle->nodes = reinterpret_cast<EngineNode*>(cursor);
    cursor += nodeBytes;
    handle->outputs = reinterpret_cast<EngineOutput*>(cursor);
    cursor += outputBytes;
    handle->pushed = reinterpret_cast<uint32_t*>(cursor);
    cursor += pushedBytes;
    handle->computed = reinterpret_cast<ComputedOutput*>(cursor);
    if (!ReadProgramBody(reader, *handle) || !reader.AtEnd())
    {
        Release(*context, block);
        return kErrorInvalidProgram;
    }
    *out = handle;
    return kOk;
}
}
