// The stored form of a script behaviour: Behaviour's fields, the script reference and the name, then
// the script's own fields, which managed object serialization moves between the transfer and the
// managed instance. The script is bound first, so that the instance exists before its fields are
// read.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <type_traits>

namespace
{
// The stored form of the script reference.
struct ScriptReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<MonoScript>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};
}

template<class TransferFunction>
int32_t MonoBehaviour::TransferOwnFields(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // A field the checked read does not find leaves the current reference.
    ScriptReference script;
    script.instanceID = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", kMetaFlagHidden);
    return script.instanceID;
}

void MonoBehaviour::SerializeWrite(StreamedBinaryWriter& transfer)
{
    TransferOwnFields(transfer);
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
        TransferScriptFieldsWrite(transfer, instance, GetScriptClass(), m_ScriptCache);
}

void MonoBehaviour::SerializeRead(StreamedBinaryReader& transfer)
{
    SetScript(TransferOwnFields(transfer), nullptr);
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
        TransferScriptFieldsRead(transfer, instance, GetScriptClass(), m_ScriptCache);
}

void MonoBehaviour::SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer)
{
    SetScript(TransferOwnFields(transfer), nullptr);
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
        TransferScriptFieldsReadSwapped(transfer, instance, GetScriptClass(), m_ScriptCache);
}

void MonoBehaviour::SerializeTypeTree(TypeTreeGenerator& transfer)
{
    transfer.BeginField("Base", "MonoBehaviour", this, 0);
    TransferOwnFields(transfer);
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
        TransferScriptFieldsTypeTree(transfer, instance, GetScriptClass(), m_ScriptCache);
    transfer.EndField();
}

void MonoBehaviour::SerializeCheckedRead(SafeBinaryReader& transfer)
{
    if (transfer.BeginField("Base", "MonoBehaviour", nullptr, true) == kSafeReadNotFound)
        return;
    SetScript(TransferOwnFields(transfer), nullptr);
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
    {
        // Old field names registered for the script's class apply to its fields.
        transfer.SetCurrentTypeName(GetScriptFieldsClassName(m_ScriptCache, GetScriptClass()));
        TransferScriptFieldsSafeRead(transfer, instance, GetScriptClass(), m_ScriptCache);
    }
    transfer.EndField();
}

void MonoBehaviour::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    int32_t script = m_Script;
    transfer.TransferReference(script);
    if (transfer.IsWritingBack())
        SetScript(script, nullptr);
    if (ScriptingObjectPtr instance = GetCachedScriptingObject())
        TransferScriptFieldsRemap(transfer, instance, GetScriptClass(), m_ScriptCache);
}

void MonoBehaviour::RegisterRenamedFields()
{
    RegisterRenamedField("GUISkin", "customStyles", "m_CustomStyles");
    RegisterRenamedField("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
}
