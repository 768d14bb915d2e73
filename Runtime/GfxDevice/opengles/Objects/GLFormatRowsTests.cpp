#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLFormatRowFlags.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
typedef std::array<uint32_t, 6> FormatRowWords;

FormatRowWords Words(const GLFormatDesc& row)
{
    return {row.internalFormat, row.format, row.type, row.flags, row.swizzleRow, row.blockSize};
}

// A driver of the given version string and GL_MAJOR/MINOR answers with the limits detection needs.
GLDriverRecord FormatDriver(const std::string& version, int major, int minor)
{
    GLDriverRecord driver;
    driver.vendor = "Mesa";
    driver.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    driver.version = version;
    driver.integers = {{GL_MAJOR_VERSION, major},
                       {GL_MINOR_VERSION, minor},
                       {GL_MAX_VERTEX_ATTRIBS, 16},
                       {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32},
                       {GL_MAX_UNIFORM_BUFFER_BINDINGS, 36},
                       {GL_MAX_SAMPLES, 4},
                       {GL_MAX_COLOR_ATTACHMENTS, 8},
                       {GL_MAX_TEXTURE_SIZE, 16384}};
    return driver;
}

// The tables the state cache builds for a driver, through detection as the device does it.
class FormatRowsOnDriver
{
public:
    FormatRowsOnDriver(const GLDriverRecord& driver, int askedLevel) : m_GL(driver)
    {
        GLDetectionOptions options = {};
        options.drmDeviceFolder = "/nonexistent/drm/card";
        level = askedLevel;
        QuietConsole quiet;
        m_Cache.Init(*m_Caps, m_GLCaps, level, options);
    }
    ~FormatRowsOnDriver()
    {
        m_Cache.Destroy();
        SetGLDeviceCaps(nullptr);
    }
    const GLTranslationTables& Tables() const { return m_Cache.GetTranslationTables(); }
    FormatRowWords Row(GLFormatIndex index) const { return Words(Tables().GetFormatRow(index)); }

    int level = 0;

private:
    RecordingGL m_GL;
    std::unique_ptr<GraphicsCaps> m_Caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps m_GLCaps = {};
    GLStateCache m_Cache;
};
} // namespace

