// The procedural-texture kit over packages from the package writer: node pixels against the tests'
// own evaluation of the formulas in ProceduralKit.h, mip chains, DXT blocks, image inputs, the
// linker's renames, recombined outputs, constants and selection, the checks of packages and
// programs, budgets, and that every byte of a handle passes through callbacks 5 and 6.
#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitFormat.h"
#include "Platform/ProceduralKit/ProceduralKitInternal.h"
#include "Tools/ProceduralPackageWriter/ProceduralPackageWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using namespace ProceduralKit;

namespace
{
// --- the tests' own evaluation of the documented formulas ---
uint8_t ExpectedByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

uint32_t ExpectedHash(uint32_t seed, uint32_t p, uint32_t q, uint32_t k)
{
    uint32_t h = (seed * 0x9E3779B1u) ^ (p * 0x85EBCA77u) ^ (q * 0xC2B2AE3Du) ^ (k * 0x27D4EB2Fu);
    h = h ^ (h >> 16);
    h = h * 0x85EBCA6Bu;
    h = h ^ (h >> 13);
    h = h * 0xC2B2AE35u;
    h = h ^ (h >> 16);
    return h;
}

float ExpectedNoise(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed, uint32_t cells, uint32_t octaves)
{
    float sum = 0.0f;
    float weights = 0.0f;
    float a = 1.0f;
    for (uint32_t k = 0; k < octaves; ++k)
    {
        const uint32_t c = cells * (1u << k);
        const uint64_t nx = (2ull * x + 1) * c;
        const uint64_t ny = (2ull * y + 1) * c;
        const uint64_t dx = 2ull * w;
        const uint64_t dy = 2ull * h;
        const uint32_t i = uint32_t(nx / dx);
        const uint32_t j = uint32_t(ny / dy);
        const float tx = float(nx % dx) / float(dx);
        const float ty = float(ny % dy) / float(dy);
        const float sx = tx * tx * (3.0f - 2.0f * tx);
        const float sy = ty * ty * (3.0f - 2.0f * ty);
        auto lattice = [&](uint32_t p, uint32_t q) {
            return float(ExpectedHash(seed, p % c, q % c, k) >> 8) * (1.0f / 16777216.0f);
        };
        const float top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * sx;
        const float bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * sx;
        const float v = top + (bottom - top) * sy;
        sum = sum + a * v;
        weights = weights + a;
        a = a * 0.5f;
    }
    return sum / weights;
}

// --- a kit session: one context with counting allocation callbacks ---
struct Allocations
{
    std::map<void*, size_t> live;
    size_t calls = 0;
    size_t bytes = 0;
    bool failNext = false;
};
Allocations* g_Allocations = nullptr;

void* CountingMalloc(size_t bytes, size_t alignment)
{
    if (g_Allocations->failNext)
    {
        g_Allocations->failNext = false;
        return nullptr;
    }
    void* block = aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
    g_Allocations->live[block] = bytes;
    ++g_Allocations->calls;
    g_Allocations->bytes += bytes;
    return block;
}

void CountingFree(void* block)
{
    EXPECT_EQ(1u, g_Allocations->live.erase(block)) << "a block the kit did not get from callback 5";
    free(block);
}

struct Delivered
{
    uint32_t uid;
    SubstanceOutputTexture texture;
};
std::vector<Delivered>* g_Delivered = nullptr;

void GrabOnCompletion(SubstanceKitHandle* handle, uint32_t outputIndex)
{
    SubstanceOutputDesc desc;
    ASSERT_EQ(kOk, SubstanceEngine::GetOutputDesc(handle, outputIndex, &desc));
    Delivered delivered{desc.uid, {}};
    ASSERT_EQ(kOk, SubstanceEngine::GrabOutput(handle, 2, desc.uid, 1, &delivered.texture));
    g_Delivered->push_back(delivered);
}

std::vector<size_t>* g_BudgetCalls = nullptr;
void RecordBudget(SubstanceKitHandle*, size_t bytes)
{
    g_BudgetCalls->push_back(bytes);
}

class ProceduralKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Allocations = &m_Allocations;
        g_Delivered = &m_Delivered;
        g_BudgetCalls = &m_BudgetCalls;
        ASSERT_EQ(kOk, SubstanceEngine::CreateContext(&m_Context, this, kEngineInterfaceVersion, 0));
        SubstanceEngine::SetCallback(m_Context, kCallbackMalloc, reinterpret_cast<CallbackFunction>(&CountingMalloc));
        SubstanceEngine::SetCallback(m_Context, kCallbackFree, reinterpret_cast<CallbackFunction>(&CountingFree));
        SubstanceEngine::SetCallback(m_Context, kCallbackOutputCompleted, reinterpret_cast<CallbackFunction>(&GrabOnCompletion));
        SubstanceEngine::SetCallback(m_Context, kCallbackMemoryBudget, reinterpret_cast<CallbackFunction>(&RecordBudget));
        ASSERT_EQ(kOk, SubstanceLinker::CreateContext(&m_LinkerContext, kLinkerInterfaceVersion, kLinkerEngineTarget));
        ASSERT_EQ(kOk, SubstanceLinker::CreateHandle(&m_Linker, m_LinkerContext));
    }
    void TearDown() override
    {
        ReleaseDelivered();
        SubstanceEngine::ReleaseHandle(m_Handle);
        SubstanceLinker::ReleaseHandle(m_Linker);
        SubstanceLinker::ReleaseContext(m_LinkerContext);
        SubstanceEngine::ReleaseContext(m_Context);
        EXPECT_TRUE(m_Allocations.live.empty()) << m_Allocations.live.size() << " blocks the kit did not give back";
        g_Allocations = nullptr;
    }
    void ReleaseDelivered()
    {
        for (Delivered& delivered : m_Delivered)
            CountingFree(delivered.texture.buffer);
        m_Delivered.clear();
    }

    int32_t Push(const std::vector<ProceduralPackageGraph>& graphs)
    {
        std::vector<uint8_t> bytes = WriteProceduralPackage(graphs);
        return substanceLinkerHandlePushAssemblyMemory(m_Linker, bytes.data(), bytes.size());
    }
    std::vector<uint8_t> Link()
    {
        const void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(kOk, substanceLinkerHandleLink(m_Linker, &data, &size));
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    void MakeHandle(const std::vector<ProceduralPackageGraph>& graphs)
    {
        ASSERT_EQ(kOk, Push(graphs));
        std::vector<uint8_t> program = Link();
        ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), program.size(), 0));
    }
    // The index of the input with the UID among those the handle offers.
    uint32_t InputIndex(uint32_t uid)
    {
        SubstanceInputDesc desc;
        for (uint32_t i = 0; SubstanceEngine::GetInputDesc(m_Handle, i, &desc) == kOk; ++i)
        {
            if (desc.uid == uid)
                return i;
        }
        ADD_FAILURE() << "no input " << uid;
        return 0;
    }
    void PushInts(uint32_t uid, uint32_t type, int32_t a, int32_t b = 0)
    {
        const int32_t value[4] = {a, b, 0, 0};
        ASSERT_EQ(kOk, SubstanceEngine::PushInput(m_Handle, kPushValue, InputIndex(uid), type, value, 0));
    }
    void PushFloats(uint32_t uid, uint32_t type, const float value[4])
    {
        ASSERT_EQ(kOk, SubstanceEngine::PushInput(m_Handle, kPushValue, InputIndex(uid), type, value, 0));
    }
    const Delivered& Compute(uint32_t uid)
    {
        ReleaseDelivered();
        EXPECT_EQ(kOk, SubstanceEngine::PushOutputs(m_Handle, kPushOutputs, &uid, 1, 0));
        EXPECT_EQ(kOk, SubstanceEngine::Start(m_Handle, 0));
        EXPECT_EQ(kOk, SubstanceEngine::EndPass(m_Handle));
        static const Delivered kNone = {0, {}};
        return m_Delivered.size() == 1 ? m_Delivered[0] : kNone;
    }
    static const uint8_t* Bytes(const Delivered& delivered) { return static_cast<const uint8_t*>(delivered.texture.buffer); }

    Allocations m_Allocations;
    std::vector<Delivered> m_Delivered;
    std::vector<size_t> m_BudgetCalls;
    SubstanceContext* m_Context = nullptr;
    SubstanceLinkerContext* m_LinkerContext = nullptr;
    SubstanceLinkerHandle* m_Linker = nullptr;
    SubstanceKitHandle* m_Handle = nullptr;
};

