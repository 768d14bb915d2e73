#pragma once
// The stored forms of the clip's records ("QuaternionCurve", "Vector3Curve", "FloatCurve",
// "PPtrCurve", "AnimationEvent", "GenericBinding", "AnimationClipBindingConstant"), for the clip's
// transfer routine, its tests and the fixture writers. Instance ids travel as object references.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

namespace AnimationClipStoredForm
{
// An instance id stored as an object reference of the given stored type.
template<int kScript>
struct ClipStoredReference
{
    int32_t instanceID;
};

template<class TransferFunction>
void TransferClipReference(TransferFunction& transfer, int32_t& instanceID, const char* name, bool script)
{
    if (script)
    {
        ClipStoredReference<1> reference{instanceID};
        transfer.Transfer(reference, name);
        instanceID = reference.instanceID;
    }
    else
    {
        ClipStoredReference<0> reference{instanceID};
        transfer.Transfer(reference, name);
        instanceID = reference.instanceID;
    }
}

// The clip's binding constant's object-reference mapping as stored references.
typedef dynamic_array<ClipStoredReference<0>> StoredReferenceArray;
}

template<int kScript>
struct SerializeTraits<AnimationClipStoredForm::ClipStoredReference<kScript>>
{
    static const char* GetTypeName() { return kScript != 0 ? "PPtr<MonoScript>" : "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(AnimationClipStoredForm::ClipStoredReference<kScript>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// The records of one transform path: the curve, then the path.
template<class Record>
struct PathCurveSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 20;
    template<class TransferFunction>
    static void Transfer(Record& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.path, "path");
    }
};

// The records of one component or script property: the curve, the attribute, the path, the class
// and the script.
template<class Record, uint32_t kMinimum>
struct PropertyCurveSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = kMinimum;
    template<class TransferFunction>
    static void Transfer(Record& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.attribute, "attribute");
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.classID, "classID");
        AnimationClipStoredForm::TransferClipReference(transfer, data.script, "script", true);
    }
};

template<>
struct SerializeTraits<RotationCurve> : PathCurveSerializeTraits<RotationCurve>
{
    static const char* GetTypeName() { return "QuaternionCurve"; }
};

template<>
struct SerializeTraits<Vector3CurveRecord> : PathCurveSerializeTraits<Vector3CurveRecord>
{
    static const char* GetTypeName() { return "Vector3Curve"; }
};

template<>
struct SerializeTraits<FloatCurve> : PropertyCurveSerializeTraits<FloatCurve, 40>
{
    static const char* GetTypeName() { return "FloatCurve"; }
};

template<>
struct SerializeTraits<PPtrKeyframe>
{
    static const char* GetTypeName() { return "PPtrKeyframe"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 16;
    template<class TransferFunction>
    static void Transfer(PPtrKeyframe& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        AnimationClipStoredForm::TransferClipReference(transfer, data.value, "value", false);
    }
};

template<>
struct SerializeTraits<PPtrCurve> : PropertyCurveSerializeTraits<PPtrCurve, 28>
{
    static const char* GetTypeName() { return "PPtrCurve"; }
};

template<>
struct SerializeTraits<AnimationEvent>
{
    static const char* GetTypeName() { return "AnimationEvent"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 32;
    template<class TransferFunction>
    static void Transfer(AnimationEvent& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.functionName, "functionName");
        transfer.Transfer(data.data, "data");
        AnimationClipStoredForm::TransferClipReference(transfer, data.objectReferenceParameter, "objectReferenceParameter", false);
        transfer.Transfer(data.floatParameter, "floatParameter");
        transfer.Transfer(data.intParameter, "intParameter");
        transfer.Transfer(data.messageOptions, "messageOptions");
    }
};

template<>
struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeName() { return "GenericBinding"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 24;
    template<class TransferFunction>
    static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.attribute, "attribute");
        AnimationClipStoredForm::TransferClipReference(transfer, data.script, "script", false);
        transfer.Transfer(data.classID, "classID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(data.isPPtrCurve, "isPPtrCurve");
    }
};

template<>
struct SerializeTraits<AnimationClipBindingConstant>
{
    static const char* GetTypeName() { return "AnimationClipBindingConstant"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    static void Transfer(AnimationClipBindingConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.genericBindings, "genericBindings");
        // The mapping holds instance ids; stored, each is an object reference.
        AnimationClipStoredForm::StoredReferenceArray references(kMemTempAlloc);
        references.resize_uninitialized(data.pptrCurveMapping.size());
        for (size_t i = 0; i < data.pptrCurveMapping.size(); ++i)
            references[i].instanceID = data.pptrCurveMapping[i];
        transfer.Transfer(references, "pptrCurveMapping");
        if constexpr (!TransferFunction::kIsWriting && !TransferFunction::kGeneratesTypeTree)
        {
            data.pptrCurveMapping.resize_uninitialized(references.size());
            for (size_t i = 0; i < references.size(); ++i)
                data.pptrCurveMapping[i] = references[i].instanceID;
        }
    }
};

