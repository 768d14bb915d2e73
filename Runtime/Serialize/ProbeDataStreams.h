#pragma once
// The light-probe change notification and the probe data's leaf reads and Vector3f array streams.
// LightProbes and the render settings' ambient probe read every float and integer of their probe
// data through the leaf reads, and their hull rays and probe positions through the array streams;
// every transfer of LightProbes ends by announcing that its data may have changed.

#include "Runtime/Serialize/NamedFieldReads.h"

#include <cstdint>

class SafeBinaryReader;
class StreamedBinaryReaderSwapped;
template<class Kind, bool kSwapBytes>
class StreamedBinaryWriterBase;
class StreamedBinaryWriter;
struct Vector3f;
template<class T>
class dynamic_array;

// Calls every entry of the engine's light-probes-changed list in registration order (entries with
// user data get it), reading the count again after each call. No lock: the list's owner runs it on
// the thread that transfers or changes the probes.
void RunLightProbesChangedCallbacks();

// The verified reads of single named fields (ReadNamedIntChecked and its kin) are in
// NamedFieldReads.h, which the probe data's readers use.

// The int32 count, then x, y and z of each element, in the machine's byte order, without alignment.
void WriteVector3Array(StreamedBinaryWriter& writer, const dynamic_array<Vector3f>& array);
// Replaces the array's contents with an array stored in the other byte order. Storage grows to
// exactly the stored count (an array without storage takes the reader's label); a smaller count
// keeps it. A negative count, or one the remaining bytes cannot hold, is the reader's damaged-data
// case: reported, the array emptied, nothing allocated.
void ReadVector3ArraySwapped(StreamedBinaryReaderSwapped& reader, dynamic_array<Vector3f>& array);
