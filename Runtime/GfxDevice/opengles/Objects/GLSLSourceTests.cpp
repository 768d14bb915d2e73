#include "Runtime/GfxDevice/opengles/Objects/GLSLSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string Text(const LabelledString& text)
{
    return std::string(text.c_str(), text.size());
}

TEST(GLSLSourceTest, StageSplittingGivesEveryStageTheCommonText)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* vertex;
        const char* fragment;
        const char* geometry;
    };
    const Case cases[] = {
        {"no stage section: vertex and fragment are the whole text, trimmed", "\t uniform float a;\r\n \n",
         "uniform float a;\r", "uniform float a;\r", ""},
        {"stage sections after the common text", "#version 330\n#ifdef VERTEX\nvoid v(){}\n#endif\n#ifdef FRAGMENT\nvoid f(){}\n#endif\n",
         "#version 330\n\nvoid v(){}", "#version 330\n\nvoid f(){}", ""},
        {"a short geometry section stays without the common text", "common\n#ifdef GEOMETRY\n#endif\n", "common",
         "common", ""},
        {"a geometry section gets the common text", "common\n#ifdef GEOMETRY\ngs();\n#endif\n", "common", "common",
         "common\n\ngs();"},
    };
    for (const Case& c : cases)
    {
        GLSLStageSources stages;
        SplitStageSources(c.text, strlen(c.text), stages);
        EXPECT_EQ(c.vertex, Text(stages.vertex)) << c.what;
        EXPECT_EQ(c.fragment, Text(stages.fragment)) << c.what;
        EXPECT_EQ(c.geometry, Text(stages.geometry)) << c.what;
        EXPECT_EQ("", Text(stages.hull)) << c.what;
        EXPECT_EQ("", Text(stages.domain)) << c.what;
    }
}

TEST(GLSLSourceTest, HeadersKeepDirectivesFirstAndInsertedLinesFollowThem)
{
    struct Case
    {
        const char* source;
        const char* header;
        const char* body;
    };
    const Case cases[] = {
        {"", "", ""},
        {"#version 300 es", "#version 300 es", ""},
        {"#version 300 es\n#extension GL_X : enable\nvoid main(){}", "#version 300 es\n#extension GL_X : enable\n",
         "void main(){}"},
        {"\n  #version 100\r\n\nprecision x;", "\n  #version 100\r\n\n", "precision x;"},
        {"void main(){}", "", "void main(){}"},
        {"#define A\n#version 100\n", "", "#define A\n#version 100\n"},
    };
    for (const Case& c : cases)
    {
        LabelledString header = "stale";
        LabelledString body = "stale";
        SplitShaderHeader(LabelledString(c.source), header, body);
        EXPECT_EQ(c.header, Text(header)) << c.source;
        EXPECT_EQ(c.body, Text(body)) << c.source;
    }
    EXPECT_EQ("#version 300 es#define ZANTH_ADRENO_ES3 1\n", Text(AddAdrenoES3Define(LabelledString("#version 300 es"))));
    EXPECT_EQ("#version 100\n#define ZANTH_ADRENO_ES3 1\nvoid main(){}",
              Text(AddAdrenoES3Define(LabelledString("#version 100\nvoid main(){}"))));
}

TEST(GLSLSourceTest, VersionAndPrecisionLinesOnlyOnESLevels)
{
    struct Case
    {
        int level;
        const char* source;
        const char* versioned;
    };
    const Case versions[] = {
        {4, "void main(){}", "#version 100\nvoid main(){}"},
        {1, "void main(){}", "#version 100\nvoid main(){}"},
        {4, "// #version 300 es\nvoid main(){}", "// #version 300 es\nvoid main(){}"},
        {5, "void main(){}", "void main(){}"},
        {12, "void main(){}", "void main(){}"},
        {0, "void main(){}", "void main(){}"},
    };
    for (const Case& c : versions)
    {
        LabelledString source(c.source);
        AddESVersionLine(source, c.level);
        EXPECT_EQ(c.versioned, Text(source)) << c.level << " " << c.source;
    }
    EXPECT_EQ("#version 100\nprecision highp float;\nvoid main(){}",
              Text(AddDefaultFloatPrecision(LabelledString("#version 100\nvoid main(){}"), 4, true)));
    EXPECT_EQ("#version 100\nprecision mediump float;\nvoid main(){}",
              Text(AddDefaultFloatPrecision(LabelledString("#version 100\nvoid main(){}"), 4, false)));
    // Named anywhere, even in a comment, the precision is the source's own.
    EXPECT_EQ("// precision mediump float\nvoid main(){}",
              Text(AddDefaultFloatPrecision(LabelledString("// precision mediump float\nvoid main(){}"), 4, true)));
    EXPECT_EQ("void main(){}", Text(AddDefaultFloatPrecision(LabelledString("void main(){}"), 12, true)));
}
} // namespace
