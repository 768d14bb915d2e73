#include "Runtime/Platform/Linux/AbsentServices/AbsentServiceBindings.h"

#include "Runtime/Mono/MonoRuntimeFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<std::pair<std::string, const void*>> g_Registered;

void RecordInternalCall(const char* name, const void* function)
{
    g_Registered.emplace_back(name, function);
}

// Registers one group with the runtime's registration entry recording what it is handed.
std::vector<std::pair<std::string, const void*>> RegisterRecorded(void (*registerGroup)())
{
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    auto previous = runtime.mono_add_internal_call;
    g_Registered.clear();
    runtime.mono_add_internal_call = &RecordInternalCall;
    registerGroup();
    runtime.mono_add_internal_call = previous;
    return g_Registered;
}

const void* FunctionOf(const std::vector<std::pair<std::string, const void*>>& registered, const std::string& name)
{
    for (const auto& entry : registered)
        if (entry.first == name)
            return entry.second;
    return nullptr;
}

// The registration hands code addresses over as const void*; code is called, never written.
template<class Function>
Function CallableAs(const void* code)
{
    return reinterpret_cast<Function>(const_cast<void*>(code));
}

// Calls code as the managed runtime does, with the method's own arguments, which the inert function
// ignores and may declare fewer or other of: harmless under the calling convention, though clang's
// function-type check objects to the call.
#if defined(__clang__)
#define ZANTH_CALLED_AS_MANAGED __attribute__((no_sanitize("function")))
#else
#define ZANTH_CALLED_AS_MANAGED
#endif
template<class Result, class... Arguments>
ZANTH_CALLED_AS_MANAGED Result CallAsManaged(const void* code, Arguments... arguments)
{
    return CallableAs<Result (*)(Arguments...)>(code)(arguments...);
}

// Calls the function through the signature of its kind: true when it answered 0, false or null
// (and wrote a null handle for the out-argument kinds).
bool AnswersNothing(const void* function, AbsentServiceResultKind kind)
{
    void* handle = &handle;
    switch (kind)
    {
        case kAbsentResultVoid:
            CallableAs<void (*)()>(function)();
            return true;
        case kAbsentResultBool:
            return !CallableAs<bool (*)()>(function)();
        case kAbsentResultInt:
            return CallableAs<int32_t (*)()>(function)() == 0;
        case kAbsentResultLong:
            return CallableAs<int64_t (*)()>(function)() == 0;
        case kAbsentResultFloat:
            return CallableAs<float (*)()>(function)() == 0.0f;
        case kAbsentResultDouble:
            return CallableAs<double (*)()>(function)() == 0.0;
        case kAbsentResultPointer:
            return CallableAs<void* (*)()>(function)() == nullptr;
        case kAbsentResultHandle0:
            CallableAs<void (*)(void**)>(function)(&handle);
            return handle == nullptr;
        case kAbsentResultHandle1:
            CallableAs<void (*)(void*, void**)>(function)(&handle, &handle);
            return handle == nullptr;
        case kAbsentResultHandle2:
            CallableAs<void (*)(void*, void*, void**)>(function)(&handle, &handle, &handle);
            return handle == nullptr;
        case kAbsentResultHandle3:
            CallableAs<void (*)(void*, void*, void*, void**)>(function)(&handle, &handle, &handle, &handle);
            return handle == nullptr;
    }
    return false;
}

TEST(AbsentServiceBindings, SpeechGroupRegistersItsMethodsInOrderAndAnswersNothing)
{
    const auto registered = RegisterRecorded(&RegisterSpeechBindings);
    ASSERT_EQ(21u, registered.size());
    EXPECT_EQ("ZanthEngine.Windows.Speech.PhraseRecognitionSystem::get_isSupported", registered[0].first);
    EXPECT_EQ("ZanthEngine.Windows.Speech.PhraseRecognizer::INTERNAL_CALL_CreateFromKeywords", registered[4].first);
    EXPECT_EQ("ZanthEngine.Windows.Speech.DictationRecognizer::INTERNAL_CALL_Create", registered[11].first);
    EXPECT_EQ("ZanthEngine.Windows.Speech.DictationRecognizer::SetInitialSilenceTimeoutSeconds", registered[20].first);

    const void* isSupported = FunctionOf(registered, "ZanthEngine.Windows.Speech.PhraseRecognitionSystem::get_isSupported");
    const void* isRunning = FunctionOf(registered, "ZanthEngine.Windows.Speech.PhraseRecognizer::IsRunning_Internal");
    ASSERT_NE(nullptr, isSupported);
    ASSERT_NE(nullptr, isRunning);
    EXPECT_FALSE(CallableAs<bool (*)()>(isSupported)());
    // Any recognizer: the arguments are never read.
    int recognizer = 5;
    void* const anyRecognizer = &recognizer;
    EXPECT_FALSE(CallAsManaged<bool>(isRunning, anyRecognizer));

    void* handle = &handle;
    const void* create = FunctionOf(registered, "ZanthEngine.Windows.Speech.DictationRecognizer::INTERNAL_CALL_Create");
    CallAsManaged<void>(create, anyRecognizer, int32_t(1), int32_t(2), &handle);
    EXPECT_EQ(nullptr, handle);
    const void* timeout =
        FunctionOf(registered, "ZanthEngine.Windows.Speech.DictationRecognizer::GetAutoSilenceTimeoutSeconds");
    EXPECT_EQ(0.0f, CallAsManaged<float>(timeout, anyRecognizer));
}

