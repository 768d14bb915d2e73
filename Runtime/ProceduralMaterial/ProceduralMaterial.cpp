#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>

namespace ProceduralMaterialDetail
{
ProceduralTexture* ResolveTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ProceduralTextureClassRecord) ? static_cast<ProceduralTexture*>(object)
                                                                                      : nullptr;
}

SubstanceArchive* ResolveArchive(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_SubstanceArchiveClassRecord) ? static_cast<SubstanceArchive*>(object)
                                                                                     : nullptr;
}

bool IsManualBehavior(int32_t behavior)
{
    return behavior == kProceduralManual || behavior == kProceduralManualAndCache;
}
} // namespace ProceduralMaterialDetail

using namespace ProceduralMaterialDetail;

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode)
    : Material(label, mode), m_PendingRebuilds(0), m_Width(9), m_Height(9), m_GenerateMipmaps(true),
      m_Textures(kMemSubstance), m_AnimationUpdateRate(42), m_LastTimeInput(0.0f),
      m_OutputAlphaGrayscaleFlags(kMemSubstance)
{
}

ProceduralMaterial::~ProceduralMaterial() = default;

const ClassRecord* ProceduralMaterial::GetClassRecord() const
{
    return &g_ProceduralMaterialClassRecord;
}

void ProceduralMaterial::PrepareForDestruction()
{
    Material::PrepareForDestruction();
    SubstanceSystem* system = GetSubstanceSystem();
    if (m_SubstanceData.GetHandle() != nullptr && system != nullptr)
        system->RemoveCachedInputMaterial(m_SubstanceData.GetKitHandle(), GetInstanceID());
    m_SubstanceData.ReleaseHandle();
    m_SubstanceData.SetAllInputsDirty(true);
    if (system != nullptr && m_SubstanceData.HasFlag(kProceduralAnimated))
        system->RemoveAnimatedMaterial(GetInstanceID());
}

void ProceduralMaterial::AfterLoad(int32_t mode)
{
    Material::AfterLoad(mode);
    m_SubstanceData.m_OwnerID = GetInstanceID();
    if (m_Textures.empty())
        m_SubstanceData.SetFlag(kProceduralBroken, true);
    else
        BindPackageAndTextures();
    m_SubstanceData.SetFlag(kProceduralInputsDirty, true);
    LinkOutputAlphaSources();
    const int32_t behavior = m_SubstanceData.m_LoadingBehavior;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    if (behavior != kProceduralManual && behavior != kProceduralBakedWithSource && behavior != kProceduralBakeAndDiscard &&
        behavior != kProceduralManualAndCache && !IsBroken())
    {
        m_PendingRebuilds = 1;
        system->QueueMaterial(*this, false);
    }
    system->AddAnimatedMaterial(*this);
}

void ProceduralMaterial::BindPackageAndTextures()
{
    SubstanceArchive* archive = ResolveArchive(m_SubstancePackage.instanceID);
    if (archive == nullptr)
    {
        m_SubstancePackage.instanceID = 0;
        if (m_SubstanceData.m_LoadingBehavior != kProceduralBakeAndDiscard)
        {
            m_SubstanceData.SetFlag(kProceduralBroken, true);
            return;
        }
        m_SubstanceData.SetPackageData(nullptr);
    }
    else
        m_SubstanceData.SetPackageData(archive->GetPackage());

    uint32_t imageInputs = 0;
    for (SubstanceInput& input : m_SubstanceData.m_Inputs)
    {
        if (input.internalType != kSubstanceInternalImage)
            continue;
        Object* texture = input.value.texture.instanceID != 0 ? Object::FindByInstanceID(input.value.texture.instanceID) : nullptr;
        if (texture == nullptr)
            input.value.texture.instanceID = 0;
        if (imageInputs < m_SubstanceData.m_TextureInputs.size())
            m_SubstanceData.m_TextureInputs[imageInputs].texture = input.value.texture.instanceID;
        else
        {
            TextureInput slot;
            slot.texture = input.value.texture.instanceID;
            m_SubstanceData.m_TextureInputs.push_back(std::move(slot));
        }
        ++imageInputs;
    }

    m_SubstanceData.m_OutputRecords.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = ResolveTexture(m_Textures[i].instanceID);
        if (texture == nullptr)
        {
            m_Textures[i].instanceID = 0;
            m_SubstanceData.m_OutputRecords[i] = ProceduralOutputRecord();
            m_SubstanceData.SetFlag(kProceduralBroken, true);
            return;
        }
        m_SubstanceData.m_OutputRecords[i] = ProceduralOutputRecord(texture);
        texture->SetOwner(this);
    }
}

