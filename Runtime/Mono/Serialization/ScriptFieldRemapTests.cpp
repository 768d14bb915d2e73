#include "Runtime/Mono/Serialization/ScriptFieldRemap.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"

#include "Runtime/IMGUI/GUIInterface.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineValues.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClasses/TextAsset.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
const bool g_RemapTextAssetFactory = AddCoreClassHookInstallerForTests(&TextAsset::InstallClassHooks);

// Maps ids by a table (others to themselves) and records every id and meta-flag word it is shown.
class RecordingRemapFunctor : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        seenFlags.push_back(metaFlags);
        std::map<int32_t, int32_t>::const_iterator found = mapping.find(instanceID);
        return found != mapping.end() ? found->second : instanceID;
    }

    std::map<int32_t, int32_t> mapping;
    std::vector<int32_t> seen;
    std::vector<uint32_t> seenFlags;
};

class ScriptFieldRemapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, PrepareManager());
        for (Object*& asset : m_Assets)
        {
            asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
            ASSERT_NE(nullptr, asset);
            ASSERT_NE(nullptr, GetManagedWrapper(asset));
        }
    }
    void TearDown() override
    {
        for (Object* asset : m_Assets)
        {
            if (asset != nullptr)
                DestroyObjectNow(asset);
        }
    }

    int32_t ID(int index) const { return m_Assets[index]->GetInstanceID(); }
    ScriptingObjectPtr Wrapper(int index) const { return GetManagedWrapper(m_Assets[index]); }
    ScriptingClassPtr TextAssetClass() const { return ScriptingObjectGetClass(Wrapper(0)); }

    ScriptingArrayPtr TextArray(std::vector<ScriptingObjectPtr> elements) const
    {
        return CreateScriptingArrayFromObjects(elements.data(), static_cast<uint32_t>(elements.size()), TextAssetClass());
    }

    void Remap(ScriptingObjectPtr object, RecordingRemapFunctor& functor, bool writeBack, MonoScriptCache* cache = nullptr)
    {
        PPtrRemapper remapper(writeBack ? uint32_t(kTransferFlagCopyInMemory) : 0u, writeBack);
        remapper.SetGenerateIDFunctor(&functor);
        TransferScriptFieldsRemap(remapper, object, ScriptingObjectGetClass(object), cache);
        EXPECT_EQ(1u, remapper.GetMetaFlagDepth());
    }

    Object* m_Assets[3] = {nullptr, nullptr, nullptr};
};

// The list of the class under the remapping key, built the way the cache builds it.
size_t RemapCommandCount(ScriptingClassPtr klass)
{
    ScriptFieldCommandList list;
    ScriptCommandBuildContext context{klass, &GetCoreManagedClasses(), 0, TransferKindKey{kScriptTransferRemap, 1}};
    BuildClassCommandsRemap(context, list, false, nullptr);
    return list.size();
}

TEST_F(ScriptFieldRemapTest, ListsHoldOnlyWhatCanCarryAReference)
{
    // A class of ints, strings and vectors has nothing to remap.
    EXPECT_EQ(0u, RemapCommandCount(ScriptClass("RemapOnlyValues")));
    // text, texts, list, holder with its text, pair with its text, holders with their text, pairs
    // with their text: the struct and class of values get no command.
    EXPECT_EQ(11u, RemapCommandCount(ScriptClass("RemapFields")));
    // The receiver commands stand around the reference.
    EXPECT_EQ(3u, RemapCommandCount(ScriptClass("RemapReceiver")));

    ScriptingObjectPtr values = NewConstructed(ScriptClass("RemapOnlyValues"));
    SetField<int32_t>(values, "a", 12);
    ScriptingStringPtr text = ScriptingStringNew("kept");
    SetReference(values, "s", text);
    RecordingRemapFunctor functor;
    Remap(values, functor, true);
    EXPECT_TRUE(functor.seen.empty());
    EXPECT_EQ(12, GetField<int32_t>(values, "a"));
    EXPECT_EQ(text, GetField<ScriptingObjectPtr>(values, "s"));
}