const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kBlue[4] = {0.0f, 0.25f, 1.0f, 0.5f};

TEST_F(ProceduralKitTest, ACheckerOfTwoColourInputsAtOutputSizeFiveGivesThirtyTwoSquaresOfRGBA8)
{
    ProceduralPackageGraph graph = MakeCheckerPackageGraph("checker", kRed, kBlue, 4, 9);
    graph.outputs[0].mipCount = 1;
    MakeHandle({graph});
    PushInts(1, kInputInteger2, 5, 5);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    PushFloats(3, kInputFloat4, green);
    const Delivered& out = Compute(10);
    ASSERT_NE(nullptr, out.texture.buffer);
    EXPECT_EQ(32, out.texture.width);
    EXPECT_EQ(32, out.texture.height);
    EXPECT_EQ(kPixelRGBA8, out.texture.pixelFormat);
    EXPECT_EQ(1, out.texture.mipCount);
    const uint8_t first[4] = {0, 255, 0, 255};
    const uint8_t second[4] = {0, 64, 255, 128};
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const uint8_t* expected = ((x / 8 + y / 8) % 2 == 0) ? first : second;
            ASSERT_EQ(0, memcmp(expected, Bytes(out) + (y * 32 + x) * 4, 4)) << x << ", " << y;
        }
    }
}

TEST_F(ProceduralKitTest, ValueNoiseOfSeedSevenMatchesTheTestsOwnEvaluationByteForByte)
{
    MakeHandle({MakeNoisePackageGraph("noise", 3, 4, 6, 0)});
    PushInts(2, kInputInteger1, 7);
    const Delivered& out = Compute(10);
    ASSERT_NE(nullptr, out.texture.buffer);
    ASSERT_EQ(64, out.texture.width);
    int differing = 0;
    for (uint32_t y = 0; y < 64; ++y)
    {
        for (uint32_t x = 0; x < 64; ++x)
        {
            const uint8_t v = ExpectedByte(ExpectedNoise(x, y, 64, 64, 7, 3, 4));
            const uint8_t expected[4] = {v, v, v, 255};
            differing += memcmp(expected, Bytes(out) + (y * 64 + x) * 4, 4) != 0;
        }
    }
    EXPECT_EQ(0, differing);
    // Another seed gives other bytes; the same seed the same ones.
    std::vector<uint8_t> seven(Bytes(out), Bytes(out) + 64 * 64 * 4);
    PushInts(2, kInputInteger1, 8);
    EXPECT_NE(0, memcmp(seven.data(), Bytes(Compute(10)), seven.size()));
    PushInts(2, kInputInteger1, 7);
    EXPECT_EQ(0, memcmp(seven.data(), Bytes(Compute(10)), seven.size()));
}

