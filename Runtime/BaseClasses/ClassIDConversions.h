#pragma once
// The checked reader's conversions of class ids stored as numbers ("SInt16", "UInt16", "int",
// "unsigned int") into the class records the code requests ("Type*", a `const ClassRecord*`).
// All bits set in the stored width means no class; an id that names no registered class reads as
// its placeholder record. The persistent object manager registers them beside the numeric
// conversions (ConversionTable.h), which remove them too.

void RegisterClassIDConversions();
