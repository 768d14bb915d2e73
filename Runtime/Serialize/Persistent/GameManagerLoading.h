#pragma once
// The two start-up stages that fill the global manager table (GameManager.h) from the data folder's
// "globalgamemanagers" and "globalgamemanagers.assets", through the persistent object manager.
// Main thread, during start-up.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class Object;

// The first start-up stage: the managers of slots 0, 1, 10, 6, 11 and 19 from the managers file.
// The empty text on success, else the failure text naming the first slot that could not be filled.
std::string LoadGlobalGameManagers(const char* managersFile);
// The second start-up stage: every slot below 24 whose bit is set in the mask and whose class is
// registered (an object of another class leaves its slot empty), then the PreloadData at local id 1
// of the assets file and the assets it lists, then the whole assets file. The empty text on success.
std::string LoadRemainingGlobalGameManagers(const char* managersFile, const char* assetsFile, uint32_t slotMask);

// After the second stage: each listed slot that it left empty and whose class is registered gets a
// new manager of the slot's class at its reset values (made, reset and woken as code makes an
// object), with one warning naming the class. The modules' callers take their manager as given; a
// game folder without one runs as if it held the manager unchanged from its reset.
void ProduceAbsentGlobalManagers(const int* slots, int slotCount);

// How the second stage reads a PreloadData's assets: the class lives above this loader and installs
// it with its factory. Until then a PreloadData lists no assets.
typedef void (*PreloadDataAssetsFunction)(const Object& preloadData, dynamic_array<int32_t>& assets);
void SetPreloadDataAssetsFunction(PreloadDataAssetsFunction function);

// The texts the loaders return; the player shell prints them inside its start-up messages.
extern const char* const kFailedToLoadGlobalManagerFormat;
extern const char* const kPreloadDataMissingMessage;
extern const char* const kLoadingGameManagerAssetsFailedMessage;
extern const char* const kAbsentGlobalManagerFormat;
