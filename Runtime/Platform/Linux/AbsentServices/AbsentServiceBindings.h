#pragma once
// The scripting API has two groups of classes whose native side exists only on other platforms:
// speech recognition ("ZanthEngine.Windows.Speech") and the Java bridge ("ZanthEngine.AndroidJNI",
// "ZanthEngine.AndroidJNIHelper"). This platform has an inert native function for every method of
// both and a registration function per group that binds them by name, but the player never calls
// either, so scripts never reach these names here. Every argument is ignored: queries answer 0,
// false, 0.0 or null, operations without a result do nothing, and the "INTERNAL_CALL_" methods
// write a null handle into their out-argument (the last one).
//
// Main thread, while the root domain starts (as every binding registration).

#include <cstdint>

void RegisterSpeechBindings();
void RegisterAndroidJNIBindings();

// What an inert function answers, for the callers that must know its signature.
enum AbsentServiceResultKind
{
    kAbsentResultVoid,
    kAbsentResultBool,
    kAbsentResultInt,
    kAbsentResultLong,
    kAbsentResultFloat,
    kAbsentResultDouble,
    kAbsentResultPointer,
    // Writes null through the out-argument after 0 ... 3 ignored pointer-sized arguments.
    kAbsentResultHandle0,
    kAbsentResultHandle1,
    kAbsentResultHandle2,
    kAbsentResultHandle3,
};

// The groups' tables in registration order: names ("<Namespace>.<Class>::<Method>") and functions
// end in null; kinds are parallel to them.
struct AbsentServiceBindingGroup
{
    const char* const* names;
    const void* const* functions;
    const AbsentServiceResultKind* kinds;
    int count;
};
AbsentServiceBindingGroup GetSpeechBindingGroup();
AbsentServiceBindingGroup GetAndroidJNIBindingGroup();