TEST_F(ScriptFieldRemapTest, WriteBackStoresTheAnswerAndAVisitKeepsTheOldReference)
{
    for (bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
        SetReference(fields, "text", Wrapper(0));
        RecordingRemapFunctor functor;
        functor.mapping[ID(0)] = ID(1);
        Remap(fields, functor, writeBack);
        ASSERT_FALSE(functor.seen.empty());
        EXPECT_EQ(ID(0), functor.seen[0]);
        EXPECT_EQ(writeBack ? Wrapper(1) : Wrapper(0), GetField<ScriptingObjectPtr>(fields, "text"));
    }
}

TEST_F(ScriptFieldRemapTest, ArraysOfReferencesKeepNullsAndAreShownEveryElement)
{
    for (bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
        ScriptingArrayPtr texts = TextArray({Wrapper(0), nullptr, Wrapper(0)});
        SetReference(fields, "texts", texts);
        RecordingRemapFunctor functor;
        functor.mapping[ID(0)] = ID(1);
        Remap(fields, functor, writeBack);
        // text (null) first, then the three elements.
        const std::vector<int32_t> expectedSeen = {0, ID(0), 0, ID(0)};
        ASSERT_LE(expectedSeen.size(), functor.seen.size());
        EXPECT_EQ(expectedSeen, std::vector<int32_t>(functor.seen.begin(), functor.seen.begin() + 4));
        ScriptingArrayPtr after = GetField<ScriptingArrayPtr>(fields, "texts");
        EXPECT_EQ(texts, after);
        ASSERT_EQ(3u, ScriptingArrayLength(after));
        ScriptingObjectPtr expected = writeBack ? Wrapper(1) : Wrapper(0);
        EXPECT_EQ(expected, GetScriptingArrayElementRef(after, 0));
        EXPECT_EQ(nullptr, GetScriptingArrayElementRef(after, 1));
        EXPECT_EQ(expected, GetScriptingArrayElementRef(after, 2));
    }
}

TEST_F(ScriptFieldRemapTest, DestroyedObjectsBecomeNullInEveryMode)
{
    for (bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        Object* doomed = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(nullptr, doomed);
        ScriptingObjectPtr doomedWrapper = GetManagedWrapper(doomed);
        ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
        SetReference(fields, "text", doomedWrapper);
        SetReference(fields, "texts", TextArray({doomedWrapper, Wrapper(2)}));
        DestroyObjectNow(doomed);
        RecordingRemapFunctor functor;
        Remap(fields, functor, writeBack);
        EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(fields, "text"));
        ScriptingArrayPtr texts = GetField<ScriptingArrayPtr>(fields, "texts");
        EXPECT_EQ(nullptr, GetScriptingArrayElementRef(texts, 0));
        EXPECT_EQ(Wrapper(2), GetScriptingArrayElementRef(texts, 1));
        ASSERT_GE(functor.seen.size(), 3u);
        EXPECT_EQ(0, functor.seen[0]);
        EXPECT_EQ(0, functor.seen[1]);
        EXPECT_EQ(ID(2), functor.seen[2]);
    }
}

TEST_F(ScriptFieldRemapTest, MissingArraysAndListsAreFilledOnlyInWriteBack)
{
    for (bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
        SetReference(fields, "texts", nullptr);
        SetReference(fields, "list", nullptr);
        RecordingRemapFunctor functor;
        Remap(fields, functor, writeBack);
        ScriptingArrayPtr texts = GetField<ScriptingArrayPtr>(fields, "texts");
        ScriptingObjectPtr list = GetField<ScriptingObjectPtr>(fields, "list");
        if (writeBack)
        {
            ASSERT_NE(nullptr, texts);
            EXPECT_EQ(0u, ScriptingArrayLength(texts));
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(0, GetField<int32_t>(list, "_size"));
        }
        else
        {
            EXPECT_EQ(nullptr, texts);
            EXPECT_EQ(nullptr, list);
        }
    }
}

