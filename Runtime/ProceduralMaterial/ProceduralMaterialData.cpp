#include "Runtime/ProceduralMaterial/ProceduralMaterialData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageClear.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"
#include "Runtime/ProceduralMaterial/SubstanceArchive.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <new>

// ---- UID sets ----

void SubstanceUIDSet::insert(uint32_t uid)
{
    uint32_t* at = std::lower_bound(m_Keys.begin(), m_Keys.end(), uid);
    if (at == m_Keys.end() || *at != uid)
        m_Keys.insert(at, uid);
}

bool SubstanceUIDSet::contains(uint32_t uid) const
{
    return std::binary_search(m_Keys.begin(), m_Keys.end(), uid);
}

bool SubstanceUIDSet::operator==(const SubstanceUIDSet& other) const
{
    return m_Keys.size() == other.m_Keys.size() && std::equal(m_Keys.begin(), m_Keys.end(), other.m_Keys.begin());
}

// ---- inputs ----

SubstanceInput::SubstanceInput()
    : name(kMemSubstance), label(kMemSubstance), group(kMemSubstance), visibleIf(kMemSubstance), type(1),
      internalType(0), internalIndex(0), internalIdentifier(0), linkedIdentifier(0), componentLabels(kMemSubstance),
      minimum(-FLT_MAX), maximum(FLT_MAX), step(0.0f), enumValues(kMemSubstance), flags(kSubstanceInputDirty)
{
}

int32_t SubstanceComponentCount(int32_t internalType)
{
    switch (internalType)
    {
        case 0: case 4: return 1;
        case 1: case 8: return 2;
        case 2: case 9: return 3;
        case 3: case 10: return 4;
        default: return -1;
    }
}

bool IsSubstanceIntegerType(int32_t internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

int32_t TruncateSubstanceScalar(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// ---- texture inputs ----

namespace
{
// Channels read from the texture and bytes per pixel given to the kit, by the kit's pixel format;
// false for a format image inputs do not take.
bool TextureInputFormat(int format, int& channels, int& bytesPerPixel)
{
    switch (format)
    {
        case 0: channels = 4; bytesPerPixel = 4; return true;
        case 8: channels = 3; bytesPerPixel = 3; return true;
        case 12: channels = 3; bytesPerPixel = 1; return true;
        case 16: channels = 4; bytesPerPixel = 8; return true;
        case 24: channels = 3; bytesPerPixel = 6; return true;
        case 28: channels = 3; bytesPerPixel = 2; return true;
        default: return false;
    }
}

// The widest side the kit may ask an image input for.
constexpr int32_t kMaxTextureInputSide = 8192;

TextureFormat ImageFormatOfChannels(int channels)
{
    return channels == 4 ? kTexFormatRGBA32 : (channels == 3 ? kTexFormatRGB24 : kTexFormatAlpha8);
}

int ChannelsOfImage(const PixelImage* image)
{
    if (image == nullptr)
        return 0;
    switch (image->GetFormat())
    {
        case kTexFormatRGBA32: return 4;
        case kTexFormatRGB24: return 3;
        case kTexFormatAlpha8: return 1;
        default: return 0;
    }
}

PixelImage* NewPixelImage()
{
    void* memory = NewWithLabel(sizeof(PixelImage), kMemSubstance, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) PixelImage() : nullptr;
}

void DeletePixelImage(PixelImage* image)
{
    if (image == nullptr)
        return;
    image->~PixelImage();
    FreeWithLabel(image, kMemSubstance);
}
} // namespace

TextureInput::TextureInput(const TextureInput& other)
    : texture(other.texture), kitImage(other.kitImage), requestedWidth(other.requestedWidth),
      requestedHeight(other.requestedHeight), requestedFormat(other.requestedFormat)
{
}

TextureInput& TextureInput::operator=(const TextureInput& other)
{
    texture = other.texture;
    kitImage = other.kitImage;
    requestedWidth = other.requestedWidth;
    requestedHeight = other.requestedHeight;
    requestedFormat = other.requestedFormat;
    return *this;
}

TextureInput::TextureInput(TextureInput&& other) noexcept : TextureInput(static_cast<const TextureInput&>(other))
{
    image = other.image;
    buffer = other.buffer;
    other.image = nullptr;
    other.buffer = nullptr;
}

TextureInput& TextureInput::operator=(TextureInput&& other) noexcept
{
    if (this == &other)
        return *this;
    ReleaseBuffers();
    *this = static_cast<const TextureInput&>(other);
    image = other.image;
    buffer = other.buffer;
    other.image = nullptr;
    other.buffer = nullptr;
    return *this;
}

void TextureInput::ReleaseBuffers()
{
    FreeWithLabel(buffer, kMemSubstance);
    buffer = nullptr;
    ReleaseImage();
}

void TextureInput::ReleaseImage()
{
    DeletePixelImage(image);
    image = nullptr;
}

void TextureInput::ConvertPixels(bool oneChannel, bool sixteenBit, int bytesPerPixel)
{
    if (image == nullptr || !image->HasPixels())
        return;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    const int channels = ChannelsOfImage(image);
    if (oneChannel && sixteenBit)
    {
        uint16_t* out = static_cast<uint16_t*>(buffer);
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* row = image->GetRowPtr(y);
            for (int x = 0; x < width; ++x, row += channels)
                *out++ = static_cast<uint16_t>(((row[0] + row[1] + row[2]) * 256) / 3);
        }
        return;
    }
    if (oneChannel)
    {
        PixelImage* grey = NewPixelImage();
        if (grey == nullptr)
            return;
        grey->Reformat(width, height, kTexFormatAlpha8, true);
        if (grey->HasPixels())
        {
            for (int y = 0; y < height; ++y)
            {
                const uint8_t* row = image->GetRowPtr(y);
                uint8_t* out = grey->GetRowPtr(y);
                for (int x = 0; x < width; ++x, row += channels)
                    out[x] = static_cast<uint8_t>((row[0] + row[1] + row[2]) / 3);
            }
        }
        DeletePixelImage(image);
        image = grey;
        kitImage.buffer = grey->GetPixels();
        return;
    }
    if (sixteenBit)
    {
        const int samples = (bytesPerPixel - 1) / 2 + 1;
        uint16_t* out = static_cast<uint16_t*>(buffer);
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* row = image->GetRowPtr(y);
            for (int x = 0; x < width; ++x, row += channels)
                for (int c = 0; c < samples; ++c)
                    *out++ = static_cast<uint16_t>(row[c] * 257);
        }
    }
}

