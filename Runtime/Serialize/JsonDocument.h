#pragma once
// The one place that includes RapidJSON, configured for the engine: every block comes from the memory
// manager under "TempAlloc", documents live in a pool (values are never freed one by one, so
// destroying a deeply nested document cannot recurse), non-finite numbers are written as NaN,
// Infinity and -Infinity by every writer (the pretty writer ignores the flags it is given and takes
// the defaults), and a getter used on a value of the wrong kind stops the process instead of reading
// the wrong union member. Callers test a value's kind before they use a getter.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>
#include <new>

// A getter called on the wrong kind of value, or a writer driven out of order: a fault of the caller.
[[noreturn]] void JsonAssertionFailed(const char* condition, const char* file, int line);

// RapidJSON's own objects (owned allocators, stacks), if it ever makes one, come from the engine too.
// (Every object RapidJSON makes itself is default-constructed.)
template<class T>
T* JsonNewObject();
template<class T>
void JsonDeleteObject(T* object);

#define RAPIDJSON_ASSERT(x) ((x) ? static_cast<void>(0) : JsonAssertionFailed(#x, __FILE__, __LINE__))
#define RAPIDJSON_NEW(x) JsonNewObject<decltype(x)>()
#define RAPIDJSON_DELETE(x) JsonDeleteObject(x)
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#define RAPIDJSON_HAS_STDSTRING 0

#include <rapidjson/document.h>
#include <rapidjson/error/error.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// The base of the pool and the allocator of parse stacks, writer stacks and text buffers: blocks
// under "TempAlloc". Running out of memory ends the process with the memory manager's report, since
// RapidJSON does not check the blocks it asks for.
class JsonTempAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size);
    void* Realloc(void* block, size_t oldSize, size_t newSize);
    static void Free(void* block);
};

typedef rapidjson::MemoryPoolAllocator<JsonTempAllocator> JsonPoolAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JsonPoolAllocator> JsonValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonTempAllocator> JsonDocument;
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JsonTempAllocator> JsonStringBuffer;

// Pool blocks: one holds a small document whole; larger ones take more blocks, never a copy.
constexpr size_t kJsonPoolChunkSize = 16 * 1024;

// The parse options of every reader: deep texts must not exhaust the call stack, the non-finite
// numbers the writers print are read back, and every double reads back as the one written.
constexpr unsigned kJsonParseFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;

// Parse a text into the document with kJsonParseFlags, as every reader does (a NUL-terminated
// text, length bytes of one, or a text parsed in place, whose strings then stay in it). The result
// carries the error code and offset (the document's own error stays clear); after a failure the
// document's value is as it was. RapidJSON's full-precision path misreads numbers off its fast path
// at the ends of the range (0e300 reads as -2.2e-75, 1e-324 as NaN, 1e-325 as -2.2e307), so every
// number with a fraction or an exponent is read with the C library's correctly rounded conversion
// (a zero keeps its sign); whole numbers, NaN and the infinities read as RapidJSON reads them, and a
// NaN or an infinity followed by a fraction or an exponent, which would stop RapidJSON on its own
// assertion, fails the parse (kParseErrorTermination).
rapidjson::ParseResult JsonParse(JsonDocument& document, const char* text);
rapidjson::ParseResult JsonParse(JsonDocument& document, const char* text, size_t length);
rapidjson::ParseResult JsonParseInsitu(JsonDocument& document, char* text);

// The JSON kinds' own transfer-flag bit: fields marked kMetaFlagJsonOptional are neither written nor
// read. (Bit 0x1, kTransferFlagFileReferences, selects the file-reference form of object references.)
enum : uint32_t
{
    kJsonTransferSkipOptional = 0x2,
};

inline constexpr char kJsonUnexpectedNodeType[] = "Unexpected node type.";
inline constexpr char kJsonAssertionFormat[] = "JSON value misused (%s) at %s:%d";

void* JsonAllocateObjectStorage(size_t size, size_t alignment);
void JsonFreeObjectStorage(void* storage);

template<class T>
T* JsonNewObject()
{
    void* storage = JsonAllocateObjectStorage(sizeof(T), alignof(T));
    return ::new (storage) T();
}

template<class T>
void JsonDeleteObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    JsonFreeObjectStorage(object);
}
