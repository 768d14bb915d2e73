#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingMessages.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/SignalStack.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <new>
#include <pthread.h>

namespace
{
constexpr const char* kCoreLibraryAssemblyName = "mscorlib.dll";
constexpr const char* kListClassName = "List`1";
constexpr const char* kDictionaryClassName = "Dictionary`2";
constexpr const char* kListItemsFieldName = "_items";
constexpr const char* kStringLengthFieldName = "m_stringLength";
constexpr const char* kStringCharsFieldName = "m_firstChar";
constexpr const char* kConstructorName = ".ctor";
constexpr const char* kUnsupportedEnumTypeFormat = "Unsupported enum type '%s' used for field '%s' in class '%s'";
constexpr const char* kSignatureErrorFormat = "Error looking up signature for method %s.%s";
constexpr const char* kNativePointerOffsetUnknownMessage =
    "A managed wrapper's native pointer cannot be set: the runtime's object layout is not known yet.";
// Short ASCII strings are narrowed without the runtime: names, tags and keys passed every frame fit.
constexpr int32_t kStackConvertedStringUnits = 256;
constexpr size_t kFormattedStringBytes = 5120;

// The runtime's ordinary layout for its word size; replaced by what the runtime reports at start.
constinit ScriptingObjectLayout g_Layout = {
    2 * sizeof(void*), 2 * sizeof(void*), 2 * sizeof(void*) + 4, 3 * sizeof(void*), 4 * sizeof(void*)};
constinit ScriptingClassFinder g_ClassFinder = nullptr;

// Narrows `count` UTF-16 units into as many bytes in one pass, eight at a time; false when any unit
// is 0x80 or above (the bytes written are then of no use).
bool NarrowAsciiUnits(char* destination, const uint16_t* units, int32_t count)
{
    __m128i combined = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        combined = _mm_or_si128(combined, block);
        // Saturates units above 0xFF; those fail the check below anyway.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(block, block));
    }
    uint16_t tail = 0;
    for (; i < count; ++i)
    {
        tail = static_cast<uint16_t>(tail | units[i]);
        destination[i] = static_cast<char>(units[i]);
    }
    const __m128i wide = _mm_and_si128(combined, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return tail < 0x80 && _mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) == 0xFFFF;
}

MonoRuntimeFunctions& Runtime()
{
    return GetMonoRuntimeFunctions();
}

void LogError(const char* message, uint32_t mode = kLogModeError)
{
    EmitLogMessage(message, 0, "", 0, mode, 0, 0, 0);
}

void LogLoaderError()
{
    MonoRuntimeFunctions& runtime = Runtime();
    void* error = runtime.mono_loader_get_last_error();
    if (error != nullptr)
        LogManagedException(runtime.mono_loader_error_prepare_exception(error), 0, nullptr);
}

bool IsOpenGenericDefinition(MonoMethod* method)
{
    MonoRuntimeFunctions& runtime = Runtime();
    return runtime.zanth_mono_method_is_generic(method) != 0 && runtime.zanth_mono_method_is_inflated(method) == 0;
}

// Steps 2 to 5 of the method search over one class; `found` tells whether a candidate ended it.
ScriptingMethod SearchOneClass(ScriptingClassPtr klass, const char* name, int parameterCount, int flags, bool& found)
{
    MonoRuntimeFunctions& runtime = Runtime();
    found = false;
    void* iterator = nullptr;
    while (MonoMethod* method = runtime.mono_class_get_methods(klass, &iterator))
    {
        const char* methodName = runtime.mono_method_get_name(method);
        if (methodName == nullptr || methodName[0] != name[0] || strcmp(methodName, name) != 0)
            continue;
        if (IsOpenGenericDefinition(method))
            continue;
        MonoMethodSignature* signature = runtime.mono_method_signature(method);
        if (signature != nullptr)
        {
            const uint32_t count = runtime.mono_signature_get_param_count(signature);
            if (parameterCount != -1 && count != static_cast<uint32_t>(parameterCount))
                continue;
            const bool isInstance = runtime.mono_signature_is_instance(signature) != 0;
            if ((flags & kScriptingMethodStaticOnly) && isInstance)
                continue;
            if ((flags & kScriptingMethodInstanceOnly) && !isInstance)
                continue;
            if ((flags & kScriptingMethodNoParameters) && count > 0)
                continue;
            found = true;
            ScriptingMethod result;
            result.method = method;
            result.isInstance = isInstance;
            return result;
        }
        // A method whose signature cannot be read ends the search without a result.
        found = true;
        LogLoaderError();
        return ScriptingMethod();
    }
    return ScriptingMethod();
}

ScriptingMethod MethodFromRuntimeMethod(MonoMethod* method)
{
    if (method == nullptr)
        return ScriptingMethod();
    MonoMethodSignature* signature = Runtime().mono_method_signature(method);
    if (signature == nullptr)
    {
        LogLoaderError();
        return ScriptingMethod();
    }
    ScriptingMethod result;
    result.method = method;
    result.isInstance = Runtime().mono_signature_is_instance(signature) != 0;
    return result;
}

bool CustomAttributesHave(MonoCustomAttrInfo* attributes, ScriptingClassPtr attributeClass)
{
    if (attributes == nullptr)
        return false;
    MonoRuntimeFunctions& runtime = Runtime();
    const bool has = runtime.mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
    runtime.mono_custom_attrs_free(attributes);
    return has;
}

