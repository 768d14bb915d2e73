#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class PluginInterfaceRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePluginInterfaceRegistry();
        GetEngineCallbackLists().graphicsDeviceEvent.Clear();
    }
    void TearDown() override
    {
        GetEngineCallbackLists().graphicsDeviceEvent.Clear();
        DestroyPluginInterfaceRegistry();
        SetPluginDeviceEventRenderer(4);
    }
};

TEST_F(PluginInterfaceRegistryTest, IdentifiersMatchInBothHalvesAndTheFirstRegistrationIsKept)
{
    PluginInterfaceRegistry* table = GetPluginInterfaceTable();
    ASSERT_NE(nullptr, table->GetInterface);
    int first = 0;
    int second = 0;
    int third = 0;
    const PluginInterfaceGUID a = {5, 7};
    const PluginInterfaceGUID sameFirstHalf = {5, 8};
    const PluginInterfaceGUID smaller = {1, 0xFFFFFFFFFFFFFFFFull};
    EXPECT_EQ(nullptr, table->GetInterface(&a)); // empty registry
    table->RegisterInterface(&a, &first);
    table->RegisterInterface(&smaller, &third);
    EXPECT_EQ(nullptr, table->GetInterface(&sameFirstHalf));
    table->RegisterInterface(&sameFirstHalf, &second);
    table->RegisterInterface(&a, &second); // already registered: the first pointer stays
    EXPECT_EQ(&first, table->GetInterface(&a));
    EXPECT_EQ(&second, table->GetInterface(&sameFirstHalf));
    EXPECT_EQ(&third, table->GetInterface(&smaller));
    const PluginInterfaceGUID absent = {6, 0};
    EXPECT_EQ(nullptr, table->GetInterface(&absent));
    EXPECT_EQ(nullptr, table->GetInterface(nullptr));
}

