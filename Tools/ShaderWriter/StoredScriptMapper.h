#pragma once
// A ScriptMapper (class 94) as the tools store it: the shaders that can be found by name, as (file
// reference, name) pairs in the order given, and the preload byte. SerializedFileWriter::AddObject
// takes it like any value with a Transfer template; its type tree is the engine class's.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Tools/ShaderWriter/StoredShader.h"

enum : int32_t { kStoredScriptMapperClassID = 94 };

struct StoredShaderName
{
    StoredShaderReference shader;
    InlineString name{kMemTempAlloc};

    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shader, "first");
        transfer.Transfer(name, "second");
    }
};

struct StoredShaderNameList
{
    dynamic_array<StoredShaderName> entries{kMemTempAlloc};

    static const char* GetTypeName() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

struct StoredNameToObjectMap
{
    StoredShaderNameList objectToName;

    static const char* GetTypeName() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(objectToName, "m_ObjectToName");
    }
};

struct StoredScriptMapper
{
    // Stored as they stand: a reference given twice is stored twice.
    StoredNameToObjectMap shaders;
    bool preloadShaders = false;

    void Add(int32_t fileID, int64_t localID, const char* name)
    {
        StoredShaderName entry;
        entry.shader = StoredShaderReference{fileID, localID};
        entry.name.assign(name);
        shaders.objectToName.entries.push_back(entry);
    }

    static const char* GetTypeName() { return "ScriptMapper"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shaders, "m_Shaders");
        transfer.Transfer(preloadShaders, "m_PreloadShaders");
    }
};