bool IsCoreLibraryClassNamed(ScriptingClassPtr klass, const char* name)
{
    MonoRuntimeFunctions& runtime = Runtime();
    return klass != nullptr && runtime.mono_class_get_image(klass) == runtime.mono_get_corlib() &&
           strcmp(runtime.mono_class_get_name(klass), name) == 0;
}

ScriptingStringPtr EmptyIfNull(ScriptingStringPtr string)
{
    return string != nullptr ? string : Runtime().mono_string_new_wrapper("");
}

// The runtime sizes a string's block in 32 bits: a string of 2 GiB or more overruns a block it
// believes large enough.
constexpr int64_t kLargestStringUnits = (int64_t(1) << 30) - 64;

// UTF-8 as the runtime's conversion reads it: the lead byte alone gives a sequence's length (up to
// six bytes; a lone continuation byte, 0xC0, 0xC1 and 0xFE up are refused), the bytes after it are
// taken without a check of their own (so overlong forms pass), and a value that is a surrogate or
// above U+10FFFF is refused, as is a sequence cut off by the end. The value at `at`; 0 when refused.
int RuntimeUtf8Sequence(const uint8_t* text, size_t length, size_t at, uint32_t& value)
{
    const uint8_t lead = text[at];
    if (lead < 0x80)
    {
        value = lead;
        return 1;
    }
    if (lead < 0xC2 || lead >= 0xFE)
        return 0;
    const int count = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
    value = lead & (0x7Fu >> count);
    if (static_cast<size_t>(count) > length - at)
        return 0;
    for (int i = 1; i < count; ++i)
        value = (value << 6) | (text[at + i] ^ 0x80u);
    if ((value >= 0xD800 && value < 0xE000) || value >= 0x110000)
        return 0;
    return count;
}

// The UTF-16 units of the text; -1 when the runtime would refuse it.
int64_t CountRuntimeUtf16Units(const uint8_t* text, size_t length)
{
    int64_t units = 0;
    for (size_t at = 0; at < length;)
    {
        if (text[at] < 0x80)
        {
            ++at;
            ++units;
            continue;
        }
        uint32_t value = 0;
        const int count = RuntimeUtf8Sequence(text, length, at, value);
        if (count == 0)
            return -1;
        at += static_cast<size_t>(count);
        units += value >= 0x10000 ? 2 : 1;
    }
    return units;
}

// Writes the units of a text CountRuntimeUtf16Units accepted.
void DecodeRuntimeUtf8(const uint8_t* text, size_t length, uint16_t* units)
{
    for (size_t at = 0; at < length;)
    {
        uint32_t value = text[at];
        const int count = value < 0x80 ? 1 : RuntimeUtf8Sequence(text, length, at, value);
        at += static_cast<size_t>(count);
        if (value >= 0x10000)
        {
            *units++ = static_cast<uint16_t>(0xD800 + ((value - 0x10000) >> 10));
            *units++ = static_cast<uint16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
        else
        {
            *units++ = static_cast<uint16_t>(value);
        }
    }
}

struct LoadedAssemblySearch
{
    const char* name;
    MonoImage* image;
};

void MatchLoadedAssembly(MonoAssembly* assembly, void* userData)
{
    LoadedAssemblySearch* search = static_cast<LoadedAssemblySearch*>(userData);
    if (search->image != nullptr)
        return;
    MonoImage* image = Runtime().mono_assembly_get_image(assembly);
    const char* name = image != nullptr ? Runtime().mono_image_get_name(image) : nullptr;
    if (name != nullptr && strcmp(name, search->name) == 0)
        search->image = image;
}

// Threads the engine did not create, attached on their first request.
struct ThreadAttachmentSlot
{
    ThreadID thread;
    ScriptingObjectPtr runtimeThread;
    int32_t count;
};
enum { kThreadAttachmentSlots = 4 };
struct ThreadAttachments
{
    Mutex lock;
    ThreadAttachmentSlot slots[kThreadAttachmentSlots] = {};
};
constinit ThreadAttachments* g_ThreadAttachments = nullptr;

// The scripting thread-local slot: a key without destructor.
pthread_key_t g_ThreadLocalKey;
constinit bool g_ThreadLocalKeyCreated = false;
RuntimeInitCleanupRegistrar g_ScriptingStaticsRegistrar(&CreateScriptingStatics, &DestroyScriptingStatics, 0, nullptr);

char* ElementAddress(ScriptingArrayPtr array, uintptr_t index, size_t elementSize)
{
    return reinterpret_cast<char*>(array) + g_Layout.arrayDataOffset + index * elementSize;
}
} // namespace

// --- Layout --------------------------------------------------------------------------------------

const ScriptingObjectLayout& GetScriptingObjectLayout()
{
    return g_Layout;
}

