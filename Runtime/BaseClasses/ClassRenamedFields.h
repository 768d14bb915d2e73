#pragma once
// Renamed serialized fields of engine classes that hold for the classes derived from them too.

// RegisterRenamedField (RenamedFields.h) under the name of the class and of every class derived
// from it. The class tree must be numbered; a class name that is not registered is reported and
// registers nothing.
void RegisterRenamedFieldForDerivedClasses(const char* className, const char* oldName, const char* currentName);