TEST_F(ScriptFieldRemapTest, NestedReferencesAreRemappedInPlaceAndNullHoldersConstructed)
{
    for (bool writeBack : {true, false})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
        SetReference(fields, "holder", nullptr);
        SetReference(fields, "valuesClass", nullptr);
        // The struct's reference lies after an int inside the container.
        char* pair = FieldAddress(fields, "pair");
        ASSERT_NE(nullptr, pair);
        ScriptingClassPtr pairClass = ScriptClass("RemapPair");
        ScriptingFieldPtr pairText = ScriptingClassGetFieldByName(pairClass, "text");
        ScriptingFieldPtr pairBefore = ScriptingClassGetFieldByName(pairClass, "before");
        ASSERT_NE(nullptr, pairText);
        ASSERT_NE(nullptr, pairBefore);
        const size_t header = GetScriptingObjectLayout().headerSize;
        char* pairTextAddress = pair + ScriptingFieldGetOffset(pairText) - header;
        int32_t before = 99;
        memcpy(pair + ScriptingFieldGetOffset(pairBefore) - header, &before, sizeof(before));
        ScriptingStoreReference(pairTextAddress, Wrapper(0));
        // A holders array with a null element and one holding asset 0.
        ScriptingClassPtr holderClass = ScriptClass("RemapHolder");
        ScriptingObjectPtr filled = NewConstructed(holderClass);
        SetReference(filled, "text", Wrapper(0));
        ScriptingObjectPtr holders[2] = {nullptr, filled};
        SetReference(fields, "holders", CreateScriptingArrayFromObjects(holders, 2, holderClass));

        RecordingRemapFunctor functor;
        functor.mapping[ID(0)] = ID(2);
        Remap(fields, functor, writeBack);
        ScriptingObjectPtr expected = writeBack ? Wrapper(2) : Wrapper(0);

        ScriptingObjectPtr holder = GetField<ScriptingObjectPtr>(fields, "holder");
        ASSERT_NE(nullptr, holder);
        EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(holder, "text"));
        // A class of values only has no command: it stays null.
        EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(fields, "valuesClass"));
        ScriptingObjectPtr pairReference;
        memcpy(&pairReference, pairTextAddress, sizeof(pairReference));
        EXPECT_EQ(expected, pairReference);
        int32_t beforeAfter;
        memcpy(&beforeAfter, pair + ScriptingFieldGetOffset(pairBefore) - header, sizeof(beforeAfter));
        EXPECT_EQ(99, beforeAfter);
        ScriptingArrayPtr holdersAfter = GetField<ScriptingArrayPtr>(fields, "holders");
        ASSERT_EQ(2u, ScriptingArrayLength(holdersAfter));
        ScriptingObjectPtr constructed = GetScriptingArrayElementRef(holdersAfter, 0);
        ASSERT_NE(nullptr, constructed);
        EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(constructed, "text"));
        EXPECT_EQ(filled, GetScriptingArrayElementRef(holdersAfter, 1));
        EXPECT_EQ(expected, GetField<ScriptingObjectPtr>(filled, "text"));
    }
}

TEST_F(ScriptFieldRemapTest, StructElementsOfListsAreRemappedInsideTheItemsArray)
{
    ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
    // A list of two pairs whose second element refers to asset 1.
    ScriptingFieldPtr pairsField = ScriptingClassGetFieldByName(ScriptClass("RemapFields"), "pairs");
    ASSERT_NE(nullptr, pairsField);
    ScriptingObjectPtr list = NewConstructed(ScriptingTypeToClass(ScriptingFieldGetType(pairsField)));
    ASSERT_NE(nullptr, list);
    SetReference(fields, "pairs", list);
    ScriptingClassPtr pairClass = ScriptClass("RemapPair");
    const int32_t elementSize = ScriptingClassArrayElementSize(pairClass);
    ScriptingArrayPtr items = CreateScriptingArray(pairClass, elementSize, 4);
    ScriptingFieldPtr pairText = ScriptingClassGetFieldByName(pairClass, "text");
    const size_t header = GetScriptingObjectLayout().headerSize;
    char* second = static_cast<char*>(GetScriptingArrayElementPtr(items, 1, elementSize));
    ScriptingStoreReference(second + ScriptingFieldGetOffset(pairText) - header, Wrapper(1));
    char* third = static_cast<char*>(GetScriptingArrayElementPtr(items, 2, elementSize));
    // Beyond the list's size: never shown, never changed.
    ScriptingStoreReference(third + ScriptingFieldGetOffset(pairText) - header, Wrapper(1));
    SetReference(list, "_items", items);
    SetField<int32_t>(list, "_size", 2);

    RecordingRemapFunctor functor;
    functor.mapping[ID(1)] = ID(0);
    Remap(fields, functor, true);
    // The pairs' references are the last ones shown: element 0 (null), then element 1.
    ASSERT_GE(functor.seen.size(), 2u);
    EXPECT_EQ(0, functor.seen[functor.seen.size() - 2]);
    EXPECT_EQ(ID(1), functor.seen.back());
    ScriptingObjectPtr reference;
    memcpy(&reference, second + ScriptingFieldGetOffset(pairText) - header, sizeof(reference));
    EXPECT_EQ(Wrapper(0), reference);
    memcpy(&reference, third + ScriptingFieldGetOffset(pairText) - header, sizeof(reference));
    EXPECT_EQ(Wrapper(1), reference);
    EXPECT_EQ(2, GetField<int32_t>(list, "_size"));
}

