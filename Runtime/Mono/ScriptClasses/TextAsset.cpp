#include "Runtime/Mono/ScriptClasses/TextAsset.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Serialize/StdSerializeTraits.h"

namespace
{
constexpr uint32_t kScriptMetaFlags = kMetaFlagScriptReference | kMetaFlagHidden;
// The one empty class name every text asset answers with.
constexpr const char kNoScriptClassName[] = "";
// Bytes above it are dropped from text the runtime cannot read.
constexpr unsigned char kHighestKeptByte = 126;
} // namespace

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

TextAsset::~TextAsset() = default;

const ClassRecord* TextAsset::GetClassRecord() const
{
    return &g_TextAssetClassRecord;
}

void TextAsset::InstallClassHooks()
{
    InstallCoreClassHooks(g_TextAssetClassRecord, CoreClassHooks{&ObjectFactory<TextAsset>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kScriptMetaFlags);
    transfer.Transfer(m_PathName, "m_PathName", kMetaFlagHidden);
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset);

bool TextAsset::SetScriptText(const LabelledString& text, bool keepAsIs)
{
    m_Script = text;
    if (keepAsIs || GetScriptClassRegistry() == nullptr)
        return true;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    if (runtime.mono_string_new_wrapper == nullptr || runtime.mono_string_new_wrapper(text.c_str()) != nullptr)
        return true;
    LabelledString kept;
    kept.reserve(text.size());
    for (char c : text)
    {
        if (static_cast<unsigned char>(c) <= kHighestKeptByte)
            kept.push_back(c);
    }
    m_Script = kept;
    return true;
}

const char* TextAsset::GetScriptClassName() const
{
    return kNoScriptClassName;
}
