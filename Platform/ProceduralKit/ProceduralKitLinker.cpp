// The kit's linker: packages are checked whole and copied into a handle graph by graph, outputs
// are recombined and inputs fixed on request, and a link writes the program of what is selected.
#include "Platform/ProceduralKit/ProceduralKitInternal.h"
#include "Runtime/Math/FloatUtilities.h"

#include <algorithm>
#include <set>

using namespace ProceduralKit::Detail;

namespace ProceduralKit
{
namespace LinkerRecords
{
struct LinkerInput
{
    uint32_t uid;
    uint32_t type;
    uint32_t value[4];
    float minimum;
    float maximum;
    bool fixed;
};

struct LinkerChannel
{
    uint32_t node;
    uint32_t channel;
    float levelMinimum;
    float levelMaximum;
};

struct LinkerNode
{
    uint32_t op;
    uint32_t segment;
    uint32_t operandCount;
    uint32_t operands[4];
    // Input references hold indices into the handle's inputs.
    uint32_t parameters[4];
};

struct LinkerOutput
{
    uint32_t uid;
    uint32_t usage;
    uint32_t format;
    uint32_t mipCount;
    uint32_t segment;
    LinkerChannel channels[4];
    int32_t levels;
    // A recombined output keeps the indices of the outputs it was made from.
    bool recombined;
    uint32_t sources[4];
};

// One pushed graph: where its size comes from (an index into the handle's inputs).
struct LinkerSegment
{
    uint32_t sizeInput;
};

// A package's graphs as read, before they join a handle: node operands and input references are
// indices inside the graph.
struct ParsedGraph
{
    KitVector<LinkerInput> inputs;
    KitVector<LinkerNode> nodes;
    KitVector<LinkerOutput> outputs;
    uint32_t sizeInput = kNoInput;
};

bool ContainsUID(const KitVector<LinkerInput>& inputs, uint32_t uid, uint32_t& index)
{
    for (uint32_t i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i].uid == uid)
        {
            index = i;
            return true;
        }
    }
    return false;
}

bool HasDuplicate(KitVector<uint32_t> uids)
{
    std::sort(uids.begin(), uids.end());
    return std::adjacent_find(uids.begin(), uids.end()) != uids.end();
}

bool ReadGraph(WordReader& reader, ParsedGraph& graph)
{
    const char* text;
    uint32_t length;
    if (!reader.String(text, length))
        return false;

    // An input takes at least 48 bytes, an output 20 and a node 12.
    uint32_t inputCount;
    if (!reader.Count(inputCount, 48))
        return false;
    graph.inputs.resize(inputCount);
    KitVector<uint32_t> uids;
    for (uint32_t i = 0; i < inputCount; ++i)
    {
        LinkerInput& input = graph.inputs[i];
        const char* name;
        uint32_t nameLength;
        if (!reader.Word(input.uid) || !reader.String(name, nameLength) || !reader.String(text, length) ||
            !reader.Word(input.type) || !IsInputType(input.type))
            return false;
        for (uint32_t& word : input.value)
        {
            if (!reader.Word(word))
                return false;
        }
        uint32_t enumCount;
        if (!reader.Float(input.minimum) || !reader.Float(input.maximum) || !reader.Count(enumCount, 8))
            return false;
        for (uint32_t e = 0; e < enumCount; ++e)
        {
            uint32_t value;
            if (!reader.Word(value) || !reader.String(text, length))
                return false;
        }
        if (!reader.String(text, length))
            return false;
        input.fixed = false;
        uids.push_back(input.uid);
        if (graph.sizeInput == kNoInput && input.type == kInputInteger2 &&
            nameLength == sizeof(kOutputSizeInputName) - 1 && memcmp(name, kOutputSizeInputName, nameLength) == 0)
            graph.sizeInput = i;
    }
    if (HasDuplicate(uids))
        return false;

    uint32_t outputCount;
    if (!reader.Count(outputCount, 20))
        return false;
    graph.outputs.resize(outputCount);
    KitVector<uint32_t> outputNodes(outputCount, 0);
    uids.clear();
    for (uint32_t i = 0; i < outputCount; ++i)
    {
        LinkerOutput& output = graph.outputs[i];
        if (!reader.Word(output.uid) || !reader.Word(output.usage) || !reader.Word(output.format) ||
            !reader.Word(output.mipCount) || !reader.Word(outputNodes[i]) || !IsOutputPixelFormat(output.format))
            return false;
        output.segment = 0;
        output.levels = 0;
        output.recombined = false;
        uids.push_back(output.uid);
    }
    if (HasDuplicate(uids))
        return false;

    uint32_t nodeCount;
    if (!reader.Count(nodeCount, 12))
        return false;
    graph.nodes.resize(nodeCount);
    KitVector<uint32_t> operandCounts(nodeCount, 0);
    KitVector<uint32_t> operands(size_t(nodeCount) * 4, 0);
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        LinkerNode& node = graph.nodes[n];
        node = LinkerNode{};
        if (!reader.Word(node.op) || node.op == 0 || node.op >= kNodeOpCount || !reader.Word(node.operandCount) ||
            node.operandCount != kNodeOperandCounts[node.op])
            return false;
        for (uint32_t i = 0; i < node.operandCount; ++i)
        {
            if (!reader.Word(node.operands[i]) || node.operands[i] >= nodeCount)
                return false;
            operands[size_t(n) * 4 + i] = node.operands[i];
        }
        operandCounts[n] = node.operandCount;
        uint32_t parameterCount;
        if (!reader.Word(parameterCount) || parameterCount != kNodeParameterCounts[node.op])
            return false;
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            if (!reader.Word(node.parameters[i]))
                return false;
        }
        const uint32_t inputParameter = NodeInputParameter(node.op);
        if (inputParameter != kNoInput)
        {
            uint32_t index;
            if (!ContainsUID(graph.inputs, node.parameters[inputParameter], index) ||
                !NodeAcceptsInputType(node.op, graph.inputs[index].type))
                return false;
            node.parameters[inputParameter] = index;
        }
        if (!NodeParametersValid(node.op, node.parameters))
            return false;
    }
    for (uint32_t i = 0; i < outputCount; ++i)
    {
        if (outputNodes[i] >= nodeCount)
            return false;
        for (uint32_t c = 0; c < 4; ++c)
            graph.outputs[i].channels[c] = LinkerChannel{outputNodes[i], c, 0.0f, 1.0f};
    }
    return NodesAreAcyclic(nodeCount, operandCounts.data(), operands.data());
}

