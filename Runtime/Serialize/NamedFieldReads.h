#pragma once
// Checked reads of one named primitive field, shared by the checked reads of every class whose
// fields are mostly single numbers. Each opens the field by name under the field the caller has
// open, reads it where the stored tree places it (across cache blocks where it straddles one, in
// the stream's byte order), and closes it again.
//
// A field that is not stored leaves the destination as it was (its construction or reset value)
// and closes nothing; one stored under another type goes through the reader's converter, and stays
// as it was when there is none. Nothing is reported: a position outside the object is the reader's
// corruption report.

#include <cstdint>

class SafeBinaryReader;

// "unsigned int", "float" and "int" fields of 4 bytes. The meta flags are taken for the callers'
// symmetry with Transfer and not used: the field is opened plainly.
void ReadNamedUIntChecked(SafeBinaryReader& reader, uint32_t& destination, const char* name, uint32_t metaFlags = 0);
void ReadNamedFloatChecked(SafeBinaryReader& reader, float& destination, const char* name, uint32_t metaFlags = 0);
void ReadNamedIntChecked(SafeBinaryReader& reader, int32_t& destination, const char* name, uint32_t metaFlags = 0);
// The "SInt64" local id "m_PathID" of a reference field the caller opened.
void ReadPathIDChecked(SafeBinaryReader& reader, int64_t& destination);

// The same steps for a field of any fixed-width type name: 4-byte settings that are not plain
// numbers, and bools (one byte, never swapped).
void ReadNamedValueChecked(SafeBinaryReader& reader, uint32_t& destination, const char* name, const char* typeName);
void ReadNamedValueChecked(SafeBinaryReader& reader, int32_t& destination, const char* name, const char* typeName);
void ReadNamedBoolChecked(SafeBinaryReader& reader, bool& destination, const char* name);
