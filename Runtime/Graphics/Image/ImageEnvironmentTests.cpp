// The image tests' start-up: the engine's truncating float-to-half tables, which the pixel writer,
// the BC6H half output and the bilinear half rows use, are filled by a runtime initialisation entry
// in the player; tests fill them once here.

#include "Runtime/Utilities/HalfConversion.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

namespace
{
class ImageTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { InitializeHalfConversionTables(); }
};

ZANTH_TEST_ENVIRONMENT(ImageTestEnvironment);
}
