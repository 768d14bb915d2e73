#include "Runtime/Web/Services/Analytics/ApplicationEvents.h"

#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The event's version-0 text with a fixed time stamp: {"type":name, members...}.
std::string Serialize(CloudEvent& event)
{
    event.SetTimestamp(1700000000123ull);
    QueuedCloudEvent* record = QueuedCloudEvent::Create(std::string(), 0);
    event.SerializeInto(*record, 0, nullptr);
    std::string text = record->text;
    record->Release();
    return text;
}

std::string Members(CloudEvent& event, const std::string& members)
{
    return "{\"type\":\"" + event.GetName() + "\",\"ts\":1700000000123" + members + "}";
}

TEST(ApplicationEvents, NamesAndFlagsFollowTheirTable)
{
    AppStartEvent start;
    AppStopEvent stop;
    AppRunningEvent running(1, 0, 0, 0);
    AppInstallEvent install;
    AppUpdateEvent update;
    DeviceInfoEvent shortForm("ad", true);
    const struct
    {
        CloudEvent* event;
        const char* name;
        uint32_t flags;
    } cases[] = {{&start, "appStart", 1},     {&stop, "appStop", 1},     {&running, "appRunning", 0},
                 {&install, "appInstall", 1}, {&update, "appUpdate", 1}, {&shortForm, "deviceInfo", 2}};
    for (const auto& entry : cases)
    {
        EXPECT_EQ(entry.name, entry.event->GetName());
        EXPECT_EQ(entry.flags, entry.event->GetFlags()) << entry.name;
    }
    // Start and stop write what the bare base writes.
    EXPECT_EQ(Members(start, ""), Serialize(start));
    EXPECT_EQ(Members(stop, ""), Serialize(stop));
}

TEST(ApplicationEvents, AppRunningWritesZeroDurationsOnlyWhenSetAndKeepsSigns)
{
    AppRunningEvent bare(3, 0, 0, 0);
    EXPECT_EQ(Members(bare, ",\"duration\":3,\"local_time_offset\":0"), Serialize(bare));

    AppRunningEvent full(4000000000u, 2, 5, 7);
    full.localTimeOffset = -3600000;
    EXPECT_EQ(Members(full, ",\"duration\":4000000000,\"focus_duration\":2,\"play_duration\":5,\"user_duration\":7,"
                            "\"local_time_offset\":-3600000"),
              Serialize(full));
    AppRunningEvent onlyPlay(1, 0, 9, 0);
    EXPECT_EQ(Members(onlyPlay, ",\"duration\":1,\"play_duration\":9,\"local_time_offset\":0"), Serialize(onlyPlay));
}

TEST(ApplicationEvents, InstallAndUpdateWriteOnlyTheVersionsThatAreSet)
{
    AppInstallEvent install;
    install.zanthVersion = "5.5.2f1";
    install.appVersion = "1.0";
    EXPECT_EQ(Members(install, ",\"zanth_ver\":\"5.5.2f1\",\"app_ver\":\"1.0\""), Serialize(install));
    AppUpdateEvent update;
    EXPECT_EQ(Members(update, ""), Serialize(update));
    update.appVersion = "1.1";
    EXPECT_EQ(Members(update, ",\"app_ver\":\"1.1\""), Serialize(update));
}

TEST(DeviceInfoEventTests, TheHashIsSpookyOverTheFormattedIdentifyingValues)
{
    const std::string text = "Linux 6.11.0u5.5.2f110vrmodel";
    uint64_t first = 0x12345678, second = 0x12345678;
    SpookyHash128(text.data(), text.size(), first, second);
    EXPECT_EQ(static_cast<uint32_t>(first),
              DeviceInfoEvent::ComputeDeviceInfoHash("Linux 6.1", "1.0", "u5.5.2f1", true, false, "vr", "model"));
    EXPECT_NE(DeviceInfoEvent::ComputeDeviceInfoHash("Linux 6.1", "1.0", "e", false, false, "", ""),
              DeviceInfoEvent::ComputeDeviceInfoHash("Linux 6.1", "1.1", "e", false, false, "", ""));

    DeviceInfoEvent one, two;
    EXPECT_EQ(one.deviceInfoHash, two.deviceInfoHash);
    EXPECT_EQ(DeviceInfoEvent::ComputeDeviceInfoHash(one.osVersion, one.appVersion, one.engineVersion,
                                                     one.rootedJailbroken, one.debugBuild, one.vrDeviceName,
                                                     one.vrDeviceModel),
              one.deviceInfoHash);
}

