#pragma once
// Shader (class 48): the asset materials, renderers, cameras and scripts refer to. It is read from
// serialized files in its stored form (a SerializedShader, with the compiled programs of every
// shader compiler platform compressed into one blob) and keeps, of the programs, only the part of
// the running device's platform, decompressed into its program data, until its parsed form is
// built. The stored form and the program data are then released.
//
// After reading, the stored form becomes the parsed form (a ParsedShader); a shader none of whose
// sub-shaders the device can run takes the parsed form of the built-in error shader instead, which
// is shared and freed only by CleanupErrorShader, so that what it draws still shows.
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
class ShaderPropertySheet;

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
    // Releases the parsed form (unless it is the error form) and the stored form, and switches the
    // materials that use this shader away from it.
    void PrepareForDestruction() override;
    // On the reading thread after a read: a shader holding the placeholder (the error parsed form,
    // or nothing) is marked for parsing.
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
    // The after-load step on demand, for shaders found by name before their own after-load ran. A
    // shader whose parse is under way is not parsed again: a fallback chain that leads back to it
    // ends there.
    void ParseIfNeeded();
    // The stored form (released afterwards) converted into the parsed form; the error parsed form
    // when nothing the device can run remains.
    void CreateParsedForm();

    // False while the error parsed form stands in.
    bool IsSupported() const;
    bool UsesErrorParsedForm() const;
    int GetActiveSubShaderIndex() const;
    // A sub-shader's shadow-caster pass: none when it casts no shadows, its own, or the first of the
    // whole shader.
    Pass* GetShadowCasterPass(int subShaderIndex, int* outPassIndex) const;
    int FindSubShaderWithTag(int32_t tagKey, int32_t tagValue) const;
    // The first pass of the active sub-shader whose tag has that value; -1 when none has it.
    int FindPassWithTagValue(int32_t tagKey, int32_t tagValue) const;
    // The shader the named dependency names, null when there is none.
    Shader* GetDependency(const char* dependencyName);
    ShaderPropertySheet* CreateDefaultPropertySheet(MemoryLabel label) const;
    // The shader's own limit (-1: none); a new value reselects the active sub-shader.
    void SetMaximumLOD(int32_t lod);
    int32_t GetMaximumLOD() const;
    // The process-wide limit; a new value reselects the active sub-shader of every loaded shader.
    static void SetGlobalMaximumLOD(int32_t lod);
    static int32_t GetGlobalMaximumLOD();

    // The deferred repairs: true when sub-shaders remain after the unsupported ones left; the
    // error parsed form in place of the shader's own.
    bool RemoveUnsupportedSubShaders();
    void SwitchToErrorShader();
    // Frees an owned parsed form and forgets what points into it; the error parsed form is only
    // let go.
    void ReleaseParsedForm();

    // The shader the mapper lists under the name (exactly, bytewise), else under the current name
    // the legacy name table gives it; null when none resolves. Of several shaders with the name the
    // last one in instance-id order wins, unless it is hidden and not saved (hide flags 0x3D).
    static Shader* FindShaderByName(const ScriptMapper& mapper, const char* name);

    // The factory of class 48, installed before the core classes register.
    static void InstallClassHooks();

private:
    void ReleaseStoredForm();
    void ResolveAfterParse();
    void FindShaderWideShadowCaster();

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
    // Set while CreateParsedForm runs.
    bool m_Parsing;
    SerializedShader* m_StoredForm;
};

// The built-in shaders. GetErrorShader loads "Internal-ErrorShader.shader" through the built-in
// resources on first use and records its parsed form as the error parsed form; LoadErrorShader does
// so at graphics start-up. A table that could not give it is not asked again (null stands) until
// its rows change. GetLoadedErrorShader never loads (render jobs use it). CleanupErrorShader frees
// the error parsed form at shutdown and re-arms the global level-of-detail reset.
Shader* GetErrorShader();
void LoadErrorShader();
Shader* GetLoadedErrorShader();
ParsedShader* GetErrorParsedShader();
Shader* GetClearShader();
void CleanupErrorShader();

// A shader another shader refers to by name (its fallback, a dependency, a pass it uses). With
// listOnly only the shaders of the list are searched (by their own names, the legacy name's current
// one accepted too); otherwise the ScriptMapper's lookup, whose answer joins the list once. Null when
// nothing is found.
Shader* FindReferencedShader(const char* name, dynamic_array<ShaderReference>& list, bool listOnly);

// The class hooks of the shader asset library (Shader, CGProgram, ScriptMapper, Material,
// ComputeShader, ShaderVariantCollection).
void InstallShaderAssetClassHooks();