// ---- kit handles ----

SubstanceHandle* SubstanceHandle::Create()
{
    void* memory = MallocWithLabel(sizeof(SubstanceHandle), 32, kMemSubstance, 1, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SubstanceHandle() : nullptr;
}

void SubstanceHandle::Release()
{
    if (__atomic_sub_fetch(&referenceCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
    {
        system->ForgetHandle(this);
        system->ReleaseHandle(kitHandle);
    }
    else
        ProceduralKit::SubstanceEngine::ReleaseHandle(kitHandle);
    if (!borrowed)
        FreeWithLabel(linkedData, kMemSubstance);
    this->~SubstanceHandle();
    FreeWithLabel(this, kMemSubstance);
}

void SubstanceHandle::SetCacheSize(int32_t size)
{
    cacheSize = size;
    switch (size)
    {
        case 0: budgetLevel = 1; break;
        case 1: budgetLevel = 2; break;
        case 2: case 3: budgetLevel = 3; break;
        default: budgetLevel = 0; break;
    }
}

uint32_t CacheSizeToMemoryBudget(int32_t level)
{
    switch (level)
    {
        case 0: return 134217728u;
        case 1: return 268435456u;
        case 2: return 536870912u;
        case 3: return 0u;
        default: return 1u;
    }
}

void SubstanceOutputData::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    this->~SubstanceOutputData();
    FreeWithLabel(this, kMemSubstance);
}

// ---- ProceduralMaterialData ----

ProceduralMaterialData::ProceduralMaterialData()
    : m_OwnerID(0), m_PrototypeName(kMemSubstance), m_Flags(0), m_Inputs(kMemSubstance), m_TextureInputs(kMemSubstance),
      m_OutputRecords(kMemSubstance), m_OutputData(kMemSubstance), m_LoadingBehavior(kProceduralGenerateAtLoad),
      m_Handle(nullptr), m_PackageData(nullptr)
{
}

ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other) : ProceduralMaterialData()
{
    Assign(other);
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    ReleaseHandle();
    for (SubstanceOutputDataEntry& entry : m_OutputData)
        entry.data->Release();
}

void ProceduralMaterialData::Assign(const ProceduralMaterialData& other)
{
    if (this == &other)
        return;
    SetHandle(other.m_Handle);
    SetPackageData(other.m_PackageData);
    for (const SubstanceOutputDataEntry& entry : other.m_OutputData)
        entry.data->Retain();
    for (SubstanceOutputDataEntry& entry : m_OutputData)
        entry.data->Release();
    m_OutputData = other.m_OutputData;
    m_OwnerID = other.m_OwnerID;
    m_PrototypeName = other.m_PrototypeName;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    m_TextureInputs = other.m_TextureInputs;
    m_OutputRecords = other.m_OutputRecords;
    m_Hash = other.m_Hash;
    m_LoadingBehavior = other.m_LoadingBehavior;
}

void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    if (package != nullptr)
        package->Retain();
    if (m_PackageData != nullptr)
        m_PackageData->Release();
    m_PackageData = package;
}