TEST_F(ProceduralKitTest, AFiveLevelChainIsTheBoxFilteredChain)
{
    ProceduralPackageGraph graph = MakeNoisePackageGraph("noise", 4, 2, 5, 11);
    graph.outputs[0].mipCount = 5;
    MakeHandle({graph});
    const Delivered& out = Compute(10);
    ASSERT_NE(nullptr, out.texture.buffer);
    EXPECT_EQ(5, out.texture.mipCount);
    std::vector<uint8_t> level(Bytes(out), Bytes(out) + 32 * 32 * 4);
    size_t offset = level.size();
    uint32_t side = 32;
    for (int m = 1; m < 5; ++m)
    {
        const uint32_t half = side / 2;
        std::vector<uint8_t> expected(half * half * 4);
        for (uint32_t y = 0; y < half; ++y)
            for (uint32_t x = 0; x < half; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                {
                    auto at = [&](uint32_t px, uint32_t py) { return uint32_t(level[(py * side + px) * 4 + c]); };
                    expected[(y * half + x) * 4 + c] =
                        uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
                }
        EXPECT_EQ(0, memcmp(expected.data(), Bytes(out) + offset, expected.size())) << "level " << m;
        offset += expected.size();
        level = expected;
        side = half;
    }
    EXPECT_EQ(2u, side);
    // The full chain of a 32 x 8 output ends at 1 x 1 with six levels, the short side repeating.
    ProceduralPackageGraph wide = MakeNoisePackageGraph("wide", 4, 1, 5, 3);
    wide.inputs[0].defaultValue[1] = 3;
    wide.outputs[0].mipCount = 0;
    wide.outputs[0].uid = 20;
    ASSERT_EQ(kOk, Push({wide}));
    std::vector<uint8_t> program = Link();
    SubstanceEngine::ReleaseHandle(m_Handle);
    ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), program.size(), 0));
    const Delivered& chain = Compute(20);
    EXPECT_EQ(6, chain.texture.mipCount);
    EXPECT_EQ(32, chain.texture.width);
    EXPECT_EQ(8, chain.texture.height);
}

// Small graphs of one node each over constant operands, against the formulas.
struct NodeCase
{
    const char* name;
    std::function<void(ProceduralPackageGraph&)> build;
    std::function<void(uint32_t x, uint32_t y, float out[4])> expect;
};

ProceduralPackageGraph EightByEight()
{
    ProceduralPackageGraph graph;
    graph.prototypeName = "node";
    graph.inputs.push_back(PackageOutputSizeInput(1, 3, 2));
    return graph;
}

uint32_t AddNode(ProceduralPackageGraph& graph, uint32_t op, std::vector<uint32_t> operands, std::vector<uint32_t> parameters)
{
    graph.nodes.push_back(ProceduralPackageNode{op, operands, parameters});
    return static_cast<uint32_t>(graph.nodes.size() - 1);
}

uint32_t AddConstant(ProceduralPackageGraph& graph, float r, float g, float b, float a)
{
    return AddNode(graph, kNodeConstantColor, {}, {PackageFloat(r), PackageFloat(g), PackageFloat(b), PackageFloat(a)});
}

void Output(ProceduralPackageGraph& graph, uint32_t node)
{
    ProceduralPackageOutput output;
    output.uid = 50;
    output.node = node;
    graph.outputs.push_back(output);
}

TEST_F(ProceduralKitTest, EveryNodeGivesTheBytesOfItsFormula)
{
    const float w = 8.0f;
    const float h = 4.0f;
    auto gradientX = [&](uint32_t x) { return float(2 * x + 1) / float(2 * 8); };
    auto gradientY = [&](uint32_t y) { return float(2 * y + 1) / float(2 * 4); };
    (void)w;
    (void)h;
    const std::vector<NodeCase> cases = {
        {"gradient along y",
         [](ProceduralPackageGraph& g) { Output(g, AddNode(g, kNodeGradient, {}, {1})); },
         [&](uint32_t, uint32_t y, float out[4]) { out[0] = out[1] = out[2] = gradientY(y); out[3] = 1.0f; }},
        {"uniform of a float input",
         [](ProceduralPackageGraph& g) {
             const float value[4] = {0.3f, 0, 0, 0};
             g.inputs.push_back(PackageFloatInput(7, "amount", kInputFloat1, value));
             Output(g, AddNode(g, kNodeUniform, {}, {7}));
         },
         [](uint32_t, uint32_t, float out[4]) { out[0] = out[1] = out[2] = 0.3f; out[3] = 1.0f; }},
        {"blend of two colours by a grey mask",
         [](ProceduralPackageGraph& g) {
             const uint32_t a = AddConstant(g, 1.0f, 0.0f, 0.2f, 1.0f);
             const uint32_t b = AddConstant(g, 0.0f, 1.0f, 0.6f, 0.0f);
             const uint32_t mask = AddNode(g, kNodeGradient, {}, {0});
             Output(g, AddNode(g, kNodeBlend, {a, b, mask}, {}));
         },
         [&](uint32_t x, uint32_t, float out[4]) {
             const float m = gradientX(x);
             const float a[4] = {1.0f, 0.0f, 0.2f, 1.0f};
             const float b[4] = {0.0f, 1.0f, 0.6f, 0.0f};
             for (int c = 0; c < 4; ++c)
                 out[c] = a[c] + (b[c] - a[c]) * m;
         }},
        {"blend of two greys by a grey mask stays grey",
         [](ProceduralPackageGraph& g) {
             const uint32_t across = AddNode(g, kNodeGradient, {}, {0});
             const uint32_t down = AddNode(g, kNodeGradient, {}, {1});
             Output(g, AddNode(g, kNodeBlend, {across, down, across}, {}));
         },
         [&](uint32_t x, uint32_t y, float out[4]) {
             const float a = gradientX(x);
             out[0] = out[1] = out[2] = a + (gradientY(y) - a) * a;
             out[3] = 1.0f;
         }},
        {"levels of a gradient, alpha untouched",
         [](ProceduralPackageGraph& g) {
             const uint32_t ramp = AddNode(g, kNodeGradient, {}, {0});
             Output(g, AddNode(g, kNodeLevels, {ramp}, {PackageFloat(0.25f), PackageFloat(0.75f), PackageFloat(1.0f),
                                                         PackageFloat(0.2f)}));
         },
         [&](uint32_t x, uint32_t, float out[4]) {
             float t = (gradientX(x) - 0.25f) / (0.75f - 0.25f);
             t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
             out[0] = out[1] = out[2] = 1.0f + (0.2f - 1.0f) * t;
             out[3] = 1.0f;
         }},
        {"height to normal of a ramp, wrapping at the edges",
         [](ProceduralPackageGraph& g) {
             const uint32_t ramp = AddNode(g, kNodeGradient, {}, {0});
             Output(g, AddNode(g, kNodeHeightToNormal, {ramp}, {PackageFloat(2.0f)}));
         },
         [&](uint32_t x, uint32_t, float out[4]) {
             const float dx = (gradientX((x + 1) % 8) - gradientX((x + 7) % 8)) * 2.0f;
             const float dy = (gradientX(x) - gradientX(x)) * 2.0f;
             const float nx = -dx;
             const float ny = -dy;
             const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
             out[0] = nx / length * 0.5f + 0.5f;
             out[1] = ny / length * 0.5f + 0.5f;
             out[2] = 1.0f / length * 0.5f + 0.5f;
             out[3] = 1.0f;
         }},
        {"channel split and merge",
         [](ProceduralPackageGraph& g) {
             const uint32_t colour = AddConstant(g, 0.1f, 0.4f, 0.7f, 0.9f);
             const uint32_t blue = AddNode(g, kNodeChannelSplit, {colour}, {2});
             const uint32_t ramp = AddNode(g, kNodeGradient, {}, {1});
             Output(g, AddNode(g, kNodeChannelMerge, {colour, blue, ramp, colour}, {3, 0, 1, 1}));
         },
         [&](uint32_t, uint32_t y, float out[4]) {
             out[0] = 0.9f;
             out[1] = 0.7f;
             out[2] = gradientY(y);
             out[3] = 0.4f;
         }},
        {"a checker of a grey and a colour",
         [](ProceduralPackageGraph& g) {
             const uint32_t ramp = AddNode(g, kNodeGradient, {}, {0});
             const uint32_t colour = AddConstant(g, 0.5f, 0.0f, 1.0f, 0.25f);
             Output(g, AddNode(g, kNodeChecker, {ramp, colour}, {2}));
         },
         [&](uint32_t x, uint32_t y, float out[4]) {
             if (((x * 2 / 8) + (y * 2 / 4)) % 2 == 0)
             {
                 out[0] = out[1] = out[2] = gradientX(x);
                 out[3] = 1.0f;
             }
             else
             {
                 out[0] = 0.5f;
                 out[1] = 0.0f;
                 out[2] = 1.0f;
                 out[3] = 0.25f;
             }
         }},
    };
    for (const NodeCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SubstanceLinker::ReleaseHandle(m_Linker);
        ASSERT_EQ(kOk, SubstanceLinker::CreateHandle(&m_Linker, m_LinkerContext));
        SubstanceEngine::ReleaseHandle(m_Handle);
        m_Handle = nullptr;
        ProceduralPackageGraph graph = EightByEight();
        test.build(graph);
        MakeHandle({graph});
        const Delivered& out = Compute(50);
        ASSERT_NE(nullptr, out.texture.buffer);
        ASSERT_EQ(8, out.texture.width);
        ASSERT_EQ(4, out.texture.height);
        for (uint32_t y = 0; y < 4; ++y)
        {
            for (uint32_t x = 0; x < 8; ++x)
            {
                float value[4];
                test.expect(x, y, value);
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(ExpectedByte(value[c]), Bytes(out)[(y * 8 + x) * 4 + c]) << x << ", " << y << " channel " << c;
            }
        }
    }
}

