#pragma once
// NamedObject: the abstract base of every asset class (textures, meshes, materials, shaders, clips,
// fonts, text assets and the others). It keeps the object's name, returns it, and stores it as the
// first field of every asset. Main thread, like every object's own fields.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/InternedString.h"

class NamedObject : public EditorExtension
{
public:
    // The name starts empty.
    NamedObject(MemoryLabel label, ObjectCreationMode mode);
    // The name is released by its own destructor, the last of the asset's fields, right before
    // EditorExtension's destructor runs.
    ~NamedObject() override {}

    const ClassRecord* GetClassRecord() const override;
    const char* GetName() const override { return m_Name.c_str(); }
    // A text equal to the current name (byte for byte) changes nothing; another one is stored with
    // the object's own memory label. A null text counts as "".
    void SetName(const char* name) override;

    // "m_Name": a string (int32 length, the bytes, zero padding to 4), meta flags 1. Readers take
    // the stored text with memory label String.
    DECLARE_OBJECT_SERIALIZE();

protected:
    InternedString m_Name;
};

extern ClassRecord g_NamedObjectClassRecord;
