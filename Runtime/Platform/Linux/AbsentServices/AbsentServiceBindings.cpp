#include "Runtime/Platform/Linux/AbsentServices/AbsentServiceBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"

#include <cstddef>

namespace
{
// One inert function per result kind: every method of a kind behaves the same, and the arguments
// the scripting runtime passes are never read (the caller owns them on this ABI).
void InertVoid() {}
bool InertBool() { return false; }
int32_t InertInt() { return 0; }
int64_t InertLong() { return 0; }
float InertFloat() { return 0.0f; }
double InertDouble() { return 0.0; }
void* InertPointer() { return nullptr; }

// The out-argument comes after the ignored pointer-sized arguments.
void InertHandle0(void** handle) { *handle = nullptr; }
void InertHandle1(void*, void** handle) { *handle = nullptr; }
void InertHandle2(void*, void*, void** handle) { *handle = nullptr; }
void InertHandle3(void*, void*, void*, void** handle) { *handle = nullptr; }

template<class Function>
const void* Fn(Function function)
{
    return reinterpret_cast<const void*>(function);
}

// The inert function of a kind.
const void* InertFunction(AbsentServiceResultKind kind)
{
    switch (kind)
    {
    case kAbsentResultVoid: return Fn(&InertVoid);
    case kAbsentResultBool: return Fn(&InertBool);
    case kAbsentResultInt: return Fn(&InertInt);
    case kAbsentResultLong: return Fn(&InertLong);
    case kAbsentResultFloat: return Fn(&InertFloat);
    case kAbsentResultDouble: return Fn(&InertDouble);
    case kAbsentResultPointer: return Fn(&InertPointer);
    case kAbsentResultHandle0: return Fn(&InertHandle0);
    case kAbsentResultHandle1: return Fn(&InertHandle1);
    case kAbsentResultHandle2: return Fn(&InertHandle2);
    case kAbsentResultHandle3: return Fn(&InertHandle3);
    }
    return nullptr;
}

// A method of a group: its managed name and what its inert function answers. Each group is written
// once, as such a table in registration order; the parallel arrays the registration takes are
// made from it.
struct AbsentMethod
{
    const char* name;
    AbsentServiceResultKind kind;
};

const AbsentMethod kSpeechMethods[] = {
    {"ZanthEngine.Windows.Speech.PhraseRecognitionSystem::get_isSupported", kAbsentResultBool},
    {"ZanthEngine.Windows.Speech.PhraseRecognitionSystem::get_Status", kAbsentResultInt},
    {"ZanthEngine.Windows.Speech.PhraseRecognitionSystem::Restart", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.PhraseRecognitionSystem::Shutdown", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromKeywords", kAbsentResultHandle3},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::Start_Internal", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::Stop_Internal", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::IsRunning_Internal", kAbsentResultBool},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::Destroy", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::DestroyThreaded", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromGrammarFile", kAbsentResultHandle3},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::INTERNAL_CALL_Create", kAbsentResultHandle3},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::Start", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::Stop", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::Destroy", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::DestroyThreaded", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::GetStatus", kAbsentResultInt},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::GetAutoSilenceTimeoutSeconds", kAbsentResultFloat},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::SetAutoSilenceTimeoutSeconds", kAbsentResultVoid},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::GetInitialSilenceTimeoutSeconds", kAbsentResultFloat},
    {"ZanthEngine.Windows.Speech.DictationRecognizer::SetInitialSilenceTimeoutSeconds", kAbsentResultVoid},
};

