// The image-filter lists and the chain's passes on the null device, with native filters that record
// what they read and write, and the temporaries from the real pool under a current camera.
#include "Runtime/Camera/Rendering/ImageFilters.h"

#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace CameraTestFixtures;

struct FilterCall
{
    Object* filter;
    RenderTexture* source;
    RenderTexture* destination;
    bool stepSet;
};

std::vector<FilterCall>& FilterCalls()
{
    static std::vector<FilterCall> calls;
    return calls;
}

void RecordFilter(Object* filter, Object* source, Object* destination)
{
    FilterCalls().push_back(FilterCall{filter, static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(destination),
                                       GetImageEffectStepState().step});
}

Object*& FilterToDestroy()
{
    static Object* object = nullptr;
    return object;
}

void DestroyingFilter(Object* filter, Object* source, Object* destination)
{
    RecordFilter(filter, source, destination);
    if (FilterToDestroy() != nullptr)
        DestroyObjectNow(FilterToDestroy());
    FilterToDestroy() = nullptr;
}

class ImageFiltersTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->npotRenderTextureSupport = 2;
        m_SavedTextureCaps = GetTextureDeviceCaps();
        for (int format : {device.GetDefaultRTFormat(), device.GetDefaultHDRRTFormat()})
        {
            GetGraphicsCaps()->supportsRenderTextureFormat[format] = 1;
            GetTextureDeviceCaps().supportsRenderTextureFormat[format] = 1;
        }
        SetGfxDevice(&device);
        CreateTempRenderTexturePool();
        screen.width = 64;
        screen.height = 32;
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        FilterCalls().clear();
    }
    void TearDown() override
    {
        GetCameraManager()->SetCurrentCamera(nullptr);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        SetGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
        CameraTest::TearDown();
    }
    // A loose object standing for a filter's behaviour.
    Object* NewFilterObject() { return NewLooseCamera(); }
    // A component of the camera's game object at the next index.
    Object* NewFilterComponent()
    {
        Camera* component = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        camera->GetGameObject()->AppendComponentPair(*component);
        return component;
    }
    int InUse() const { return GetTempRenderTexturePool()->GetInUseCount(); }

    DrawRecordingDevice device;
    ShaderPassContext context{false};
    Camera* camera = nullptr;

private:
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
};

TEST_F(ImageFiltersTest, FiltersRunInComponentOrderAndAReAddTakesItsNewFlagsAndPlace)
{
    ImageFilters& filters = camera->GetImageFilters();
    Object* one = NewFilterComponent();
    Object* two = NewFilterComponent();
    Object* three = NewFilterComponent();
    ASSERT_EQ(4, camera->GetGameObject()->GetComponentIndex(static_cast<Component*>(three)));
    filters.AddImageFilter(ImageFilter{three, &RecordFilter, false, false});
    filters.AddImageFilter(ImageFilter{one, &RecordFilter, false, false});
    // A second filter at the position of an earlier one runs after it.
    filters.AddImageFilter(ImageFilter{one, &DestroyingFilter, false, false});
    filters.AddImageFilter(ImageFilter{two, &RecordFilter, false, false});
    filters.RenderFilterPass(context, nullptr, false, false, false, false);
    std::vector<Object*> order;
    for (const FilterCall& call : FilterCalls())
        order.push_back(call.filter);
    EXPECT_EQ((std::vector<Object*>{one, one, two, three}), order);

    // Re-added with other flags: one filter, now in the after-opaque list.
    filters.AddImageFilter(ImageFilter{two, &RecordFilter, true, true});
    ASSERT_EQ(1u, filters.GetAfterOpaqueFilters().size());
    EXPECT_TRUE(filters.GetAfterOpaqueFilters()[0].transformsToLDR);
    EXPECT_EQ(3u, filters.GetFinalFilters().size());
    filters.RemoveImageFilter(ImageFilter{two, &RecordFilter, false, false});
    EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty());
}