// The image callback: the request names the size and format wanted, the engine fills the record
// it pushed, the kit samples the nearest texel.
struct ImageSession
{
    std::vector<uint16_t> pixels;
    SubstanceTextureInput record{};
    std::vector<SubstanceTextureInputRequest> requests;
    std::vector<uint32_t> indices;
};
ImageSession* g_Image = nullptr;

void ServeImage(SubstanceKitHandle*, void* userData, uint32_t inputIndex, uint32_t inputUID, SubstanceTextureInputRequest* request)
{
    EXPECT_NE(nullptr, userData);
    EXPECT_EQ(9u, inputUID);
    g_Image->requests.push_back(*request);
    g_Image->indices.push_back(inputIndex);
    g_Image->record.buffer = g_Image->pixels.data();
    g_Image->record.width = 2;
    g_Image->record.height = 2;
    g_Image->record.pixelFormat = kPixelL16;
}

TEST_F(ProceduralKitTest, AnImageInputAsksThroughCallbackNineAndSamplesTheNearestTexel)
{
    ImageSession session;
    session.pixels = {0, 65535, 13107, 52428};
    g_Image = &session;
    SubstanceEngine::SetCallback(m_Context, kCallbackInputImage, reinterpret_cast<CallbackFunction>(&ServeImage));
    ProceduralPackageGraph graph = EightByEight();
    ProceduralPackageInput image;
    image.uid = 9;
    image.name = "pattern";
    image.type = kInputImage;
    graph.inputs.push_back(image);
    Output(graph, AddNode(graph, kNodeImageInput, {}, {9, kPixelL16}));
    MakeHandle({graph});
    // Without a pushed record the node is transparent black and nothing is asked.
    const Delivered& empty = Compute(50);
    ASSERT_NE(nullptr, empty.texture.buffer);
    EXPECT_EQ(0, Bytes(empty)[3]);
    EXPECT_TRUE(session.requests.empty());

    ASSERT_EQ(kOk, SubstanceEngine::PushInput(m_Handle, kPushValue, InputIndex(9), kInputImage, &session.record, 0));
    const Delivered& out = Compute(50);
    ASSERT_EQ(1u, session.requests.size());
    EXPECT_EQ(8, session.requests[0].width);
    EXPECT_EQ(4, session.requests[0].height);
    EXPECT_EQ(uint32_t(kPixelL16), session.requests[0].format & 0xFF);
    EXPECT_EQ(InputIndex(9), session.indices[0]);
    for (uint32_t y = 0; y < 4; ++y)
    {
        for (uint32_t x = 0; x < 8; ++x)
        {
            const uint8_t v = ExpectedByte(session.pixels[(y * 2 / 4) * 2 + x * 2 / 8] / 65535.0f);
            const uint8_t expected[4] = {v, v, v, 255};
            EXPECT_EQ(0, memcmp(expected, Bytes(out) + (y * 8 + x) * 4, 4)) << x << ", " << y;
        }
    }
    g_Image = nullptr;
}

