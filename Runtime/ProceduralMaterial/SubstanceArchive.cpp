#include "Runtime/ProceduralMaterial/SubstanceArchive.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"

#include <cstring>
#include <new>

namespace SubstanceArchiveDetail
{
// "m_PackageData": a "vector" whose "Array" pads itself to 4 and is then padded again as a field,
// which gives the array node and the field their align marks.
struct PackageBytes
{
    dynamic_array<uint8_t>* bytes;
};
} // namespace SubstanceArchiveDetail

template<>
struct SerializeTraits<SubstanceArchiveDetail::PackageBytes>
{
    static const char* GetTypeName() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(SubstanceArchiveDetail::PackageBytes& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*data.bytes);
        transfer.Align();
    }
};

bool PrototypeNameLess::operator()(const InlineString& a, const InlineString& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = memcmp(a.c_str(), b.c_str(), common);
    if (order != 0)
        return order < 0;
    return a.size() < b.size();
}

SubstancePackageData* SubstancePackageData::Create()
{
    void* memory = NewWithLabel(sizeof(SubstancePackageData), kMemSubstance, 16, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) SubstancePackageData() : nullptr;
}

SubstancePackageData::SubstancePackageData()
    : m_RefCount(1), m_ArchiveInstanceID(0), m_PackageData(kMemDynamicArray), m_IsPushedToLinker(false)
{
}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : m_LinkedData)
        FreeWithLabel(entry.second, kMemSubstance);
    m_LinkedData.clear();
    m_PushedPrototypeNames.clear();
    // A borrowed array frees nothing on its own.
    m_PackageData.free_memory();
}

void SubstancePackageData::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    this->~SubstancePackageData();
    FreeWithLabel(this, kMemSubstance);
}

bool SubstancePackageData::HasLinkedData(const char* prototypeName) const
{
    return m_LinkedData.find(InlineString(prototypeName, kMemTempAlloc)) != m_LinkedData.end();
}

void* SubstancePackageData::GetLinkedData(const char* prototypeName) const
{
    auto found = m_LinkedData.find(InlineString(prototypeName, kMemTempAlloc));
    return found != m_LinkedData.end() ? found->second : nullptr;
}

bool SubstancePackageData::SaveLinkedData(const char* prototypeName, const void* data, size_t size)
{
    if (HasLinkedData(prototypeName))
    {
        EmitLogMessage(kLinkedDataSavedTwiceMessage, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return false;
    }
    void* copy = MallocWithLabel(size, 32, kMemSubstance, 1, __FILE__, __LINE__);
    if (copy == nullptr)
    {
        EmitLogMessage(kLinkedDataAllocationMessage, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return false;
    }
    if (size != 0)
        memcpy(copy, data, size);
    m_LinkedData.emplace(InlineString(prototypeName, kMemSubstance), copy);
    return true;
}

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Package(SubstancePackageData::Create())
{
}

SubstanceArchive::~SubstanceArchive()
{
    m_Package->Release();
}

const ClassRecord* SubstanceArchive::GetClassRecord() const
{
    return &g_SubstanceArchiveClassRecord;
}

void SubstanceArchive::AfterLoad(int32_t mode)
{
    (void)mode;
    m_Package->m_ArchiveInstanceID = GetInstanceID();
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    SubstanceArchiveDetail::PackageBytes bytes = {&m_Package->m_PackageData};
    transfer.Transfer(bytes, "m_PackageData");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive);