bool ReadScriptingObjectLayout()
{
    MonoRuntimeFunctions& runtime = Runtime();
    MonoDomain* domain = runtime.mono_domain_get();
    if (domain == nullptr)
        return false;
    ScriptingObjectLayout layout = g_Layout;

    int32_t probe = 0x5A5A;
    ScriptingObjectPtr boxed = runtime.mono_value_box(domain, runtime.mono_get_int32_class(), &probe);
    if (boxed == nullptr)
        return false;
    layout.headerSize = static_cast<size_t>(static_cast<char*>(runtime.mono_object_unbox(boxed)) -
                                            reinterpret_cast<char*>(boxed));

    MonoClass* stringClass = runtime.mono_get_string_class();
    MonoClassField* lengthField = runtime.mono_class_get_field_from_name(stringClass, kStringLengthFieldName);
    MonoClassField* charsField = runtime.mono_class_get_field_from_name(stringClass, kStringCharsFieldName);
    if (lengthField == nullptr || charsField == nullptr)
        return false;
    layout.stringLengthOffset = runtime.mono_field_get_offset(lengthField);
    layout.stringCharsOffset = runtime.mono_field_get_offset(charsField);

    const uintptr_t probeLength = 3;
    ScriptingArrayPtr array = runtime.mono_array_new(domain, runtime.mono_get_int32_class(), probeLength);
    if (array == nullptr)
        return false;
    layout.arrayDataOffset =
        static_cast<size_t>(runtime.mono_array_addr_with_size(array, 4, 0) - reinterpret_cast<char*>(array));
    // The count is the pointer-sized word right before the data.
    layout.arrayLengthOffset = layout.arrayDataOffset - sizeof(uintptr_t);
    uintptr_t storedLength = 0;
    memcpy(&storedLength, reinterpret_cast<char*>(array) + layout.arrayLengthOffset, sizeof(storedLength));
    if (storedLength != probeLength)
        return false;
    g_Layout = layout;
    return true;
}

// --- Classes -------------------------------------------------------------------------------------

const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_name(klass);
}

const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    const char* name = Runtime().mono_class_get_namespace(klass);
    return name != nullptr ? name : "";
}

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_image(klass);
}

const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass)
{
    return Runtime().mono_image_get_name(Runtime().mono_class_get_image(klass));
}

ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_parent(klass);
}

ScriptingClassPtr ScriptingClassGetNestingType(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_nesting_type(klass);
}

ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_type(klass);
}

uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_flags(klass);
}

ScriptingTypePtr ScriptingClassEnumBaseType(ScriptingClassPtr klass)
{
    return Runtime().mono_class_enum_basetype(klass);
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return Runtime().mono_class_is_valuetype(klass) != 0;
}

bool ScriptingClassIsEnum(ScriptingClassPtr klass)
{
    return Runtime().mono_class_is_enum(klass) != 0;
}

bool ScriptingClassIsGeneric(ScriptingClassPtr klass)
{
    return Runtime().mono_class_is_generic(klass) != 0;
}

bool ScriptingClassIsInflated(ScriptingClassPtr klass)
{
    return Runtime().mono_class_is_inflated(klass) != 0;
}

bool ScriptingClassIsAbstract(ScriptingClassPtr klass)
{
    return Runtime().mono_zanth_class_is_abstract(klass) != 0;
}

bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    return Runtime().mono_zanth_class_is_interface(klass) != 0;
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return Runtime().mono_class_is_subclass_of(klass, parent, 1) != 0;
}

bool ScriptingClassIsSubclassOfIgnoringInterfaces(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return Runtime().mono_class_is_subclass_of(klass, parent, 0) != 0;
}

int32_t ScriptingClassInstanceSize(ScriptingClassPtr klass)
{
    return Runtime().mono_class_instance_size(klass);
}

int32_t ScriptingClassArrayElementSize(ScriptingClassPtr klass)
{
    return Runtime().mono_class_array_element_size(klass);
}

ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name)
{
    return Runtime().mono_class_get_field_from_name(klass, name);
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return CustomAttributesHave(Runtime().mono_custom_attrs_from_class(klass), attributeClass);
}

void ScriptingClassSetUserData(ScriptingClassPtr klass, void* userData)
{
    Runtime().mono_class_set_userdata(klass, userData);
}

void* ScriptingClassGetUserData(ScriptingClassPtr klass)
{
    return Runtime().mono_class_get_userdata(klass);
}

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* classNamespace, const char* name)
{
    return Runtime().mono_class_from_name(image, classNamespace, name);
}

ScriptingClassPtr FindClassInLoadedAssembly(const std::string& assemblyName, const std::string& classNamespace,
                                            const std::string& className)
{
    MonoRuntimeFunctions& runtime = Runtime();
    if (runtime.mono_class_from_name == nullptr)
        return nullptr;
    MonoImage* image = nullptr;
    if (assemblyName == kCoreLibraryAssemblyName)
        image = runtime.mono_get_corlib();
    else
    {
        std::string name = assemblyName;
        if (GetPathExtension(name) == "dll")
            name = StripPathExtension(name);
        LoadedAssemblySearch search = {name.c_str(), nullptr};
        runtime.mono_assembly_foreach(MatchLoadedAssembly, &search);
        image = search.image;
    }
    return image != nullptr ? runtime.mono_class_from_name(image, classNamespace.c_str(), className.c_str()) : nullptr;
}

void SetScriptingClassFinder(ScriptingClassFinder finder)
{
    g_ClassFinder = finder;
}

ScriptingClassPtr ScriptingFindClass(const char* assemblyName, const char* classNamespace, const char* className)
{
    if (assemblyName == nullptr || classNamespace == nullptr || className == nullptr)
        return nullptr;
    const std::string assembly(assemblyName), space(classNamespace), name(className);
    ScriptingClassFinder finder = g_ClassFinder;
    return finder != nullptr ? finder(assembly, space, name) : FindClassInLoadedAssembly(assembly, space, name);
}

ScriptingObjectPtr ScriptingClassGetTypeObject(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoType* type = Runtime().mono_class_get_type(klass);
    return type != nullptr ? Runtime().mono_type_get_object(Runtime().mono_domain_get(), type) : nullptr;
}

