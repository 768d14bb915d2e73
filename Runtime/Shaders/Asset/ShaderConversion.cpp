#include "Runtime/Shaders/Asset/ShaderConversion.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderMessages.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
// The shader name of a use name fits a fixed buffer of 256 bytes.
constexpr size_t kMaxUsePassShaderName = 255;

PassStateValue Convert(const SerializedShaderFloatValue& stored)
{
    if (stored.name.index == -1)
        return PassStateValue{stored.val, -1};
    return PassStateValue{0.0f, stored.name.index};
}

void ConvertStencilOp(PassStencilOpValues& out, const SerializedStencilOp& stored)
{
    out.comp = Convert(stored.comp);
    out.pass = Convert(stored.pass);
    out.fail = Convert(stored.fail);
    out.zFail = Convert(stored.zFail);
}

void CopyTags(const SerializedTagMap& stored, ShaderTagList& tags)
{
    for (const auto& pair : stored.tags)
        tags.Set(pair.first, pair.second);
}

bool IsConstantOne(const PassStateValue& value)
{
    return value.property == -1 && value.value == 1.0f;
}

void AddDefaultProperties(const SerializedProperties& stored, ShaderPropertySheet& sheet)
{
    for (const SerializedProperty& property : stored.m_Props)
    {
        FastPropertyName name;
        name.Init(property.m_Name.c_str());
        const uint32_t gammaFlag = (property.m_Flags & kPropertyFlagGamma) != 0 ? kShaderPropertySetColor : 0;
        switch (property.m_Type)
        {
        case kSerializedPropertyColor:
            sheet.SetVector(name.index, property.m_DefValue, kShaderPropertySetColor);
            break;
        case kSerializedPropertyVector:
            sheet.SetVector(name.index, property.m_DefValue, gammaFlag);
            break;
        case kSerializedPropertyFloat:
        case kSerializedPropertyRange:
            sheet.SetFloat(name.index, property.m_DefValue[0], gammaFlag);
            break;
        case kSerializedPropertyTexture:
        {
            const ShaderTextureDefault textureDefault{property.m_DefTexture.m_DefaultName.c_str(),
                                                      property.m_DefTexture.m_TexDim};
            sheet.AddTextureWithDefault(name.index, &textureDefault);
            break;
        }
        default:
            break;
        }
    }
}

Pass* CreateGrabPass(const SerializedPass& stored)
{
    Pass* pass = Pass::Create(kPassKindGrab);
    pass->name.assign(stored.m_Name.c_str(), stored.m_Name.size());
    CopyTags(stored.m_Tags, pass->tags);
    if (!stored.m_TextureName.empty())
    {
        FastPropertyName texture;
        texture.Init(stored.m_TextureName.c_str());
        pass->grabTextureName = texture.index;
    }
    return pass;
}

const ShaderPropertySheet* GlobalProperties()
{
    const ShaderPassContext* context = GetDefaultShaderPassContext();
    return context != nullptr ? &context->globalProperties : nullptr;
}
} // namespace

ParsedShader* CreateParsedShader(const SerializedShader& stored, dynamic_array<ShaderReference>& dependencies,
                                 bool dependenciesComplete, Shader* shader)
{
    ParsedShader* parsed = BuildParsedShader(stored, dependencies, dependenciesComplete, shader);
    if (!parsed->subShaders.empty())
        return parsed;
    if (!stored.m_DisableNoSubshadersMessage)
        PrintShaderSupportMessage(true, "%s", kNoSuitableSubShaderMessage);
    DestroyParsedShader(parsed);
    return nullptr;
}

