#include "Runtime/Shaders/Asset/ShaderWarmup.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ShaderVariantCollection.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <chrono>
#include <cstring>
#include <unordered_set>

namespace
{
constexpr uint32_t kWarmupVertexStride = 60;
constexpr uint32_t kWarmupVertexCount = 3;

VertexLayout* g_WarmupVertexLayout = nullptr;
const bool g_WarmupVertexLayoutRegistered = [] {
    RegisterStaticVertexFormat(&g_WarmupVertexLayout, kWarmupVertexChannels);
    return true;
}();

double SteadyClock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
ShaderWarmupClock g_WarmupClock = &SteadyClock;

// What one warm-up holds from its start to its end: the frame it entered, the saved matrices and
// the chunk every variant is drawn with.
class WarmupScope
{
public:
    WarmupScope() : m_Device(GetGfxDevice()) {}
    ~WarmupScope()
    {
        if (m_SavedMatrices)
            RestoreDeviceMatrices(m_Matrices);
        if (m_EnteredFrame)
            m_Device->EndFrame();
    }
    WarmupScope(const WarmupScope&) = delete;
    WarmupScope& operator=(const WarmupScope&) = delete;

    // Enters a frame when the device is outside one; false when there is no device or it cannot
    // render.
    bool EnterFrame()
    {
        if (m_Device == nullptr)
            return false;
        if (!m_Device->IsInsideFrame())
        {
            m_Device->BeginFrame();
            m_EnteredFrame = true;
            if (!m_Device->IsValidState())
                return false;
        }
        return true;
    }
    // The chunk written and the matrices set up; false for the null device or a failed write.
    bool PrepareDrawing()
    {
        if (m_Device->GetRenderer() == kGfxRendererNull)
            return false;
        m_Geometry = m_Device->GetDynamicGeometry();
        if (m_Geometry == nullptr ||
            !m_Geometry->BeginWrite(kWarmupVertexStride, kWarmupVertexCount, 0, kPrimitiveTriangleStrip, m_Chunk))
            return false;
        memset(m_Chunk.vertices, 0, kWarmupVertexStride * kWarmupVertexCount);
        m_Geometry->EndWrite(m_Chunk, kWarmupVertexCount, 0);
        SaveDeviceMatrices(m_Matrices, *m_Device);
        m_SavedMatrices = true;
        SetupOrthoViewport(-1.0f, 100.0f, *m_Device);
        return true;
    }