TEST_F(ProceduralKitTest, DXTOutputsOfUniformBlocksEncodeTheirColourExactly)
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ProceduralPackageGraph dxt1 = MakeCheckerPackageGraph("dxt1", white, black, 2, 3);
    dxt1.outputs[0].format = kPixelDXT1;
    dxt1.outputs[0].mipCount = 1;
    ProceduralPackageGraph dxt5 = MakeCheckerPackageGraph("dxt5", white, black, 2, 3);
    dxt5.outputs[0].format = kPixelDXT5;
    dxt5.outputs[0].mipCount = 1;
    MakeHandle({dxt1, dxt5});
    const Delivered& one = Compute(10);
    ASSERT_NE(nullptr, one.texture.buffer);
    EXPECT_EQ(kPixelDXT1, one.texture.pixelFormat);
    // 8 x 8 texels, four squares of 4 x 4: blocks white, black, black, white.
    const uint8_t whiteBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const uint8_t blackBlock[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(whiteBlock, Bytes(one), 8));
    EXPECT_EQ(0, memcmp(blackBlock, Bytes(one) + 8, 8));
    EXPECT_EQ(0, memcmp(blackBlock, Bytes(one) + 16, 8));
    EXPECT_EQ(0, memcmp(whiteBlock, Bytes(one) + 24, 8));
    // The second push renamed the output 10 to 11.
    const Delivered& five = Compute(11);
    ASSERT_NE(nullptr, five.texture.buffer);
    const uint8_t whiteAlpha[8] = {255, 255, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(whiteAlpha, Bytes(five), 8));
    EXPECT_EQ(0, memcmp(whiteBlock, Bytes(five) + 8, 8));
    EXPECT_EQ(0, memcmp(blackBlock, Bytes(five) + 16, 8));
}

TEST_F(ProceduralKitTest, ADXTBlockOfTwoColoursIndexesItsEndPoints)
{
    const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Sixteen tiles on 4 x 4 texels alternate texel by texel inside the one block.
    ProceduralPackageGraph graph = MakeCheckerPackageGraph("mixed", yellow, blue, 4, 2);
    graph.outputs[0].format = kPixelDXT1;
    graph.outputs[0].mipCount = 1;
    MakeHandle({graph});
    const Delivered& out = Compute(10);
    ASSERT_NE(nullptr, out.texture.buffer);
    // End points: the per-channel maximum (white, 0xFFFF) and minimum (black, 0).
    EXPECT_EQ(0xFF, Bytes(out)[0]);
    EXPECT_EQ(0xFF, Bytes(out)[1]);
    EXPECT_EQ(0, Bytes(out)[2]);
    EXPECT_EQ(0, Bytes(out)[3]);
    // Yellow (255, 255, 0) is nearest to palette 2 (170, 170, 170), blue to palette 3 (85, 85, 85).
    uint32_t expected = 0;
    for (uint32_t t = 0; t < 16; ++t)
        expected |= ((t % 4 + t / 4) % 2 == 0 ? 2u : 3u) << (2 * t);
    uint32_t indices;
    memcpy(&indices, Bytes(out) + 4, 4);
    EXPECT_EQ(expected, indices);
}

std::vector<std::vector<uint32_t>>* g_Renames = nullptr;
void RecordRename(void* userData, uint32_t kind, uint32_t previous, uint32_t renamed)
{
    EXPECT_NE(nullptr, userData);
    g_Renames->push_back({kind, previous, renamed});
}

TEST_F(ProceduralKitTest, ASecondPushOfOneGraphRenamesItsCollidingUIDsThroughCallbackFour)
{
    std::vector<std::vector<uint32_t>> renames;
    g_Renames = &renames;
    SubstanceLinker::SetCallback(m_LinkerContext, 4, reinterpret_cast<CallbackFunction>(&RecordRename));
    ProceduralPackageGraph graph = MakeCheckerPackageGraph("checker", kRed, kBlue, 4, 5);
    ASSERT_EQ(kOk, Push({graph}));
    EXPECT_TRUE(renames.empty());
    ASSERT_EQ(kOk, Push({graph}));
    const std::vector<std::vector<uint32_t>> expected = {
        {kUIDInput, 1, 5}, {kUIDInput, 2, 6}, {kUIDInput, 3, 7}, {kUIDInput, 4, 8}, {kUIDOutput, 10, 11}};
    EXPECT_EQ(expected, renames);
    std::vector<uint8_t> program = Link();
    ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), 0, 0));
    // Each copy keeps its own inputs: the second's "color1" (now 7) colours only output 11.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    PushFloats(7, kInputFloat4, white);
    EXPECT_EQ(255, Bytes(Compute(11))[1]);
    EXPECT_EQ(0, Bytes(Compute(10))[1]);
    g_Renames = nullptr;
}

