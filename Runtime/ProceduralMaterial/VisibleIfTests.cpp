// visibleIf expressions over a material's inputs: the cases of the language (precedence, prefix
// operators, comparisons with booleans and NaN, component suffixes, unknown inputs, the bracket
// and point forms) with their answers and every message exact, and the token conversions.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/ProceduralMaterial/VisibleIf.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <string>

using namespace ProceduralMaterialTestSupport;

namespace
{
const char kPrefix[] = "ProceduralInput VisibleIf evaluator error: ";

struct VisibleCase
{
    std::string expression;
    bool visible;
    // The message logged, without the evaluator's prefix; empty for none.
    std::string message;
    uint32_t mode;
};

class VisibleIfTest : public ProceduralMaterialTest
{
protected:
    ProceduralMaterial* MakeWithExpression(const std::string& expression)
    {
        SubstanceInput subject = MakeInput("subject", 0);
        subject.visibleIf = expression.c_str();
        SubstanceInput enabled = MakeInput("enabled", 0, 0);
        SubstanceInput half = MakeInput("half", 0, 0);
        half.value = ValueOf(0.5f);
        SubstanceInput size = MakeInput("size", 1);
        size.value = ValueOf(128, 512);
        SubstanceInput nan = MakeInput("nan", 0);
        nan.value = ValueOf(std::nanf(""));
        SubstanceInput labelled = MakeInput("hidden_name", 3);
        labelled.label = "shown";
        labelled.value = ValueOf(1, 2, 3, 4);
        SubstanceInput a = MakeInput("a", 0);
        a.value = ValueOf(1.0f);
        return MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {subject, enabled, half, size, nan, labelled, a},
                            kProceduralManual, 0, "Visible");
    }
};

TEST_F(VisibleIfTest, ExpressionsAnswerAsTheirCasesSayAndLogExactly)
{
    const std::string longName(130, 'n');
    const std::string pointName = std::string(127, 'p') + "qq";
    const std::vector<VisibleCase> cases = {
        {"", true, "", 0},
        {"   \t ", true, "", 0},
        {"input.enabled", false, "", 0},
        {"input.half", true, "", 0},
        {"input.enabled.x", false, "", 0},
        {"input.enabled.y", true, "component y does not exist for input enabled.", kLogModeError},
        {"input.size.y > 256", true, "", 0},
        {"input.size.x > 256", false, "", 0},
        {"input[\"size\"].y == 512", true, "", 0},
        {"input.size.z", true, "component z does not exist for input size.", kLogModeError},
        {"input.nothing == 1", true, "", 0},
        {"-1 < 0", true, "", 0},
        {"2 - -1 == 3", true, "", 0},
        {"1 - 2 - 3 == -4", true, "", 0},
        {"1 - 2 - 3 == 0", false, "", 0},
        {"2 + 3 * 4 == 14", true, "", 0},
        {"(2 + 3) * 4 == 20", true, "", 0},
        {"[2 + 3] * 4 == 20", true, "", 0},
        {"3 > 2 > 1", false, "", 0},
        {"!true", false, "", 0},
        {"!!true", true, "not enough operands during RPN evaluation.", kLogModeError},
        {"true || false && false", true, "", 0},
        {"false || true && false", false, "", 0},
        {"input.a == 1)", true, "mismatched parentheses.", kLogModeError},
        {"(input.a == 1", true, "unrecognized operand during RPN evaluation.", kLogModeError},
        {"true false", true, "too many operands left in the stack at the end of RPN evaluation.", kLogModeError},
        {"1 / 0", true, "", 0},
        {"0 / 1", false, "", 0},
        {"input.nan == input.nan", false, "", 0},
        {"input.nan != input.nan", true, "", 0},
        {"input.nan >= 0", false, "", 0},
        {"input.a == 1 foo", true, "unrecognized token at the end of the visibleIf expression:  foo", kLogModeError},
        {"input.shown.w == 4", true, "", 0},
        {"input[\"my-name\"] == 1", true, "unrecognized token at the end of the visibleIf expression: input[\"my-name\"] == 1",
         kLogModeError},
        {"input[\"" + longName + "\"]", true,
         "unrecognized token at the end of the visibleIf expression: input[\"" + longName + "\"]", kLogModeError},
        {"input." + pointName, true, "unrecognized token at the end of the visibleIf expression: qq", kLogModeError},
        {"trueX", true, "unrecognized token at the end of the visibleIf expression: X", kLogModeError},
        {"+", true, "not enough operands during RPN evaluation.", kLogModeError},
        {"()", true, "", 0},
        {"false || false", false, "", 0},
    };
    for (const VisibleCase& test : cases)
    {
        SCOPED_TRACE(test.expression);
        ProceduralMaterial* material = MakeWithExpression(test.expression);
        LogCapture log;
        EXPECT_EQ(test.visible, material->IsProceduralPropertyVisible("subject"));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (test.message.empty())
        {
            EXPECT_TRUE(entries.empty()) << entries[0].message;
            continue;
        }
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(kPrefix + test.message, entries[0].message);
        EXPECT_EQ(test.mode, entries[0].mode);
        EXPECT_EQ(0, entries[0].instanceID);
    }
}