TEST(DeviceInfoEventTests, TheFullFormWritesEveryMemberInOrder)
{
    DeviceInfoEvent event("", false);
    event.osVersion = "Linux 6.1";
    event.appVersion = "1.0";
    event.engineVersion = "5.5.2f1";
    event.rootedJailbroken = false;
    event.debugBuild = true;
    event.deviceInfoHash = 0xDEADBEEF;
    event.make = "LinuxPlayer";
    event.model = "PC";
    event.cpu = "Intel";
    event.cpuCount = 8;
    event.cpuFreq = 2400;
    event.ram = 16000;
    event.vram = 256;
    event.screen = "1024 x 768";
    event.dpi = 96;
    event.platformId = 13;
    event.lang = "en";
    event.sensors = 0;
    event.flags = 0x1F;
    event.deviceId = "dev";
    event.appName = "Co.Game";
    event.appInstallMode = "";
    event.appInstallStore = "";
    event.appBuildVersion = "b1";
    event.gfxName = "llvmpipe";
    event.gfxVendor = "Mesa";
    event.gfxVersion = "OpenGL 4.5";
    event.gfxDriver = "";
    event.gfxShader = 50;
    event.gfxApi = static_cast<uint32_t>(-1);
    event.gfxTex = 7;
    event.gfxRt = 9;
    event.gfxFlags = 3;
    const std::string tail =
        ",\"device_info_hash\":3735928559,\"make\":\"LinuxPlayer\",\"model\":\"PC\",\"cpu\":\"Intel\",\"cpu_count\":8,"
        "\"cpu_freq\":2400,\"ram\":16000,\"vram\":256,\"screen\":\"1024 x 768\",\"dpi\":96,\"platformid\":13,"
        "\"lang\":\"en\",\"sensors\":0,\"flags\":31,\"deviceid\":\"dev\",\"app_name\":\"Co.Game\","
        "\"app_install_mode\":\"\",\"app_install_store\":\"\",\"app_build_ver\":\"b1\",\"gfx_name\":\"llvmpipe\","
        "\"gfx_vendor\":\"Mesa\",\"gfx_ver\":\"OpenGL 4.5\",\"gfx_driver\":\"\",\"gfx_shader\":50,"
        "\"gfx_api\":4294967295,\"gfx_tex\":7,\"gfx_rt\":9,\"gfx_flags\":3";
    const std::string head = ",\"os_ver\":\"Linux 6.1\",\"app_ver\":\"1.0\",\"engine_ver\":\"5.5.2f1\","
                             "\"rooted_jailbroken\":false,\"debug_build\":true";
    EXPECT_EQ(Members(event, head + tail), Serialize(event));

    event.vrDeviceName = "Rig";
    event.vrDeviceModel = "R1";
    event.vrDevices = {"a", "b"};
    EXPECT_EQ(Members(event, head + ",\"vr_device_name\":\"Rig\",\"vr_device_model\":\"R1\",\"vr_devices\":[\"a\",\"b\"]" +
                                 tail),
              Serialize(event));
}

TEST(DeviceInfoEventTests, TheShortFormWritesOnlyTheAdvertisingMembers)
{
    DeviceInfoEvent event("ads-1", true);
    EXPECT_EQ(0u, event.deviceInfoHash);
    event.osVersion = "ignored";
    EXPECT_EQ(Members(event, ",\"adsid\":\"ads-1\",\"ads_tracking\":true"), Serialize(event));
}

TEST(DeviceInfoEventTests, TheChangeRecordSendsOnlyWhenTheIdentifyingValuesChange)
{
    DeviceInfoChangeRecord record;
    DeviceInfoEvent first;
    // A first check of a run against a different stored hash collects the details.
    const uint32_t hash = record.Update(first, first.deviceInfoHash + 1);
    EXPECT_EQ(first.deviceInfoHash, hash);
    EXPECT_EQ(first.osVersion, record.osVersion);
    EXPECT_FALSE(first.make.empty());

    // Unchanged values keep the stored hash, whatever it is, and collect nothing.
    DeviceInfoEvent second;
    EXPECT_EQ(77u, record.Update(second, 77));
    EXPECT_TRUE(second.make.empty());

    // A change whose hash agrees with the stored one keeps it too.
    DeviceInfoChangeRecord fresh;
    DeviceInfoEvent agreeing;
    EXPECT_EQ(agreeing.deviceInfoHash, fresh.Update(agreeing, agreeing.deviceInfoHash));
    EXPECT_TRUE(agreeing.make.empty());
}
} // namespace