ParsedShader* BuildParsedShader(const SerializedShader& stored, dynamic_array<ShaderReference>& dependencies,
                                bool dependenciesComplete, Shader* shader)
{
    if (!dependenciesComplete)
        dependencies.clear();
    ParsedShader* parsed = ZANTH_NEW(ParsedShader, kMemShader)();
    // A shader that names itself as its fallback has none.
    if (!(stored.m_FallbackName.size() == stored.m_Name.size() &&
          memcmp(stored.m_FallbackName.c_str(), stored.m_Name.c_str(), stored.m_Name.size()) == 0))
        parsed->fallbackName.assign(stored.m_FallbackName.c_str(), stored.m_FallbackName.size());
    parsed->name.assign(stored.m_Name.c_str(), stored.m_Name.size());
    parsed->customEditorName.assign(stored.m_CustomEditorName.c_str(), stored.m_CustomEditorName.size());
    for (const SerializedShaderDependency& dependency : stored.m_Dependencies)
    {
        ShaderDependencyName& pair = parsed->dependencies.emplace_back();
        pair.dependency.assign(dependency.from.c_str(), dependency.from.size());
        pair.shader.assign(dependency.to.c_str(), dependency.to.size());
    }
    parsed->defaultProperties = ShaderPropertySheet::Create(kMemShader);
    AddDefaultProperties(stored.m_PropInfo, *parsed->defaultProperties);

    for (const SerializedSubShader& storedSubShader : stored.m_SubShaders)
    {
        if (SubShader* subShader = CreateSubShader(storedSubShader, dependencies, dependenciesComplete, shader))
            parsed->subShaders.push_back(subShader);
    }
    parsed->ResolveFallback(parsed->name.c_str(), dependencies, dependenciesComplete);
    parsed->ResolveDependencies(parsed->name.c_str(), dependencies, dependenciesComplete);
    return parsed;
}

SubShader* CreateSubShader(const SerializedSubShader& stored, dynamic_array<ShaderReference>& dependencies,
                           bool dependenciesComplete, Shader* shader)
{
    SubShader* subShader = ZANTH_NEW(SubShader, kMemShader)();
    subShader->passes.reserve(stored.m_Passes.size());
    for (const SerializedPass& storedPass : stored.m_Passes)
    {
        switch (storedPass.m_Type)
        {
        case kSerializedPassUse:
            // One pass that borrows nothing takes its whole sub-shader with it.
            if (!ResolveUsePass(storedPass.m_UseName.c_str(), *subShader, dependencies, dependenciesComplete))
            {
                ZANTH_DELETE(subShader, kMemShader);
                return nullptr;
            }
            break;
        case kSerializedPassGrab:
            subShader->AddPass(CreateGrabPass(storedPass));
            break;
        case kSerializedPassNormal:
            if (Pass* pass = CreatePass(storedPass, shader))
                subShader->AddPass(pass);
            break;
        default:
            break;
        }
    }
    CopyTags(stored.m_Tags, subShader->tags);
    subShader->lod = stored.m_LOD;
    return subShader;
}

bool ResolveUsePass(const char* useName, SubShader& subShader, dynamic_array<ShaderReference>& dependencies,
                    bool dependenciesComplete)
{
    const char* slash = strrchr(useName, '/');
    if (slash == nullptr || slash == useName)
        return false;
    const size_t shaderNameLength = static_cast<size_t>(slash - useName);
    // Longer names are refused rather than cut: a cut name could find another shader.
    if (shaderNameLength > kMaxUsePassShaderName)
        return false;
    char shaderName[kMaxUsePassShaderName + 1];
    memcpy(shaderName, useName, shaderNameLength);
    shaderName[shaderNameLength] = '\0';
    Shader* found = FindReferencedShader(shaderName, dependencies, dependenciesComplete);
    const ParsedShader* parsed = found != nullptr ? found->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->subShaders.empty())
        return false;
    const int before = subShader.passCount;
    parsed->subShaders[0]->CollectPassesByName(slash + 1, strlen(slash + 1), subShader);
    return subShader.passCount > before;
}