TEST_F(VisibleIfTest, AnInputFoundByItsLabelAnswersAndAMissingOneWarns)
{
    ProceduralMaterial* material = MakeWithExpression("");
    material->FindInput("hidden_name")->visibleIf = "input.shown.z == 3";
    EXPECT_TRUE(material->EvaluateVisibleIf("shown"));
    material->FindInput("hidden_name")->visibleIf = "input.shown.z == 4";
    EXPECT_FALSE(material->EvaluateVisibleIf("shown"));
    LogCapture log;
    EXPECT_TRUE(material->EvaluateVisibleIf("nowhere"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("ProceduralMaterial Visible does not have an input named or labeled 'nowhere'.", log.Entries()[0].message);
    EXPECT_EQ(uint32_t(kLogModeWarning), log.Entries()[0].mode);
}

TEST_F(VisibleIfTest, DeepNestingIsReadWithoutRecursion)
{
    std::string expression;
    for (int i = 0; i < 2000; ++i)
        expression += "(";
    expression += "1";
    for (int i = 0; i < 2000; ++i)
        expression += ")";
    ProceduralMaterial* material = MakeWithExpression(expression + " == 1");
    EXPECT_TRUE(material->IsProceduralPropertyVisible("subject"));
    material->FindInput("subject")->visibleIf = (expression + " == 2").c_str();
    EXPECT_FALSE(material->IsProceduralPropertyVisible("subject"));
}

TEST_F(VisibleIfTest, TokensConvertByKindAndWarnForTheOthers)
{
    VisibleIfToken boolean;
    boolean.kind = VisibleIfToken::kBoolean;
    boolean.boolean = true;
    VisibleIfToken number;
    number.kind = VisibleIfToken::kFloat;
    number.number = std::nanf("");
    EXPECT_EQ(1.0f, VisibleIfToken::ToFloat(boolean));
    EXPECT_TRUE(VisibleIfToken::ToBool(number));
    number.number = -0.0f;
    EXPECT_FALSE(VisibleIfToken::ToBool(number));
    struct KindCase
    {
        int32_t kind;
        const char* toFloat;
        const char* toBool;
    };
    const KindCase cases[] = {
        {VisibleIfToken::kInput, "ProceduralInput token should have been converted to float already.",
         "ProceduralInput token should have been converted to bool already."},
        {VisibleIfToken::kOperator, "converting an operator to a float is not supported.",
         "converting an operator to a bool is not supported."},
        {9, "unknown operator type during to-float conversion.", "unknown operator type during to-bool conversion."},
    };
    for (const KindCase& test : cases)
    {
        VisibleIfToken token;
        token.kind = test.kind;
        LogCapture log;
        EXPECT_EQ(1.0f, VisibleIfToken::ToFloat(token));
        EXPECT_TRUE(VisibleIfToken::ToBool(token));
        ASSERT_EQ(2u, log.Entries().size());
        EXPECT_EQ(std::string(kPrefix) + test.toFloat, log.Entries()[0].message);
        EXPECT_EQ(std::string(kPrefix) + test.toBool, log.Entries()[1].message);
        EXPECT_EQ(uint32_t(kLogModeWarning), log.Entries()[1].mode);
    }
}
} // namespace