bool ReadPackage(const void* bytes, size_t byteCount, KitVector<ParsedGraph>& graphs)
{
    WordReader reader(bytes, byteCount);
    uint32_t version;
    uint32_t graphCount;
    // A graph takes at least 16 bytes (its name and three counts).
    if (!reader.Magic(kPackageMagic) || !reader.Word(version) || version != kPackageVersion ||
        !reader.Count(graphCount, 16))
        return false;
    graphs.resize(graphCount);
    for (ParsedGraph& graph : graphs)
    {
        if (!ReadGraph(reader, graph))
            return false;
    }
    return reader.AtEnd();
}

void AppendWord(KitVector<uint8_t>& out, uint32_t word)
{
    const size_t at = out.size();
    out.resize(at + 4);
    memcpy(out.data() + at, &word, 4);
}
} // namespace LinkerRecords
using namespace LinkerRecords;

struct SubstanceLinkerContext
{
    UIDChangedCallback uidChanged = nullptr;
};

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    KitVector<LinkerInput> inputs;
    KitVector<LinkerNode> nodes;
    KitVector<LinkerOutput> outputs;
    KitVector<LinkerSegment> segments;
    KitVector<uint32_t> selection;
    std::set<uint32_t, std::less<uint32_t>, SubstanceAllocator<uint32_t>> inputUIDs;
    std::set<uint32_t, std::less<uint32_t>, SubstanceAllocator<uint32_t>> outputUIDs;
    KitVector<uint8_t> program;
};