ScriptingClassPtr ScriptingClassFromReflectionType(ScriptingObjectPtr typeObject)
{
    if (typeObject == nullptr)
        return nullptr;
    // A managed type object keeps its runtime type right after the object header.
    MonoType* type = nullptr;
    memcpy(&type, reinterpret_cast<char*>(typeObject) + g_Layout.headerSize, sizeof(type));
    return Runtime().mono_class_from_mono_type(type);
}

ScriptingClassPtr ScriptingArrayClassGet(ScriptingClassPtr elementClass, int32_t rank)
{
    return Runtime().mono_array_class_get(elementClass, static_cast<uint32_t>(rank));
}

void ScriptingClassGetMethods(ScriptingClassPtr klass, std::vector<ScriptingMethod>& methods)
{
    MonoRuntimeFunctions& runtime = Runtime();
    void* iterator = nullptr;
    while (MonoMethod* method = runtime.mono_class_get_methods(klass, &iterator))
    {
        ScriptingMethod handle = MethodFromRuntimeMethod(method);
        if (!handle.IsNull())
            methods.push_back(handle);
    }
}

void ScriptingClassGetFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = Runtime().mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

void ScriptingClassGetNestedTypes(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& classes)
{
    void* iterator = nullptr;
    while (MonoClass* nested = Runtime().mono_class_get_nested_types(klass, &iterator))
        classes.push_back(nested);
}

bool IsManagedListClass(ScriptingClassPtr klass)
{
    return IsCoreLibraryClassNamed(klass, kListClassName);
}

ScriptingFieldPtr GetManagedListItemsField(ScriptingClassPtr klass)
{
    if (!IsManagedListClass(klass))
        return nullptr;
    return Runtime().mono_class_get_field_from_name(klass, kListItemsFieldName);
}

bool IsManagedDictionaryClass(ScriptingClassPtr klass)
{
    return IsCoreLibraryClassNamed(klass, kDictionaryClassName);
}

std::string FormatUnsupportedEnumTypeMessage(ScriptingFieldPtr field)
{
    MonoRuntimeFunctions& runtime = Runtime();
    char* typeName = runtime.mono_type_get_name(runtime.mono_field_get_type(field));
    char text[kFormattedStringBytes];
    snprintf(text, sizeof(text), kUnsupportedEnumTypeFormat, typeName != nullptr ? typeName : "",
             runtime.mono_field_get_name(field), runtime.mono_class_get_name(runtime.mono_field_get_parent(field)));
    runtime.g_free(typeName);
    return text;
}

// --- Methods -------------------------------------------------------------------------------------

ScriptingMethod ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return ScriptingFindMethodWithFlags(klass, name, parameterCount, 0);
}

ScriptingMethod ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr)
        return ScriptingMethod();
    return ScriptingFindMethod(klass, name, -1);
}

ScriptingMethod ScriptingFindMethodWithFlags(ScriptingClassPtr klass, const char* name, int parameterCount, int flags)
{
    if (name == nullptr)
        return ScriptingMethod();
    for (ScriptingClassPtr searched = klass; searched != nullptr; searched = Runtime().mono_class_get_parent(searched))
    {
        bool found = false;
        ScriptingMethod method = SearchOneClass(searched, name, parameterCount, flags, found);
        if (found)
            return method;
        if (flags & kScriptingMethodThisClassOnly)
            break;
    }
    return ScriptingMethod();
}

ScriptingMethod FindManagedMethodInHierarchy(ScriptingClassPtr klass, const char* name, int flags)
{
    for (ScriptingClassPtr searched = klass; searched != nullptr; searched = Runtime().mono_class_get_parent(searched))
    {
        ScriptingMethod method = ScriptingFindMethodWithFlags(searched, name, -1, flags);
        if (!method.IsNull() || (flags & kScriptingMethodThisClassOnly))
            return method;
    }
    return ScriptingMethod();
}

ScriptingMethod ScriptingFindMethodByFullName(const char* assemblyName, const char* classNamespace, const char* className,
                                              const char* methodName)
{
    ScriptingClassPtr klass = ScriptingFindClass(assemblyName, classNamespace, className);
    return klass != nullptr ? ScriptingFindMethod(klass, methodName, -1) : ScriptingMethod();
}

ScriptingMethod ScriptingFindMethodByFullNameWithFlags(const char* assemblyName, const char* classNamespace,
                                                       const char* className, const char* methodName, int flags)
{
    ScriptingClassPtr klass = ScriptingFindClass(assemblyName, classNamespace, className);
    if (klass == nullptr)
        return ScriptingMethod();
    ScriptingMethod method = ScriptingFindMethodWithFlags(klass, methodName, -1, flags);
    if (method.IsNull() && !(flags & kScriptingMethodThisClassOnly))
        method = FindManagedMethodInHierarchy(Runtime().mono_class_get_parent(klass), methodName, flags);
    return method;
}

ScriptingMethod ScriptingFindMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr searched = klass; searched != nullptr && searched != stopClass;
         searched = Runtime().mono_class_get_parent(searched))
    {
        ScriptingMethod method = ScriptingFindMethodWithFlags(searched, name, -1, kScriptingMethodThisClassOnly);
        if (!method.IsNull())
            return method;
    }
    return ScriptingMethod();
}

ScriptingClassPtr ScriptingClassSkipGenericBases(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    ScriptingClassPtr current = klass;
    while (current != nullptr && current != stopClass &&
           (ScriptingClassIsGeneric(current) || ScriptingClassIsInflated(current)))
        current = Runtime().mono_class_get_parent(current);
    return current;
}