const AbsentMethod kAndroidJNIMethods[] = {
    {"ZanthEngine.AndroidJNIHelper::get_debug", kAbsentResultBool},
    {"ZanthEngine.AndroidJNIHelper::set_debug", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy", kAbsentResultHandle2},
    {"ZanthEngine.AndroidJNI::AttachCurrentThread", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::DetachCurrentThread", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetVersion", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_FromReflectedMethod", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_FromReflectedField", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToReflectedMethod", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToReflectedField", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetSuperclass", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::IsAssignableFrom", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::Throw", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ExceptionOccurred", kAbsentResultHandle0},
    {"ZanthEngine.AndroidJNI::ExceptionDescribe", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::ExceptionClear", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::PushLocalFrame", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_PopLocalFrame", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewGlobalRef", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::DeleteGlobalRef", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewLocalRef", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::DeleteLocalRef", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::IsSameObject", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::EnsureLocalCapacity", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_AllocObject", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewObject", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetObjectClass", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::IsInstanceOf", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::GetStringUTFLength", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetStringUTFChars", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::CallStringMethod", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_CallObjectMethod", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::CallIntMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallBooleanMethod", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::CallShortMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallByteMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallCharMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallFloatMethod", kAbsentResultFloat},
    {"ZanthEngine.AndroidJNI::CallDoubleMethod", kAbsentResultDouble},
    {"ZanthEngine.AndroidJNI::CallLongMethod", kAbsentResultLong},
    {"ZanthEngine.AndroidJNI::CallVoidMethod", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::GetStringField", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetObjectField", kAbsentResultHandle2},
    {"ZanthEngine.AndroidJNI::GetBooleanField", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::GetByteField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetCharField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetShortField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetIntField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetLongField", kAbsentResultLong},
    {"ZanthEngine.AndroidJNI::GetFloatField", kAbsentResultFloat},
    {"ZanthEngine.AndroidJNI::GetDoubleField", kAbsentResultDouble},
    {"ZanthEngine.AndroidJNI::SetObjectField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetBooleanField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetByteField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetCharField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetShortField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetIntField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetLongField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetFloatField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetDoubleField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::CallStaticStringMethod", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_CallStaticObjectMethod", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::CallStaticIntMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallStaticBooleanMethod", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::CallStaticShortMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallStaticByteMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallStaticCharMethod", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::CallStaticFloatMethod", kAbsentResultFloat},
    {"ZanthEngine.AndroidJNI::CallStaticDoubleMethod", kAbsentResultDouble},
    {"ZanthEngine.AndroidJNI::CallStaticLongMethod", kAbsentResultLong},
    {"ZanthEngine.AndroidJNI::CallStaticVoidMethod", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::GetStaticStringField", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetStaticObjectField", kAbsentResultHandle2},
    {"ZanthEngine.AndroidJNI::GetStaticBooleanField", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::GetStaticByteField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetStaticCharField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetStaticShortField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetStaticIntField", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetStaticLongField", kAbsentResultLong},
    {"ZanthEngine.AndroidJNI::GetStaticFloatField", kAbsentResultFloat},
    {"ZanthEngine.AndroidJNI::GetStaticDoubleField", kAbsentResultDouble},
    {"ZanthEngine.AndroidJNI::SetStaticObjectField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticBooleanField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticByteField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticCharField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticShortField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticIntField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticLongField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticFloatField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticDoubleField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToBooleanArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToByteArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToCharArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToShortArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToIntArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToLongArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToFloatArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToDoubleArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_ToObjectArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::FromBooleanArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromByteArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromCharArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromShortArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromIntArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromLongArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromFloatArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromDoubleArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::FromObjectArray", kAbsentResultPointer},
    {"ZanthEngine.AndroidJNI::GetArrayLength", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewBooleanArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewByteArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewCharArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewShortArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewIntArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewLongArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewFloatArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewDoubleArray", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewObjectArray", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::GetBooleanArrayElement", kAbsentResultBool},
    {"ZanthEngine.AndroidJNI::GetByteArrayElement", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetCharArrayElement", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetShortArrayElement", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetIntArrayElement", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::GetLongArrayElement", kAbsentResultLong},
    {"ZanthEngine.AndroidJNI::GetFloatArrayElement", kAbsentResultFloat},
    {"ZanthEngine.AndroidJNI::GetDoubleArrayElement", kAbsentResultDouble},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetObjectArrayElement", kAbsentResultHandle2},
    {"ZanthEngine.AndroidJNI::SetBooleanArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetByteArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetCharArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetShortArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetIntArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetLongArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetFloatArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetDoubleArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetObjectArrayElement", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStaticStringField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::SetStringField", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewStringUTF", kAbsentResultHandle1},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetStaticFieldID", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetStaticMethodID", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetFieldID", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetMethodID", kAbsentResultHandle3},
    {"ZanthEngine.AndroidJNI::FatalError", kAbsentResultVoid},
    {"ZanthEngine.AndroidJNI::ThrowNew", kAbsentResultInt},
    {"ZanthEngine.AndroidJNI::INTERNAL_CALL_FindClass", kAbsentResultHandle1},
};

// The arrays of a group, made once from its table: names and functions end in null.
template<size_t Count>
struct GroupArrays
{
    const char* names[Count + 1];
    const void* functions[Count + 1];
    AbsentServiceResultKind kinds[Count];

    explicit GroupArrays(const AbsentMethod (&methods)[Count])
    {
        for (size_t i = 0; i < Count; ++i)
        {
            names[i] = methods[i].name;
            functions[i] = InertFunction(methods[i].kind);
            kinds[i] = methods[i].kind;
        }
        names[Count] = nullptr;
        functions[Count] = nullptr;
    }

    AbsentServiceBindingGroup Group() const
    {
        return AbsentServiceBindingGroup{names, functions, kinds, static_cast<int>(Count)};
    }
};

const auto& SpeechArrays()
{
    static const GroupArrays arrays(kSpeechMethods);
    return arrays;
}

const auto& AndroidJNIArrays()
{
    static const GroupArrays arrays(kAndroidJNIMethods);
    return arrays;
}
} // namespace

void RegisterSpeechBindings()
{
    RegisterScriptingBindingArray(SpeechArrays().names, SpeechArrays().functions);
}

void RegisterAndroidJNIBindings()
{
    RegisterScriptingBindingArray(AndroidJNIArrays().names, AndroidJNIArrays().functions);
}

AbsentServiceBindingGroup GetSpeechBindingGroup()
{
    return SpeechArrays().Group();
}

AbsentServiceBindingGroup GetAndroidJNIBindingGroup()
{
    return AndroidJNIArrays().Group();
}