// A 4.5 core driver: immutable storage (0x04 in every row), sRGB formats, texture swizzle, packed
// depth-stencil. Every row written out.
TEST(GLFormatRows, CoreDriverRows)
{
    FormatRowsOnDriver driver(FormatDriver("4.5 (Core Profile) Mesa 22.3.6", 4, 5), 12);
    ASSERT_EQ(12, driver.level);
    const FormatRowWords expected[79] = {
        {0, 0, 0, 0, 0, 0},
        {0x8051, 0x1907, 0x1401, 0x04, 3, 3},
        {0x8C41, 0x1907, 0x1401, 0x04, 3, 3},
        {0x8058, 0x1908, 0x1401, 0x04, 4, 4},
        {0x8C43, 0x1908, 0x1401, 0x04, 4, 4},
        {0x8051, 0x1907, 0x1401, 0x04, 5, 3},
        {0x8C41, 0x1907, 0x1401, 0x04, 5, 3},
        {0x8058, 0x1908, 0x1401, 0x04, 6, 4},
        {0x8C43, 0x1908, 0x1401, 0x04, 6, 4},
        {0x8058, 0x1908, 0x1401, 0x04, 8, 4},
        {0x8C41, 0x1908, 0x1401, 0x04, 8, 4},
        {0x8059, 0x1908, 0x8368, 0x04, 4, 4},
        {0x8229, 0x1903, 0x1401, 0x04, 1, 1},
        {0x8229, 0x1903, 0x1401, 0x04, 7, 1},
        {0x822A, 0x1903, 0x1403, 0x04, 7, 2},
        {0x8D62, 0x1907, 0x8363, 0x04, 3, 2},
        {0x8057, 0x1908, 0x8034, 0x04, 4, 2},
        {0x8056, 0x1908, 0x8033, 0x04, 4, 2},
        {0x8056, 0x1908, 0x8033, 0x04, 6, 2},
        {0x822D, 0x1903, 0x140B, 0x44, 1, 2},
        {0x822F, 0x8227, 0x140B, 0x44, 2, 4},
        {0x881A, 0x1908, 0x140B, 0x44, 4, 8},
        {0x822E, 0x1903, 0x1406, 0x24, 1, 4},
        {0x8230, 0x8227, 0x1406, 0x24, 2, 8},
        {0x8815, 0x1907, 0x1406, 0x24, 3, 12},
        {0x8814, 0x1908, 0x1406, 0x24, 4, 16},
        {0x8C3A, 0x1907, 0x8C3B, 0x04, 3, 4},
        {0x8235, 0x8D94, 0x1404, 0x84, 1, 4},
        {0x823B, 0x8228, 0x1404, 0x84, 2, 8},
        {0x8D82, 0x8D99, 0x1404, 0x84, 4, 16},
        {0x81A5, 0x1902, 0x1403, 0x0C, 4, 2},
        {0x88F0, 0x84F9, 0x84FA, 0x1C, 4, 3},
        {0x8D48, 0, 0, 0x14, 4, 1},
        {0x8ED1, 0, 0, 0x04, 4, 0},
        {0x83F0, 0, 0, 0x05, 3, 8},
        {0x8C4C, 0, 0, 0x05, 3, 8},
        {0x83F2, 0, 0, 0x05, 4, 16},
        {0x8C4E, 0, 0, 0x05, 4, 16},
        {0x83F3, 0, 0, 0x05, 4, 16},
        {0x8C4F, 0, 0, 0x05, 4, 16},
        {0x8DBB, 0, 0, 0x05, 1, 8},
        {0x8DBD, 0, 0, 0x05, 2, 16},
        {0x8E8F, 0, 0, 0x05, 3, 16},
        {0x8E8C, 0, 0, 0x05, 4, 16},
        {0x8E8D, 0, 0, 0x05, 4, 16},
        {0x8C01, 0, 0, 0x05, 3, 32},
        {0x8A54, 0, 0, 0x05, 3, 32},
        {0x8C00, 0, 0, 0x05, 3, 32},
        {0x8A55, 0, 0, 0x05, 3, 32},
        {0x8C03, 0, 0, 0x05, 4, 32},
        {0x8A56, 0, 0, 0x05, 4, 32},
        {0x8C02, 0, 0, 0x05, 4, 32},
        {0x8A57, 0, 0, 0x05, 4, 32},
        {0x8C92, 0, 0, 0x05, 3, 8},
        {0x87EE, 0, 0, 0x05, 4, 16},
        {0x9274, 0, 0, 0x07, 3, 16},
        {0x9275, 0, 0, 0x07, 3, 16},
        {0x9274, 0, 0, 0x07, 3, 8},
        {0x9275, 0, 0, 0x07, 3, 8},
        {0x9276, 0, 0, 0x07, 4, 8},
        {0x9277, 0, 0, 0x07, 4, 8},
        {0x9278, 0, 0, 0x07, 4, 16},
        {0x9279, 0, 0, 0x07, 4, 16},
        {0x9270, 0, 0, 0x07, 1, 8},
        {0x9271, 0, 0, 0x07, 1, 8},
        {0x9272, 0, 0, 0x07, 2, 16},
        {0x9273, 0, 0, 0x07, 2, 16},
        {0x93B0, 0, 0, 0x05, 4, 16},
        {0x93D0, 0, 0, 0x05, 4, 16},
        {0x93B2, 0, 0, 0x05, 4, 16},
        {0x93D2, 0, 0, 0x05, 4, 16},
        {0x93B4, 0, 0, 0x05, 4, 16},
        {0x93D4, 0, 0, 0x05, 4, 16},
        {0x93B7, 0, 0, 0x05, 4, 16},
        {0x93D7, 0, 0, 0x05, 4, 16},
        {0x93BB, 0, 0, 0x05, 4, 16},
        {0x93DB, 0, 0, 0x05, 4, 16},
        {0x93BD, 0, 0, 0x05, 4, 16},
        {0x93DD, 0, 0, 0x05, 4, 16},
    };
    for (uint32_t row = 0; row < 79; ++row)
        EXPECT_EQ(expected[row], driver.Row(row)) << "row " << row;
}

