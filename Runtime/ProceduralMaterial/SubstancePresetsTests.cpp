// Presets: the text a material's inputs give, the round trip through it, the walk's stopping
// line, the kept quirks of the attribute search (no word boundaries, no escaping), the value lists'
// empty pieces and the refusals of the first line.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include <string>

using namespace ProceduralMaterialTestSupport;

namespace
{
class SubstancePresetsTest : public ProceduralMaterialTest
{
protected:
    ProceduralMaterial* MakeWith(const std::vector<SubstanceInput>& inputs, const char* name = "M")
    {
        return MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, inputs, kProceduralManual, 0, name);
    }
    static std::string Text(const ProceduralMaterial& material) { return material.GetPreset().c_str(); }
};

TEST_F(SubstancePresetsTest, ThePresetTextOfOneInput)
{
    SubstanceInput tiling = MakeInput("tiling", 1);
    tiling.internalIdentifier = 7;
    tiling.value = ValueOf(2, 3, 99, 99);
    EXPECT_EQ("<sbspresets formatversion=\"1.0\" count=\"1\">\n"
              " <sbspreset pkgurl=\"pkg://M/M\" description=\"Exported from Zanth\" label=\"zanth\">\n"
              " <presetinput identifier=\"tiling\" uid=\"7\" type=\"1\" value=\"2.000000,3.000000\"/>\n"
              " </sbspreset>\n"
              "</sbspresets>\n",
              Text(*MakeWith({tiling})));
}

TEST_F(SubstancePresetsTest, ValueTextsByTypeTruncateIntegersAndLeaveImagesEmpty)
{
    struct ValueCase
    {
        int32_t internalType;
        SubstanceValue value;
        const char* text;
    };
    const ValueCase cases[] = {
        {0, ValueOf(0.5f), "0.500000"},
        {3, ValueOf(1, -2, 0.25f, 1e-7f), "1.000000,-2.000000,0.250000,0.000000"},
        {4, ValueOf(2.9f), "2"},
        {8, ValueOf(-2.9f, 7), "-2,7"},
        {10, ValueOf(1, 2, 3, 4), "1,2,3,4"},
        {5, ValueOf(1), ""},
        {6, ValueOf(1), ""},
        {11, ValueOf(1), ""},
    };
    for (const ValueCase& test : cases)
    {
        SCOPED_TRACE(test.internalType);
        SubstanceInput input = MakeInput("v", test.internalType);
        input.value = test.value;
        const std::string text = Text(*MakeWith({input}));
        EXPECT_NE(std::string::npos, text.find("type=\"" + std::to_string(test.internalType) + "\" value=\"" + test.text + "\"/>"))
            << text;
    }
}

TEST_F(SubstancePresetsTest, TheWrittenTextRestoresEveryInputWithComponentsButTheSizeAndNormalFormat)
{
    std::vector<SubstanceInput> inputs;
    const int32_t types[] = {0, 1, 2, 3, 4, 8, 9, 10};
    for (int32_t type : types)
        inputs.push_back(MakeInput(("in" + std::to_string(type)).c_str(), type));
    for (const char* name : {"$outputsize", "$normalformat", "$randomseed", "$time"})
        inputs.push_back(MakeInput(name, name[1] == 't' ? 0 : (name[1] == 'o' ? 8 : 4)));
    ProceduralMaterial* source = MakeWith(inputs);
    float next = 1.0f;
    for (SubstanceInput& input : source->GetSubstanceData().m_Inputs)
        for (float& scalar : input.value.scalar)
            scalar = next++;
    const std::string preset = Text(*source);
    ProceduralMaterial* target = MakeWith(inputs, "Target");
    const int32_t pending = target->m_PendingRebuilds;
    ASSERT_TRUE(target->SetPreset(preset.c_str()));
    EXPECT_EQ(pending + 1, target->m_PendingRebuilds);
    const dynamic_array<SubstanceInput>& from = source->GetSubstanceData().m_Inputs;
    const dynamic_array<SubstanceInput>& to = target->GetSubstanceData().m_Inputs;
    for (size_t i = 0; i < from.size(); ++i)
    {
        SCOPED_TRACE(from[i].name.c_str());
        const bool skipped = from[i].name.compare("$outputsize") == 0 || from[i].name.compare("$normalformat") == 0;
        const int32_t components = SubstanceComponentCount(from[i].internalType);
        for (int32_t c = 0; c < 4; ++c)
        {
            const float expected = skipped || c >= components ? 0.0f : from[i].value.scalar[c];
            EXPECT_EQ(expected, to[i].value.scalar[c]) << "component " << c;
        }
    }
}

struct LineCase
{
    const char* name;
    std::string line;
    float expected[4];
};