TEST_F(ImageFiltersTest, ChainsOfOneToFourFiltersPingPongThroughTheTemporaries)
{
    // Reads and writes per chain length: T1 the first temporary, A the one the chain took, D the
    // final target (the back buffer).
    const std::vector<std::string> expected[] = {
        {"T1>D"},
        {"T1>A", "A>D"},
        {"T1>A", "A>T1", "T1>D"},
        {"T1>A", "A>T1", "T1>A", "A>D"},
    };
    for (int length = 1; length <= 4; ++length)
    {
        ImageFilters& filters = camera->GetImageFilters();
        std::vector<Object*> objects;
        for (int i = 0; i < length; ++i)
        {
            objects.push_back(NewFilterObject());
            filters.AddImageFilter(ImageFilter{objects.back(), &RecordFilter, false, false});
        }
        FilterCalls().clear();
        const int createdBefore = GetTempRenderTexturePool()->GetCreatedCount();
        filters.Prepare(false, false, 1);
        RenderTexture* first = filters.GetFirstTemporary();
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, filters.GetSecondTemporary());
        EXPECT_STREQ("ImageEffects Temp", first->GetName());
        EXPECT_EQ(64, first->GetDataWidth());
        EXPECT_EQ(32, first->GetDataHeight());
        EXPECT_NE(0, first->GetDepthFormat());
        EXPECT_EQ(0, filters.GetSecondTemporary()->GetDepthFormat());
        EXPECT_EQ(2, InUse());

        filters.RenderFilterPass(context, nullptr, false, false, false, false);
        std::map<RenderTexture*, std::string> names = {{first, "T1"}, {nullptr, "D"}};
        std::vector<std::string> seen;
        for (const FilterCall& call : FilterCalls())
        {
            for (RenderTexture* texture : {call.source, call.destination})
                if (names.count(texture) == 0)
                    names[texture] = "A";
            seen.push_back(names[call.source] + ">" + names[call.destination]);
            EXPECT_TRUE(call.stepSet);
        }
        EXPECT_EQ(expected[length - 1], seen) << length << " filters";
        // One extra temporary at most, and everything back in the pool.
        EXPECT_LE(GetTempRenderTexturePool()->GetCreatedCount() - createdBefore, 3);
        EXPECT_EQ(0, InUse()) << length << " filters";
        EXPECT_EQ(nullptr, filters.GetFirstTemporary());
        EXPECT_EQ(nullptr, filters.GetSecondTemporary());
        EXPECT_FALSE(GetImageEffectStepState().step);
        EXPECT_EQ(nullptr, GetImageEffectStepState().chainSource);
        for (Object* object : objects)
            filters.RemoveImageFilter(ImageFilter{object, &RecordFilter, false, false});
    }
}

TEST_F(ImageFiltersTest, AnHdrChainTurnsLdrAtTheMarkedFilterAndReturnsEveryTemporary)
{
    const int hdrFormat = device.GetDefaultHDRRTFormat();
    const int ldrFormat = device.GetDefaultRTFormat();
    ASSERT_NE(hdrFormat, ldrFormat);
    ImageFilters& filters = camera->GetImageFilters();
    Object* a = NewFilterObject();
    Object* b = NewFilterObject();
    Object* c = NewFilterObject();
    filters.AddImageFilter(ImageFilter{a, &RecordFilter, false, false});
    filters.AddImageFilter(ImageFilter{b, &RecordFilter, true, false});
    filters.AddImageFilter(ImageFilter{c, &RecordFilter, false, false});
    filters.Prepare(false, true, 1);
    RenderTexture* first = filters.GetFirstTemporary();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(hdrFormat, first->GetColorFormat());
    filters.RenderFilterPass(context, nullptr, false, false, false, true);
    ASSERT_EQ(3u, FilterCalls().size());
    const FilterCall& afterA = FilterCalls()[0];
    const FilterCall& afterB = FilterCalls()[1];
    const FilterCall& afterC = FilterCalls()[2];
    EXPECT_EQ(first, afterA.source);
    // A: an HDR temporary; B writes an LDR one that replaced the first temporary.
    EXPECT_EQ(afterA.destination, afterB.source);
    EXPECT_NE(first, afterB.destination);
    EXPECT_EQ(afterB.destination, afterC.source);
    EXPECT_EQ(nullptr, afterC.destination);
    EXPECT_EQ(0, InUse());
    EXPECT_EQ(nullptr, filters.GetFirstTemporary());
    EXPECT_EQ(nullptr, filters.GetSecondTemporary());
}