// The rows whose words depend on the driver, over the drivers that change them.
TEST(GLFormatRows, DriverDependentRows)
{
    struct RowCase
    {
        GLFormatIndex row;
        FormatRowWords words;
    };
    struct DriverCase
    {
        const char* what;
        std::string version;
        int major, minor, asked, level;
        const char* renderer;
        const char* vendor;
        std::vector<std::string> extensions;
        std::vector<RowCase> rows;
    };
    const DriverCase cases[] = {
        // 3.2 core: BGRA uploads only (swizzle mode 1), no immutable storage without the extension.
        {"core 3.2",
         "3.2 (Core Profile) Mesa",
         3,
         2,
         12,
         5,
         "llvmpipe (LLVM 15.0.6, 256 bits)",
         "Mesa",
         {},
         {{3, {0x8058, 0x1908, 0x1401, 0, 4, 4}},
          {7, {0x8058, 0x80E1, 0x1401, 0, 6, 4}},
          {8, {0x8C43, 0x80E1, 0x1401, 0, 6, 4}},
          {13, {0x1906, 0x1906, 0x1401, 0, 7, 1}},
          {34, {0x83F0, 0, 0, 0x01, 3, 8}},
          {55, {0x9274, 0, 0, 0x03, 3, 16}}}},
        // Early Radeon HD: no swizzle at all; storage stays.
        {"Radeon HD 4850",
         "4.5 (Core Profile)",
         4,
         5,
         12,
         12,
         "AMD Radeon HD 4850",
         "ATI Technologies Inc.",
         {},
         {{7, {0x8058, 0x1908, 0x1401, 0x04, 6, 4}}, {13, {0x1906, 0x1906, 0x1401, 0, 7, 1}}}},
        // ES 2.0 bare: unsized internal formats, no sRGB, OES half floats, ETC1, 16-bit depth only.
        {"ES 2.0 bare",
         "OpenGL ES 2.0 drv",
         2,
         0,
         1,
         1,
         "Mali-400 MP",
         "ARM",
         {},
         {{2, {0x8C40, 0x1907, 0x1401, 0, 3, 3}},
          {4, {0x8C42, 0x1908, 0x1401, 0, 4, 4}},
          {7, {0x1908, 0x1908, 0x1401, 0, 6, 4}},
          {10, {0x8C40, 0x1908, 0x1401, 0, 8, 4}},
          {13, {0x1906, 0x1906, 0x1401, 0, 7, 1}},
          {19, {0x822D, 0x1903, 0x8D61, 0x40, 1, 2}},
          {21, {0x881A, 0x1908, 0x8D61, 0x40, 4, 8}},
          {30, {0x81A5, 0x1902, 0x1403, 0x08, 4, 2}},
          {31, {0x81A5, 0x1902, 0x1403, 0x18, 4, 3}},
          {35, {0x83F0, 0, 0, 0x01, 3, 8}},
          {55, {0x8D64, 0, 0, 0x03, 3, 16}},
          {56, {0x8D64, 0, 0, 0x03, 3, 16}},
          {57, {0x9274, 0, 0, 0x03, 3, 8}}}},
        // ES 2.0 with sRGB formats but unsized: the sRGB enums go to the format column too.
        {"ES 2.0 sRGB, 24-bit depth, BGRA uploads",
         "OpenGL ES 2.0 drv",
         2,
         0,
         1,
         1,
         "Mali-400 MP",
         "ARM",
         {"GL_EXT_sRGB", "GL_NV_sRGB_formats", "GL_OES_depth24", "GL_EXT_texture_format_BGRA8888"},
         {{2, {0x8C40, 0x8C40, 0x1401, 0, 3, 3}},
          {4, {0x8C42, 0x8C42, 0x1401, 0, 4, 4}},
          {6, {0x8C40, 0x8C40, 0x1401, 0, 5, 3}},
          {7, {0x80E1, 0x80E1, 0x1401, 0, 6, 4}},
          {8, {0x8C42, 0x80E1, 0x1401, 0, 6, 4}},
          {31, {0x81A6, 0x1902, 0x1405, 0x18, 4, 3}},
          {35, {0x8C4C, 0, 0, 0x01, 3, 8}}}},
        // ES 2.0 with storage: sized internal formats, 0x04, BGRA8 for the BGRA row; packed depth.
        {"ES 2.0 storage, packed depth, nonlinear depth",
         "OpenGL ES 2.0 drv",
         2,
         0,
         1,
         1,
         "PowerVR SGX 544",
         "Imagination Technologies",
         {"GL_EXT_texture_storage", "GL_APPLE_texture_max_level", "GL_EXT_texture_format_BGRA8888",
          "GL_OES_packed_depth_stencil", "GL_NV_depth_nonlinear"},
         {{2, {0x8C41, 0x1907, 0x1401, 0x04, 3, 3}},
          {3, {0x8058, 0x1908, 0x1401, 0x04, 4, 4}},
          {7, {0x93A1, 0x80E1, 0x1401, 0x04, 6, 4}},
          {13, {0x1906, 0x1906, 0x1401, 0, 7, 1}},
          {30, {0x8E2C, 0x1902, 0x1403, 0x0C, 4, 2}},
          {31, {0x88F0, 0x84F9, 0x84FA, 0x1C, 4, 3}},
          {34, {0x83F0, 0, 0, 0x05, 3, 8}}}},
        // Vivante: the DXT rows drop immutable storage, the others keep it.
        {"Vivante ES 3.0",
         "OpenGL ES 3.0 drv",
         3,
         0,
         2,
         2,
         "Vivante GC2000",
         "Vivante Corporation",
         {},
         {{34, {0x83F0, 0, 0, 0x01, 3, 8}},
          {39, {0x8C4F, 0, 0, 0x01, 4, 16}},
          {40, {0x8DBB, 0, 0, 0x05, 1, 8}},
          {13, {0x8229, 0x1903, 0x1401, 0x04, 7, 1}},
          {19, {0x822D, 0x1903, 0x140B, 0x44, 1, 2}},
          {55, {0x9274, 0, 0, 0x07, 3, 16}}}},
    };
    for (const DriverCase& c : cases)
    {
        GLDriverRecord record = FormatDriver(c.version, c.major, c.minor);
        record.renderer = c.renderer;
        record.vendor = c.vendor;
        record.extensions = c.extensions;
        FormatRowsOnDriver driver(record, c.asked);
        ASSERT_EQ(c.level, driver.level) << c.what;
        for (const RowCase& r : c.rows)
            EXPECT_EQ(r.words, driver.Row(r.row)) << c.what << ", row " << r.row;
    }
}