void ProceduralMaterial::LinkOutputAlphaSources()
{
    dynamic_array<ProceduralOutputRecord>& records = m_SubstanceData.m_OutputRecords;
    for (ProceduralOutputRecord& record : records)
    {
        if (record.AlphaSource == 0 || record.GetAlphaSourceStableUID() != 0)
            continue;
        for (const ProceduralOutputRecord& source : records)
        {
            if (source.Type == record.AlphaSource)
            {
                record.SetAlphaSourceStableUID(source.GetStableOutputUID());
                break;
            }
        }
    }
}

bool ProceduralMaterial::IsBakeAndDiscardWhilePlaying() const
{
    return GetPlayingFlag() && m_SubstanceData.m_LoadingBehavior == kProceduralBakeAndDiscard;
}

void ProceduralMaterial::RequestRebuild()
{
    if (m_SubstanceData.HasFlag(kProceduralTexturesShared))
    {
        m_SubstanceData.SetFlag(kProceduralTexturesShared, false);
        if (!IsBakeAndDiscardWhilePlaying())
            CloneTextures();
        return;
    }
    if (IsBakeAndDiscardWhilePlaying() || IsBroken())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    ++m_PendingRebuilds;
    system->QueueMaterial(*this, false);
}

void ProceduralMaterial::RebuildTextures()
{
    RequestRebuild();
}

void ProceduralMaterial::RebuildTexturesImmediately()
{
    RequestRebuild();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
}

void ProceduralMaterial::ClearCache()
{
    CheckNotFrozen("ClearCache");
    for (SubstanceInput& input : m_SubstanceData.m_Inputs)
        input.flags &= ~uint32_t(kSubstanceInputCached);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueCacheClear(*this);
}

void ProceduralMaterial::FreezeAndReleaseSourceData()
{
    if (IsFrozen())
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
    m_SubstanceData.ReleaseTextureInputImages();
    m_SubstanceData.ReleaseHandle();
    m_SubstancePackage.instanceID = 0;
    for (SubstanceInput& input : m_SubstanceData.m_Inputs)
    {
        if (input.internalType == kSubstanceInternalImage)
            input.value.texture.instanceID = 0;
    }
    m_SubstanceData.SetFlag(kProceduralFrozen, true);
}

void ProceduralMaterial::CloneTextures()
{
    for (ProceduralTextureReference& reference : m_Textures)
    {
        ProceduralTexture* source = ResolveTexture(reference.instanceID);
        ProceduralTexture* copy = source != nullptr ? source->Clone(this) : nullptr;
        reference.instanceID = copy != nullptr ? copy->GetInstanceID() : 0;
        if (copy != nullptr)
        {
            InlineString name(copy->GetName(), kMemTempAlloc);
            name.append(" (Clone)");
            copy->SetName(name.c_str());
        }
    }
    m_SubstanceData.SetAllInputsDirty(true);
    if (m_Textures.empty())
        m_SubstanceData.SetFlag(kProceduralBroken, true);
    else
        BindPackageAndTextures();
    if (IsManualBehavior(m_SubstanceData.m_LoadingBehavior))
        m_SubstanceData.SetFlag(kProceduralGenerateWhileManual, true);
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    // QueueLoad answers whether a load was queued already; a new one is counted.
    const bool loadable = !IsBroken() && GetSubstanceHandle() == nullptr;
    if (!system->QueueLoad(*this) && loadable)
        ++m_PendingRebuilds;
}

