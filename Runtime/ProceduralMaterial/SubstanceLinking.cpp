#include "Runtime/ProceduralMaterial/SubstanceLinking.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace SubstanceLinkingDetail
{
using namespace ProceduralKit;

constexpr uint32_t kSelectionCallbackKind = 4;
constexpr uint32_t kRecombinationReserved = 2;
constexpr uint32_t kNoInternalIndex = 0xFFFFFFFFu;

// The request being pushed: the linker's rename callback updates it (only during a call).
ProceduralMaterialData* g_PushedRequest = nullptr;

void LinkError(const char* text, int32_t context)
{
    EmitLogMessage(text, 0, "", 0, kLogModeError, context, 0, 0);
}

void SetBroken(ProceduralMaterialData& request)
{
    request.SetFlag(kProceduralBroken, true);
}

void SetAllBroken(const dynamic_array<ProceduralMaterialData*>& requests)
{
    for (ProceduralMaterialData* request : requests)
        SetBroken(*request);
}

bool IsSizeOrSeedInput(const ProceduralMaterialData& request, const SubstanceInput& input)
{
    return request.HasFlag(kProceduralRelinkOnSizeOrSeed) && ProceduralMaterialData::IsSizeOrSeedName(input.name);
}

void OnLinkerUIDCollision(void* userData, uint32_t kind, uint32_t previousUID, uint32_t newUID)
{
    (void)userData;
    ProceduralMaterialData* request = g_PushedRequest;
    if (request == nullptr)
        return;
    if (kind == kUIDInput)
    {
        for (SubstanceInput& input : request->m_Inputs)
        {
            if (input.internalIdentifier == previousUID)
            {
                input.linkedIdentifier = newUID;
                break;
            }
        }
    }
    else if (kind == kUIDOutput)
    {
        for (ProceduralOutputRecord& record : request->m_OutputRecords)
        {
            if (record.GetStableOutputUID() == previousUID)
                record.SetEngineOutputUID(newUID);
            if (record.GetAlphaSourceStableUID() == previousUID)
                record.SetAlphaSourceEngineUID(newUID);
        }
    }
}

// Inputs stored without their UIDs take them from a separate link of the package; false only
// when that link cannot be made.
bool RecoverInputUIDs(SubstanceSystem& system, ProceduralMaterialData& request, const SubstancePackageData& package)
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    bool ok = SubstanceLinker::CreateContext(&context, kLinkerInterfaceVersion, kLinkerEngineTarget) == kOk &&
              SubstanceLinker::CreateHandle(&linker, context) == kOk &&
              substanceLinkerHandlePushAssemblyMemory(linker, package.m_PackageData.data(), package.m_PackageData.size()) == kOk;
    const void* program = nullptr;
    size_t size = 0;
    ok = ok && substanceLinkerHandleLink(linker, &program, &size) == kOk;
    if (ok)
    {
        SubstanceKitHandle* kitHandle = nullptr;
        if (substanceHandleInit(&kitHandle, system.GetKitContext(), program, size, 0) == kOk)
        {
            for (SubstanceInput& input : request.m_Inputs)
            {
                SubstanceInputDesc desc;
                if (SubstanceEngine::GetInputDesc(kitHandle, input.internalIndex, &desc) == kOk)
                    input.internalIdentifier = desc.uid;
            }
            SubstanceEngine::ReleaseHandle(kitHandle);
        }
    }
    SubstanceLinker::ReleaseHandle(linker);
    SubstanceLinker::ReleaseContext(context);
    return ok;
}

// Steps after the linker context exists: the push state of every package of the batch goes, and
// the linker with it.
class LinkerScope
{
public:
    LinkerScope(const dynamic_array<ProceduralMaterialData*>& batch) : m_Batch(batch) {}
    ~LinkerScope() { Finish(); }
    LinkerScope(const LinkerScope&) = delete;
    LinkerScope& operator=(const LinkerScope&) = delete;