TEST(GLFormatRows, EngineFormatsFindTheirRowsAndSRGBTwins)
{
    FormatRowsOnDriver driver(FormatDriver("4.5 (Core Profile) Mesa 22.3.6", 4, 5), 12);
    const GLTranslationTables& tables = driver.Tables();
    const GLFormatIndex textureRows[62] = {0,  13, 18, 1,  3,  9,  25, 15, 5,  14, 34, 36, 38, 17, 7,  19,
                                           20, 21, 22, 23, 25, 0,  0,  24, 42, 43, 40, 41, 0,  0,  45, 49,
                                           47, 51, 55, 53, 54, 0,  0,  0,  0,  63, 64, 65, 66, 57, 59, 61,
                                           67, 69, 71, 73, 75, 77, 67, 69, 71, 73, 75, 77, 0,  0};
    // The sRGB row of every row (identity where there is none), written out.
    GLFormatIndex twin[79];
    for (uint32_t i = 0; i < 79; ++i)
        twin[i] = i;
    const GLFormatIndex pairs[23][2] = {{1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {34, 35}, {36, 37}, {38, 39},
                                        {43, 44}, {45, 46}, {47, 48}, {49, 50}, {51, 52}, {55, 56}, {57, 58}, {59, 60},
                                        {61, 62}, {67, 68}, {69, 70}, {71, 72}, {73, 74}, {75, 76}, {77, 78}};
    for (const auto& pair : pairs)
        twin[pair[0]] = pair[1];

    for (int format = 0; format < 62; ++format)
    {
        EXPECT_EQ(textureRows[format], tables.GetTextureFormatRowIndex(format, false)) << format;
        EXPECT_EQ(twin[textureRows[format]], tables.GetTextureFormatRowIndex(format, true)) << format;
        EXPECT_EQ(Words(tables.GetFormatRow(twin[textureRows[format]])), Words(tables.GetTextureFormatRow(format, true)))
            << format;
    }
    // Spot checks of the written-out maps: RGBA32 sRGB, BGRA32 sRGB, ETC2 RGBA8 sRGB, RGBAHalf has no twin.
    EXPECT_EQ(4u, tables.GetTextureFormatRowIndex(4, true));
    EXPECT_EQ(8u, tables.GetTextureFormatRowIndex(14, true));
    EXPECT_EQ(62u, tables.GetTextureFormatRowIndex(47, true));
    EXPECT_EQ(21u, tables.GetTextureFormatRowIndex(17, true));
    EXPECT_EQ(0x8C43u, tables.GetTextureFormatRow(4, true).internalFormat);
    // Twin rows themselves and rows without a twin stay.
    EXPECT_EQ(2u, GLTranslationTables::GetSRGBTwin(2));
    EXPECT_EQ(11u, GLTranslationTables::GetSRGBTwin(11));
    EXPECT_EQ(78u, GLTranslationTables::GetSRGBTwin(78));

    const GLFormatIndex renderRows[23] = {3, 0, 21, 0, 15, 17, 16, 0, 11, 0, 0, 25, 23, 20, 22, 19, 12, 29, 28, 27, 7, 0, 26};
    for (int format = 0; format < 23; ++format)
    {
        EXPECT_EQ(renderRows[format], tables.GetRenderTextureFormatRowIndex(format, false)) << format;
        EXPECT_EQ(twin[renderRows[format]], tables.GetRenderTextureFormatRowIndex(format, true)) << format;
    }
    EXPECT_EQ(4u, tables.GetRenderTextureFormatRowIndex(0, true));
    EXPECT_EQ(8u, tables.GetRenderTextureFormatRowIndex(20, true));
    EXPECT_EQ(30u, tables.GetDepthFormatRowIndex(1));
    EXPECT_EQ(31u, tables.GetDepthFormatRowIndex(2));
}

TEST(GLFormatRows, SamplerLookupsAndSwizzleRows)
{
    const uint32_t mag[3] = {0x2600, 0x2601, 0x2601};
    const uint32_t minMips[3] = {0x2700, 0x2701, 0x2703};
    const uint32_t minNoMips[3] = {0x2600, 0x2601, 0xBEEFBEEF};
    for (int mode = 0; mode < 3; ++mode)
    {
        EXPECT_EQ(mag[mode], GLTranslationTables::GetMagFilter(mode)) << mode;
        EXPECT_EQ(minMips[mode], GLTranslationTables::GetMinFilter(mode, true)) << mode;
        EXPECT_EQ(minNoMips[mode], GLTranslationTables::GetMinFilter(mode, false)) << mode;
    }
    EXPECT_EQ(0x2901u, GLTranslationTables::GetWrapMode(0));
    EXPECT_EQ(0x812Fu, GLTranslationTables::GetWrapMode(1));
    EXPECT_EQ(0x8A49u, GLTranslationTables::GetSRGBDecode(0));
    EXPECT_EQ(0x8A4Au, GLTranslationTables::GetSRGBDecode(1));

    const std::array<uint32_t, 4> swizzles[10] = {
        {0, 0, 0, 1},
        {0x1903, 0, 0, 1},
        {0x1903, 0x1904, 0, 1},
        {0x1903, 0x1904, 0x1905, 1},
        {0x1903, 0x1904, 0x1905, 0x1906},
        {0x1905, 0x1904, 0x1903, 1},
        {0x1905, 0x1904, 0x1903, 0x1906},
        {0, 0, 0, 0x1903},
        {0x1906, 0x1903, 0x1904, 0x1905},
        {0, 0, 0, 0},
    };
    for (int row = 0; row < 10; ++row)
    {
        const GLSwizzleRow& s = GLTranslationTables::GetSwizzleRow(row);
        EXPECT_EQ(swizzles[row], (std::array<uint32_t, 4>{s.r, s.g, s.b, s.a})) << row;
    }
}

// The row tests read the cache the last Init published.
TEST(GLFormatRows, RowFlagTestsReadThePublishedCache)
{
    FormatRowsOnDriver driver(FormatDriver("4.5 (Core Profile) Mesa 22.3.6", 4, 5), 12);
    struct Case
    {
        GLFormatIndex row;
        bool depthStencil, isFloat, isInteger;
    };
    const Case cases[] = {
        {0, false, false, false},  {3, false, false, false}, {19, false, true, false}, {21, false, true, false},
        {22, false, true, false},  {25, false, true, false}, {26, false, false, false}, {27, false, false, true},
        {29, false, false, true},  {30, false, false, false}, {31, true, false, false}, {32, false, false, false},
        {34, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.depthStencil, IsGLFormatDepthStencil(c.row)) << c.row;
        EXPECT_EQ(c.isFloat, IsGLFormatFloat(c.row)) << c.row;
        EXPECT_EQ(c.isInteger, IsGLFormatInteger(c.row)) << c.row;
    }
}
