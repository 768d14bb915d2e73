#include "Runtime/BaseClasses/EditorExtension.h"

constinit ClassRecord g_EditorExtensionClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

const ClassRecord* EditorExtension::GetClassRecord() const
{
    return &g_EditorExtensionClassRecord;
}