namespace
{
// A UID above every UID of its kind in the handle.
uint32_t NextUID(const std::set<uint32_t, std::less<uint32_t>, SubstanceAllocator<uint32_t>>& used)
{
    return used.empty() ? 1 : *used.rbegin() + 1;
}

int32_t FindOutput(const SubstanceLinkerHandle& handle, uint32_t uid, uint32_t& index)
{
    for (uint32_t i = 0; i < handle.outputs.size(); ++i)
    {
        if (handle.outputs[i].uid == uid)
        {
            index = i;
            return kOk;
        }
    }
    return kErrorUnknownUID;
}

void AppendGraph(SubstanceLinkerHandle& handle, ParsedGraph& graph)
{
    const uint32_t inputBase = static_cast<uint32_t>(handle.inputs.size());
    const uint32_t nodeBase = static_cast<uint32_t>(handle.nodes.size());
    const uint32_t segment = static_cast<uint32_t>(handle.segments.size());
    UIDChangedCallback report = handle.context->uidChanged;
    for (LinkerInput& input : graph.inputs)
    {
        if (handle.inputUIDs.count(input.uid) != 0)
        {
            const uint32_t renamed = NextUID(handle.inputUIDs);
            if (report != nullptr)
                report(&handle, kUIDInput, input.uid, renamed);
            input.uid = renamed;
        }
        handle.inputUIDs.insert(input.uid);
        handle.inputs.push_back(input);
    }
    for (LinkerNode& node : graph.nodes)
    {
        node.segment = segment;
        for (uint32_t i = 0; i < node.operandCount; ++i)
            node.operands[i] += nodeBase;
        const uint32_t inputParameter = NodeInputParameter(node.op);
        if (inputParameter != kNoInput)
            node.parameters[inputParameter] += inputBase;
        handle.nodes.push_back(node);
    }
    for (LinkerOutput& output : graph.outputs)
    {
        if (handle.outputUIDs.count(output.uid) != 0)
        {
            const uint32_t renamed = NextUID(handle.outputUIDs);
            if (report != nullptr)
                report(&handle, kUIDOutput, output.uid, renamed);
            output.uid = renamed;
        }
        handle.outputUIDs.insert(output.uid);
        output.segment = segment;
        for (LinkerChannel& channel : output.channels)
            channel.node += nodeBase;
        handle.outputs.push_back(output);
    }
    handle.segments.push_back(LinkerSegment{graph.sizeInput == kNoInput ? kNoInput : graph.sizeInput + inputBase});
}

// The nodes the kept outputs need, operands before their users, smallest index first where the
// order is free. Iterative: a long chain costs no stack.
void OrderNeededNodes(const SubstanceLinkerHandle& handle, const KitVector<uint8_t>& keptOutputs,
                      KitVector<uint32_t>& order)
{
    const size_t nodeCount = handle.nodes.size();
    KitVector<uint8_t> state(nodeCount, 0);  // 0 unseen, 1 on the stack, 2 placed
    KitVector<uint8_t> needed(nodeCount, 0);
    for (size_t o = 0; o < handle.outputs.size(); ++o)
    {
        if (keptOutputs[o])
            for (const LinkerChannel& channel : handle.outputs[o].channels)
                needed[channel.node] = 1;
    }
    KitVector<uint32_t> stack;
    for (uint32_t root = 0; root < nodeCount; ++root)
    {
        if (!needed[root] || state[root] == 2)
            continue;
        stack.push_back(root);
        while (!stack.empty())
        {
            const uint32_t n = stack.back();
            if (state[n] == 2)
            {
                stack.pop_back();
                continue;
            }
            state[n] = 1;
            bool waiting = false;
            const LinkerNode& node = handle.nodes[n];
            for (uint32_t i = node.operandCount; i-- > 0;)
            {
                if (state[node.operands[i]] == 0)
                {
                    stack.push_back(node.operands[i]);
                    waiting = true;
                }
            }
            if (!waiting)
            {
                state[n] = 2;
                order.push_back(n);
                stack.pop_back();
            }
        }
    }
}
} // namespace