void ProceduralMaterialData::SetHandle(SubstanceHandle* handle)
{
    if (handle != nullptr)
        handle->Retain();
    if (m_Handle != nullptr)
        m_Handle->Release();
    m_Handle = handle;
}

void ProceduralMaterialData::ReleaseHandle()
{
    SetHandle(nullptr);
    SetPackageData(nullptr);
}

void ProceduralMaterialData::SetAllInputsDirty(bool dirty)
{
    for (SubstanceInput& input : m_Inputs)
        input.flags = dirty ? (input.flags | kSubstanceInputDirty) : (input.flags & ~uint32_t(kSubstanceInputDirty));
    SetFlag(kProceduralInputsDirty, dirty);
}

void ProceduralMaterialData::ReleaseTextureInputImages()
{
    for (TextureInput& slot : m_TextureInputs)
        slot.ReleaseImage();
}

bool ProceduralMaterialData::IsSizeOrSeedName(const InlineString& name)
{
    return name.compare(kOutputSizeInputName) == 0 || name.compare(kRandomSeedInputName) == 0;
}

namespace
{
ProceduralTexture* ResolveProceduralTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ProceduralTextureClassRecord) ? static_cast<ProceduralTexture*>(object)
                                                                                      : nullptr;
}
} // namespace

void ProceduralMaterialData::CopyFromMaterial(ProceduralMaterialData& snapshot, ProceduralMaterial& material)
{
    snapshot.Assign(material.m_SubstanceData);
    bool someTextureMissing = false;
    for (const ProceduralTextureReference& texture : material.m_Textures)
        someTextureMissing = someTextureMissing || texture.instanceID == 0;
    for (ProceduralOutputRecord& record : snapshot.m_OutputRecords)
    {
        if (record.textureInstanceID == 0)
        {
            if (someTextureMissing)
                record.generated = false;
            continue;
        }
        for (const ProceduralTextureReference& texture : material.m_Textures)
        {
            if (texture.instanceID == record.textureInstanceID)
            {
                record.generated = Object::FindByInstanceID(record.textureInstanceID) != nullptr;
                break;
            }
        }
    }
}

void ProceduralMaterialData::UpdateOutputTextures()
{
    for (ProceduralOutputRecord& record : m_OutputRecords)
    {
        ProceduralTexture* texture = ResolveProceduralTexture(record.textureInstanceID);
        if (texture == nullptr)
            continue;
        texture->ApplyOutputRecord(record);
        record.generated = texture->IsGenerated() && texture->m_TextureParameters.width != 0;
    }
}

// ---- computation (generation thread) ----

bool ProceduralMaterialData::StartComputation(SubstanceSystem& system)
{
    if (HasFlag(kProceduralBroken))
        return true;
    // The outputs the output cache served; the computation asks the kit for the others.
    SubstanceUIDSet cached;
    if (ReadOutputCache(system, cached))
    {
        for (SubstanceInput& input : m_Inputs)
            input.flags &= ~uint32_t(kSubstanceInputDirty | kSubstanceInputChanged);
        SetFlag(kProceduralInputsDirty, false);
        return true;
    }
    system.SetActiveHandle(m_Handle);
    SubstanceUIDSet requested;
    bool changed = false;
    const bool all = HasFlag(kProceduralInputsDirty);
    SetFlag(kProceduralInputsDirty, false);
    ApplyInputs(system, changed, false, requested);
    if (HasFlag(kProceduralReadable) || all)
    {
        for (const ProceduralOutputRecord& record : m_OutputRecords)
            requested.insert(record.GetStableOutputUID());
        ApplyOutputs(system, changed, false, requested, cached);
        ApplyInputs(system, changed, true, requested);
        ApplyOutputs(system, changed, true, requested, cached);
        changed = true;
    }
    else
    {
        ApplyOutputs(system, changed, false, requested, cached);
        ApplyInputs(system, changed, true, requested);
        ApplyOutputs(system, changed, true, requested, cached);
    }
    ProceduralKit::SubstanceKitHandle* kitHandle = GetKitHandle();
    if (HasFlag(kProceduralReadable) || changed)
    {
        const int32_t result = ProceduralKit::SubstanceEngine::Start(kitHandle, 0);
        if (result != ProceduralKit::kOk)
            system.ReportError(kStartComputationFailedMessage, m_OwnerID, static_cast<uint32_t>(result));
        ProceduralKit::SubstanceEngine::EndPass(kitHandle);
        requested.clear();
        WriteOutputCache(system.GetGeneratedOutputs(), cached);
        return true;
    }
    ProceduralKit::SubstanceEngine::EndPass(kitHandle);
    return false;
}

