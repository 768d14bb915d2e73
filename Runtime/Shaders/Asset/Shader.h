#pragma once
// Shader (class 48): the asset materials, renderers, cameras and scripts refer to. It is read from
// serialized files in its stored form (a SerializedShader, with the compiled programs of every
// shader compiler platform compressed into one blob) and keeps, of the programs, only the part of
// the running device's platform, decompressed into its program data, until its parsed form is
// built. The stored form and the program data are then released.
//
// Reading (the transfers and AfterLoadThreaded) runs on the loading thread; everything else on the
// main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct SerializedShader;
class ParsedShader;
class Pass;
class PPtrRemapper;
class ScriptMapper;

// A stored reference to another shader ("PPtr<Shader>"): an instance id in memory.
struct ShaderReference
{
    int32_t instanceID = 0;
};

template<>
struct SerializeTraits<ShaderReference>
{
    static const char* GetTypeName() { return "PPtr<Shader>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(ShaderReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

class Shader : public NamedObject
{
public:
    // The name, program data and dependencies start empty, not baked; the stored form is allocated
    // empty (label Shader).
    Shader(MemoryLabel label, ObjectCreationMode mode);
    ~Shader() override;

    const ClassRecord* GetClassRecord() const override;
    // Releases the stored form.
    void PrepareForDestruction() override;
    // On the reading thread after a read: a shader without a parsed form of its own is marked for
    // parsing.
    void AfterLoadThreaded() override;
    // ParseIfNeeded.
    void AfterLoad(int32_t mode) override;

    // A shader reports its own name, not the stored object name.
    const char* GetName() const override { return GetNameString().c_str(); }
    void SetName(const char* name) override;
    virtual const LabelledString& GetNameString() const { return m_ShaderName; }

    // After the object name: "m_ParsedForm" ("SerializedShader"), the platform lists "platforms",
    // "offsets", "compressedLengths", "decompressedLengths", the "compressedBlob" (bytes, then
    // padding), "m_Dependencies" ("PPtr<Shader>" each) and "m_ShaderIsBaked" (padded). Reading
    // decompresses the running device's part into the program data; writing stores the lists
    // empty and the baked flag set, since a shader keeps no compressed blob.
    DECLARE_OBJECT_SERIALIZE();
    // Visits the dependencies only.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Blob `index` of the program data: true with its first byte and length when it lies inside
    // the data; false (null, 0) when the data is empty or names no such blob.
    bool GetSubProgramBlob(uint32_t index, const uint8_t** start, uint32_t* length) const;
    const dynamic_array<uint8_t>& GetProgramData() const { return m_ProgramData; }
    // Null once the parsed form has been built.
    SerializedShader* GetStoredForm() const { return m_StoredForm; }
    const dynamic_array<ShaderReference>& GetDependencies() const { return m_Dependencies; }
    bool IsShaderBaked() const { return m_ShaderIsBaked; }
    bool NeedsParsing() const { return m_NeedsParsing; }
    ParsedShader* GetParsedShader() const { return m_ParsedForm; }
    // The after-load step on demand, for shaders found by name before their own after-load ran:
    // until the stored form is converted into a parsed form, it takes the stored name.
    void ParseIfNeeded();

    // The shader the mapper lists under the name (exactly, bytewise), else under the current name
    // the legacy name table gives it; null when none resolves. Of several shaders with the name the
    // last one in instance-id order wins, unless it is hidden and not saved (hide flags 0x3D).
    static Shader* FindShaderByName(const ScriptMapper& mapper, const char* name);

    // The factory of class 48, installed before the core classes register.
    static void InstallClassHooks();

private:
    void ReleaseStoredForm();

    // The parsed form in use, and the first shadow-caster pass in it with its index in its sub-shader.
    ParsedShader* m_ParsedForm;
    Pass* m_ShadowCasterPass;
    int32_t m_ShadowCasterPassIndex;
    LabelledString m_ShaderName;
    // The running device's part of the compiled programs, until parsing is done.
    dynamic_array<uint8_t> m_ProgramData;
    // The shaders the fallback, the dependencies and the use-passes name.
    dynamic_array<ShaderReference> m_Dependencies;
    // True: m_Dependencies is complete, and names resolve among these shaders only.
    bool m_ShaderIsBaked;
    bool m_NeedsParsing;
    SerializedShader* m_StoredForm;
};

// A shader another shader refers to by name (its fallback, a dependency, a pass it uses). With
// listOnly only the shaders of the list are searched (by their own names, the legacy name's current
// one accepted too); otherwise the ScriptMapper's lookup, whose answer joins the list once. Null when
// nothing is found.
Shader* FindReferencedShader(const char* name, dynamic_array<ShaderReference>& list, bool listOnly);

// The class hooks of the shader asset library (Shader, CGProgram, ScriptMapper).
void InstallShaderAssetClassHooks();