TEST_F(ScriptFieldRemapTest, ReceiversHearAfterDeserializeOnlyInWriteBack)
{
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    ASSERT_NE(nullptr, callLog);
    auto joined = [&]() {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(callLog, "Joined", 0));
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(exception);
        EXPECT_EQ(nullptr, exception);
        return result != nullptr ? ScriptingStringToUtf8(static_cast<ScriptingStringPtr>(result)) : std::string();
    };
    auto clear = [&]() {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(callLog, "Clear", 0));
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
    };
    const struct
    {
        bool writeBack;
        const char* expected;
    } cases[] = {
        {true, "before:set,after:set"},
        {false, "before:set"},
    };
    for (const auto& item : cases)
    {
        clear();
        ScriptingObjectPtr receiver = NewConstructed(ScriptClass("RemapReceiver"));
        SetReference(receiver, "text", Wrapper(0));
        RecordingRemapFunctor functor;
        Remap(receiver, functor, item.writeBack);
        EXPECT_EQ(item.expected, joined()) << (item.writeBack ? "write-back" : "visit");
        EXPECT_EQ(std::vector<int32_t>{ID(0)}, functor.seen);
    }
}

TEST_F(ScriptFieldRemapTest, CachedAndTemporaryListsRemapAlike)
{
    MonoScriptCache* cache = GetOrCreateScriptCache(ScriptClass("RemapFields"), false, nullptr, 0);
    ASSERT_NE(nullptr, cache);
    cache->Retain();
    bool reported = false;
    const ScriptFieldCommandList* list = GetScriptFieldCommands(cache, TransferKindKey{kScriptTransferRemap, 1}, &reported);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(RemapCommandCount(ScriptClass("RemapFields")), list->size());
    for (MonoScriptCache* used : {cache, static_cast<MonoScriptCache*>(nullptr)})
    {
        ScriptingObjectPtr fields = NewConstructed(ScriptClass("RemapFields"));
        SetReference(fields, "text", Wrapper(0));
        SetReference(fields, "texts", TextArray({Wrapper(1)}));
        RecordingRemapFunctor functor;
        functor.mapping[ID(0)] = ID(2);
        functor.mapping[ID(1)] = ID(0);
        Remap(fields, functor, true, used);
        EXPECT_EQ(Wrapper(2), GetField<ScriptingObjectPtr>(fields, "text"));
        EXPECT_EQ(Wrapper(0), GetScriptingArrayElementRef(GetField<ScriptingArrayPtr>(fields, "texts"), 0));
    }
    cache->Release();
}