void ProceduralMaterialData::ApplyInputs(SubstanceSystem& system, bool& changed, bool asHint, SubstanceUIDSet& requested)
{
    ProceduralKit::SubstanceKitHandle* kitHandle = GetKitHandle();
    const bool relink = HasFlag(kProceduralRelinkOnSizeOrSeed);
    uint32_t imageInputs = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        const uint32_t slot = imageInputs;
        if (input.internalType == kSubstanceInternalImage)
            ++imageInputs;
        const bool reserved = relink && IsSizeOrSeedName(input.name);
        const bool dirty = (input.flags & kSubstanceInputDirty) != 0;
        changed = changed || dirty;
        if (reserved && !dirty)
            continue;
        if (asHint)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNoHint) == 0)
                {
                    const int32_t result = ProceduralKit::SubstanceEngine::PushInput(
                        kitHandle, ProceduralKit::kPushHint, input.internalIndex, static_cast<uint32_t>(input.internalType), nullptr, 0);
                    if (result != ProceduralKit::kOk)
                        system.ReportError(kInputHintFailedMessage, m_OwnerID, static_cast<uint32_t>(result));
                }
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if (dirty)
            {
                input.flags &= ~uint32_t(kSubstanceInputDirty);
                changed = true;
            }
            continue;
        }
        if ((input.flags & (kSubstanceInputChanged | kSubstanceInputDirty)) == 0 && input.internalType != kSubstanceInternalImage)
            continue;
        if (!reserved)
        {
            int32_t result = ProceduralKit::kOk;
            const uint32_t kitType = static_cast<uint32_t>(input.internalType);
            if (input.internalType >= 0 && input.internalType <= 3)
                result = ProceduralKit::SubstanceEngine::PushInput(kitHandle, ProceduralKit::kPushValue, input.internalIndex,
                                                                   kitType, input.value.scalar, 0);
            else if (IsSubstanceIntegerType(input.internalType))
            {
                const int32_t integers[4] = {TruncateSubstanceScalar(input.value.scalar[0]), TruncateSubstanceScalar(input.value.scalar[1]),
                                             TruncateSubstanceScalar(input.value.scalar[2]), TruncateSubstanceScalar(input.value.scalar[3])};
                result = ProceduralKit::SubstanceEngine::PushInput(kitHandle, ProceduralKit::kPushValue, input.internalIndex,
                                                                   kitType, integers, 0);
            }
            else if (input.internalType == kSubstanceInternalImage)
            {
                if (slot < m_TextureInputs.size())
                    result = ProceduralKit::SubstanceEngine::PushInput(kitHandle, ProceduralKit::kPushValue, input.internalIndex,
                                                                       kitType, &m_TextureInputs[slot].kitImage, 0);
                else
                    system.ReportError(kInputImageMissingMessage, m_OwnerID, 0);
            }
            else
                system.ReportError(kInputTypeUnsupportedMessage, m_OwnerID, 0);
            if (result != ProceduralKit::kOk)
                system.ReportError(kInputFailedMessage, m_OwnerID, static_cast<uint32_t>(result));
        }
        for (uint32_t uid : input.alteredTexturesUID)
            requested.insert(uid);
    }
}

