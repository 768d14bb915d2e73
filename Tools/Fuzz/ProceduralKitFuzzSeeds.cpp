// Writes the starting corpus of the procedural-kit fuzzer into a folder: the checker and noise
// graphs, a graph that uses every node, two graphs in one package, and an image input.
// Usage: procedural-kit-fuzz-seeds <folder>

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitFormat.h"
#include "Tools/ProceduralPackageWriter/ProceduralPackageWriter.h"

#include <cstdio>
#include <string>

namespace
{
bool KitSeedWrite(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "procedural-kit-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    return written;
}

ProceduralPackageGraph EveryNodeGraph()
{
    using namespace ProceduralKit;
    ProceduralPackageGraph graph;
    graph.prototypeName = "every";
    graph.inputs.push_back(PackageOutputSizeInput(1, 4, 3));
    graph.inputs.push_back(PackageRandomSeedInput(2, 5));
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    graph.inputs.push_back(PackageFloatInput(3, "tint", kInputFloat3, colour));
    graph.inputs.push_back(PackageFloatInput(4, "amount", kInputFloat1, colour));
    ProceduralPackageInput image;
    image.uid = 5;
    image.name = "image";
    image.type = kInputImage;
    graph.inputs.push_back(image);
    auto node = [&](uint32_t op, std::vector<uint32_t> operands, std::vector<uint32_t> parameters) {
        graph.nodes.push_back(ProceduralPackageNode{op, operands, parameters});
        return static_cast<uint32_t>(graph.nodes.size() - 1);
    };
    const uint32_t constant = node(kNodeConstantColor, {}, {PackageFloat(1), 0, PackageFloat(0.5f), PackageFloat(1)});
    const uint32_t tint = node(kNodeInputColor, {}, {3});
    const uint32_t amount = node(kNodeUniform, {}, {4});
    const uint32_t checker = node(kNodeChecker, {constant, tint}, {3});
    const uint32_t noise = node(kNodeValueNoise, {}, {2, 4, 3});
    const uint32_t ramp = node(kNodeGradient, {}, {1});
    const uint32_t blend = node(kNodeBlend, {checker, noise, ramp}, {});
    const uint32_t levels = node(kNodeLevels, {blend}, {0, PackageFloat(1), PackageFloat(0.2f), PackageFloat(0.9f)});
    const uint32_t normal = node(kNodeHeightToNormal, {noise}, {PackageFloat(3)});
    const uint32_t picture = node(kNodeImageInput, {}, {5, kPixelRGB16});
    const uint32_t split = node(kNodeChannelSplit, {picture}, {1});
    const uint32_t merged = node(kNodeChannelMerge, {levels, split, amount, normal}, {0, 0, 0, 2});
    uint32_t uid = 20;
    for (uint32_t output : {merged, normal, checker})
    {
        ProceduralPackageOutput record;
        record.uid = uid++;
        record.format = uid == 21 ? kPixelRGBA8 : (uid == 22 ? kPixelDXT1 : kPixelDXT5);
        record.mipCount = uid == 22 ? 0 : 2;
        record.node = output;
        graph.outputs.push_back(record);
    }
    return graph;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: procedural-kit-fuzz-seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    bool ok = true;
    ok = KitSeedWrite(folder, "checker", WriteProceduralPackage({MakeCheckerPackageGraph("checker", red, blue, 4, 5)})) && ok;
    ok = KitSeedWrite(folder, "noise", WriteProceduralPackage({MakeNoisePackageGraph("noise", 3, 2, 4, 7)})) && ok;
    ok = KitSeedWrite(folder, "every", WriteProceduralPackage({EveryNodeGraph()})) && ok;
    ok = KitSeedWrite(folder, "two", WriteProceduralPackage({MakeCheckerPackageGraph("a", red, blue, 2, 3),
                                                             MakeNoisePackageGraph("b", 2, 1, 3, 1)})) && ok;
    return ok ? 0 : 1;
}