TEST_F(SubstancePresetsTest, InputLinesThatDoNotMatchAreSkippedAndTheOthersApply)
{
    auto line = [](const char* identifier, const char* type, const char* value) {
        return std::string(" <presetinput identifier=\"") + identifier + "\" uid=\"0\" type=\"" + type + "\" value=\"" + value +
               "\"/>";
    };
    const std::vector<LineCase> cases = {
        {"an empty piece reads as 0", line("f3", "2", "1,,3"), {1, 0, 3, 0}},
        {"a trailing comma is dropped", line("f2", "1", "1,2,"), {1, 2, 0, 0}},
        {"too many values", line("f2", "1", "1,2,3"), {0, 0, 0, 0}},
        {"a type other than the input's", line("f2", "0", "5"), {0, 0, 0, 0}},
        {"an integer input rounds the number it is given", line("i1", "4", "2.9"), {3, 0, 0, 0}},
        {"a number that does not start the value reads 0", line("f2", "1", "x,4"), {0, 4, 0, 0}},
        {"an identifier holding \"type\" hides the type", line("basetype", "2", "1,2,3"), {0, 0, 0, 0}},
        {"two identifiers", std::string(" <presetinput identifier=\"f2,f3\" type=\"1\" value=\"1,2\"/>"), {0, 0, 0, 0}},
        {"no closing quote runs to the line's end", std::string(" <presetinput identifier=\"f2\" type=\"1\" value=\"6,7"), {6, 7, 0, 0}},
        {"spaces around =", std::string(" <presetinput identifier = \"f2\" type=\"1\" value=\"6,7\"/>"), {0, 0, 0, 0}},
        {"an unknown input", line("none", "1", "1,2"), {0, 0, 0, 0}},
    };
    for (const LineCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        ProceduralMaterial* material =
            MakeWith({MakeInput("f2", 1), MakeInput("f3", 2), MakeInput("i1", 4), MakeInput("basetype", 2)});
        const std::string text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset>\n" + test.line +
                                 "\n </sbspreset>\n</sbspresets>\n";
        ASSERT_TRUE(material->SetPreset(text.c_str()));
        float values[4] = {0, 0, 0, 0};
        for (const SubstanceInput& input : material->GetSubstanceData().m_Inputs)
            for (int c = 0; c < 4; ++c)
                values[c] += input.value.scalar[c];
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(test.expected[c], values[c]) << "component " << c;
    }
}

TEST_F(SubstancePresetsTest, TheWalkStopsAtTheLineThatClosesThePreset)
{
    ProceduralMaterial* material = MakeWith({MakeInput("f2", 1)});
    const int32_t pending = material->m_PendingRebuilds;
    // Everything on the first line: the walk stops at once, the rebuild is still asked for.
    ASSERT_TRUE(material->SetPreset("<sbspresets formatversion=\"1.0\" count=\"1\"> <sbspreset> <presetinput "
                                    "identifier=\"f2\" type=\"1\" value=\"1,2\"/> </sbspreset></sbspresets>"));
    EXPECT_EQ(0.0f, material->GetProceduralFloat("f2"));
    EXPECT_EQ(pending + 1, material->m_PendingRebuilds);
    // A line after the closing one is not read; a carriage return stays in its line.
    ASSERT_TRUE(material->SetPreset("formatversion=\"1.0\"\r\n</sbspreset>\n<presetinput identifier=\"f2\" type=\"1\" "
                                    "value=\"1,2\"/>"));
    EXPECT_EQ(0.0f, material->GetProceduralFloat("f2"));
    ASSERT_TRUE(material->SetPreset("formatversion=\"1.0\"\n<presetinput identifier=\"f2\" type=\"1\" value=\"1,2\"\r"));
    EXPECT_EQ(1.0f, material->GetProceduralFloat("f2"));
}

TEST_F(SubstancePresetsTest, AFirstLineWithoutTheFormatVersionChangesNothing)
{
    ProceduralMaterial* material = MakeWith({MakeInput("f2", 1)});
    const int32_t pending = material->m_PendingRebuilds;
    for (const char* text : {"", "<sbspresets formatversion=\"2.0\">\n<presetinput identifier=\"f2\" type=\"1\" value=\"1,2\"/>",
                             "\n<sbspresets formatversion=\"1.0\">"})
    {
        EXPECT_FALSE(material->SetPreset(text)) << text;
        EXPECT_EQ(0.0f, material->GetProceduralFloat("f2"));
    }
    EXPECT_EQ(pending, material->m_PendingRebuilds);
}

TEST_F(SubstancePresetsTest, ANameWithAQuoteIsWrittenAsItIsAndCannotBeReadBack)
{
    SubstanceInput quoted = MakeInput("a\"b", 0);
    quoted.value = ValueOf(0.5f);
    ProceduralMaterial* material = MakeWith({quoted}, "<M&>");
    const std::string text = Text(*material);
    EXPECT_NE(std::string::npos, text.find("pkg://<M&>/<M&>\""));
    EXPECT_NE(std::string::npos, text.find("identifier=\"a\"b\" uid"));
    ProceduralMaterial* target = MakeWith({MakeInput("a\"b", 0)});
    ASSERT_TRUE(target->SetPreset(text.c_str()));
    EXPECT_EQ(0.0f, target->GetProceduralFloat("a\"b"));
}

TEST_F(SubstancePresetsTest, AttributeValuesSplitAtCommasUpToTheClosingQuote)
{
    struct AttributeCase
    {
        const char* line;
        const char* name;
        std::vector<std::string> values;
    };
    const AttributeCase cases[] = {
        {"value=\"1,2,3\"", "value", {"1", "2", "3"}},
        {"value=\",,\"", "value", {"", ""}},
        {"value=\"\"", "value", {}},
        {"value=\"", "value", {}},
        {"value=", "value", {}},
        {"value =\"1\"", "value", {}},
        {"valuex=\"1\" value=\"2\"", "value", {}},
        {"avalue=\"7\"", "value", {"7"}},
        {"value=\"a b\" tail", "value", {"a b"}},
    };
    for (const AttributeCase& test : cases)
    {
        SCOPED_TRACE(test.line);
        dynamic_array<InlineString> out(kMemTempAlloc);
        out.push_back(InlineString("stale"));
        EXPECT_EQ(int32_t(test.values.size()), ParsePresetAttribute(out, test.name, test.line, strlen(test.line)));
        std::vector<std::string> values;
        for (const InlineString& value : out)
            values.push_back(value.c_str());
        EXPECT_EQ(test.values, values);
    }
}
} // namespace