TEST_F(ImageFiltersTest, AfterOpaqueFiltersWriteTheSecondTemporaryWhenFinalFiltersFollow)
{
    ImageFilters& filters = camera->GetImageFilters();
    Object* opaque = NewFilterObject();
    Object* final = NewFilterObject();
    filters.AddImageFilter(ImageFilter{opaque, &RecordFilter, true, true});
    filters.AddImageFilter(ImageFilter{final, &RecordFilter, false, false});
    filters.Prepare(false, true, 1);
    RenderTexture* first = filters.GetFirstTemporary();
    RenderTexture* second = filters.GetSecondTemporary();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // An after-opaque filter that turns LDR makes the second temporary LDR.
    EXPECT_EQ(device.GetDefaultRTFormat(), second->GetColorFormat());
    filters.RenderFilterPass(context, nullptr, false, true, false, true);
    EXPECT_EQ(second, filters.GetLastTarget());
    EXPECT_EQ(second, filters.GetTargetAfterOpaque(false, false));
    filters.RenderFilterPass(context, nullptr, false, false, false, true);
    ASSERT_EQ(2u, FilterCalls().size());
    EXPECT_EQ(first, FilterCalls()[0].source);
    EXPECT_EQ(second, FilterCalls()[0].destination);
    EXPECT_EQ(second, FilterCalls()[1].source);
    EXPECT_EQ(nullptr, FilterCalls()[1].destination);
    EXPECT_EQ(0, InUse());
}

// A camera that draws straight into the back buffer (it clears nothing) with final filters only:
// the after-opaque pass leaves it on the back buffer, so that the final pass grabs the picture into
// the chain's source instead of finding the camera in a temporary that holds only what came after.
TEST_F(ImageFiltersTest, WithoutAfterOpaqueFiltersACameraOnTheBackBufferStaysThereForTheFinalGrab)
{
    Object* final = NewFilterObject();
    camera->AddImageFilter(ImageFilter{final, &RecordFilter, false, false});
    camera->SetClearFlags(4);
    ASSERT_FALSE(camera->CalculateNeedsIntermediateTarget());
    camera->GetImageFilters().Prepare(false, false, 1);
    RenderTexture* first = camera->GetImageFilters().GetFirstTemporary();
    ASSERT_NE(nullptr, first);
    camera->SetCurrentTargetTexture(nullptr);
    // The passes run on the global pass context, as the player's frames do.
    const bool ownsContext = GetDefaultShaderPassContext() == nullptr;
    if (ownsContext)
        CreateShaderPassContext(false);
    camera->RenderImageEffects(nullptr, true);
    EXPECT_EQ(nullptr, camera->GetCurrentTargetTexture()) << "the camera goes on drawing into the back buffer";
    camera->RenderImageEffects(nullptr, false);
    if (ownsContext)
        DestroyShaderPassContext();
    ASSERT_EQ(1u, FilterCalls().size());
    EXPECT_EQ(first, FilterCalls()[0].source) << "the grabbed picture";
    EXPECT_EQ(nullptr, FilterCalls()[0].destination);
    EXPECT_EQ(0, InUse());
}