TEST_F(ProceduralKitTest, CreateOutputEvaluatesItsFourChannelSourcesWithLevels)
{
    const float colour[4] = {0.2f, 0.6f, 1.0f, 0.4f};
    ProceduralPackageGraph graph = MakeCheckerPackageGraph("checker", colour, colour, 1, 2);
    ASSERT_EQ(kOk, Push({graph}));
    SubstanceRecombination request{};
    request.channels[0] = ShuffleChannelSource{10, 1, 1.0f, 0.0f};  // green, inverted
    request.channels[1] = ShuffleChannelSource{10, 3, 0.0f, 1.0f};  // alpha
    request.channels[2] = ShuffleChannelSource{10, 0, 0.5f, 1.0f};  // red, raised
    request.channels[3] = ShuffleChannelSource{10, 2, 0.0f, 1.0f};  // blue
    request.levels = 1;
    uint32_t uid = 0;
    ASSERT_EQ(kOk, SubstanceLinker::CreateOutput(m_Linker, &uid, kPixelRGBA8, 1, 2, &request));
    EXPECT_EQ(11u, uid);
    // Only the original is selected; the output made from it comes along.
    ASSERT_EQ(kOk, substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Clear, 0));
    ASSERT_EQ(kOk, substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, 10));
    std::vector<uint8_t> program = Link();
    ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), program.size(), 0));
    const Delivered& out = Compute(uid);
    ASSERT_NE(nullptr, out.texture.buffer);
    const uint8_t expected[4] = {ExpectedByte(1.0f + (0.0f - 1.0f) * 0.6f), ExpectedByte(0.4f),
                                 ExpectedByte(0.5f + 0.5f * 0.2f), 255};
    EXPECT_EQ(0, memcmp(expected, Bytes(out), 4));
    // Requests the kit refuses.
    SubstanceRecombination bad = request;
    bad.channels[2].channel = 4;
    EXPECT_EQ(kErrorInvalidRecombination, SubstanceLinker::CreateOutput(m_Linker, &uid, kPixelRGBA8, 1, 2, &bad));
    bad = request;
    bad.channels[0].sourceUID = 11;
    EXPECT_EQ(kErrorInvalidRecombination, SubstanceLinker::CreateOutput(m_Linker, &uid, kPixelRGBA8, 1, 2, &bad));
    bad.channels[0].sourceUID = 99;
    EXPECT_EQ(kErrorUnknownUID, SubstanceLinker::CreateOutput(m_Linker, &uid, kPixelRGBA8, 1, 2, &bad));
    EXPECT_EQ(kErrorUnsupportedFormat, SubstanceLinker::CreateOutput(m_Linker, &uid, 7, 1, 2, &request));
    // Level bounds count only when the request asks for levels: NaN is refused then, ignored else.
    bad = request;
    bad.channels[1].levelMinimum = std::nanf("");
    EXPECT_EQ(kErrorInvalidRecombination, SubstanceLinker::CreateOutput(m_Linker, &uid, kPixelRGBA8, 1, 2, &bad));
    bad.levels = 0;
    EXPECT_EQ(kOk, SubstanceLinker::CreateOutput(m_Linker, &uid, kPixelRGBA8, 1, 2, &bad));
}

TEST_F(ProceduralKitTest, SetConstantInputFoldsTheInputAwayAndTheLinkKeepsOnlyTheSelection)
{
    ProceduralPackageGraph first = MakeCheckerPackageGraph("first", kRed, kBlue, 2, 5);
    ProceduralPackageGraph second = MakeNoisePackageGraph("second", 2, 1, 4, 3);
    second.inputs[0].uid = 21;
    second.inputs[1].uid = 22;
    second.nodes[0].parameters[0] = 22;
    second.outputs[0].uid = 30;
    ASSERT_EQ(kOk, Push({first, second}));
    const int32_t size[4] = {3, 1, 0, 0};
    ASSERT_EQ(kOk, SubstanceLinker::SetConstantInput(m_Linker, 1, size));
    EXPECT_EQ(kErrorNotConstant, SubstanceLinker::SetConstantInput(m_Linker, 1, size));
    EXPECT_EQ(kErrorUnknownUID, SubstanceLinker::SetConstantInput(m_Linker, 99, size));
    ASSERT_EQ(kOk, substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, 10));
    EXPECT_EQ(kErrorUnknownUID, substanceLinkerHandleSelectOutputs(m_Linker, Substance_Linker_Select_Select, 31));
    std::vector<uint8_t> program = Link();
    ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), program.size(), 0));
    // Every input but the fixed one is offered, the second graph's too; its output is not kept.
    std::vector<uint32_t> offered;
    SubstanceInputDesc desc;
    for (uint32_t i = 0; SubstanceEngine::GetInputDesc(m_Handle, i, &desc) == kOk; ++i)
        offered.push_back(desc.uid);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 21, 22}), offered);
    uint32_t missing = 30;
    EXPECT_EQ(kErrorUnknownUID, SubstanceEngine::PushOutputs(m_Handle, kPushOutputs, &missing, 1, 0));
    const Delivered& out = Compute(10);
    EXPECT_EQ(8, out.texture.width);
    EXPECT_EQ(2, out.texture.height);
}

TEST_F(ProceduralKitTest, AStoredProgramInitsWithSizeZeroAndADamagedOneIsRefused)
{
    ProceduralPackageGraph graph = MakeCheckerPackageGraph("checker", kRed, kBlue, 2, 2);
    ASSERT_EQ(kOk, Push({graph}));
    const std::vector<uint8_t> program = Link();
    uint32_t byteSize;
    memcpy(&byteSize, program.data() + kProgramByteSizeOffset, 4);
    EXPECT_EQ(program.size(), byteSize);
    ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), 0, 0));

    struct Damage
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
        size_t size;
    };
    const std::vector<Damage> damages = {
        {"foreign magic", [](std::vector<uint8_t>& p) { p[0] = 'X'; }, 0},
        {"a size word that is not the buffer's", [](std::vector<uint8_t>& p) { (void)p; }, program.size() - 4},
        {"a huge node count", [](std::vector<uint8_t>& p) { uint32_t v = 0x40000000; memcpy(p.data() + 24, &v, 4); }, 0},
        {"a node that reads itself",
         [](std::vector<uint8_t>& p) {
             // After the header (32 bytes), four inputs (32 each) and one segment (4): two input-colour
             // nodes of five words, then the checker, whose first operand is its fourth word.
             const size_t checker = 32 + 4 * 32 + 4 + 2 * 20;
             uint32_t op;
             memcpy(&op, p.data() + checker, 4);
             ASSERT_EQ(uint32_t(kNodeChecker), op);
             const uint32_t itself = 2;
             memcpy(p.data() + checker + 12, &itself, 4);
         },
         0},
        {"a cut program", [](std::vector<uint8_t>& p) { p.resize(p.size() - 4); uint32_t v = uint32_t(p.size()); memcpy(p.data() + 8, &v, 4); }, 0},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> copy = program;
        damage.apply(copy);
        SubstanceKitHandle* refused = reinterpret_cast<SubstanceKitHandle*>(&copy);
        EXPECT_EQ(kErrorInvalidProgram, substanceHandleInit(&refused, m_Context, copy.data(), damage.size, 0));
        EXPECT_EQ(nullptr, refused);
    }
}