namespace SubstanceLinker
{
int32_t CreateContext(SubstanceLinkerContext** out, uint32_t version, uint32_t target)
{
    if (out == nullptr)
        return kErrorInvalidArgument;
    *out = nullptr;
    if (version != kLinkerInterfaceVersion || target != kLinkerEngineTarget)
        return kErrorInvalidArgument;
    void* memory = MallocWithLabel(sizeof(SubstanceLinkerContext), 16, kMemSubstance, 1, __FILE__, __LINE__);
    if (memory == nullptr)
        return kErrorOutOfMemory;
    *out = new (memory) SubstanceLinkerContext();
    return kOk;
}

int32_t SetCallback(SubstanceLinkerContext* context, uint32_t kind, CallbackFunction function)
{
    if (context == nullptr || kind != 4)
        return kErrorInvalidArgument;
    context->uidChanged = reinterpret_cast<UIDChangedCallback>(function);
    return kOk;
}

int32_t CreateHandle(SubstanceLinkerHandle** out, SubstanceLinkerContext* context)
{
    if (out == nullptr)
        return kErrorInvalidArgument;
    *out = nullptr;
    if (context == nullptr)
        return kErrorInvalidArgument;
    void* memory = MallocWithLabel(sizeof(SubstanceLinkerHandle), 16, kMemSubstance, 1, __FILE__, __LINE__);
    if (memory == nullptr)
        return kErrorOutOfMemory;
    SubstanceLinkerHandle* handle = new (memory) SubstanceLinkerHandle();
    handle->context = context;
    *out = handle;
    return kOk;
}

int32_t CreateOutput(SubstanceLinkerHandle* handle, uint32_t* outUID, uint32_t format, uint32_t mipCount,
                     uint32_t reserved, const SubstanceRecombination* request)
{
    (void)reserved;
    if (handle == nullptr || outUID == nullptr || request == nullptr)
        return kErrorInvalidArgument;
    if (!IsOutputPixelFormat(format))
        return kErrorUnsupportedFormat;
    if (request->levels != 0 && request->levels != 1)
        return kErrorInvalidRecombination;
    LinkerOutput made{};
    made.format = format;
    made.mipCount = mipCount;
    made.levels = request->levels;
    made.recombined = true;
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        const ShuffleChannelSource& source = request->channels[slot];
        uint32_t index;
        if (FindOutput(*handle, source.sourceUID, index) != kOk)
            return kErrorUnknownUID;
        const LinkerOutput& from = handle->outputs[index];
        if (from.recombined || source.channel < 0 || source.channel > 3 ||
            (slot != 0 && from.segment != made.segment))
            return kErrorInvalidRecombination;
        if (request->levels == 1 && (!IsFinite(source.levelMinimum) || !IsFinite(source.levelMaximum)))
            return kErrorInvalidRecombination;
        made.segment = from.segment;
        made.sources[slot] = index;
        made.channels[slot] = LinkerChannel{from.channels[source.channel].node, from.channels[source.channel].channel,
                                            source.levelMinimum, source.levelMaximum};
    }
    made.uid = NextUID(handle->outputUIDs);
    handle->outputUIDs.insert(made.uid);
    handle->outputs.push_back(made);
    *outUID = made.uid;
    return kOk;
}

int32_t SetConstantInput(SubstanceLinkerHandle* handle, uint32_t uid, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kErrorInvalidArgument;
    uint32_t index;
    if (!ContainsUID(handle->inputs, uid, index))
        return kErrorUnknownUID;
    LinkerInput& input = handle->inputs[index];
    if (input.fixed || input.type == kInputImage)
        return kErrorNotConstant;
    input.fixed = true;
    for (int c = 0; c < 4; ++c)
        input.value[c] = IsFloatInputType(input.type) ? FloatBits(static_cast<float>(value[c])) : uint32_t(value[c]);
    return kOk;
}

int32_t ReleaseHandle(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kOk;
    handle->~SubstanceLinkerHandle();
    FreeWithLabel(handle, kMemSubstance);
    return kOk;
}

int32_t ReleaseContext(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kOk;
    context->~SubstanceLinkerContext();
    FreeWithLabel(context, kMemSubstance);
    return kOk;
}
} // namespace SubstanceLinker

int32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t byteCount)
{
    if (handle == nullptr || (bytes == nullptr && byteCount != 0))
        return kErrorInvalidArgument;
    KitVector<ParsedGraph> graphs;
    if (!ReadPackage(bytes, byteCount, graphs))
        return kErrorInvalidPackage;
    for (ParsedGraph& graph : graphs)
        AppendGraph(*handle, graph);
    return kOk;
}

int32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t uid)
{
    if (handle == nullptr)
        return kErrorInvalidArgument;
    if (kind == Substance_Linker_Select_Clear && uid == 0)
    {
        handle->selection.clear();
        return kOk;
    }
    if (kind != Substance_Linker_Select_Select)
        return kErrorInvalidArgument;
    uint32_t index;
    if (FindOutput(*handle, uid, index) != kOk)
        return kErrorUnknownUID;
    if (std::find(handle->selection.begin(), handle->selection.end(), index) == handle->selection.end())
        handle->selection.push_back(index);
    return kOk;
}

