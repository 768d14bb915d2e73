#include "Runtime/Transform/NamedPropertyBindingTable.h"

#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace TransformTestFixtures;

struct PropertyCall
{
    Object* target;
    int property;
    float value;
};
std::vector<PropertyCall> g_PropertyCalls;

float GetReceiveShadows(Object* target, const BoundProperty&)
{
    g_PropertyCalls.push_back({target, 0, 0.0f});
    return 1.0f;
}

void SetReceiveShadows(Object* target, float value)
{
    g_PropertyCalls.push_back({target, 0, value});
}

float GetEnabled(Object* target, const BoundProperty&)
{
    g_PropertyCalls.push_back({target, 1, 0.0f});
    return 0.25f;
}

void SetEnabled(Object* target, float value)
{
    g_PropertyCalls.push_back({target, 1, value});
}

// The CRC-32 of the paths as zlib computes them.
const uint32_t kReceiveShadowsHash = 0x976279ffu;
const uint32_t kEnabledHash = 0xc50bce51u;

class NamedPropertyBindingTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_PropertyCalls.clear();
        ASSERT_TRUE(m_Table.Register("m_ReceiveShadows", 100001, &GetReceiveShadows, &SetReceiveShadows));
        ASSERT_TRUE(m_Table.Register("m_Enabled", 100003, &GetEnabled, &SetEnabled));
        m_Target = NewTransform();
    }

    void TearDown() override { DestroyObjectNow(m_Target); }

    NamedPropertyBindingTable m_Table;
    Transform* m_Target = nullptr;
};

TEST_F(NamedPropertyBindingTableTest, PathsAreFoundExactlyByTheirHash)
{
    EXPECT_EQ(kReceiveShadowsHash, NamedPropertyPathHash("m_ReceiveShadows"));
    EXPECT_EQ(0, m_Table.IndexOf(kReceiveShadowsHash));
    EXPECT_EQ(1, m_Table.IndexOf(kEnabledHash));
    EXPECT_EQ(-1, m_Table.IndexOf(0x5a060127u)); // "m_receiveShadows"

    const struct
    {
        const char* path;
        bool found;
    } cases[] = {
        {"m_ReceiveShadows", true}, {"m_receiveShadows", false}, {"m_ReceiveShadowS", false},
        {"M_ReceiveShadows", false}, {"m_ReceiveShadows ", false}, {"m_Enabled", true}, {"", false},
    };
    for (const auto& c : cases)
    {
        GenericBinding binding{.attribute = 12345u, .customType = 26};
        EXPECT_EQ(c.found, m_Table.MakeBinding(c.path, false, binding)) << c.path;
        EXPECT_EQ(c.found ? NamedPropertyPathHash(c.path) : 12345u, binding.attribute) << c.path;
    }
}

TEST_F(NamedPropertyBindingTableTest, BoundEntriesReachTheirGetterAndSetter)
{
    BoundProperty bound;
    bound.targetObject = m_Target;
    EXPECT_EQ(100003, m_Table.BindTarget(*m_Target, GenericBinding{.attribute = kEnabledHash, .customType = 26}, bound));
    EXPECT_EQ(1u, GetBoundKindKey(bound));
    EXPECT_EQ(0.25f, m_Table.ReadFloat(bound));
    m_Table.WriteFloat(bound, 0.75f);
    EXPECT_EQ(100001, m_Table.BindTarget(*m_Target, GenericBinding{.attribute = kReceiveShadowsHash, .customType = 26}, bound));
    EXPECT_EQ(0u, GetBoundKindKey(bound));
    EXPECT_EQ(1.0f, m_Table.ReadFloat(bound));
    m_Table.WriteFloat(bound, 0.0f);
    SetBoundKindKey(bound, 7);
    EXPECT_EQ(-1, m_Table.BindTarget(*m_Target, GenericBinding{.attribute = kReceiveShadowsHash + 1, .customType = 26}, bound));
    EXPECT_EQ(7u, GetBoundKindKey(bound));
    ASSERT_EQ(4u, g_PropertyCalls.size());
    const int properties[] = {1, 1, 0, 0};
    const float values[] = {0.0f, 0.75f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_Target, g_PropertyCalls[i].target) << i;
        EXPECT_EQ(properties[i], g_PropertyCalls[i].property) << i;
        EXPECT_EQ(values[i], g_PropertyCalls[i].value) << i;
    }

    // Entries the table does not hold read 0 and write nothing.
    for (uint32_t index : {0xFFFFFFFFu, 2u, 16u})
    {
        SetBoundKindKey(bound, index);
        EXPECT_EQ(0.0f, m_Table.ReadFloat(bound));
        m_Table.WriteFloat(bound, 3.0f);
    }
    EXPECT_EQ(4u, g_PropertyCalls.size());
    EXPECT_EQ(0, m_Table.ReadReference(bound));
    char text[8] = "x";
    EXPECT_FALSE(m_Table.AttributeName(nullptr, kEnabledHash, text, sizeof(text)));
    EXPECT_STREQ("", text);
}

TEST_F(NamedPropertyBindingTableTest, CurvesOfObjectReferencesAreRefused)
{
    GenericBinding binding{.attribute = 12345u, .customType = 26};
    EXPECT_FALSE(m_Table.MakeBinding("m_ReceiveShadows", true, binding));
    EXPECT_EQ(12345u, binding.attribute);
    BoundProperty bound;
    GenericBinding pptr{.attribute = kReceiveShadowsHash, .customType = 26, .isPPtrCurve = 1};
    EXPECT_EQ(-1, m_Table.BindTarget(*m_Target, pptr, bound));
    EXPECT_EQ(nullptr, bound.valuePointer);
}

TEST(NamedPropertyBindingTable, SeventeenthPropertyIsRefusedWithAnError)
{
    NamedPropertyBindingTable table;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(table.Register(("m_Property" + std::to_string(i)).c_str(), 100000 + i, &GetEnabled, &SetEnabled));
    LogCapture log;
    EXPECT_FALSE(table.Register("m_Extra", 1, &GetEnabled, &SetEnabled));
    EXPECT_EQ(16, table.GetCount());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("NamedPropertyBindingTable can hold only 16 properties: 'm_Extra' is not registered",
              log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError);
    EXPECT_EQ(-1, table.IndexOf(NamedPropertyPathHash("m_Extra")));
    EXPECT_EQ(15, table.IndexOf(NamedPropertyPathHash("m_Property15")));
}
} // namespace