ScriptingMethod ScriptingMethodFromRuntimeMethod(ScriptingMethodPtr method)
{
    return MethodFromRuntimeMethod(method);
}

ScriptingMethod ScriptingObjectGetVirtualMethod(ScriptingObjectPtr object, ScriptingMethod method)
{
    return MethodFromRuntimeMethod(Runtime().mono_object_get_virtual_method(object, method.method));
}

const char* ScriptingMethodGetName(ScriptingMethod method)
{
    return Runtime().mono_method_get_name(method.method);
}

int32_t ScriptingMethodParamCount(ScriptingMethod method)
{
    MonoMethodSignature* signature = Runtime().mono_method_signature(method.method);
    return signature != nullptr ? static_cast<int32_t>(Runtime().mono_signature_get_param_count(signature)) : 0;
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethod method)
{
    return Runtime().mono_signature_get_return_type(Runtime().mono_method_signature(method.method));
}

ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethod method, int index)
{
    if (index < 0)
        return nullptr;
    MonoMethodSignature* signature = Runtime().mono_method_signature(method.method);
    void* iterator = nullptr;
    MonoType* type = nullptr;
    for (int i = 0; i <= index; ++i)
        type = Runtime().mono_signature_get_params(signature, &iterator);
    return type;
}

bool ScriptingMethodHasAttribute(ScriptingMethod method, ScriptingClassPtr attributeClass)
{
    return CustomAttributesHave(Runtime().mono_custom_attrs_from_method(method.method), attributeClass);
}

ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethod method)
{
    return Runtime().mono_method_get_class(method.method);
}

// --- Fields and types ----------------------------------------------------------------------------

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return Runtime().mono_field_get_name(field);
}

uint32_t ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return Runtime().mono_field_get_offset(field);
}

ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return Runtime().mono_field_get_type(field);
}

uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return Runtime().mono_field_get_flags(field);
}

ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field)
{
    return Runtime().mono_field_get_parent(field);
}

ScriptingClassPtr ScriptingFieldGetTypeClass(ScriptingFieldPtr field)
{
    return Runtime().mono_class_from_mono_type(Runtime().mono_field_get_type(field));
}

bool ScriptingFieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return CustomAttributesHave(Runtime().mono_custom_attrs_from_field(klass, field), attributeClass);
}

bool ScriptingFieldIsPublic(ScriptingFieldPtr field)
{
    return ScriptingFieldFlagsArePublic(ScriptingFieldGetFlags(field));
}

bool ScriptingFieldIsPrivate(ScriptingFieldPtr field)
{
    return ScriptingFieldFlagsArePrivate(ScriptingFieldGetFlags(field));
}

bool ScriptingFieldIsProtected(ScriptingFieldPtr field)
{
    return ScriptingFieldFlagsAreProtected(ScriptingFieldGetFlags(field));
}

int32_t ScriptingTypeGetType(ScriptingTypePtr type)
{
    return Runtime().mono_type_get_type(type);
}

ScriptingClassPtr ScriptingTypeToClass(ScriptingTypePtr type)
{
    return Runtime().mono_class_from_mono_type(type);
}

ScriptingClassPtr ScriptingTypeGetClass(ScriptingTypePtr type)
{
    return Runtime().mono_type_get_class(type);
}

char* ScriptingTypeGetName(ScriptingTypePtr type)
{
    return Runtime().mono_type_get_name(type);
}

// --- Objects -------------------------------------------------------------------------------------

ScriptingObjectPtr ScriptingObjectNew(ScriptingClassPtr klass)
{
    return Runtime().mono_object_new(Runtime().mono_domain_get(), klass);
}

ScriptingObjectPtr ScriptingObjectNewAndConstruct(ScriptingClassPtr klass, ScriptingObjectPtr& exception)
{
    ScriptingObjectPtr object = ScriptingObjectNew(klass);
    if (object != nullptr)
        ScriptingObjectCallDefaultConstructor(object, exception);
    return object;
}

void ScriptingObjectCallDefaultConstructor(ScriptingObjectPtr object, ScriptingObjectPtr& exception)
{
    MonoRuntimeFunctions& runtime = Runtime();
    // The runtime ends the process on a method walk from a thread it does not know: the thread is
    // checked first.
    if (runtime.mono_thread_current() == nullptr)
    {
        LogError(ScriptingMessages::kThreadNotAttached, ScriptingMessages::kLogModeErrorWithoutStackTrace);
        return;
    }
    MonoClass* klass = runtime.mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = runtime.mono_class_get_methods(klass, &iterator))
    {
        MonoMethodSignature* signature = runtime.mono_method_signature(method);
        if (signature == nullptr)
        {
            char message[kFormattedStringBytes];
            snprintf(message, sizeof(message), kSignatureErrorFormat, runtime.mono_class_get_name(klass),
                     runtime.mono_method_get_name(method));
            LogError(message);
            continue;
        }
        if (strcmp(runtime.mono_method_get_name(method), kConstructorName) != 0 ||
            runtime.mono_signature_get_param_count(signature) != 0)
            continue;
        runtime.mono_runtime_invoke(method, object, nullptr, &exception);
        return;
    }
    exception = nullptr;
}

void ScriptingObjectInvokeDefaultConstructor(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectCallDefaultConstructor(object, exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr);
}