    void Finish()
    {
        if (m_Finished)
            return;
        m_Finished = true;
        for (ProceduralMaterialData* request : m_Batch)
        {
            if (SubstancePackageData* package = request->GetPackageData())
            {
                package->m_IsPushedToLinker = false;
                package->m_PushedPrototypeNames.clear();
            }
        }
        SubstanceLinker::ReleaseHandle(linker);
        SubstanceLinker::ReleaseContext(context);
        linker = nullptr;
        context = nullptr;
        g_PushedRequest = nullptr;
    }

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;

private:
    const dynamic_array<ProceduralMaterialData*>& m_Batch;
    bool m_Finished = false;
};

// Steps 3.1 to 3.11 for one request; true when it is linked.
bool PushRequest(SubstanceSystem& system, SubstanceLinkerHandle* linker, ProceduralMaterialData& request)
{
    SubstancePackageData* package = request.GetPackageData();
    g_PushedRequest = &request;
    for (ProceduralOutputRecord& record : request.m_OutputRecords)
        record.SetEngineOutputUID(record.GetStableOutputUID());
    if (!request.m_Inputs.empty() && request.m_Inputs[0].internalIdentifier == 0 &&
        (package == nullptr || !RecoverInputUIDs(system, request, *package)))
    {
        LinkError(kLinkerInitFailedMessage, request.m_OwnerID);
        SetBroken(request);
        return false;
    }
    for (SubstanceInput& input : request.m_Inputs)
        input.linkedIdentifier = input.internalIdentifier;
    for (ProceduralOutputRecord& record : request.m_OutputRecords)
        record.SetAlphaSourceEngineUID(record.GetAlphaSourceStableUID());
    if (package == nullptr)
    {
        LinkError(kLinkerPushFailedMessage, request.m_OwnerID);
        SetBroken(request);
        return false;
    }
    const bool push = !package->m_IsPushedToLinker ||
                      package->m_PushedPrototypeNames.find(request.m_PrototypeName) != package->m_PushedPrototypeNames.end();
    if (push)
    {
        if (substanceLinkerHandlePushAssemblyMemory(linker, package->m_PackageData.data(), package->m_PackageData.size()) != kOk)
        {
            LinkError(kLinkerPushFailedMessage, request.m_OwnerID);
            SetBroken(request);
            return false;
        }
        package->m_IsPushedToLinker = true;
    }
    package->m_PushedPrototypeNames.insert(request.m_PrototypeName);
    const int32_t code = ShuffleOutputs(linker, request.m_OutputRecords, request.m_Inputs);
    if (code != 0)
    {
        char text[128];
        snprintf(text, sizeof(text), kLinkerShuffleFailedMessage, code);
        LinkError(text, 0);
        SetBroken(request);
        return false;
    }
    if (request.HasFlag(kProceduralRelinkOnSizeOrSeed))
    {
        for (const SubstanceInput& input : request.m_Inputs)
        {
            if (!ProceduralMaterialData::IsSizeOrSeedName(input.name))
                continue;
            int32_t value[4];
            for (int i = 0; i < 4; ++i)
                value[i] = TruncateSubstanceScalar(input.value.scalar[i]);
            if (SubstanceLinker::SetConstantInput(linker, input.linkedIdentifier, value) != kOk)
                break;
        }
    }
    return true;
}

// Step 14.1: every input's index in the linked handle; false when one that must exist has none.
bool FindInputIndices(SubstanceKitHandle* kitHandle, ProceduralMaterialData& request)
{
    bool ok = true;
    for (SubstanceInput& input : request.m_Inputs)
    {
        input.internalIndex = kNoInternalIndex;
        SubstanceInputDesc desc;
        for (uint32_t j = 0; SubstanceEngine::GetInputDesc(kitHandle, j, &desc) == kOk; ++j)
        {
            if (desc.uid == input.linkedIdentifier)
            {
                input.internalIndex = j;
                break;
            }
        }
        if (input.internalIndex == kNoInternalIndex && !IsSizeOrSeedInput(request, input))
            ok = false;
    }
    return ok;
}
} // namespace SubstanceLinkingDetail

using namespace SubstanceLinkingDetail;

uint32_t RecombinedOutputFormat(int32_t textureFormat)
{
    switch (textureFormat)
    {
        case 10: return 1;
        case 11: return 0;
        case 12: return 17;
        case 32: case 33: return 7;
        case 34: return 11;
        default: return 0;
    }
}

