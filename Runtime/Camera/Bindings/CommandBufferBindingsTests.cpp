#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
class CommandBufferBindingsTest : public TransformBindingTest
{
protected:
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("CommandBufferCalls", method, values...));
    }

    static RenderingCommandBuffer* Native(ScriptingObjectPtr wrapper)
    {
        return static_cast<RenderingCommandBuffer*>(GetScriptingRecordPointer(wrapper));
    }

    // The first command's kind and its record, which follows the kind at the record's alignment.
    template<class Record>
    static Record FirstRecord(const RenderingCommandBuffer& buffer, int32_t& kind)
    {
        Record record;
        memcpy(&kind, buffer.GetStreamData(), sizeof(kind));
        const size_t at = (sizeof(int32_t) + alignof(Record) - 1) / alignof(Record) * alignof(Record);
        memcpy(&record, buffer.GetStreamData() + at, sizeof(record));
        return record;
    }
};

TEST_F(CommandBufferBindingsTest, TheAreaRegistersAll33InTableOrder)
{
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(50);
    ASSERT_NE(nullptr, area);
    int count = 0;
    while (area->names[count] != nullptr)
    {
        EXPECT_EQ(0u, std::string(area->names[count]).rfind("ZanthEngine.Rendering.CommandBuffer::", 0)) << area->names[count];
        EXPECT_NE(nullptr, area->functions[count]) << area->names[count];
        ++count;
    }
    EXPECT_EQ(33, count);
    EXPECT_STREQ("ZanthEngine.Rendering.CommandBuffer::InitBuffer", area->names[0]);
    EXPECT_STREQ("ZanthEngine.Rendering.CommandBuffer::IssuePluginEventInternal", area->names[32]);
}

TEST_F(CommandBufferBindingsTest, ANewBufferIsNamedAndANullNameIsEmptyCutAtItsFirstNul)
{
    ScriptingObjectPtr wrapper = CallScript("CommandBufferCalls", "NewBuffer");
    ASSERT_NE(nullptr, Native(wrapper));
    EXPECT_EQ(1, Native(wrapper)->GetRefCount());
    EXPECT_EQ("Unnamed command buffer||Blur", Call("Names", wrapper));
    Call("Release", wrapper);
    EXPECT_EQ(nullptr, Native(wrapper));
}

TEST_F(CommandBufferBindingsTest, DepthBitsBecomeDepthFormatsAndClearsAlwaysTakeStencilWithDepth)
{
    struct Case
    {
        int bits;
        int32_t format;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}};
    for (const Case& c : cases)
    {
        ScriptingObjectPtr wrapper = CallScript("CommandBufferCalls", "NewBuffer");
        EXPECT_EQ("", Call("TemporaryDepth", wrapper, c.bits));
        int32_t kind = -1;
        const RenderCommandGetTemporaryRT record = FirstRecord<RenderCommandGetTemporaryRT>(*Native(wrapper), kind);
        EXPECT_EQ(kRenderCommandGetTemporaryRT, kind);
        EXPECT_EQ(c.format, record.depthFormat) << c.bits;
        // The colour format moves ahead of the depth format, the filter mode behind it.
        EXPECT_EQ(5, record.nameID);
        EXPECT_EQ(32, record.height);
        EXPECT_EQ(0, record.filterMode);
        Call("Release", wrapper);
    }

    struct Clear
    {
        bool depth, color;
        uint32_t flags;
    };
    const Clear clears[] = {{true, false, 6}, {false, true, 1}, {true, true, 7}, {false, false, 0}};
    for (const Clear& c : clears)
    {
        ScriptingObjectPtr wrapper = CallScript("CommandBufferCalls", "NewBuffer");
        EXPECT_EQ("", Call("Clear", wrapper, c.depth, c.color));
        int32_t kind = -1;
        const RenderCommandClearRenderTarget record = FirstRecord<RenderCommandClearRenderTarget>(*Native(wrapper), kind);
        EXPECT_EQ(kRenderCommandClearRenderTarget, kind);
        EXPECT_EQ(c.flags, record.clearFlags) << c.depth << c.color;
        Call("Release", wrapper);
    }
}

TEST_F(CommandBufferBindingsTest, ABadColourCountLogsAndRecordsNothingEvenOnAReleasedBuffer)
{
    ScriptingObjectPtr wrapper = CallScript("CommandBufferCalls", "NewBuffer");
    LogCapture log;
    for (int count : {-1, 0, 9})
        EXPECT_EQ("", Call("MultipleTargets", wrapper, count)) << count;
    EXPECT_EQ(3, log.Count("Invalid color buffer count for SetRenderTarget"));
    EXPECT_EQ(0u, Native(wrapper)->GetSizeInBytes());
    EXPECT_EQ("", Call("MultipleTargets", wrapper, 8));
    EXPECT_GT(Native(wrapper)->GetSizeInBytes(), 0u);
    EXPECT_EQ(3u, log.Entries().size());

    // A null plug-in callback records nothing.
    const size_t size = Native(wrapper)->GetSizeInBytes();
    EXPECT_EQ("", Call("NullPluginEvent", wrapper));
    EXPECT_EQ(size, Native(wrapper)->GetSizeInBytes());
    Call("Release", wrapper);

    EXPECT_EQ("", Call("MultipleTargets", wrapper, 9));
    EXPECT_EQ(4, log.Count("Invalid color buffer count for SetRenderTarget"));
    EXPECT_EQ("NullReferenceException: GetRef", Call("MultipleTargets", wrapper, 1));
}

TEST_F(CommandBufferBindingsTest, InstancedCountsNeverPassTheMatricesTheArrayHolds)
{
    struct Case
    {
        int length, count, recorded;
    };
    const Case cases[] = {{4, 2, 2}, {4, 100, 4}, {0, 5, 0}, {3, -2, 0}};
    for (const Case& c : cases)
    {
        ScriptingObjectPtr wrapper = CallScript("CommandBufferCalls", "NewBuffer");
        EXPECT_EQ("", Call("Instanced", wrapper, c.length, c.count));
        int32_t kind = -1;
        const RenderCommandDrawMeshInstanced record = FirstRecord<RenderCommandDrawMeshInstanced>(*Native(wrapper), kind);
        EXPECT_EQ(kRenderCommandDrawMeshInstanced, kind);
        // The matrices are the array property of the block recorded with the draw.
        const RenderingCommandBuffer& buffer = *Native(wrapper);
        ASSERT_LT(static_cast<size_t>(record.propertyBlockIndex), buffer.GetPropertyBlockCount());
        const ShaderPropertySheet* block = buffer.GetPropertyBlock(record.propertyBlockIndex);
        const int index = block->Find(kShaderPropertyMatrix, PropertyNameToIndex("zanth_ObjectToWorldArray"));
        const int recorded = index < 0 ? 0
                                       : static_cast<int>((block->GetDescriptorAt(index) >> ShaderPropertySheet::kArraySizeShift) &
                                                          ShaderPropertySheet::kArraySizeMask);
        EXPECT_EQ(c.recorded, recorded) << c.length << " " << c.count;
        Call("Release", wrapper);
    }
}

TEST_F(CommandBufferBindingsTest, ASecondReleaseDoesNothingAndArgumentFailuresComeBeforeGetRef)
{
    EXPECT_EQ("|ArgumentNullException: Value cannot be null.\nParameter name: values"
              "|ArgumentException: Zero-sized array is not allowed."
              "|ArgumentNullException: Value cannot be null.\nParameter name: values"
              "|NullReferenceException: mesh is null|NullReferenceException: renderer is null|"
              "|NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: GetRef",
              Call("Released"));
}
} // namespace