void ProceduralMaterialData::ApplyOutputs(SubstanceSystem& system, bool& changed, bool asHint, SubstanceUIDSet& requested,
                                          const SubstanceUIDSet& cached)
{
    if (!asHint)
    {
        for (const ProceduralOutputRecord& record : m_OutputRecords)
        {
            if (record.textureInstanceID != 0 && !record.generated)
            {
                requested.insert(record.GetStableOutputUID());
                changed = true;
            }
        }
    }
    system.ClearOutputTable();
    dynamic_array<uint32_t> outputs(kMemTempAlloc);
    for (const ProceduralOutputRecord& record : m_OutputRecords)
    {
        const uint32_t uid = record.GetStableOutputUID();
        if (record.textureInstanceID == 0 || !requested.contains(uid) || cached.contains(uid))
            continue;
        system.AddOutputTableEntry(record.GetEngineOutputUID(), record);
        outputs.push_back(record.GetEngineOutputUID());
    }
    if (outputs.empty())
    {
        requested.clear();
        changed = false;
        return;
    }
    const uint32_t flags = asHint ? (ProceduralKit::kPushOutputs | ProceduralKit::kPushHint) : ProceduralKit::kPushOutputs;
    const int32_t result = ProceduralKit::SubstanceEngine::PushOutputs(GetKitHandle(), flags, outputs.data(),
                                                                       static_cast<uint32_t>(outputs.size()), 0);
    if (result != ProceduralKit::kOk)
        system.ReportError(kOutputsFailedMessage, m_OwnerID, static_cast<uint32_t>(result));
}

void ProceduralMaterialData::ApplyTextureInput(SubstanceSystem& system, uint32_t inputIndex,
                                               ProceduralKit::SubstanceTextureInputRequest& request)
{
    uint32_t slotIndex = 0;
    const SubstanceInput* input = nullptr;
    for (const SubstanceInput& candidate : m_Inputs)
    {
        if (candidate.internalIndex == inputIndex)
        {
            input = &candidate;
            break;
        }
        if (candidate.internalType == kSubstanceInternalImage)
            ++slotIndex;
    }
    if (input == nullptr || slotIndex >= m_TextureInputs.size())
    {
        system.ReportError(kTextureInputUnexpectedMessage, m_OwnerID, 0);
        return;
    }
    const int format = static_cast<int>(request.format & 0xFF);
    int channels = 0;
    int bytesPerPixel = 0;
    // A side the kit could never want gets the same answer as a format it cannot have: nothing
    // is sized from it.
    if (!TextureInputFormat(format, channels, bytesPerPixel) || request.width > kMaxTextureInputSide ||
        request.height > kMaxTextureInputSide)
    {
        char message[512];
        snprintf(message, sizeof(message), kTextureInputFormatMessage, format, input->name.c_str());
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }

    TextureInput& slot = m_TextureInputs[slotIndex];
    const bool sixteenBit = (format & 0x10) != 0;
    const bool oneChannel = (format & 0xC) == 0xC;
    if (request.width != slot.requestedWidth || request.height != slot.requestedHeight ||
        format != (slot.requestedFormat & 0xFF) || ChannelsOfImage(slot.image) != channels)
    {
        slot.kitImage = request.image;
        slot.requestedWidth = request.width;
        slot.requestedHeight = request.height;
        slot.requestedFormat = static_cast<int32_t>(request.format);
        if (slot.image == nullptr)
            slot.image = NewPixelImage();
        if (slot.image == nullptr)
            return;
        slot.image->Resize(request.width, request.height, ImageFormatOfChannels(channels), -1);
        FreeWithLabel(slot.buffer, kMemSubstance);
        slot.buffer = nullptr;
        if (sixteenBit)
        {
            const size_t bytes = size_t(request.width > 0 ? request.width : 0) * size_t(request.height > 0 ? request.height : 0) *
                                 size_t(bytesPerPixel);
            slot.buffer = MallocWithLabel(bytes, 16, kMemSubstance, 1, __FILE__, __LINE__);
            if (slot.buffer == nullptr)
            {
                system.ReportError(kTextureInputBufferMessage, m_OwnerID, 0);
                return;
            }
            slot.kitImage.buffer = slot.buffer;
        }
        else
            slot.kitImage.buffer = slot.image->GetPixels();
        slot.kitImage.width = static_cast<uint16_t>(request.width);
        slot.kitImage.height = static_cast<uint16_t>(request.height);
        slot.kitImage.pixelFormat = static_cast<uint8_t>(format);
        slot.kitImage.reserved = 0;
        slot.kitImage.channelOrder = static_cast<uint8_t>(request.format >> 8);
        slot.kitImage.mipCount = request.image.mipCount;
    }
    if (slot.texture != 0)
        system.RequestTextureInput(m_OwnerID, slot.texture, slot.image);
    else
        ClearImage(*slot.image, ColorRGBA32(0, 0, 0, 0), kImageClearAll);
    // A black image is converted as a read one is, so that a 16-bit buffer never holds what an
    // earlier texture left in it.
    slot.ConvertPixels(oneChannel, sixteenBit, bytesPerPixel);
    system.RecordCachedInput(GetKitHandle(), m_OwnerID);
}
