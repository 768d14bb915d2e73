// Writes the starting corpus of the legacy particle renderer fuzzer into a folder: a stretched
// renderer of a 4 x 2 sheet cycled twice, in the native and by-name kinds with its truncations and
// every 32-bit word in turn set to a huge and to a negative count; the renderer as it is made; the
// stretched one over 536903681 x 2147352580 tiles, whose frame count is 2^60 + 4; and sheets on
// both sides of the renderer's frame bound, 2^20 frames: 1024 x 1024 and 2^20 x 1 at it, 1024 x 1025
// and 1 x (2^20 + 1) one past it, and 65536 x 4095, whose rectangles would take 4 GB.
// Usage: legacy-particle-renderer-fuzz-seeds <folder>

#include "Runtime/ParticlesLegacy/LegacyParticleModule.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
void StretchedSheet(ParticleRenderer& renderer)
{
    renderer.m_StretchParticles = kRenderStretched;
    renderer.m_LengthScale = 3.0f;
    renderer.m_VelocityScale = 0.5f;
    renderer.m_CameraVelocityScale = 0.25f;
    renderer.m_MaxParticleSize = 0.75f;
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    renderer.SetUVAnimationCycles(2.0f);
}

void HugeSheet(ParticleRenderer& renderer)
{
    StretchedSheet(renderer);
    renderer.SetUVAnimationXTile(536903681);
    renderer.SetUVAnimationYTile(2147352580);
}

struct Sheet
{
    const char* name;
    int32_t xTile;
    int32_t yTile;
};
const Sheet kBoundSheets[] = {{"sheet-at-frame-bound", 1024, 1024},
                              {"sheet-row-at-frame-bound", 1 << 20, 1},
                              {"sheet-past-frame-bound", 1024, 1025},
                              {"sheet-column-past-frame-bound", 1, (1 << 20) + 1},
                              {"sheet-of-4gb", 65536, 4095}};

std::vector<uint8_t> RendererStream(void (*fill)(ParticleRenderer&), const Sheet* sheet = nullptr)
{
    ParticleRenderer* renderer = ObjectFuzz::NewObject<ParticleRenderer>(g_ParticleRendererClassRecord);
    renderer->ResetToDefaults();
    if (fill != nullptr)
        fill(*renderer);
    if (sheet != nullptr)
    {
        renderer->SetUVAnimationXTile(sheet->xTile);
        renderer->SetUVAnimationYTile(sheet->yTile);
    }
    const std::vector<uint8_t> stream = FuzzSeedFiles::StreamOf(*renderer);
    DestroyObjectNow(renderer);
    return stream;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: legacy-particle-renderer-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterLegacyParticleClasses, &Transform::InstallClassHooks);
    const std::string folder = argv[1];
    const char* writer = "legacy-particle-renderer-fuzz-seeds";
    bool ok = FuzzSeedFiles::WriteObjectSeeds(writer, folder, RendererStream(nullptr), RendererStream(StretchedSheet));
    ok = FuzzSeedFiles::Write(writer, folder, "huge-sheet", 0, RendererStream(HugeSheet)) && ok;
    for (const Sheet& sheet : kBoundSheets)
        ok = FuzzSeedFiles::Write(writer, folder, sheet.name, 0, RendererStream(StretchedSheet, &sheet)) && ok;
    return ok ? 0 : 1;
}