TEST(PluginInterfaceGUIDOrder, FirstHalfDecidesThenTheSecond)
{
    const struct
    {
        PluginInterfaceGUID a, b;
        bool less;
    } cases[] = {
        {{1, 0xFFFFFFFFFFFFFFFFull}, {5, 0}, true},
        {{5, 0}, {1, 0xFFFFFFFFFFFFFFFFull}, false},
        {{5, 7}, {5, 8}, true},
        {{5, 8}, {5, 7}, false},
        {{5, 7}, {5, 7}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.less, c.a < c.b) << c.a.first << "," << c.a.second << " < " << c.b.first << "," << c.b.second;
}

TEST_F(PluginInterfaceRegistryTest, GraphicsInterfaceIsRegisteredOnceWithItsRenderer)
{
    RegisterGraphicsPluginInterface();
    PluginInterfaceRegistry* table = GetPluginInterfaceTable();
    const PluginInterfaceGUID guid = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
    auto* graphics = static_cast<GraphicsPluginInterface*>(table->GetInterface(&guid));
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(4, graphics->GetRenderer());
    SetPluginDeviceEventRenderer(17);
    EXPECT_EQ(17, graphics->GetRenderer());

    GraphicsPluginInterface impostor = {};
    table->RegisterInterface(&guid, &impostor);
    EXPECT_EQ(graphics, table->GetInterface(&guid));
}

std::vector<int> g_DeviceEvents;
void FirstDeviceEventCallback(int eventType)
{
    g_DeviceEvents.push_back(100 + eventType);
}
void SecondDeviceEventCallback(int eventType)
{
    g_DeviceEvents.push_back(200 + eventType);
}

TEST_F(PluginInterfaceRegistryTest, UnregisteringTheFirstCallbackLeavesTheSecondAtTheFront)
{
    RegisterGraphicsPluginInterface();
    const PluginInterfaceGUID guid = kGraphicsPluginInterfaceGUID;
    auto* graphics = static_cast<GraphicsPluginInterface*>(GetPluginInterfaceTable()->GetInterface(&guid));
    ASSERT_NE(nullptr, graphics);
    graphics->RegisterDeviceEventCallback(&FirstDeviceEventCallback);
    graphics->RegisterDeviceEventCallback(&SecondDeviceEventCallback);
    graphics->RegisterDeviceEventCallback(&FirstDeviceEventCallback);
    g_DeviceEvents.clear();
    GetEngineCallbackLists().graphicsDeviceEvent.Invoke(1);
    EXPECT_EQ((std::vector<int>{101, 201, 101}), g_DeviceEvents);

    graphics->UnregisterDeviceEventCallback(&FirstDeviceEventCallback); // only the first match
    g_DeviceEvents.clear();
    GetEngineCallbackLists().graphicsDeviceEvent.Invoke(2);
    EXPECT_EQ((std::vector<int>{202, 102}), g_DeviceEvents);
    EXPECT_EQ(2u, GetEngineCallbackLists().graphicsDeviceEvent.GetCount());
}

TEST_F(PluginInterfaceRegistryTest, NullCallbackIsStoredAndSkippedByDispatch)
{
    // Run in a child: dispatching to a stored null entry would end the process.
    ChildProcessResult result = RunInChildProcess([] {
        CreatePluginInterfaceRegistry();
        RegisterGraphicsPluginInterface();
        const PluginInterfaceGUID guid = kGraphicsPluginInterfaceGUID;
        auto* graphics = static_cast<GraphicsPluginInterface*>(GetPluginInterfaceTable()->GetInterface(&guid));
        graphics->RegisterDeviceEventCallback(nullptr);
        graphics->RegisterDeviceEventCallback(&SecondDeviceEventCallback);
        g_DeviceEvents.clear();
        GetEngineCallbackLists().graphicsDeviceEvent.Invoke(3);
        printf("%u", GetEngineCallbackLists().graphicsDeviceEvent.GetCount());
        for (int event : g_DeviceEvents)
            printf(" %d", event);
        // A null entry (flag set, no user data) is what unregistering null removes.
        graphics->UnregisterDeviceEventCallback(nullptr);
        printf(" %u", GetEngineCallbackLists().graphicsDeviceEvent.GetCount());
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_EQ("2 203 1", result.standardOutput);
}

TEST_F(PluginInterfaceRegistryTest, InstancingMirrorFollowsTheFinalisedCaps)
{
    RegisterCapsFlagCallback();
    GraphicsCaps& global = *GetGraphicsCaps();
    const bool saved = global.hasInstancing;
    global.hasInstancing = true;
    FinalizeGraphicsCaps(global, 0);
    EXPECT_TRUE(SupportsInstancingMirror());
    global.hasInstancing = false;
    FinalizeGraphicsCaps(global, 0);
    EXPECT_FALSE(SupportsInstancingMirror());
    UnregisterCapsFlagCallback();
    global.hasInstancing = true;
    FinalizeGraphicsCaps(global, 0);
    EXPECT_FALSE(SupportsInstancingMirror()); // no longer mirrored
    global.hasInstancing = saved;
}

void OtherCapsCallback() {}

// The clean-up takes out only its own entry; the ones registered after it move down one place.
TEST_F(PluginInterfaceRegistryTest, TheCapsFlagCallbacksCleanUpRemovesOnlyItsEntry)
{
    CallbackList<>& list = GetEngineCallbackLists().graphicsCapsReady;
    const uint32_t before = list.GetCount();
    RegisterCapsFlagCallback();
    list.Register(&OtherCapsCallback);
    EXPECT_EQ(before + 2, list.GetCount());
    UnregisterCapsFlagCallback();
    EXPECT_EQ(before + 1, list.GetCount());
    EXPECT_TRUE(list.IsRegistered(&OtherCapsCallback));
    UnregisterCapsFlagCallback();
    EXPECT_EQ(before + 1, list.GetCount());
    list.Unregister(&OtherCapsCallback);
    EXPECT_EQ(before, list.GetCount());
}
Material* g_EvaluatedSkybox = nullptr;
int EvaluateTestEnvironment(Material* skybox, float coefficients[27])
{
    g_EvaluatedSkybox = skybox;
    for (int i = 0; i < 27; ++i)
        coefficients[i] += static_cast<float>(i + 1); // adds, so stale values would show
    return 7;
}

TEST(EnvironmentSH, CoefficientsAreZeroedAndFilledOnlyWithASkyboxAndAnEvaluation)
{
    float coefficients[27];
    for (float& c : coefficients)
        c = 5.0f;
    Material* skybox = reinterpret_cast<Material*>(&coefficients[0]); // only passed through
    g_EvaluatedSkybox = nullptr;
    EXPECT_EQ(0, ComputeEnvironmentSH(skybox, coefficients)); // no evaluation installed
    for (float c : coefficients)
        EXPECT_EQ(0.0f, c);

    SetEnvironmentLightingEvaluator(&EvaluateTestEnvironment);
    for (float& c : coefficients)
        c = 5.0f;
    EXPECT_EQ(0, ComputeEnvironmentSH(nullptr, coefficients));
    EXPECT_EQ(nullptr, g_EvaluatedSkybox);
    for (float c : coefficients)
        EXPECT_EQ(0.0f, c);

    EXPECT_EQ(7, ComputeEnvironmentSH(skybox, coefficients));
    EXPECT_EQ(skybox, g_EvaluatedSkybox);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(static_cast<float>(i + 1), coefficients[i]) << i;
    SetEnvironmentLightingEvaluator(nullptr);
}

TEST(EnvironmentSH, ZeroingWritesTwentySevenCoefficientsAndNoMore)
{
    float coefficients[28];
    for (float& c : coefficients)
        c = 5.0f;
    EXPECT_EQ(0, ComputeEnvironmentSH(nullptr, coefficients));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(0.0f, coefficients[i]) << i;
    EXPECT_EQ(5.0f, coefficients[27]);
}
} // namespace