int32_t ShuffleOutputs(SubstanceLinkerHandle* linker, dynamic_array<ProceduralOutputRecord>& records,
                       dynamic_array<SubstanceInput>& inputs)
{
    for (ProceduralOutputRecord& record : records)
    {
        const uint32_t source = record.GetEngineOutputUID();
        record.m_ShuffleSourceUID = source;
        // Which request slot each of the new output's red, green, blue and alpha goes to.
        static constexpr int kPlainSlots[4] = {0, 1, 2, 3};
        static constexpr int kFormat5Slots[4] = {1, 2, 3, 0};
        const int* slots = record.textureFormat == 5 ? kFormat5Slots : kPlainSlots;
        ShuffleChannelSource channels[4] = {};
        int32_t levels = 0;
        if (record.lightmapFormat == 4)
        {
            channels[0] = {source, 0, 0.0f, 1.0f};
            channels[1] = {source, 1, 1.0f, 0.0f};
            channels[2] = {source, 2, 0.0f, 1.0f};
            channels[3] = {source, 3, 0.0f, 1.0f};
            levels = 1;
        }
        else if (record.lightmapFormat == 3)
        {
            channels[0] = channels[1] = channels[2] = {source, 1, 1.0f, 0.0f};
            channels[3] = {source, 0, 0.0f, 1.0f};
            levels = 1;
        }
        else
        {
            const uint32_t alphaUID = record.AlphaSource != 0 && record.GetAlphaSourceEngineUID() != 0
                                          ? record.GetAlphaSourceEngineUID()
                                          : source;
            channels[0] = {source, 0, 0.0f, 0.0f};
            channels[1] = {source, 1, 0.0f, 0.0f};
            channels[2] = {source, 2, 0.0f, 0.0f};
            channels[3] = {alphaUID, record.AlphaSourceIsGrayscale ? 0 : 3, 0.0f, 0.0f};
            if (record.m_AlphaSourceIsInverted)
            {
                for (int i = 0; i < 3; ++i)
                {
                    channels[i].levelMinimum = 0.0f;
                    channels[i].levelMaximum = 1.0f;
                }
                channels[3].levelMinimum = 1.0f;
                channels[3].levelMaximum = 0.0f;
                levels = 1;
            }
        }
        SubstanceRecombination request{};
        for (int i = 0; i < 4; ++i)
            request.channels[slots[i]] = channels[i];
        request.levels = levels;
        uint32_t uid = 0;
        const int32_t code = SubstanceLinker::CreateOutput(linker, &uid, RecombinedOutputFormat(record.textureFormat),
                                                           uint32_t(record.m_Mipmaps), kRecombinationReserved, &request);
        if (code != kOk)
            return code;
        record.SetEngineOutputUID(uid);
        if (record.AlphaSource != 0)
        {
            for (SubstanceInput& input : inputs)
            {
                if (input.alteredTexturesUID.contains(record.GetAlphaSourceStableUID()))
                    input.alteredTexturesUID.insert(record.GetStableOutputUID());
            }
        }
    }
    return 0;
}

bool CopyLinkedData(SubstanceHandle& handle, const void* data, size_t size, const dynamic_array<ProceduralMaterialData*>& linked)
{
    void* copy = MallocWithLabel(size != 0 ? size : 1, 32, kMemSubstance, 1, __FILE__, __LINE__);
    if (copy == nullptr)
    {
        LinkError(kLinkerLinkedDataAllocationMessage, 0);
        SetAllBroken(linked);
        handle.Release();
        return false;
    }
    if (size != 0)
        memcpy(copy, data, size);
    handle.linkedData = copy;
    return true;
}