TEST_F(ScriptFieldRemapTest, CollectedIDsFollowTheArrayAndZeroTheRest)
{
    Object* doomed = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, doomed);
    ScriptingObjectPtr doomedWrapper = GetManagedWrapper(doomed);
    ScriptingArrayPtr array = TextArray({Wrapper(1), nullptr, doomedWrapper, Wrapper(0)});
    DestroyObjectNow(doomed);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(5);
    CollectInstanceIDsFromManagedArray(ids, ScriptArrayPair{array, 3});
    EXPECT_EQ((std::vector<int32_t>{ID(1), 0, 0}), std::vector<int32_t>(ids.begin(), ids.end()));
    CollectInstanceIDsFromManagedArray(ids, ScriptArrayPair{nullptr, -1});
    EXPECT_EQ(0u, ids.size());
}

GUIStyle* RemapStyleNative(ScriptingObjectPtr shell)
{
    return static_cast<GUIStyle*>(GetEngineValueShellNative(shell));
}

// Backgrounds first + 0 .. first + 7, the font first + 8.
void SetStyleReferences(GUIStyle& style, int32_t first)
{
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        style.m_States[i].background.instanceID = first + i;
    style.m_Font.instanceID = first + GUIStyle::kStateCount;
}

TEST_F(ScriptFieldRemapTest, StylesShowTheirNineReferencesInOrderAndNullStylesAreCreated)
{
    RegisterInternalCall("FieldScripts.PlainStyle::Init", reinterpret_cast<const void*>(&GUIStyleInitBinding));
    InstallIMGUIBindingFunctions();
    ScriptingClassPtr styleClass = ScriptClass("PlainStyle");
    StandInGUIInterface gui(styleClass);
    SetGUIInterface(&gui);
    ScriptingClassPtr holderClass = ScriptClass("RemapStyles");
    // The style field, the array command; "after" holds no reference.
    EXPECT_EQ(3u, RemapCommandCount(holderClass));
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        ScriptingObjectPtr holder = NewConstructed(holderClass);
        ScriptingObjectPtr style = NewConstructed(styleClass);
        ASSERT_NE(nullptr, RemapStyleNative(style));
        SetStyleReferences(*RemapStyleNative(style), 11);
        RemapStyleNative(style)->m_Name = "Box";
        ScriptingObjectPtr element = NewConstructed(styleClass);
        SetStyleReferences(*RemapStyleNative(element), 31);
        SetReference(holder, "style", style);
        ScriptingObjectPtr elements[2] = {element, nullptr};
        SetReference(holder, "styles", CreateScriptingArrayFromObjects(elements, 2, styleClass));

        RecordingRemapFunctor functor;
        functor.mapping = {{11, 111}, {19, 119}, {35, 135}};
        Remap(holder, functor, writeBack);
        std::vector<int32_t> expected = {11, 12, 13, 14, 15, 16, 17, 18, 19, 31, 32, 33, 34, 35, 36, 37, 38, 39};
        expected.insert(expected.end(), 18, 0);
        EXPECT_EQ(expected, functor.seen);

        EXPECT_EQ(style, GetField<ScriptingObjectPtr>(holder, "style"));
        const GUIStyle& remapped = *RemapStyleNative(style);
        EXPECT_EQ(writeBack ? 111 : 11, remapped.m_States[0].background.instanceID);
        EXPECT_EQ(12, remapped.m_States[1].background.instanceID);
        EXPECT_EQ(writeBack ? 119 : 19, remapped.m_Font.instanceID);
        EXPECT_STREQ("Box", remapped.m_Name.c_str());
        EXPECT_EQ(writeBack ? 135 : 35, RemapStyleNative(element)->m_States[4].background.instanceID);
        ScriptingArrayPtr styles = GetField<ScriptingArrayPtr>(holder, "styles");
        ASSERT_NE(nullptr, styles);
        EXPECT_EQ(element, GetScriptingArrayElementRef(styles, 0));
        ASSERT_NE(nullptr, GetScriptingArrayElementRef(styles, 1));
        EXPECT_EQ(0, RemapStyleNative(GetScriptingArrayElementRef(styles, 1))->m_Font.instanceID);
        ScriptingObjectPtr created = GetField<ScriptingObjectPtr>(holder, "missing");
        ASSERT_NE(nullptr, created);
        EXPECT_TRUE(RemapStyleNative(created)->m_RichText);
    }
    SetGUIInterface(nullptr);
}
} // namespace