ProceduralMaterial* ProceduralMaterial::Clone()
{
    Object* object = Object::CreateByFactory(&g_ProceduralMaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (object == nullptr)
        return nullptr;
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(object);
    copy->ResetToDefaults();
    copy->AfterLoad(kAfterLoadCreatedByCode);

    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_SubstanceData.m_PrototypeName = m_SubstanceData.m_PrototypeName;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_GenerateMipmaps = m_GenerateMipmaps;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_SubstanceData.m_Inputs = m_SubstanceData.m_Inputs;

    const uint32_t source = m_SubstanceData.m_Flags;
    copy->m_SubstanceData.m_Flags = (source & ~0xFFu) | ((source & 0x57u) | 0x88u);
    copy->m_SubstanceData.SetPackageData(m_SubstanceData.GetPackageData());
    copy->m_SubstanceData.m_LoadingBehavior = m_SubstanceData.m_LoadingBehavior;
    copy->m_SubstanceData.m_Hash = m_SubstanceData.m_Hash;

    if (IsFrozen())
        return copy;
    if (copy->m_Textures.empty())
        copy->m_SubstanceData.SetFlag(kProceduralBroken, true);
    else
        copy->BindPackageAndTextures();
    return copy;
}

void ProceduralMaterial::TickTimeInput(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    if (!(time < m_LastTimeInput || time > m_LastTimeInput + static_cast<float>(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastTimeInput = time;
    if (IsBakeAndDiscardWhilePlaying())
        ReportBakeAndDiscard();
    else
    {
        SubstanceValue value;
        value.scalar[0] = time;
        SetInputValueByName(kTimeInputName, value);
    }
    RequestRebuild();
}

void ProceduralMaterial::ReleaseHandle()
{
    if (m_SubstanceData.GetHandle() != nullptr)
    {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemoveCachedInputMaterial(m_SubstanceData.GetKitHandle(), GetInstanceID());
    }
    m_SubstanceData.ReleaseHandle();
    m_SubstanceData.SetAllInputsDirty(true);
}

void ProceduralMaterial::AdoptGeneratedData(const ProceduralMaterialData& snapshot)
{
    dynamic_array<SubstanceInput> current(m_SubstanceData.m_Inputs, kMemTempAlloc);
    m_SubstanceData.Assign(snapshot);
    const size_t shared = std::min(current.size(), m_SubstanceData.m_Inputs.size());
    for (size_t i = 0; i < shared; ++i)
        m_SubstanceData.m_Inputs[i].value = current[i].value;
    m_SubstanceData.UpdateOutputTextures();
}

void ProceduralMaterial::CheckNotFrozen(const char* operation) const
{
    if (IsFrozen())
        RaiseInvalidOperationException(kFrozenMaterialMessage, GetName(), operation);
}

bool ProceduralMaterial::ReportBakeAndDiscard() const
{
    char message[1024];
    snprintf(message, sizeof(message), kBakeAndDiscardMessage, GetName());
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
    return false;
}

void ProceduralMaterial::StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopRebuilds();
}

int32_t ProceduralMaterial::GetSubstanceProcessorUsage()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetProcessorUsage() : 0;
}

void ProceduralMaterial::SetSubstanceProcessorUsage(int32_t usage)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}

bool ProceduralMaterial::IsLoadTimeGenerated() const
{
    return m_SubstanceData.HasFlag(kProceduralAnimated) || !IsManualBehavior(m_SubstanceData.m_LoadingBehavior);
}

uint8_t ProceduralMaterial::GetOutputAlphaGrayscaleFlag(uint32_t uid) const
{
    for (const GrayscaleFlag& entry : m_OutputAlphaGrayscaleFlags)
    {
        if (entry.uid == uid)
            return entry.flag;
    }
    return 0;
}

void ProceduralMaterial::SetOutputAlphaGrayscaleFlag(uint32_t uid, uint8_t flag)
{
    GrayscaleFlag* at = std::lower_bound(m_OutputAlphaGrayscaleFlags.begin(), m_OutputAlphaGrayscaleFlags.end(), uid,
                                         [](const GrayscaleFlag& entry, uint32_t key) { return entry.uid < key; });
    if (at != m_OutputAlphaGrayscaleFlags.end() && at->uid == uid)
        at->flag = flag;
    else
        m_OutputAlphaGrayscaleFlags.insert(at, GrayscaleFlag{uid, flag});
}

void RebuildAllProceduralMaterials(bool resetTextures, bool rebuild)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(&g_ProceduralMaterialClassRecord, materials, false);
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForAll(nullptr);
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        bool regenerate = rebuild;
        if (resetTextures)
        {
            for (const ProceduralTextureReference& reference : material.m_Textures)
            {
                ProceduralTexture* texture = ResolveTexture(reference.instanceID);
                if (texture == nullptr)
                    continue;
                if (texture->GetUploadState() != kUploadStateBaked && texture->GetUploadState() != kUploadStateGenerated)
                    regenerate = false;
                else
                {
                    texture->ClearGeneratedFlag();
                    texture->UnloadFromGfxDevice(false);
                }
            }
        }
        material.m_SubstanceData.SetFlag(kProceduralRebuilt, true);
        if (!rebuild || !regenerate)
            continue;
        if (material.m_SubstanceData.m_LoadingBehavior == kProceduralBakeAndDiscard)
        {
            for (const ProceduralTextureReference& reference : material.m_Textures)
            {
                if (ProceduralTexture* texture = ResolveTexture(reference.instanceID))
                    texture->UploadToGfxDevice();
            }
            continue;
        }
        material.m_SubstanceData.SetAllInputsDirty(true);
        material.RebuildTextures();
    }
    if (system != nullptr)
        system->WaitForAll(nullptr);
}
