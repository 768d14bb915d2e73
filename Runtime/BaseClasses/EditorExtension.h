#pragma once
// EditorExtension: the abstract class between Object and GameObject, Component and NamedObject. It
// adds nothing to Object in the player; it exists so that the class tree and the stored class ids
// keep their shape.

#include "Runtime/BaseClasses/Object.h"

class EditorExtension : public Object
{
public:
    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ~EditorExtension() override {}

    const ClassRecord* GetClassRecord() const override;
};

extern ClassRecord g_EditorExtensionClassRecord;