TEST(AbsentServiceBindings, JavaBridgeGroupRegistersItsMethodsInOrderAndAnswersNothing)
{
    const auto registered = RegisterRecorded(&RegisterAndroidJNIBindings);
    ASSERT_EQ(146u, registered.size());
    EXPECT_EQ("ZanthEngine.AndroidJNIHelper::get_debug", registered[0].first);
    EXPECT_EQ("ZanthEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy", registered[2].first);
    EXPECT_EQ("ZanthEngine.AndroidJNI::AttachCurrentThread", registered[3].first);
    EXPECT_EQ("ZanthEngine.AndroidJNI::INTERNAL_CALL_FindClass", registered[145].first);

    EXPECT_EQ(0, CallableAs<int32_t (*)()>(FunctionOf(registered, "ZanthEngine.AndroidJNI::GetVersion"))());
    EXPECT_FALSE(CallableAs<bool (*)()>(FunctionOf(registered, "ZanthEngine.AndroidJNIHelper::get_debug"))());
    void* const none = nullptr;
    EXPECT_EQ(0.0, CallAsManaged<double>(FunctionOf(registered, "ZanthEngine.AndroidJNI::CallStaticDoubleMethod"), none,
                                         none, none));
    EXPECT_EQ(0, CallAsManaged<int64_t>(FunctionOf(registered, "ZanthEngine.AndroidJNI::GetLongField"), none, none));
    void* handle = &handle;
    const char* const className = "java/lang/Object";
    CallAsManaged<void>(FunctionOf(registered, "ZanthEngine.AndroidJNI::INTERNAL_CALL_FindClass"), className, &handle);
    EXPECT_EQ(nullptr, handle);
}

TEST(AbsentServiceBindings, EveryMethodAnswersNothingThroughTheSignatureOfItsKind)
{
    std::set<std::string> names;
    for (const AbsentServiceBindingGroup& group : {GetSpeechBindingGroup(), GetAndroidJNIBindingGroup()})
    {
        int count = 0;
        while (group.names[count] != nullptr)
            ++count;
        ASSERT_EQ(group.count, count);
        EXPECT_EQ(nullptr, group.functions[count]);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE(names.insert(group.names[i]).second) << group.names[i];
            ASSERT_NE(nullptr, group.functions[i]) << group.names[i];
            EXPECT_TRUE(AnswersNothing(group.functions[i], group.kinds[i])) << group.names[i];
            // The out-argument methods are exactly the "INTERNAL_CALL_" ones.
            const bool writesHandle = group.kinds[i] >= kAbsentResultHandle0;
            EXPECT_EQ(writesHandle, strstr(group.names[i], "::INTERNAL_CALL_") != nullptr) << group.names[i];
        }
    }
    EXPECT_EQ(167u, names.size());

    // The kinds the spelled-out exceptions name.
    const AbsentServiceBindingGroup bridge = GetAndroidJNIBindingGroup();
    const struct
    {
        const char* name;
        AbsentServiceResultKind kind;
    } cases[] = {
        {"ZanthEngine.AndroidJNI::CallFloatMethod", kAbsentResultFloat},
        {"ZanthEngine.AndroidJNI::GetStaticDoubleField", kAbsentResultDouble},
        {"ZanthEngine.AndroidJNI::GetLongArrayElement", kAbsentResultLong},
        {"ZanthEngine.AndroidJNI::FatalError", kAbsentResultVoid},
        {"ZanthEngine.AndroidJNI::SetStaticStringField", kAbsentResultVoid},
        {"ZanthEngine.AndroidJNI::ThrowNew", kAbsentResultInt},
        {"ZanthEngine.AndroidJNI::INTERNAL_CALL_GetMethodID", kAbsentResultHandle3},
        {"ZanthEngine.AndroidJNI::INTERNAL_CALL_NewStringUTF", kAbsentResultHandle1},
    };
    for (const auto& c : cases)
    {
        int found = -1;
        for (int i = 0; i < bridge.count; ++i)
            if (strcmp(bridge.names[i], c.name) == 0)
                found = i;
        ASSERT_GE(found, 0) << c.name;
        EXPECT_EQ(c.kind, bridge.kinds[found]) << c.name;
    }
}
} // namespace
