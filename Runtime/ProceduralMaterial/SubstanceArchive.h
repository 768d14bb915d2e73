#pragma once
// SubstanceArchive (class 184): the asset that carries one package of graphs in "m_PackageData".
// The bytes live in a separate, reference-counted SubstancePackageData that the archive holds one
// reference to for its whole life and every material made from the package (and every generation
// request of such a material) holds one more, so the record outlives the archive as long as one of
// them still links from it. The record also keeps what linking learns about the package: copies of
// linked programs by prototype name, and the package's push state during one linking run.
//
// References are taken and dropped on the main thread and on the generation thread (atomic count);
// the linked-data map and the push state are used by linking on the generation thread only, and by
// the destructor when the last reference goes.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

// Prototype names ordered byte by byte over their common length, the shorter first on a tie.
struct PrototypeNameLess
{
    bool operator()(const InlineString& a, const InlineString& b) const;
};

class SubstancePackageData
{
public:
    // A new record with one reference (the archive's), label "Substance", alignment 16; null when
    // the memory cannot be had.
    static SubstancePackageData* Create();

    void Retain() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // The release that takes the count from 1 to 0 destroys the record and frees it.
    void Release();
    int32_t GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }

    bool HasLinkedData(const char* prototypeName) const;
    // The block stored for the name; callers ask only after HasLinkedData or SaveLinkedData said yes.
    void* GetLinkedData(const char* prototypeName) const;
    // Stores a private copy of the bytes under the name (label "Substance", alignment 32; the size
    // is not kept). False with a warning when the name has data already (the first copy stays) or
    // the memory cannot be had.
    bool SaveLinkedData(const char* prototypeName, const void* data, size_t size);

    int32_t m_RefCount;
    std::map<InlineString, void*, PrototypeNameLess> m_LinkedData;
    // The owning archive's instance id; 0 until its after-load.
    int32_t m_ArchiveInstanceID;
    dynamic_array<uint8_t> m_PackageData;
    // Meaningful during one linking run only, which sets and clears them.
    bool m_IsPushedToLinker;
    std::set<InlineString, PrototypeNameLess> m_PushedPrototypeNames;

protected:
    SubstancePackageData();
    // Frees every stored linked block, forgets the pushed names, frees the package bytes it owns.
    virtual ~SubstancePackageData();
};

class SubstanceArchive : public NamedObject
{
public:
    // A new package record with one reference.
    SubstanceArchive(MemoryLabel label, ObjectCreationMode mode);
    // Releases the archive's reference.
    ~SubstanceArchive() override;

    const ClassRecord* GetClassRecord() const override;
    // Records the archive's instance id in the package record; the bytes are not checked here.
    void AfterLoad(int32_t mode) override;

    // After the name: "m_PackageData" ("vector" of "UInt8": count, bytes, padding to 4).
    DECLARE_OBJECT_SERIALIZE();

    // Never null while the archive lives.
    SubstancePackageData* GetPackage() const { return m_Package; }

private:
    SubstancePackageData* m_Package;
};

extern ClassRecord g_SubstanceArchiveClassRecord;