TEST_F(ProceduralKitTest, APackageIsCheckedWholeAndARefusedOneLeavesTheHandleUnchanged)
{
    const ProceduralPackageGraph good = MakeCheckerPackageGraph("checker", kRed, kBlue, 2, 2);
    struct Damage
    {
        const char* name;
        std::function<void(std::vector<ProceduralPackageGraph>&)> graphs;
        std::function<void(std::vector<uint8_t>&)> bytes;
    };
    auto noBytes = [](std::vector<uint8_t>&) {};
    auto noGraphs = [](std::vector<ProceduralPackageGraph>&) {};
    const std::vector<Damage> damages = {
        {"foreign magic", noGraphs, [](std::vector<uint8_t>& b) { b[1] = 'Q'; }},
        {"version 2", noGraphs, [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"a graph count past the bytes", noGraphs, [](std::vector<uint8_t>& b) { b[8] = 0xFF; b[9] = 0xFF; }},
        {"a name longer than the bytes", noGraphs, [](std::vector<uint8_t>& b) { b[12] = 0xF0; b[13] = 0xFF; b[14] = 0xFF; }},
        {"cut short", noGraphs, [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"trailing bytes", noGraphs, [](std::vector<uint8_t>& b) { b.push_back(0); b.push_back(0); b.push_back(0); b.push_back(0); }},
        {"input type 6", [](std::vector<ProceduralPackageGraph>& g) { g[0].inputs[1].type = 6; }, noBytes},
        {"two inputs of one UID", [](std::vector<ProceduralPackageGraph>& g) { g[0].inputs[1].uid = 1; }, noBytes},
        {"an unknown op", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[0].op = 40; }, noBytes},
        {"a missing operand", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[2].operands.pop_back(); }, noBytes},
        {"an operand past the nodes", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[2].operands[1] = 3; }, noBytes},
        {"a cycle",
         [](std::vector<ProceduralPackageGraph>& g) {
             g[0].nodes.push_back(ProceduralPackageNode{kNodeLevels, {4}, {0, PackageFloat(1.0f), 0, PackageFloat(1.0f)}});
             g[0].nodes.push_back(ProceduralPackageNode{kNodeLevels, {3}, {0, PackageFloat(1.0f), 0, PackageFloat(1.0f)}});
         },
         noBytes},
        {"a node reading itself", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[2].operands[0] = 2; }, noBytes},
        {"an input reference without input", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[0].parameters[0] = 77; }, noBytes},
        {"an input of the wrong type", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[0].parameters[0] = 2; }, noBytes},
        {"zero tiles", [](std::vector<ProceduralPackageGraph>& g) { g[0].nodes[2].parameters[0] = 0; }, noBytes},
        {"an output format the kit does not make", [](std::vector<ProceduralPackageGraph>& g) { g[0].outputs[0].format = 7; }, noBytes},
        {"an output of a missing node", [](std::vector<ProceduralPackageGraph>& g) { g[0].outputs[0].node = 9; }, noBytes},
        {"a second graph that is damaged",
         [&](std::vector<ProceduralPackageGraph>& g) {
             g.push_back(good);
             g[1].nodes[2].operands[0] = 5;
         },
         noBytes},
    };
    ASSERT_EQ(kOk, Push({good}));
    const std::vector<uint8_t> before = Link();
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        std::vector<ProceduralPackageGraph> graphs = {good};
        damage.graphs(graphs);
        std::vector<uint8_t> bytes = WriteProceduralPackage(graphs);
        damage.bytes(bytes);
        EXPECT_EQ(kErrorInvalidPackage, substanceLinkerHandlePushAssemblyMemory(m_Linker, bytes.data(), bytes.size()));
        EXPECT_EQ(before, Link());
    }
    // UIDs are unique among the inputs and among the outputs: an output may share an input's.
    std::vector<ProceduralPackageGraph> shared = {good};
    shared[0].outputs[0].uid = shared[0].inputs[0].uid;
    const std::vector<uint8_t> sharedBytes = WriteProceduralPackage(shared);
    EXPECT_EQ(kOk, substanceLinkerHandlePushAssemblyMemory(m_Linker, sharedBytes.data(), sharedBytes.size()));
    EXPECT_EQ(kErrorNothingToLink, [&] {
        SubstanceLinkerHandle* empty = nullptr;
        SubstanceLinker::CreateHandle(&empty, m_LinkerContext);
        const void* data;
        size_t size;
        const int32_t result = substanceLinkerHandleLink(empty, &data, &size);
        SubstanceLinker::ReleaseHandle(empty);
        return result;
    }());
}

TEST_F(ProceduralKitTest, TheBudgetBoundsTheNodeResultsKeptBetweenStarts)
{
    MakeHandle({MakeNoisePackageGraph("noise", 4, 2, 6, 1)});
    // No bound: the second Start reuses the noise and allocates the output buffer alone.
    Compute(10);
    size_t calls = m_Allocations.calls;
    Compute(10);
    EXPECT_EQ(1u, m_Allocations.calls - calls);
    EXPECT_TRUE(m_BudgetCalls.empty());

    // A one-byte bound: the noise is released after each Start and made again.
    SubstanceEngineResources resources{};
    resources.memoryBudget = 1;
    ASSERT_EQ(kOk, SubstanceEngine::SetMemoryBudget(m_Handle, 0, &resources, 0, 0));
    calls = m_Allocations.calls;
    Compute(10);
    // Still kept from before the bound took effect: the output buffer only.
    EXPECT_EQ(1u, m_Allocations.calls - calls);
    ASSERT_EQ(1u, m_BudgetCalls.size());
    EXPECT_EQ(64u * 64 * 4, m_BudgetCalls[0]);
    calls = m_Allocations.calls;
    Compute(10);
    // The noise result, its axis tables and the output.
    EXPECT_EQ(3u, m_Allocations.calls - calls);
    // A changed input makes the kept result stale even without a bound.
    resources.memoryBudget = 0;
    SubstanceEngine::SetMemoryBudget(m_Handle, 0, &resources, 0, 0);
    Compute(10);
    calls = m_Allocations.calls;
    PushInts(2, kInputInteger1, 5);
    Compute(10);
    EXPECT_EQ(2u, m_Allocations.calls - calls);
}