int32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** outData, size_t* outSize)
{
    if (handle == nullptr || outData == nullptr || outSize == nullptr)
        return kErrorInvalidArgument;
    *outData = nullptr;
    *outSize = 0;
    if (handle->segments.empty())
        return kErrorNothingToLink;

    const size_t outputCount = handle->outputs.size();
    KitVector<uint8_t> selected(outputCount, handle->selection.empty() ? 1 : 0);
    for (uint32_t index : handle->selection)
        selected[index] = 1;
    KitVector<uint8_t> kept(selected);
    for (size_t o = 0; o < outputCount; ++o)
    {
        const LinkerOutput& output = handle->outputs[o];
        if (output.recombined)
            for (uint32_t source : output.sources)
                kept[o] = kept[o] || selected[source];
    }

    KitVector<uint32_t> order;
    OrderNeededNodes(*handle, kept, order);

    // Segments in the order of first use; inputs: the offered ones, then the fixed ones.
    KitVector<uint32_t> segmentMap(handle->segments.size(), kNoInput);
    KitVector<uint32_t> segments;
    auto mapSegment = [&](uint32_t segment) {
        if (segmentMap[segment] == kNoInput)
        {
            segmentMap[segment] = static_cast<uint32_t>(segments.size());
            segments.push_back(segment);
        }
        return segmentMap[segment];
    };
    KitVector<uint32_t> inputMap(handle->inputs.size(), 0);
    uint32_t offered = 0;
    uint32_t fixedCount = 0;
    for (const LinkerInput& input : handle->inputs)
        offered += input.fixed ? 0 : 1;
    for (size_t i = 0, visible = 0, fixed = 0; i < handle->inputs.size(); ++i)
        inputMap[i] = handle->inputs[i].fixed ? static_cast<uint32_t>(offered + fixed++) : static_cast<uint32_t>(visible++);
    fixedCount = static_cast<uint32_t>(handle->inputs.size()) - offered;

    KitVector<uint32_t> nodeMap(handle->nodes.size(), kNoInput);
    for (uint32_t i = 0; i < order.size(); ++i)
    {
        nodeMap[order[i]] = i;
        mapSegment(handle->nodes[order[i]].segment);
    }
    uint32_t keptCount = 0;
    for (size_t o = 0; o < outputCount; ++o)
    {
        if (kept[o])
        {
            mapSegment(handle->outputs[o].segment);
            ++keptCount;
        }
    }

    KitVector<uint8_t>& out = handle->program;
    out.clear();
    out.insert(out.end(), kProgramMagic, kProgramMagic + 4);
    AppendWord(out, kProgramVersion);
    AppendWord(out, 0);  // the byte size, written at the end
    AppendWord(out, offered);
    AppendWord(out, fixedCount);
    AppendWord(out, static_cast<uint32_t>(segments.size()));
    AppendWord(out, static_cast<uint32_t>(order.size()));
    AppendWord(out, keptCount);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const LinkerInput& input : handle->inputs)
        {
            if (input.fixed != (pass == 1))
                continue;
            AppendWord(out, input.uid);
            AppendWord(out, input.type);
            for (uint32_t word : input.value)
                AppendWord(out, word);
            if (pass == 0)
            {
                AppendWord(out, FloatBits(input.minimum));
                AppendWord(out, FloatBits(input.maximum));
            }
        }
    }
    for (uint32_t segment : segments)
    {
        const uint32_t sizeInput = handle->segments[segment].sizeInput;
        AppendWord(out, sizeInput == kNoInput ? kNoInput : inputMap[sizeInput]);
    }
    for (uint32_t n : order)
    {
        const LinkerNode& node = handle->nodes[n];
        AppendWord(out, node.op);
        AppendWord(out, segmentMap[node.segment]);
        AppendWord(out, node.operandCount);
        for (uint32_t i = 0; i < node.operandCount; ++i)
            AppendWord(out, nodeMap[node.operands[i]]);
        const uint32_t parameterCount = kNodeParameterCounts[node.op];
        const uint32_t inputParameter = NodeInputParameter(node.op);
        AppendWord(out, parameterCount);
        for (uint32_t i = 0; i < parameterCount; ++i)
            AppendWord(out, i == inputParameter ? inputMap[node.parameters[i]] : node.parameters[i]);
    }
    for (size_t o = 0; o < outputCount; ++o)
    {
        if (!kept[o])
            continue;
        const LinkerOutput& output = handle->outputs[o];
        AppendWord(out, output.uid);
        AppendWord(out, output.usage);
        AppendWord(out, output.format);
        AppendWord(out, output.mipCount);
        AppendWord(out, segmentMap[output.segment]);
        for (const LinkerChannel& channel : output.channels)
        {
            AppendWord(out, nodeMap[channel.node]);
            AppendWord(out, channel.channel);
            AppendWord(out, FloatBits(channel.levelMinimum));
            AppendWord(out, FloatBits(channel.levelMaximum));
        }
        AppendWord(out, static_cast<uint32_t>(output.levels));
    }
    const uint32_t byteSize = static_cast<uint32_t>(out.size());
    memcpy(out.data() + kProgramByteSizeOffset, &byteSize, 4);
    *outData = out.data();
    *outSize = out.size();
    return kOk;
}
}
