#pragma once
// Test support for references stored as file references: run-time objects (negative ids) become
// references into the first external file, others into the file itself, and the local id spreads
// the id's magnitude over both halves of the 64-bit word, so that a half-stored id shows.

#include "Runtime/Serialize/FileReference.h"

#include <cstdint>

class SpreadFileReferenceTranslator : public FileReferenceTranslator
{
public:
    static constexpr int64_t kSpread = 0x100000001ll;
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        return FileReference{instanceID < 0 ? 1 : 0, int64_t(instanceID < 0 ? -instanceID : instanceID) * kSpread};
    }
    int32_t FileReferenceToInstanceID(const FileReference& reference) override
    {
        const int32_t id = int32_t(reference.localID / kSpread);
        return reference.fileID == 1 ? -id : id;
    }
};
