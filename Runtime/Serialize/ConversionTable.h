#pragma once
// The conversions the checked reader applies when a field's stored type name differs from the one
// the running code requests: widening, narrowing and sign changes among the integer types and bool,
// float to double, double to float and int to float. The object model adds the class ids stored as
// numbers that the code requests as class records ("Type*", ClassIDConversions.h). There is none
// from a stored "SInt64", and none between floating-point and integer types besides "int" to
// "float"; such fields keep their values.
//
// Integers are taken as signed when stored as "SInt8", "SInt16" or "int" and as unsigned when stored
// as "UInt8", "UInt16", "unsigned int", "UInt64" or "bool", widened, and then cut to the requested
// width; a requested "bool" is 1 for any stored value other than 0.
//
// The persistent object manager registers the set when it is created and removes it when it is
// destroyed, on the main thread before and after any file is read.

// Registers the 75 (stored, requested) pairs of numbers with the checked reader's converter
// registry.
void RegisterSafeReadConversions();
// Empties that registry, the object model's pairs included.
void UnregisterSafeReadConversions();