    DynamicGeometry& Geometry() { return *m_Geometry; }
    const DynamicGeometryChunk& Chunk() const { return m_Chunk; }

private:
    GfxDevice* m_Device;
    DynamicGeometry* m_Geometry = nullptr;
    DynamicGeometryChunk m_Chunk;
    DeviceMatrixState m_Matrices{};
    bool m_EnteredFrame = false;
    bool m_SavedMatrices = false;
};

// A working copy of the global pass state; an empty one before graphics start-up made it.
ShaderPassContext* CopyGlobalPassState(ShaderPassContext& storage)
{
    if (const ShaderPassContext* global = GetDefaultShaderPassContext())
        storage.CopyFrom(*global);
    return &storage;
}

// Applies the pass with the keywords and draws the chunk; true when a vertex input came back.
bool ApplyAndDraw(Shader& shader, Pass& pass, const ShaderKeywordSet& keywords, DynamicGeometry& geometry,
                  const DynamicGeometryChunk& chunk, ShaderPassContext& context)
{
    context.globalKeywords = keywords;
    const ParsedShader* parsed = shader.GetParsedShader();
    const ShaderPropertySheet* defaults = parsed != nullptr ? parsed->defaultProperties : nullptr;
    const uint32_t* channels = Pass::ApplyPass(pass, 0, defaults, context, &shader, 0, nullptr, nullptr);
    if (channels == nullptr)
        return false;
    VertexDeclaration* declaration = g_WarmupVertexLayout != nullptr
                                         ? g_WarmupVertexLayout->GetDeviceDeclaration(*channels, nullptr)
                                         : nullptr;
    geometry.DrawChunk(chunk, channels, kWarmupVertexChannels, declaration, nullptr, 0);
    return true;
}

Shader* ResolveWarmupShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

void SetShaderWarmupClock(ShaderWarmupClock clock)
{
    g_WarmupClock = clock != nullptr ? clock : &SteadyClock;
}

void WarmupVariantPass(Shader& shader, int subShaderIndex, Pass& pass, const VariantInfo& variant,
                       DynamicGeometry& geometry, const DynamicGeometryChunk& chunk, ShaderPassContext& context)
{
    (void)subShaderIndex;
    ApplyAndDraw(shader, pass, variant.keywords, geometry, chunk, context);
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set first: a warm-up that stops early is not retried until the collection changes.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    WarmupScope scope;
    if (!scope.EnterFrame() || !scope.PrepareDrawing())
        return;
    ShaderPassContext storage(false);
    ShaderPassContext* context = CopyGlobalPassState(storage);
    const int32_t maximumLOD = Shader::GetGlobalMaximumLOD();
    for (ShaderMap::value_type& entry : m_Shaders)
    {
        Shader* shader = ResolveWarmupShader(entry.first.instanceID);
        const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            continue;
        for (const VariantInfo& variant : entry.second.variants)
        {
            if (static_cast<uint32_t>(variant.passType) >= static_cast<uint32_t>(kPassTypeCount))
                continue;
            for (int s = 0; s < parsed->GetSubShaderCount(); ++s)
            {
                const SubShader& subShader = parsed->GetSubShader(s);
                if (subShader.lod > maximumLOD || subShader.passes.empty())
                    continue;
                Pass* found = nullptr;
                for (Pass* pass : subShader.passes)
                {
                    if (pass->state.passType == variant.passType)
                    {
                        found = pass;
                        break;
                    }
                }
                if (found == nullptr)
                    continue;
                if (found->kind == kPassKindNormal)
                    WarmupVariantPass(*shader, s, *found, variant, scope.Geometry(), scope.Chunk(), *context);
                break;
            }
        }
    }
}

void WarmupAllShaders()
{
    WarmupScope scope;
    if (!scope.EnterFrame())
        return;
    const double start = g_WarmupClock();
    if (!scope.PrepareDrawing())
        return;
    std::unordered_set<const Pass*> seenPasses;
    std::unordered_set<const ShaderProgram*> seenPrograms;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    CollectObjectsOfType(&g_ShaderClassRecord, shaders, false);
    int shaderCount = 0;
    int combinations = 0;
    for (Object* object : shaders)
    {
        Shader& shader = *static_cast<Shader*>(object);
        const ParsedShader* parsed = shader.GetParsedShader();
        if (parsed == nullptr)
            continue;
        ShaderPassContext storage(false);
        ShaderPassContext* context = CopyGlobalPassState(storage);
        ++shaderCount;
        for (int s = 0; s < parsed->GetSubShaderCount(); ++s)
        {
            for (Pass* pass : parsed->GetSubShader(s).passes)
            {
                if (pass->kind != kPassKindNormal || !seenPasses.insert(pass).second)
                    continue;
                ShaderProgram* vertex = pass->state.GetProgram(1);
                ShaderProgram* fragment = pass->state.GetProgram(2);
                ShaderProgram* program = nullptr;
                if (vertex != nullptr && fragment != nullptr)
                    program = vertex->GetVariantCount() > fragment->GetVariantCount() ? vertex : fragment;
                else
                    program = vertex != nullptr ? vertex : fragment;
                if (program == nullptr)
                {
                    ++combinations;
                    continue;
                }
                if (!seenPrograms.insert(program).second)
                    continue;
                for (int v = 0; v < program->GetVariantCount(); ++v)
                {
                    if (ApplyAndDraw(shader, *pass, program->GetVariantKeywords(v), scope.Geometry(), scope.Chunk(),
                                     *context))
                        ++combinations;
                }
            }
        }
    }
    const double elapsed = g_WarmupClock() - start;
    ConsolePrintf("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, elapsed);
}

void WarmUpShaderVariantCollections(const int32_t* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (instanceIDs[i] == 0)
            continue;
        Object* object = Object::FindByInstanceID(instanceIDs[i]);
        if (object != nullptr && object->IsDerivedFrom(g_ShaderVariantCollectionClassRecord))
            static_cast<ShaderVariantCollection*>(object)->WarmUp();
    }
}