ScriptingFieldValue GetOrCreateManagedFieldObject(ScriptingFieldPtr field, const ScriptingFieldValue& container, bool store)
{
    ScriptingFieldValue result;
    if (container.data == nullptr)
        return result;
    MonoRuntimeFunctions& runtime = Runtime();
    char* address = static_cast<char*>(container.data) + runtime.mono_field_get_offset(field);
    if (!container.isObject)
        address += container.offset - static_cast<ptrdiff_t>(g_Layout.headerSize);
    result.klass = runtime.mono_class_from_mono_type(runtime.mono_field_get_type(field));
    ScriptingObjectPtr held = nullptr;
    memcpy(&held, address, sizeof(held));
    if (held != nullptr)
    {
        result.data = held;
        return result;
    }
    ScriptingObjectPtr created = ScriptingObjectNew(result.klass);
    ScriptingObjectInvokeDefaultConstructor(created);
    if (store)
    {
        // The constructor may have moved the container's object: the address is taken again.
        address = static_cast<char*>(container.data) + runtime.mono_field_get_offset(field);
        if (!container.isObject)
            address += container.offset - static_cast<ptrdiff_t>(g_Layout.headerSize);
        ScriptingStoreReference(address, created);
    }
    result.data = created;
    return result;
}

ScriptingClassPtr ScriptingObjectGetClass(ScriptingObjectPtr object)
{
    return Runtime().mono_object_get_class(object);
}

uint32_t ScriptingObjectGetSize(ScriptingObjectPtr object)
{
    return Runtime().mono_object_get_size(object);
}

ScriptingObjectPtr ScriptingBoxValue(ScriptingClassPtr valueClass, void* value)
{
    return Runtime().mono_value_box(Runtime().mono_domain_get(), valueClass, value);
}

void* ScriptingObjectUnbox(ScriptingObjectPtr object)
{
    return Runtime().mono_object_unbox(object);
}

void ScriptingRuntimeObjectInit(ScriptingObjectPtr object)
{
    Runtime().mono_runtime_object_init(object);
}

void ScriptingStoreReference(void* slot, ScriptingObjectPtr value)
{
    Runtime().mono_gc_wbarrier_generic_store(slot, value);
}

// --- Strings -------------------------------------------------------------------------------------

ScriptingStringPtr ScriptingStringNew(const char* text)
{
    return EmptyIfNull(Runtime().mono_string_new_wrapper(text));
}

ScriptingStringPtr ScriptingStringNewFromStdString(const std::string& text)
{
    return ScriptingStringNewLength(text.data(), text.size());
}

ScriptingStringPtr ScriptingStringNewLength(const char* bytes, size_t length)
{
    return EmptyIfNull(Runtime().mono_string_new_len(Runtime().mono_domain_get(), bytes, static_cast<uint32_t>(length)));
}

ScriptingStringPtr ScriptingStringNewUtf16(const uint16_t* units)
{
    return EmptyIfNull(Runtime().mono_string_from_utf16(units));
}

ScriptingStringPtr ScriptingStringTryNewLength(const char* bytes, size_t length)
{
    const uint8_t* text = reinterpret_cast<const uint8_t*>(bytes);
    const int64_t unitCount = CountRuntimeUtf16Units(text, length);
    if (unitCount <= 0)
        return Runtime().mono_string_new_wrapper("");
    if (unitCount > kLargestStringUnits)
        return nullptr;
    // The runtime's sized conversion ends the process when its own scratch cannot be had, and the
    // table holds no constructor of a sized string that reports failure. The one from UTF-16
    // reports it, and measures its argument up to the first zero unit: it is given a placeholder
    // of the text's length, and the text is written into the string it makes.
    const size_t units = static_cast<size_t>(unitCount);
    uint16_t* placeholder = static_cast<uint16_t*>(MallocWithLabel((units + 1) * sizeof(uint16_t), 16, kMemMono,
                                                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (placeholder == nullptr)
        return nullptr;
    std::fill_n(placeholder, units, static_cast<uint16_t>(' '));
    placeholder[units] = 0;
    ScriptingStringPtr string = Runtime().mono_string_from_utf16(placeholder);
    ZANTH_FREE(kMemMono, placeholder);
    if (string == nullptr)
        return nullptr;
    DecodeRuntimeUtf8(text, length, ScriptingStringChars(string));
    return string;
}

ScriptingStringPtr ScriptingStringNewFormat(const char* format, ...)
{
    char text[kFormattedStringBytes];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return Runtime().mono_string_new_wrapper(text);
}

std::string ScriptingStringToUtf8(ScriptingStringPtr string)
{
    if (string == nullptr)
        return std::string();
    const int32_t length = ScriptingStringLength(string);
    const uint16_t* units = ScriptingStringChars(string);
    if (length <= kStackConvertedStringUnits)
    {
        char narrow[kStackConvertedStringUnits];
        if (NarrowAsciiUnits(narrow, units, length))
            return std::string(narrow, static_cast<size_t>(length));
    }
    MonoRuntimeFunctions& runtime = Runtime();
    char* converted = runtime.mono_string_to_utf8(string);
    if (converted == nullptr)
        return std::string();
    std::string result(converted);
    runtime.g_free(converted);
    return result;
}

std::string ScriptingStringToCpp(const ScriptingObjectRef& string)
{
    std::string text = ScriptingStringToUtf8(string.object);
    const size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

int32_t ScriptingStringLength(ScriptingStringPtr string)
{
    int32_t length = 0;
    memcpy(&length, reinterpret_cast<char*>(string) + g_Layout.stringLengthOffset, sizeof(length));
    return length;
}

uint16_t* ScriptingStringChars(ScriptingStringPtr string)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(string) + g_Layout.stringCharsOffset);
}

bool IsUtf16Ascii(const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
    }
    return true;
}

