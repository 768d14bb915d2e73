#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace ObjectBindingTestSupport;

namespace
{
std::string g_PlayerPrefsBindingFolder;
std::string QueryPlayerPrefsBindingFolder()
{
    return g_PlayerPrefsBindingFolder;
}

// Every test starts with an empty store and a preferences folder of its own.
class PlayerPrefsBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        DestroyPlayerPrefsStore(nullptr);
        char folder[] = "/tmp/zanth-prefs-binding-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        g_PlayerPrefsBindingFolder = folder;
        SetPreferencesFolderQuery(&QueryPlayerPrefsBindingFolder);
    }
    void TearDown() override
    {
        SetPreferencesFolderQuery(nullptr);
        DestroyPlayerPrefsStore(nullptr);
        unlink((g_PlayerPrefsBindingFolder + "/prefs").c_str());
        rmdir(g_PlayerPrefsBindingFolder.c_str());
        ObjectBindingTest::TearDown();
    }

    static ScriptingObjectPtr Call(const char* method, int count, const AddArguments& add)
    {
        return CallTestStatic("PlayerPrefsChecks", method, count, add);
    }
    static bool SetInt(const char* key, int32_t value)
    {
        return Unboxed<uint8_t>(Call("SetInt", 2, [&](ManagedArgumentList& a) { a.AddString(key); a.AddInt(value); })) != 0;
    }
    static bool SetFloat(const char* key, float value)
    {
        return Unboxed<uint8_t>(Call("SetFloat", 2, [&](ManagedArgumentList& a) { a.AddString(key); a.AddFloat(value); })) != 0;
    }
    static bool SetString(const char* key, const char* value)
    {
        return Unboxed<uint8_t>(Call("SetString", 2, [&](ManagedArgumentList& a) { a.AddString(key); a.AddString(value); })) != 0;
    }
    static int32_t GetInt(const char* key, int32_t defaultValue)
    {
        return Unboxed<int32_t>(Call("GetInt", 2, [&](ManagedArgumentList& a) { a.AddString(key); a.AddInt(defaultValue); }));
    }
    static float GetFloat(const char* key, float defaultValue)
    {
        return Unboxed<float>(Call("GetFloat", 2, [&](ManagedArgumentList& a) { a.AddString(key); a.AddFloat(defaultValue); }));
    }
    static std::string GetString(const char* key, const char* defaultValue)
    {
        return CallTestString("PlayerPrefsChecks", "GetString", 2,
                              [&](ManagedArgumentList& a) { a.AddString(key); a.AddString(defaultValue); });
    }
    static bool HasKey(const char* key)
    {
        return Unboxed<uint8_t>(Call("HasKey", 1, [&](ManagedArgumentList& a) { a.AddString(key); })) != 0;
    }
    static void DeleteKey(const char* key)
    {
        Call("DeleteKey", 1, [&](ManagedArgumentList& a) { a.AddString(key); });
    }

    template<class Value>
    static Value Unboxed(ScriptingObjectPtr result)
    {
        EXPECT_NE(nullptr, result);
        return result != nullptr ? *static_cast<Value*>(ScriptingObjectUnbox(result)) : Value(-1);
    }
};

TEST_F(PlayerPrefsBindingsTest, EachGetterAnswersOnlyForItsOwnType)
{
    ASSERT_TRUE(SetInt("k", 5));
    ASSERT_TRUE(SetFloat("f", 2.5f));
    ASSERT_TRUE(SetString("s", "text"));
    struct Case
    {
        const char* key;
        int32_t asInt;
        float asFloat;
        const char* asString;
    };
    // Defaults: 9, 1.5, "default".
    const Case cases[] = {
        {"k", 5, 1.5f, "default"},
        {"f", 9, 2.5f, "default"},
        {"s", 9, 1.5f, "text"},
        {"missing", 9, 1.5f, "default"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.asInt, GetInt(c.key, 9)) << c.key;
        EXPECT_EQ(c.asFloat, GetFloat(c.key, 1.5f)) << c.key;
        EXPECT_EQ(c.asString, GetString(c.key, "default")) << c.key;
        EXPECT_EQ(std::string(c.key) != "missing", HasKey(c.key)) << c.key;
    }
    // What the scripts stored is what the engine's preferences hold.
    EXPECT_EQ(5, PlayerPrefs::GetInt("k", 0));
    EXPECT_EQ(2.5f, PlayerPrefs::GetFloat("f", 0.0f));
    EXPECT_EQ("text", PlayerPrefs::GetString("s", ""));
}

TEST_F(PlayerPrefsBindingsTest, SettingAnotherTypeReplacesTheEntryAndDeletingErasesIt)
{
    ASSERT_TRUE(SetInt("k", 5));
    ASSERT_TRUE(SetString("k", "now text"));
    EXPECT_EQ(9, GetInt("k", 9));
    EXPECT_EQ("now text", GetString("k", ""));
    DeleteKey("k");
    EXPECT_FALSE(HasKey("k"));
    ASSERT_TRUE(SetInt("a", 1));
    ASSERT_TRUE(SetInt("b", 2));
    Call("DeleteAll", 0, [](ManagedArgumentList&) {});
    EXPECT_FALSE(HasKey("a"));
    EXPECT_FALSE(HasKey("b"));
}

TEST_F(PlayerPrefsBindingsTest, TheClassMembersStoreThroughTheBindings)
{
    EXPECT_EQ("3,0.25,Ada,0,", CallTestString("PlayerPrefsChecks", "SetThroughTheClassMembers", 0, [](ManagedArgumentList&) {}));
    EXPECT_EQ(3, PlayerPrefs::GetInt("lives", 0));
}

TEST_F(PlayerPrefsBindingsTest, SaveWritesChangesAndReadsTheFileWhenNothingChanged)
{
    ASSERT_TRUE(SetString("saved", "yes"));
    Call("Save", 0, [](ManagedArgumentList&) {});
    ASSERT_EQ(0, access((g_PlayerPrefsBindingFolder + "/prefs").c_str(), F_OK));

    // A fresh store, and a deletion of a missing key changes nothing: Save reads the file back.
    DestroyPlayerPrefsStore(nullptr);
    DeleteKey("missing");
    EXPECT_FALSE(HasKey("saved"));
    Call("Save", 0, [](ManagedArgumentList&) {});
    EXPECT_EQ("yes", GetString("saved", ""));
}
} // namespace