void PackSubstances(SubstanceSystem& system, const dynamic_array<ProceduralMaterialData*>& batch)
{
    if (batch.empty())
        return;
    LinkerScope scope(batch);
    if (SubstanceLinker::CreateContext(&scope.context, kLinkerInterfaceVersion, kLinkerEngineTarget) != kOk ||
        SubstanceLinker::SetCallback(scope.context, kSelectionCallbackKind,
                                     reinterpret_cast<CallbackFunction>(&OnLinkerUIDCollision)) != kOk ||
        SubstanceLinker::CreateHandle(&scope.linker, scope.context) != kOk)
    {
        LinkError(kLinkerInitFailedMessage, 0);
        SetAllBroken(batch);
        return;
    }
    dynamic_array<ProceduralMaterialData*> linked(kMemTempAlloc);
    for (ProceduralMaterialData* request : batch)
    {
        if (request->HasFlag(kProceduralBroken) || request->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        if (PushRequest(system, scope.linker, *request))
            linked.push_back(request);
    }
    g_PushedRequest = nullptr;
    if (linked.empty())
        return;
    if (substanceLinkerHandleSelectOutputs(scope.linker, Substance_Linker_Select_Clear, 0) != kOk)
    {
        LinkError(kLinkerSelectionFailedMessage, 0);
        SetAllBroken(linked);
        return;
    }
    for (size_t i = linked.size(); i-- > 0;)
    {
        ProceduralMaterialData* request = linked[i];
        for (const ProceduralOutputRecord& record : request->m_OutputRecords)
        {
            const int32_t code = substanceLinkerHandleSelectOutputs(scope.linker, Substance_Linker_Select_Select, record.m_ShuffleSourceUID);
            if (code != kOk)
            {
                char text[128];
                snprintf(text, sizeof(text), kLinkerSelectFailedMessage, code);
                LinkError(text, 0);
                SetBroken(*request);
                linked.erase(linked.begin() + i);
                break;
            }
        }
    }
    if (linked.empty())
        return;
    SubstanceHandle* handle = SubstanceHandle::Create();
    if (handle == nullptr)
    {
        LinkError(kLinkerHandleAllocationMessage, 0);
        SetAllBroken(linked);
        return;
    }
    handle->Retain();
    ProceduralMaterialData& first = *linked[0];
    SubstancePackageData* package = first.GetPackageData();
    const bool loneClone = linked.size() == 1 && first.HasFlag(kProceduralIsClone);
    const void* program = nullptr;
    size_t size = 0;
    if (!(loneClone && package->HasLinkedData(first.m_PrototypeName.c_str())) &&
        substanceLinkerHandleLink(scope.linker, &program, &size) != kOk)
    {
        LinkError(kLinkerLinkFailedMessage, first.m_OwnerID);
        SetAllBroken(linked);
        handle->Release();
        return;
    }
    bool privateCopy = !loneClone;
    if (loneClone)
    {
        if (!package->HasLinkedData(first.m_PrototypeName.c_str()) &&
            !package->SaveLinkedData(first.m_PrototypeName.c_str(), program, size))
        {
            char text[1024];
            snprintf(text, sizeof(text), kLinkerSaveFailedMessage, first.m_PrototypeName.c_str());
            EmitLogMessage(text, 0, "", 0, kLogModeWarning, 0, 0, 0);
            privateCopy = true;
        }
        else
        {
            handle->linkedData = package->GetLinkedData(first.m_PrototypeName.c_str());
            handle->borrowed = 1;
        }
    }
    if (privateCopy && !CopyLinkedData(*handle, program, size, linked))
        return;
    const void* linkedData = handle->linkedData;
    scope.Finish();
    handle->kitHandle = nullptr;
    if (substanceHandleInit(&handle->kitHandle, system.GetKitContext(), linkedData, size, 0) != kOk)
    {
        LinkError(kLinkerHandleInitFailedMessage, first.m_OwnerID);
        SetAllBroken(linked);
        handle->Release();
        return;
    }
    for (ProceduralMaterialData* request : linked)
    {
        if (!FindInputIndices(handle->kitHandle, *request))
        {
            LinkError(kLinkerInputDescFailedMessage, request->m_OwnerID);
            SetBroken(*request);
            continue;
        }
        __atomic_add_fetch(&handle->pendingLinks, 1, __ATOMIC_ACQ_REL);
        request->SetFlag(kProceduralLinkPending, true);
        request->SetHandle(handle);
    }
    handle->Release();
}