// A camera whose filters are gone and whose temporaries went back skips the pass, so the target
// the last filtered pass wrote stays the one a render into the last effect target takes; a camera
// with temporaries but no filters still runs it and hands them back.
TEST_F(ImageFiltersTest, ACameraWithoutFiltersOrTemporariesKeepsTheTargetItsLastFilteredPassWrote)
{
    ImageFilters& filters = camera->GetImageFilters();
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    target->SetWidth(64);
    target->SetHeight(32);
    const bool ownsContext = GetDefaultShaderPassContext() == nullptr;
    if (ownsContext)
        CreateShaderPassContext(false);

    Object* final = NewFilterObject();
    camera->AddImageFilter(ImageFilter{final, &RecordFilter, false, false});
    filters.Prepare(false, false, 1);
    camera->RenderImageEffects(target, false);
    ASSERT_EQ(1u, FilterCalls().size());
    EXPECT_EQ(target, FilterCalls()[0].destination);
    EXPECT_EQ(target, filters.GetLastTarget());
    EXPECT_EQ(0, InUse());

    camera->RemoveImageFilter(ImageFilter{final, &RecordFilter, false, false});
    ASSERT_TRUE(filters.IsEmpty());
    ASSERT_EQ(nullptr, filters.GetFirstTemporary());
    ASSERT_EQ(nullptr, filters.GetSecondTemporary());
    for (const bool afterOpaque : {true, false})
    {
        camera->RenderImageEffects(nullptr, afterOpaque);
        EXPECT_EQ(target, filters.GetLastTarget()) << "after opaque " << afterOpaque;
    }

    // Temporaries of a forced preparation: the pass runs, writes no filter's target and returns them.
    filters.Prepare(true, false, 1);
    ASSERT_EQ(2, InUse());
    camera->RenderImageEffects(nullptr, false);
    EXPECT_EQ(0, InUse());
    EXPECT_EQ(nullptr, filters.GetFirstTemporary());
    EXPECT_EQ(nullptr, filters.GetLastTarget()) << "what was active during the pass: the back buffer";
    EXPECT_EQ(1u, FilterCalls().size());

    if (ownsContext)
        DestroyShaderPassContext();
    DestroyObjectNow(target);
}

TEST_F(ImageFiltersTest, AFilterDestroyedByAnEarlierCallbackIsSkipped)
{
    ImageFilters& filters = camera->GetImageFilters();
    Object* first = NewFilterObject();
    Object* doomed = Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    Object* last = NewFilterObject();
    filters.AddImageFilter(ImageFilter{first, &DestroyingFilter, false, false});
    filters.AddImageFilter(ImageFilter{doomed, &RecordFilter, false, false});
    filters.AddImageFilter(ImageFilter{last, &RecordFilter, false, false});
    FilterToDestroy() = doomed;
    filters.RenderFilterPass(context, nullptr, false, false, false, false);
    std::vector<Object*> order;
    for (const FilterCall& call : FilterCalls())
        order.push_back(call.filter);
    EXPECT_EQ((std::vector<Object*>{first, last}), order);
    filters.RemoveImageFilter(ImageFilter{doomed, &RecordFilter, false, false});
}

// The error is logged once per process: the checks run in a child.
TEST_F(ImageFiltersTest, WithoutNonPowerOfTwoRenderTexturesTheErrorIsLoggedOnceAndNothingRuns)
{
    GetGraphicsCaps()->npotRenderTextureSupport = 0;
    ImageFilters& filters = camera->GetImageFilters();
    Object* filter = NewFilterObject();
    filters.AddImageFilter(ImageFilter{filter, &RecordFilter, false, false});
    RunChecksInChildProcess([&] {
        LogCapture log;
        filters.Prepare(false, false, 1);
        filters.Prepare(false, false, 1);
        filters.RenderFilterPass(context, nullptr, false, false, false, false);
        EXPECT_EQ(1, log.Count("can't use image filters (npot-RT are not supported or RT are disabled completely)"));
        EXPECT_EQ(nullptr, filters.GetFirstTemporary());
        EXPECT_TRUE(FilterCalls().empty());
        EXPECT_EQ(0, InUse());
    });
}

TEST_F(ImageFiltersTest, EmptyListsTakeNothingUnlessForced)
{
    ImageFilters& filters = camera->GetImageFilters();
    filters.Prepare(false, false, 1);
    EXPECT_EQ(nullptr, filters.GetFirstTemporary());
    EXPECT_EQ(0, InUse());
    filters.Prepare(true, false, 1);
    EXPECT_NE(nullptr, filters.GetFirstTemporary());
    EXPECT_EQ(2, InUse());
}
} // namespace
