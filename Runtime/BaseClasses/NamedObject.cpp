#include "Runtime/BaseClasses/NamedObject.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstring>

constinit ClassRecord g_NamedObjectClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false};

NamedObject::NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
}

const ClassRecord* NamedObject::GetClassRecord() const
{
    return &g_NamedObjectClassRecord;
}

void NamedObject::SetName(const char* name)
{
    const char* text = name != nullptr ? name : "";
    if (strcmp(m_Name.c_str(), text) == 0)
        return;
    m_Name.Set(text, GetMemoryLabel());
}

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // A reader that does not find the field leaves the text as it was: start from the name.
        InlineString name(m_Name.c_str(), kMemString);
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        if (strcmp(name.c_str(), m_Name.c_str()) != 0)
            m_Name.Set(name.c_str(), kMemString);
    }
    else
    {
        // Writers and the generator only look at the text; it is borrowed, not copied.
        InlineString name(kMemString);
        name.assign_external(m_Name.c_str());
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(NamedObject);
