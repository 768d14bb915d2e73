#include "Runtime/BaseClasses/ClassIDConversions.h"

#include "Runtime/BaseClasses/Testing/ClassRegistryTestSupport.h"
#include "Runtime/Serialize/ConversionTable.h"

#include <gtest/gtest.h>

namespace
{
class ClassIDConversions : public SafeReadClassRegistryTest
{
protected:
    void SetUp() override
    {
        SafeReadClassRegistryTest::SetUp();
        if (FindTypeConverter("int", "Type*") == nullptr)
            RegisterClassIDConversions();
    }
};

TEST_F(ClassIDConversions, OnlyTheFourStoredIntegerTypesBecomeClassRecords)
{
    const char* const kConverted[] = {"SInt16", "UInt16", "int", "unsigned int"};
    for (const char* stored : kConverted)
        EXPECT_NE(nullptr, FindTypeConverter(stored, "Type*")) << stored;
    const char* const kNotConverted[] = {"UInt8", "SInt8", "UInt64", "SInt64", "bool", "float"};
    for (const char* stored : kNotConverted)
        EXPECT_EQ(nullptr, FindTypeConverter(stored, "Type*")) << stored;
}

TEST_F(ClassIDConversions, StoredClassIdsBecomeClassRecords)
{
    struct Case
    {
        const char* stored;
        uint32_t width;
        uint64_t value;
        // Null, a registered record, or a placeholder of this id.
        const ClassRecord* record;
        int32_t placeholderID;
    };
    const Case cases[] = {
        {"SInt16", 2, 0xFFFF, nullptr, 0},
        {"UInt16", 2, 0xFFFF, nullptr, 0},
        {"int", 4, 0xFFFFFFFF, nullptr, 0},
        {"unsigned int", 4, 0xFFFFFFFF, nullptr, 0},
        {"SInt16", 2, 114, &g_MonoBehaviourClassRecord, 0},
        {"UInt16", 2, 114, &g_MonoBehaviourClassRecord, 0},
        {"int", 4, 114, &g_MonoBehaviourClassRecord, 0},
        {"unsigned int", 4, 1, &g_GameObjectClassRecord, 0},
        {"SInt16", 2, 30000, nullptr, 30000},
        // Sign extension from SInt16, zero extension from UInt16.
        {"SInt16", 2, 0xFFFE, nullptr, -2},
        {"UInt16", 2, 0xFFFE, nullptr, 65534},
    };
    for (const Case& c : cases)
    {
        const ClassRecord* record = &g_ObjectClassRecord;
        WithStoredValue(c.stored, c.width, c.value, false, [&](SafeBinaryReader& reader) {
            ConversionFunction converter = nullptr;
            ASSERT_EQ(int(kSafeReadConvert), reader.BeginField("v", "Type*", &converter, false));
            ASSERT_NE(nullptr, converter);
            converter(&record, reader);
            reader.EndField();
        });
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.value);
        if (c.placeholderID == 0)
        {
            EXPECT_EQ(c.record, record);
        }
        else
        {
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(nullptr, FindClassByID(c.placeholderID));
            EXPECT_EQ(c.placeholderID, record->classID);
            EXPECT_STREQ("[UNREGISTERED]", record->className);
            EXPECT_EQ(record, FindClassByIDOrPlaceholder(c.placeholderID));
        }
    }
}
} // namespace
