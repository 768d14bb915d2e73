#pragma once
// The typed reads of the checked reader that the checked-read commands of script fields call: one
// named field of type "int", "float" or "Vector3f" (children "x", "y", "z"). A field the stored data
// lacks leaves the value as it was; one stored with another type goes through the reader's
// conversion, or leaves the value when there is none; a file of the other byte order is reversed.

#include <cstdint>

class SafeBinaryReader;

void SafeBinaryReaderTransferInt32(SafeBinaryReader& reader, int32_t* value, const char* name);
void SafeBinaryReaderTransferFloat(SafeBinaryReader& reader, float* value, const char* name);
// Three floats.
void SafeBinaryReaderTransferVector3f(SafeBinaryReader& reader, float* value, const char* name);