TEST_F(ProceduralKitTest, OutputsAreDeliveredBeforeStartReturnsAndUngrabbedOnesAreReleased)
{
    MakeHandle({MakeCheckerPackageGraph("a", kRed, kBlue, 2, 2), MakeCheckerPackageGraph("b", kBlue, kRed, 2, 3)});
    const uint32_t both[2] = {11, 10};
    SubstanceEngine::SetCallback(m_Context, kCallbackOutputCompleted, nullptr);
    ASSERT_EQ(kOk, SubstanceEngine::PushOutputs(m_Handle, kPushOutputs, both, 2, 0));
    ASSERT_EQ(kOk, SubstanceEngine::Start(m_Handle, 0));
    SubstanceOutputTexture texture{};
    ASSERT_EQ(kOk, SubstanceEngine::GrabOutput(m_Handle, 2, 11, 1, &texture));
    EXPECT_EQ(8, texture.width);
    EXPECT_EQ(kErrorNoOutput, SubstanceEngine::GrabOutput(m_Handle, 2, 11, 1, &texture));
    EXPECT_EQ(1u, m_Allocations.live.count(texture.buffer));
    // Output 10 was computed but not grabbed: the pass's end releases it.
    const size_t live = m_Allocations.live.size();
    EXPECT_EQ(kOk, SubstanceEngine::EndPass(m_Handle));
    EXPECT_EQ(live - 1, m_Allocations.live.size());
    CountingFree(texture.buffer);
    // Hints are checked and change nothing.
    EXPECT_EQ(kOk, SubstanceEngine::PushOutputs(m_Handle, kPushOutputs | kPushHint, both, 2, 0));
    EXPECT_EQ(kOk, SubstanceEngine::PushInput(m_Handle, kPushHint, InputIndex(3), kInputFloat4, nullptr, 0));
    EXPECT_EQ(kErrorTypeMismatch, SubstanceEngine::PushInput(m_Handle, kPushValue, InputIndex(3), kInputFloat3, kRed, 0));
    EXPECT_EQ(kErrorIndexOutOfRange, SubstanceEngine::PushInput(m_Handle, kPushValue, 99, kInputFloat4, kRed, 0));
}

TEST_F(ProceduralKitTest, EveryByteOfAHandleComesThroughCallbacksFiveAndSix)
{
    SubstanceContext* bare = nullptr;
    ASSERT_EQ(kOk, SubstanceEngine::CreateContext(&bare, nullptr, kEngineInterfaceVersion, 0));
    ASSERT_EQ(kOk, Push({MakeNoisePackageGraph("noise", 2, 1, 3, 1)}));
    std::vector<uint8_t> program = Link();
    SubstanceKitHandle* handle = nullptr;
    EXPECT_EQ(kErrorNoAllocator, substanceHandleInit(&handle, bare, program.data(), program.size(), 0));
    SubstanceEngine::ReleaseContext(bare);
    EXPECT_EQ(kErrorInvalidArgument, SubstanceEngine::CreateContext(&bare, nullptr, 0x10003, 0));
    EXPECT_EQ(nullptr, bare);

    ASSERT_EQ(kOk, substanceHandleInit(&m_Handle, m_Context, program.data(), program.size(), 0));
    EXPECT_FALSE(m_Allocations.live.empty());
    Compute(10);
    ReleaseDelivered();
    // An allocation that fails ends Start with the out-of-memory code and leaks nothing.
    m_Allocations.failNext = true;
    PushInts(2, kInputInteger1, 9);
    uint32_t uid = 10;
    SubstanceEngine::PushOutputs(m_Handle, kPushOutputs, &uid, 1, 0);
    EXPECT_EQ(kErrorOutOfMemory, SubstanceEngine::Start(m_Handle, 0));
    EXPECT_TRUE(m_Delivered.empty());
    SubstanceEngine::ReleaseHandle(m_Handle);
    m_Handle = nullptr;
    EXPECT_TRUE(m_Allocations.live.empty());
}
} // namespace

namespace
{
TEST(ProceduralKitWordReader, AReadThatDoesNotFitFailsItAndEveryLaterRead)
{
    // Eight bytes: a word of 1, then a string header claiming 100 bytes where 0 remain.
    const uint8_t bytes[12] = {1, 0, 0, 0, 100, 0, 0, 0, 7, 0, 0, 0};
    {
        Detail::WordReader reader(bytes, 8);
        uint32_t word = 0;
        EXPECT_TRUE(reader.Word(word));
        EXPECT_EQ(1u, word);
        const char* text = nullptr;
        uint32_t length = 0;
        EXPECT_FALSE(reader.String(text, length));
        EXPECT_TRUE(reader.Failed());
        EXPECT_FALSE(reader.AtEnd()) << "at the last byte, but failed";
    }
    {
        // Three bytes left: a word does not fit.
        Detail::WordReader reader(bytes, 7);
        uint32_t word = 0;
        EXPECT_TRUE(reader.Word(word));
        EXPECT_FALSE(reader.Word(word));
        EXPECT_TRUE(reader.Failed());
    }
    {
        // A string that does not fit leaves the position; a word that would fit there is refused.
        Detail::WordReader reader(bytes + 4, 8);
        const char* text = nullptr;
        uint32_t length = 0;
        EXPECT_FALSE(reader.String(text, length));
        uint32_t word = 0;
        EXPECT_FALSE(reader.Word(word));
        EXPECT_TRUE(reader.Failed());
    }
    {
        Detail::WordReader reader(bytes, 12);
        uint32_t words[3] = {};
        for (uint32_t& word : words)
            EXPECT_TRUE(reader.Word(word));
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_FALSE(reader.Failed());
        EXPECT_EQ(7u, words[2]);
    }
}
} // namespace