Pass* CreatePass(const SerializedPass& stored, Shader* shader)
{
    const SerializedShaderState& state = stored.m_State;
    if (!GetGraphicsCaps()->hasDeferredShading)
    {
        for (const auto& tag : state.m_Tags.tags)
        {
            if (StrICmp(ShaderTagIDToName(tag.first).c_str(), "LightMode") == 0 &&
                StrICmp(ShaderTagIDToName(tag.second).c_str(), "Deferred") == 0)
                return nullptr;
        }
    }
    Pass* pass = Pass::Create(kPassKindNormal);
    ConvertShaderState(pass->state, state, pass->usedNames);
    CopyTags(state.m_Tags, pass->tags);
    if (state.lighting && !pass->tags.Has(kTagLightMode))
        pass->tags.Set(kTagLightMode, kTagVertex);
    pass->hasInstancingVariant = stored.m_HasInstancingVariant ? 1 : 0;
    pass->name.assign(state.m_Name.c_str(), state.m_Name.size());

    ShaderVariantSource source;
    source.programData = shader != nullptr ? &shader->GetProgramData() : nullptr;
    source.shaderName = shader != nullptr ? shader->GetName() : nullptr;
    source.instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    for (int stage = 0; stage < kSerializedStageSlotCount; ++stage)
    {
        if ((stored.m_ProgramMask & (1u << stage)) == 0)
            continue;
        ShaderProgram* program =
            stored.m_Programs[stage].CreateVariantSet(stage, state.gpuProgramID, &pass->usedNames, source);
        if (program == nullptr)
            continue;
        pass->state.SetProgram(stage, program);
        program->Release();
    }
    pass->state.FinishPrograms();
    pass->state.PrepareStateObjects(0, GlobalProperties(), GlobalProperties());
    return pass;
}

void ConvertShaderState(PassState& state, const SerializedShaderState& stored, ShaderPropertyNameSet& usedNames)
{
    state.rtSeparateBlend = stored.rtSeparateBlend ? 1 : 0;
    const int targets = stored.rtSeparateBlend ? SerializedShaderState::kRenderTargetCount : 1;
    for (int i = 0; i < targets; ++i)
    {
        const SerializedShaderRTBlendState& blend = stored.rtBlend[i];
        PassBlendValues& out = state.rtBlend[i];
        out.srcBlend = Convert(blend.srcBlend);
        out.destBlend = Convert(blend.destBlend);
        out.srcBlendAlpha = Convert(blend.srcBlendAlpha);
        out.destBlendAlpha = Convert(blend.destBlendAlpha);
        out.blendOp = Convert(blend.blendOp);
        out.blendOpAlpha = Convert(blend.blendOpAlpha);
        out.colMask = Convert(blend.colMask);
    }
    state.zTest = Convert(stored.zTest);
    state.zWrite = Convert(stored.zWrite);
    state.culling = Convert(stored.culling);
    state.offsetFactor = Convert(stored.offsetFactor);
    state.offsetUnits = Convert(stored.offsetUnits);
    state.alphaToMask = Convert(stored.alphaToMask);
    ConvertStencilOp(state.stencilOp, stored.stencilOp);
    ConvertStencilOp(state.stencilOpFront, stored.stencilOpFront);
    ConvertStencilOp(state.stencilOpBack, stored.stencilOpBack);
    state.stencilReadMask = Convert(stored.stencilReadMask);
    state.stencilWriteMask = Convert(stored.stencilWriteMask);
    state.stencilRef = Convert(stored.stencilRef);
    state.gpuProgramID = stored.gpuProgramID;

    // Shadow casters get their depth offset from the render loop, not from the unit pair.
    const auto lightMode = stored.m_Tags.tags.find(kTagLightMode);
    if (IsConstantOne(state.offsetFactor) && IsConstantOne(state.offsetUnits) && !stored.m_Tags.tags.empty() &&
        lightMode != stored.m_Tags.tags.end() && lightMode->second == kTagShadowCaster)
    {
        state.offsetFactor = PassStateValue{0.0f, -1};
        state.offsetUnits = PassStateValue{0.0f, -1};
    }
    const int32_t reference = state.stencilRef.property;
    if (reference != -1 && (static_cast<uint32_t>(reference) & 0xC0000000u) == 0)
        usedNames.Insert(reference);
}
