#include "Tools/ProceduralPackageWriter/ProceduralPackageWriter.h"

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitFormat.h"

#include <cstring>

namespace
{
void Word(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    memcpy(out.data() + at, &value, 4);
}

void Text(std::vector<uint8_t>& out, const std::string& text)
{
    Word(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

ProceduralPackageInput NamedInput(uint32_t uid, const char* name, uint32_t type)
{
    ProceduralPackageInput input;
    input.uid = uid;
    input.name = name;
    input.label = name;
    input.type = type;
    return input;
}
} // namespace

uint32_t PackageFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

std::vector<uint8_t> WriteProceduralPackage(const std::vector<ProceduralPackageGraph>& graphs)
{
    std::vector<uint8_t> out(ProceduralKit::kPackageMagic, ProceduralKit::kPackageMagic + 4);
    Word(out, ProceduralKit::kPackageVersion);
    Word(out, static_cast<uint32_t>(graphs.size()));
    for (const ProceduralPackageGraph& graph : graphs)
    {
        Text(out, graph.prototypeName);
        Word(out, static_cast<uint32_t>(graph.inputs.size()));
        for (const ProceduralPackageInput& input : graph.inputs)
        {
            Word(out, input.uid);
            Text(out, input.name);
            Text(out, input.label);
            Word(out, input.type);
            for (uint32_t word : input.defaultValue)
                Word(out, word);
            Word(out, PackageFloat(input.minimum));
            Word(out, PackageFloat(input.maximum));
            Word(out, static_cast<uint32_t>(input.enumItems.size()));
            for (const ProceduralPackageEnumItem& item : input.enumItems)
            {
                Word(out, static_cast<uint32_t>(item.value));
                Text(out, item.text);
            }
            Text(out, input.visibleIf);
        }
        Word(out, static_cast<uint32_t>(graph.outputs.size()));
        for (const ProceduralPackageOutput& output : graph.outputs)
        {
            Word(out, output.uid);
            Word(out, output.usage);
            Word(out, output.format);
            Word(out, output.mipCount);
            Word(out, output.node);
        }
        Word(out, static_cast<uint32_t>(graph.nodes.size()));
        for (const ProceduralPackageNode& node : graph.nodes)
        {
            Word(out, node.op);
            Word(out, static_cast<uint32_t>(node.operands.size()));
            for (uint32_t operand : node.operands)
                Word(out, operand);
            Word(out, static_cast<uint32_t>(node.parameters.size()));
            for (uint32_t parameter : node.parameters)
                Word(out, parameter);
        }
    }
    return out;
}

ProceduralPackageInput PackageFloatInput(uint32_t uid, const char* name, uint32_t type, const float value[4])
{
    ProceduralPackageInput input = NamedInput(uid, name, type);
    for (int c = 0; c < 4; ++c)
        input.defaultValue[c] = PackageFloat(value[c]);
    return input;
}

ProceduralPackageInput PackageIntegerInput(uint32_t uid, const char* name, uint32_t type, const int32_t value[4])
{
    ProceduralPackageInput input = NamedInput(uid, name, type);
    for (int c = 0; c < 4; ++c)
        input.defaultValue[c] = static_cast<uint32_t>(value[c]);
    input.maximum = 4096.0f;
    return input;
}

ProceduralPackageInput PackageOutputSizeInput(uint32_t uid, int32_t log2Width, int32_t log2Height)
{
    const int32_t value[4] = {log2Width, log2Height, 0, 0};
    ProceduralPackageInput input = PackageIntegerInput(uid, ProceduralKit::kOutputSizeInputName,
                                                       ProceduralKit::kInputInteger2, value);
    input.maximum = 12.0f;
    return input;
}

ProceduralPackageInput PackageRandomSeedInput(uint32_t uid, int32_t seed)
{
    const int32_t value[4] = {seed, 0, 0, 0};
    return PackageIntegerInput(uid, "$randomseed", ProceduralKit::kInputInteger1, value);
}

ProceduralPackageGraph MakeCheckerPackageGraph(const char* prototypeName, const float color1[4], const float color2[4],
                                               uint32_t tiles, int32_t log2Size)
{
    ProceduralPackageGraph graph;
    graph.prototypeName = prototypeName;
    graph.inputs.push_back(PackageOutputSizeInput(1, log2Size, log2Size));
    graph.inputs.push_back(PackageRandomSeedInput(2, 0));
    graph.inputs.push_back(PackageFloatInput(3, "color1", ProceduralKit::kInputFloat4, color1));
    graph.inputs.push_back(PackageFloatInput(4, "color2", ProceduralKit::kInputFloat4, color2));
    graph.nodes.push_back(ProceduralPackageNode{ProceduralKit::kNodeInputColor, {}, {3}});
    graph.nodes.push_back(ProceduralPackageNode{ProceduralKit::kNodeInputColor, {}, {4}});
    graph.nodes.push_back(ProceduralPackageNode{ProceduralKit::kNodeChecker, {0, 1}, {tiles}});
    ProceduralPackageOutput output;
    output.uid = 10;
    output.format = ProceduralKit::kPixelRGBA8;
    output.mipCount = 0;
    output.node = 2;
    graph.outputs.push_back(output);
    return graph;
}

ProceduralPackageGraph MakeNoisePackageGraph(const char* prototypeName, uint32_t cells, uint32_t octaves,
                                             int32_t log2Size, int32_t seed)
{
    ProceduralPackageGraph graph;
    graph.prototypeName = prototypeName;
    graph.inputs.push_back(PackageOutputSizeInput(1, log2Size, log2Size));
    graph.inputs.push_back(PackageRandomSeedInput(2, seed));
    graph.nodes.push_back(ProceduralPackageNode{ProceduralKit::kNodeValueNoise, {}, {2, cells, octaves}});
    ProceduralPackageOutput output;
    output.uid = 10;
    output.format = ProceduralKit::kPixelRGBA8;
    output.mipCount = 1;
    output.node = 0;
    graph.outputs.push_back(output);
    return graph;
}