bool CopyUtf16Ascii(char* destination, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        destination[i] = static_cast<char>(units[i]);
    }
    return true;
}

// --- Arrays --------------------------------------------------------------------------------------

ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int32_t, uintptr_t length)
{
    return Runtime().mono_array_new(Runtime().mono_domain_get(), elementClass, length);
}

ScriptingArrayPtr CreateScriptingArrayFromObjects(const ScriptingObjectPtr* references, uintptr_t count,
                                                  ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, static_cast<int32_t>(sizeof(void*)), count);
    if (array == nullptr)
        return nullptr;
    for (uintptr_t i = 0; i < count; ++i)
        SetScriptingArrayElementRef(array, i, references[i]);
    return array;
}

ScriptingArrayPtr CreateScriptingArray2D(ScriptingClassPtr elementClass, int32_t, uintptr_t length0, uintptr_t length1)
{
    uintptr_t lengths[2] = {length0, length1};
    return Runtime().mono_array_new_full(Runtime().mono_domain_get(), Runtime().mono_array_class_get(elementClass, 2),
                                         lengths, nullptr);
}

ScriptingArrayPtr CreateScriptingArray3D(ScriptingClassPtr elementClass, int32_t, uintptr_t length0, uintptr_t length1,
                                         uintptr_t length2)
{
    uintptr_t lengths[3] = {length0, length1, length2};
    return Runtime().mono_array_new_full(Runtime().mono_domain_get(), Runtime().mono_array_class_get(elementClass, 3),
                                         lengths, nullptr);
}

uintptr_t GetScriptingArraySize(ScriptingArrayPtr array)
{
    return array != nullptr ? ScriptingArrayLength(array) : 0;
}

uintptr_t ScriptingArrayLength(ScriptingArrayPtr array)
{
    uintptr_t length = 0;
    memcpy(&length, reinterpret_cast<char*>(array) + g_Layout.arrayLengthOffset, sizeof(length));
    return length;
}

void* GetScriptingArrayElementPtr(ScriptingArrayPtr array, uintptr_t index, size_t elementSize)
{
    return ElementAddress(array, index, elementSize);
}

ScriptingObjectPtr* GetScriptingArrayRefElementPtr(ScriptingArrayPtr array, uintptr_t index)
{
    return reinterpret_cast<ScriptingObjectPtr*>(ElementAddress(array, index, sizeof(ScriptingObjectPtr)));
}

void* GetScriptingArrayFirstElementPtr(ScriptingArrayPtr array)
{
    return ElementAddress(array, 0, 0);
}

ScriptingObjectPtr GetScriptingArrayElementRef(ScriptingArrayPtr array, uintptr_t index)
{
    return *GetScriptingArrayRefElementPtr(array, index);
}

ScriptingStringPtr GetScriptingArrayStringElement(ScriptingArrayPtr array, uintptr_t index)
{
    return *GetScriptingArrayRefElementPtr(array, index);
}

int32_t GetScriptingArrayElementInt(ScriptingArrayPtr array, uintptr_t index)
{
    int32_t value = 0;
    memcpy(&value, ElementAddress(array, index, sizeof(int32_t)), sizeof(value));
    return value;
}

ScriptingObjectPtr* SetScriptingArrayElementRef(ScriptingArrayPtr array, uintptr_t index, ScriptingObjectPtr value)
{
    ScriptingObjectPtr* slot = GetScriptingArrayRefElementPtr(array, index);
    ScriptingStoreReference(slot, value);
    return slot;
}

int32_t* SetScriptingArrayElementInt(ScriptingArrayPtr array, uintptr_t index, int32_t value)
{
    int32_t* slot = reinterpret_cast<int32_t*>(ElementAddress(array, index, sizeof(int32_t)));
    *slot = value;
    return slot;
}

int32_t ScriptingArrayElementSize(ScriptingArrayPtr array)
{
    return Runtime().mono_array_element_size(Runtime().mono_object_get_class(array));
}

// --- GC handles, domain, threads, collection -----------------------------------------------------

ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    return object != nullptr ? Runtime().mono_gchandle_new(object, 1) : kScriptingGCHandleNone;
}

ScriptingGCHandle ScriptingGCHandleNewWeak(ScriptingObjectPtr object)
{
    return object != nullptr ? Runtime().mono_gchandle_new_weakref(object, 1) : kScriptingGCHandleNone;
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    if (handle != kScriptingGCHandleNone)
        Runtime().mono_gchandle_free(handle);
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    return handle != kScriptingGCHandleNone ? Runtime().mono_gchandle_get_target(handle) : nullptr;
}

ScriptingDomainPtr ScriptingDomainGet()
{
    return Runtime().mono_domain_get();
}

ScriptingImagePtr ScriptingGetCorlib()
{
    return Runtime().mono_get_corlib();
}

ScriptingObjectPtr ScriptingThreadCurrent()
{
    return Runtime().mono_thread_current();
}

ScriptingObjectPtr ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    ScriptingObjectPtr thread = Runtime().mono_thread_attach(domain);
    // The runtime puts a signal stack of its own in place, too small for the crash report's names.
    RestoreThreadSignalStack();
    return thread;
}

void ScriptingThreadDetach(ScriptingObjectPtr thread)
{
    Runtime().mono_thread_detach(thread);
    // The runtime takes the signal stack in place away with the thread.
    RestoreThreadSignalStack();
}

