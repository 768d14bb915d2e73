#pragma once
// What the bundle reload fuzzer and its seed writer agree on: byte 0 picks the rounds' ways (bit 0
// set: the first round loads every asset at once, else one name at a time; bit 1 the same for the
// second round; bit 2 set: the second bundle comes from memory, else from its file); the bytes
// after it are the bundle's one serialized file, stored as the archive node named below, whose
// objects the persistent manager knows under the path below.

#include <cstdint>

inline constexpr const char kAssetBundleReloadFuzzNodeName[] = "CAB-reload";
inline constexpr const char kAssetBundleReloadFuzzFilePath[] = "archive:/CAB-reload/CAB-reload";
inline constexpr uint8_t kAssetBundleReloadFuzzFirstAllAtOnce = 1;
inline constexpr uint8_t kAssetBundleReloadFuzzSecondAllAtOnce = 2;
inline constexpr uint8_t kAssetBundleReloadFuzzSecondFromMemory = 4;
inline constexpr uint8_t kAssetBundleReloadFuzzWayCount = 8;
