// libFuzzer target of the procedural-texture kit: packages come from asset files, and a damaged
// one must be refused whole by the push or, once accepted, link, load and evaluate without touching
// memory outside its buffers or hanging. Each input is one package: pushed (twice, so that renames
// run), an output recombined from the first, one input fixed, linked, the program loaded, every
// size input set small, every output computed and grabbed, and everything released.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ProceduralKit;

namespace
{
void* KitFuzzMalloc(size_t bytes, size_t alignment)
{
    return MallocWithLabel(bytes, alignment, kMemSubstance, 1, __FILE__, __LINE__);
}

void KitFuzzFree(void* block)
{
    FreeWithLabel(block, kMemSubstance);
}

void KitFuzzRenamed(void*, uint32_t, uint32_t, uint32_t)
{
}

void KitFuzzGrab(SubstanceKitHandle* handle, uint32_t outputIndex)
{
    SubstanceOutputDesc desc;
    if (SubstanceEngine::GetOutputDesc(handle, outputIndex, &desc) != kOk)
        return;
    SubstanceOutputTexture texture;
    if (SubstanceEngine::GrabOutput(handle, 2, desc.uid, 1, &texture) == kOk)
        KitFuzzFree(texture.buffer);
}

uint8_t g_KitFuzzPixels[64 * 64 * 8];
SubstanceTextureInput g_KitFuzzImages[8];

void KitFuzzImage(SubstanceKitHandle*, void*, uint32_t inputIndex, uint32_t, SubstanceTextureInputRequest* request)
{
    // Whatever was asked, a 64 x 64 image of the asked format in the record pushed for the input.
    SubstanceTextureInput* image = &g_KitFuzzImages[inputIndex % 8];
    image->buffer = g_KitFuzzPixels;
    image->width = 64;
    image->height = 64;
    image->pixelFormat = static_cast<uint8_t>(request->format & 0xFF);
}

// Programs of more nodes than this are loaded and released without a Start: every node of a graph
// without a size input evaluates at 256 x 256, and the fuzzer's time is better spent elsewhere.
constexpr uint32_t kMaxEvaluatedNodes = 64;

void KitFuzzEvaluate(SubstanceContext* context, const void* program, size_t size)
{
    SubstanceKitHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, program, size, 0) != kOk)
        return;
    uint32_t nodeCount;
    memcpy(&nodeCount, static_cast<const uint8_t*>(program) + 24, 4);
    if (nodeCount > kMaxEvaluatedNodes)
    {
        SubstanceEngine::ReleaseHandle(handle);
        return;
    }
    memset(g_KitFuzzImages, 0, sizeof(g_KitFuzzImages));
    SubstanceInputDesc desc;
    for (uint32_t i = 0; SubstanceEngine::GetInputDesc(handle, i, &desc) == kOk; ++i)
    {
        if (desc.type == kInputInteger2)
        {
            const int32_t small[4] = {int32_t(i % 5), int32_t((i + 2) % 6), 0, 0};
            SubstanceEngine::PushInput(handle, kPushValue, i, desc.type, small, 0);
        }
        else if (desc.type == kInputImage)
            SubstanceEngine::PushInput(handle, kPushValue, i, desc.type, &g_KitFuzzImages[i % 8], 0);
        else
        {
            const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
            SubstanceEngine::PushInput(handle, kPushValue, i, desc.type, value, 0);
        }
    }
    std::vector<uint32_t> outputs;
    SubstanceOutputDesc output;
    for (uint32_t o = 0; SubstanceEngine::GetOutputDesc(handle, o, &output) == kOk; ++o)
        outputs.push_back(output.uid);
    SubstanceEngine::PushOutputs(handle, kPushOutputs, outputs.data(), static_cast<uint32_t>(outputs.size()), 0);
    SubstanceEngine::Start(handle, 0);
    SubstanceEngine::EndPass(handle);
    SubstanceEngine::ReleaseHandle(handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinker::CreateContext(&linkerContext, kLinkerInterfaceVersion, kLinkerEngineTarget);
    SubstanceLinker::SetCallback(linkerContext, 4, reinterpret_cast<CallbackFunction>(&KitFuzzRenamed));
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceLinker::CreateHandle(&linker, linkerContext);
    // A copy, so that the kit never reads the fuzzer's bytes after the push.
    std::vector<uint8_t> bytes(data, data + size);
    const void* program = nullptr;
    size_t programSize = 0;
    if (substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()) == kOk)
    {
        substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size());
        if (substanceLinkerHandleLink(linker, &program, &programSize) == kOk && programSize >= 32)
        {
            // The last output's channels, recombined with levels; the first input fixed.
            uint32_t lastOutput;
            uint32_t outputCount;
            memcpy(&outputCount, static_cast<const uint8_t*>(program) + 28, 4);
            SubstanceRecombination request{};
            if (outputCount != 0 && programSize >= 32 + 88)
            {
                memcpy(&lastOutput, static_cast<const uint8_t*>(program) + programSize - 88, 4);
                for (int c = 0; c < 4; ++c)
                    request.channels[c] = ShuffleChannelSource{lastOutput, 3 - c, 1.0f, 0.0f};
                request.levels = 1;
                uint32_t made;
                SubstanceLinker::CreateOutput(linker, &made, kPixelDXT5, 0, 2, &request);
            }
            uint32_t inputCount;
            memcpy(&inputCount, static_cast<const uint8_t*>(program) + 12, 4);
            if (inputCount != 0 && programSize >= 36)
            {
                uint32_t firstInput;
                memcpy(&firstInput, static_cast<const uint8_t*>(program) + 32, 4);
                const int32_t constant[4] = {2, 3, 4, 5};
                SubstanceLinker::SetConstantInput(linker, firstInput, constant);
            }
            substanceLinkerHandleLink(linker, &program, &programSize);
        }
    }
    SubstanceContext* context = nullptr;
    SubstanceEngine::CreateContext(&context, nullptr, kEngineInterfaceVersion, 0);
    SubstanceEngine::SetCallback(context, kCallbackMalloc, reinterpret_cast<CallbackFunction>(&KitFuzzMalloc));
    SubstanceEngine::SetCallback(context, kCallbackFree, reinterpret_cast<CallbackFunction>(&KitFuzzFree));
    SubstanceEngine::SetCallback(context, kCallbackOutputCompleted, reinterpret_cast<CallbackFunction>(&KitFuzzGrab));
    SubstanceEngine::SetCallback(context, kCallbackInputImage, reinterpret_cast<CallbackFunction>(&KitFuzzImage));
    if (program != nullptr)
        KitFuzzEvaluate(context, program, programSize);
    // The fuzzer's bytes as a program too: the engine checks what it loads.
    KitFuzzEvaluate(context, bytes.data(), bytes.size());
    SubstanceEngine::ReleaseContext(context);
    SubstanceLinker::ReleaseHandle(linker);
    SubstanceLinker::ReleaseContext(linkerContext);
    return 0;
}