void CreateScriptingThreadAttachments()
{
    if (g_ThreadAttachments != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(ThreadAttachments), kMemMono, alignof(ThreadAttachments), __FILE__, __LINE__);
    if (storage != nullptr)
        g_ThreadAttachments = new (storage) ThreadAttachments();
}

void DestroyScriptingThreadAttachments()
{
    ThreadAttachments* attachments = g_ThreadAttachments;
    g_ThreadAttachments = nullptr;
    DeleteWithLabel(attachments, kMemMono);
}

uintptr_t AttachCurrentThreadToScripting(ScriptingDomainPtr domain)
{
    ThreadAttachments* attachments = g_ThreadAttachments;
    // The table may exist before the runtime is loaded; nothing can attach then.
    if (attachments == nullptr || Runtime().mono_thread_attach == nullptr)
        return 0;
    const ThreadID self = CurrentThreadID();
    Mutex::AutoLock hold(attachments->lock);
    for (ThreadAttachmentSlot& slot : attachments->slots)
    {
        if (slot.thread == self)
        {
            ++slot.count;
            return self;
        }
        if (slot.thread == 0)
        {
            slot.thread = self;
            slot.runtimeThread = Runtime().mono_thread_attach(domain);
            RestoreThreadSignalStack();
            slot.count = 1;
            return self;
        }
    }
    return 0;
}

int DetachCurrentThreadFromScripting()
{
    ThreadAttachments* attachments = g_ThreadAttachments;
    if (attachments == nullptr)
        return 0;
    const ThreadID self = CurrentThreadID();
    Mutex::AutoLock hold(attachments->lock);
    for (ThreadAttachmentSlot& slot : attachments->slots)
    {
        if (slot.thread != self)
            continue;
        if (--slot.count == 0)
        {
            Runtime().mono_thread_detach(slot.runtimeThread);
            RestoreThreadSignalStack();
            slot = ThreadAttachmentSlot{};
        }
        return 1;
    }
    return 0;
}

void* GetScriptingThreadLocalValue()
{
    return g_ThreadLocalKeyCreated ? pthread_getspecific(g_ThreadLocalKey) : nullptr;
}

void SetScriptingThreadLocalValue(void* value)
{
    if (g_ThreadLocalKeyCreated)
        pthread_setspecific(g_ThreadLocalKey, value);
}

void CreateScriptingStatics(void*)
{
    if (!g_ThreadLocalKeyCreated)
        g_ThreadLocalKeyCreated = pthread_key_create(&g_ThreadLocalKey, nullptr) == 0;
    CreateScriptingThreadAttachments();
}

void DestroyScriptingStatics(void*)
{
    DestroyScriptingThreadAttachments();
    if (g_ThreadLocalKeyCreated)
        pthread_key_delete(g_ThreadLocalKey);
    g_ThreadLocalKeyCreated = false;
}

bool HasScriptingThreadLocalSlot()
{
    return g_ThreadLocalKeyCreated;
}

bool ScriptingIsDebuggerAttached()
{
    return Runtime().mono_is_debugger_attached() != 0;
}

int32_t ScriptingGCMaxGeneration()
{
    return Runtime().mono_gc_max_generation();
}

void ScriptingGCCollect(int32_t generation)
{
    Runtime().mono_gc_collect(generation);
}

int64_t ScriptingGCGetUsedSize()
{
    return Runtime().mono_gc_get_used_size();
}

int64_t ScriptingGCGetHeapSize()
{
    return Runtime().mono_gc_get_heap_size();
}

ScriptingLivenessState* ScriptingLivenessBegin(ScriptingClassPtr filter, int32_t maxCount,
                                               ScriptingLivenessBatchCallback callback, void* userData,
                                               ScriptingLivenessWorldCallback onWorldStopped,
                                               ScriptingLivenessWorldCallback onWorldStarted)
{
    return Runtime().mono_zanth_liveness_calculation_begin(filter, maxCount, callback, userData, onWorldStopped,
                                                           onWorldStarted);
}

void ScriptingLivenessEnd(ScriptingLivenessState* state)
{
    Runtime().mono_zanth_liveness_calculation_end(state);
}

void ScriptingLivenessFromRoot(ScriptingObjectPtr root, ScriptingLivenessState* state)
{
    Runtime().mono_zanth_liveness_calculation_from_root(root, state);
}

void ScriptingLivenessFromStatics(ScriptingLivenessState* state)
{
    Runtime().mono_zanth_liveness_calculation_from_statics(state);
}

void ScriptingObjectRefNewEmptyString(ScriptingObjectRef& holder)
{
    holder.object = Runtime().mono_string_new_wrapper("");
}

// --- Engine-object wrappers ----------------------------------------------------------------------

constinit size_t ScriptingWrapperLayout::g_NativePointerOffset = 0;

void SetScriptingObjectNativePointerOffset(size_t offset)
{
    ScriptingWrapperLayout::g_NativePointerOffset = offset;
}

size_t GetScriptingObjectNativePointerOffset()
{
    return ScriptingWrapperLayout::g_NativePointerOffset;
}

void SetScriptingObjectNativePointer(ScriptingObjectPtr wrapper, Object* native)
{
    if (wrapper == nullptr)
        return;
    if (ScriptingWrapperLayout::g_NativePointerOffset == 0)
    {
        LogError(kNativePointerOffsetUnknownMessage);
        return;
    }
    // A native address, not a managed reference: a plain store, no write barrier.
    memcpy(reinterpret_cast<unsigned char*>(wrapper) + ScriptingWrapperLayout::g_NativePointerOffset, &native, sizeof(native));
}

