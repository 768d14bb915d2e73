#pragma once
// The entry points through which a script holder (a script behaviour or scriptable object, or any
// holder of a managed instance) transfers the serialized fields of its managed object, one per
// transfer kind, all of the form (transfer, managed object, script class, script cache entry). The
// holder transfers its own native fields first and calls the kind's entry point only when it has a
// managed instance. Each entry point takes the class's command list for its kind from the class
// record's serialization cache (built on first use for every cached kind at once) or, without a
// cache entry or for a kind that is never cached, builds a temporary list, and runs it over the
// object.
//
// Any thread attached to the scripting runtime (loading threads included); no lock is taken except
// by the reference lookups of threaded reads.

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class MonoScriptCache;
class StreamedBinaryWriter;
class StreamedBinaryReader;
class StreamedBinaryReaderSwapped;
class SafeBinaryReader;
class TypeTreeGenerator;
class PPtrRemapper;

// The fields in the writer's byte order, aligned after every 1- and 2-byte value and string.
void TransferScriptFieldsWrite(StreamedBinaryWriter& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               MonoScriptCache* cache);
// The fields written by TransferScriptFieldsWrite, overwritten in place.
void TransferScriptFieldsRead(StreamedBinaryReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                              MonoScriptCache* cache);
// The same layout written in the other byte order; its list is built for every transfer.
void TransferScriptFieldsReadSwapped(StreamedBinaryReaderSwapped& transfer, ScriptingObjectPtr object,
                                     ScriptingClassPtr klass, MonoScriptCache* cache);
// Fields read by name against the stored type tree.
void TransferScriptFieldsSafeRead(SafeBinaryReader& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  MonoScriptCache* cache);
// The class's name, as the holder names the open root's type for the checked read
// (SafeBinaryReader::SetCurrentTypeName) so that renamed fields registered under it apply. Kept in
// the cache entry's serialization cache (built when missing), so that reading many objects asks the
// runtime once; without an entry for the class, asked each time.
const char* GetScriptFieldsClassName(MonoScriptCache* cache, ScriptingClassPtr klass);
// The type tree of the fields.
void TransferScriptFieldsTypeTree(TypeTreeGenerator& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  MonoScriptCache* cache);
// The object references held in the fields, handed to the remapper (written back in its write-back mode).
void TransferScriptFieldsRemap(PPtrRemapper& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               MonoScriptCache* cache);

// The managed wrapper of the engine object with the instance id, made when the object has none;
// null for 0, for an id no object answers, and for an object whose wrapper is not of `klass` or a
// class derived from it (a null class accepts any wrapper). `unused` is not read. With
// kTransferFlagThreadedLoad in transferFlags the object is looked up under the object mutex and
// found or loaded by the persistent object manager under its locks.
ScriptingObjectPtr ResolvePPtr(int32_t instanceID, ScriptingClassPtr klass, int32_t unused, uint32_t transferFlags);
