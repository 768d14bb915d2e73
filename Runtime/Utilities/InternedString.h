#pragma once
// A one-pointer name handle for names stored many times and rarely changed: object names, type-tree
// field and type names, names in asset and animation records. Names that the serialized-file format
// carries as common strings cost nothing (the handle points into that read-only block); any other
// name is one reference-counted heap copy shared by the handles assigned from each other.
//
// Reference counts change atomically, so handles sharing a copy may be copied and released on
// different threads; a single handle must not be written by two threads at once. Set needs the
// common-string index, which a runtime initialisation entry builds at start-up.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

class InternedString
{
public:
    // The built-in empty string.
    InternedString();
    InternedString(const InternedString& other);
    InternedString& operator=(const InternedString& other)
    {
        Assign(other);
        return *this;
    }
    ~InternedString() { Release(); }

    // A common string is referenced in place; any other text is copied into a block of the given
    // label with a reference count of 1. A null text is a caller error and gives the empty string.
    void Set(const char* text, MemoryLabel label);
    // Set with label 66 (`String`).
    void Set(const char* text);
    // Shares the other handle's text.
    void Assign(const InternedString& other);
    // Drops the reference (freeing a heap copy with its last handle) and leaves the handle null.
    void Release();
    // As Release, leaving the built-in empty string instead of null.
    void Clear();

    // The text; a null handle reads as the empty text.
    const char* c_str() const { return m_Text != nullptr ? m_Text : ""; }
    bool IsNull() const { return m_Text == nullptr; }

private:
    const char* m_Text;
};

// The hash index over the serialized-file common strings: 20 buckets of {hash, text} entries in
// block order, shrunk to fit after the build. Built once during start-up, read without locks after.
struct CommonStringIndex;

enum { kCommonStringIndexBucketCount = 20 };

// The index, or null before its runtime entry has run and after its cleanup.
const CommonStringIndex* GetCommonStringIndex();
// The block's own pointer for a text equal to a common string (byte for byte), or null. A null text
// and a pointer already inside the block are returned unchanged.
const char* FindCommonString(const CommonStringIndex& index, const char* text);
// The same through the global index; without an index nothing is found.
const char* FindCommonString(const char* text);

// The runtime initialisation entry (order 0, no user data) that builds and publishes the index, and
// its cleanup, which frees it and publishes null. Building again while an index exists does nothing.
void InitializeCommonStringIndex(void* userData);
void CleanupCommonStringIndex(void* userData);

// The ELF hash of a NUL-terminated text, each byte taken as a signed 8-bit value.
uint32_t CommonStringHash(const char* text);
