// visibleIf: an input's expression over the material's current input values, read token by token
// with the platform's sscanf, turned into reverse Polish order by the shunting-yard method and
// evaluated on a stack. Every problem is logged and answered with true, so an input is hidden only
// by an expression that evaluates cleanly to false. Both stacks grow with the tokens; nothing
// recurses, so nesting is bounded by the expression's length alone.
#include "Runtime/ProceduralMaterial/VisibleIf.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"

#include <cstdio>
#include <cstring>

namespace VisibleIfDetail
{
enum Outcome
{
    kTokenRead,
    kExpressionEnd,
    kTokenError,
};

enum : int32_t
{
    kOpOr = 0,
    kOpAnd = 1,
    kOpEqual = 2,
    kOpNotEqual = 3,
    kOpGreater = 4,
    kOpGreaterEqual = 5,
    kOpLess = 6,
    kOpLessEqual = 7,
    kOpAdd = 8,
    kOpSubtract = 9,
    kOpMultiply = 10,
    kOpDivide = 11,
    kOpNegate = 12,
    kOpPlus = 13,
    kOpNot = 14,
    kOpOpen = 15,
    kOpClose = 16,
    kComponentX = 17,
};

// Higher binds tighter; the groupings sit above every operator.
constexpr int32_t kPrecedence[17] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7};

void LogError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogWarning(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

VisibleIfToken OperatorToken(int32_t code)
{
    VisibleIfToken token;
    token.kind = VisibleIfToken::kOperator;
    token.code = code;
    return token;
}

VisibleIfToken BooleanToken(bool value)
{
    VisibleIfToken token;
    token.kind = VisibleIfToken::kBoolean;
    token.boolean = value;
    return token;
}

// Components of a value by the kit's input type, for the suffix check.
int32_t ComponentsOf(int32_t internalType)
{
    const int32_t count = SubstanceComponentCount(internalType);
    return count < 0 ? 0 : count;
}

// The reference's name (1-127 characters) at the text, in the bracket form or the point form.
bool ReadInputReference(const char* text, char name[128], int& consumed)
{
    consumed = -1;
    if (sscanf(text, " input[\"%127[a-zA-Z0-9_$]\"]%n", name, &consumed) == 1 && consumed >= 0)
        return true;
    consumed = -1;
    return sscanf(text, " input.%127[a-zA-Z0-9_$]%n", name, &consumed) == 1 && consumed >= 0;
}

Outcome ReadVisibleIfToken(const char* text, const ProceduralMaterial& material, VisibleIfToken& token, int& consumed)
{
    char word[8] = {};
    int n = -1;
    if (sscanf(text, "%1s%n", word, &n) == 1 && (word[0] == '+' || word[0] == '-'))
    {
        token = OperatorToken(word[0] == '+' ? kOpAdd : kOpSubtract);
        consumed = n;
        return kTokenRead;
    }
    float number;
    n = -1;
    if (sscanf(text, "%f%n", &number, &n) == 1 && n >= 0)
    {
        token.kind = VisibleIfToken::kFloat;
        token.number = number;
        consumed = n;
        return kTokenRead;
    }
    n = -1;
    if (sscanf(text, "%2s%n", word, &n) == 1 && n >= 0)
    {
        static const char* const kPairs[] = {"||", "&&", "==", "!=", ">=", "<="};
        static const int32_t kPairCodes[] = {kOpOr, kOpAnd, kOpEqual, kOpNotEqual, kOpGreaterEqual, kOpLessEqual};
        for (int i = 0; i < 6; ++i)
        {
            if (strcmp(word, kPairs[i]) == 0)
            {
                token = OperatorToken(kPairCodes[i]);
                consumed = n;
                return kTokenRead;
            }
        }
    }
    n = -1;
    if (sscanf(text, "%1s%n", word, &n) == 1 && n >= 0)
    {
        static const char kSingles[] = "><*/([)]!";
        static const int32_t kSingleCodes[] = {kOpGreater, kOpLess, kOpMultiply, kOpDivide, kOpOpen,
                                               kOpOpen,    kOpClose, kOpClose,    kOpNot};
        if (const char* at = strchr(kSingles, word[0]); at != nullptr && word[0] != '\0')
        {
            token = OperatorToken(kSingleCodes[at - kSingles]);
            consumed = n;
            return kTokenRead;
        }
    }
    char name[128];
    if (ReadInputReference(text, name, n))
    {
        const SubstanceInput* input = material.FindInput(name);
        if (input == nullptr)
        {
            token = BooleanToken(true);
            consumed = n;
            return kTokenRead;
        }
        token.kind = VisibleIfToken::kInput;
        token.code = kComponentX;
        token.input = input;
        char letter[2] = {};
        int suffix = -1;
        if (sscanf(text + n, ".%1[xyzw]%n", letter, &suffix) == 1 && suffix >= 0)
        {
            const int32_t component = letter[0] == 'w' ? 4 : letter[0] - 'x' + 1;
            if (component > ComponentsOf(input->internalType))
            {
                char message[1024];
                snprintf(message, sizeof(message), kVisibleIfComponentMessage, letter[0], name);
                LogError(message);
                return kTokenError;
            }
            token.code = kComponentX + component - 1;
            n += suffix;
        }
        consumed = n;
        return kTokenRead;
    }
    n = -1;
    if (sscanf(text, "%4s%n", word, &n) == 1 && strcmp(word, "true") == 0)
    {
        token = BooleanToken(true);
        consumed = n;
        return kTokenRead;
    }
    n = -1;
    if (sscanf(text, "%5s%n", word, &n) == 1 && strcmp(word, "false") == 0)
    {
        token = BooleanToken(false);
        consumed = n;
        return kTokenRead;
    }
    const char* rest = text;
    while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\v' || *rest == '\f')
        ++rest;
    if (*rest == '\0')
        return kExpressionEnd;
    char message[1023];
    snprintf(message, sizeof(message), kVisibleIfUnrecognizedTokenMessage, text);
    LogError(message);
    return kTokenError;
}

// False (after its message) when the expression is not readable or its parentheses do not match.
bool ConvertToReversePolish(const char* expression, const ProceduralMaterial& material, dynamic_array<VisibleIfToken>& output)
{
    dynamic_array<VisibleIfToken> operators(kMemTempAlloc);
    VisibleIfToken previous = OperatorToken(kOpOpen);
    for (const char* cursor = expression;;)
    {
        VisibleIfToken token;
        int consumed = 0;
        const Outcome outcome = ReadVisibleIfToken(cursor, material, token, consumed);
        if (outcome == kTokenError)
            return false;
        if (outcome == kExpressionEnd)
            break;
        cursor += consumed;
        if (token.kind != VisibleIfToken::kOperator)
            output.push_back(token);
        else
        {
            if (previous.kind == VisibleIfToken::kOperator && previous.code <= kOpOpen)
            {
                if (token.code == kOpSubtract)
                    token.code = kOpNegate;
                else if (token.code == kOpAdd)
                    token.code = kOpPlus;
            }
            if (token.code == kOpOpen)
                operators.push_back(token);
            else if (token.code == kOpClose)
            {
                bool opened = false;
                while (!operators.empty())
                {
                    const VisibleIfToken top = operators.back();
                    operators.pop_back();
                    if (top.code == kOpOpen)
                    {
                        opened = true;
                        break;
                    }
                    output.push_back(top);
                }
                if (!opened)
                {
                    LogError(kVisibleIfMismatchedParenthesesMessage);
                    return false;
                }
            }
            else
            {
                while (!operators.empty() && operators.back().code != kOpOpen &&
                       kPrecedence[operators.back().code] >= kPrecedence[token.code])
                {
                    output.push_back(operators.back());
                    operators.pop_back();
                }
                operators.push_back(token);
            }
        }
        previous = token;
    }
    while (!operators.empty())
    {
        output.push_back(operators.back());
        operators.pop_back();
    }
    return true;
}

VisibleIfToken FloatToken(float value)
{
    VisibleIfToken token;
    token.kind = VisibleIfToken::kFloat;
    token.number = value;
    return token;
}

// An input reference read from the input's values as they are now.
VisibleIfToken ReadInputToken(const VisibleIfToken& reference)
{
    const SubstanceInput& input = *reference.input;
    if (input.type == 0)
        return BooleanToken(input.value.scalar[0] != 0.0f);
    return FloatToken(input.value.scalar[reference.code - kComponentX]);
}

bool Evaluate(const dynamic_array<VisibleIfToken>& program)
{
    dynamic_array<VisibleIfToken> stack(kMemTempAlloc);
    for (const VisibleIfToken& token : program)
    {
        if (token.kind == VisibleIfToken::kBoolean || token.kind == VisibleIfToken::kFloat)
        {
            stack.push_back(token);
            continue;
        }
        if (token.kind == VisibleIfToken::kInput)
        {
            stack.push_back(ReadInputToken(token));
            continue;
        }
        if (token.code == kOpOpen)
        {
            // An unclosed grouping reached the evaluation: no rule applies to it.
            LogError(kVisibleIfUnrecognizedOperandMessage);
            return true;
        }
        const size_t needed = token.code <= kOpDivide ? 2 : 1;
        if (stack.size() < needed)
        {
            LogError(kVisibleIfNotEnoughOperandsMessage);
            return true;
        }
        VisibleIfToken b;
        if (needed == 2)
        {
            b = stack.back();
            stack.pop_back();
        }
        const VisibleIfToken a = stack.back();
        stack.pop_back();
        VisibleIfToken result;
        switch (token.code)
        {
            case kOpOr: result = VisibleIfToken::ToBool(a) ? BooleanToken(true) : BooleanToken(VisibleIfToken::ToBool(b)); break;
            case kOpAnd: result = !VisibleIfToken::ToBool(a) ? BooleanToken(false) : BooleanToken(VisibleIfToken::ToBool(b)); break;
            case kOpNegate: result = FloatToken(-VisibleIfToken::ToFloat(a)); break;
            case kOpPlus: result = FloatToken(VisibleIfToken::ToFloat(a)); break;
            case kOpNot: result = BooleanToken(!VisibleIfToken::ToBool(a)); break;
            default:
            {
                const float x = VisibleIfToken::ToFloat(a);
                const float y = VisibleIfToken::ToFloat(b);
                switch (token.code)
                {
                    case kOpEqual: result = BooleanToken(x == y); break;
                    case kOpNotEqual: result = BooleanToken(x != y); break;
                    case kOpGreater: result = BooleanToken(x > y); break;
                    case kOpGreaterEqual: result = BooleanToken(x >= y); break;
                    case kOpLess: result = BooleanToken(x < y); break;
                    case kOpLessEqual: result = BooleanToken(x <= y); break;
                    case kOpAdd: result = FloatToken(x + y); break;
                    case kOpSubtract: result = FloatToken(x - y); break;
                    case kOpMultiply: result = FloatToken(x * y); break;
                    default: result = FloatToken(x / y); break;
                }
            }
        }
        stack.push_back(result);
    }
    if (stack.empty())
    {
        LogError(kVisibleIfEmptyStackMessage);
        return true;
    }
    if (stack.size() > 1)
    {
        LogError(kVisibleIfTooManyOperandsMessage);
        return true;
    }
    return VisibleIfToken::ToBool(stack.back());
}
} // namespace VisibleIfDetail

float VisibleIfToken::ToFloat(const VisibleIfToken& token)
{
    switch (token.kind)
    {
        case kBoolean: return token.boolean ? 1.0f : 0.0f;
        case kFloat: return token.number;
        case kInput: VisibleIfDetail::LogWarning(kVisibleIfInputToFloatMessage); return 1.0f;
        case kOperator: VisibleIfDetail::LogWarning(kVisibleIfOperatorToFloatMessage); return 1.0f;
        default: VisibleIfDetail::LogWarning(kVisibleIfUnknownToFloatMessage); return 1.0f;
    }
}

bool VisibleIfToken::ToBool(const VisibleIfToken& token)
{
    switch (token.kind)
    {
        case kBoolean: return token.boolean;
        case kFloat: return token.number != 0.0f;
        case kInput: VisibleIfDetail::LogWarning(kVisibleIfInputToBoolMessage); return true;
        case kOperator: VisibleIfDetail::LogWarning(kVisibleIfOperatorToBoolMessage); return true;
        default: VisibleIfDetail::LogWarning(kVisibleIfUnknownToBoolMessage); return true;
    }
}

bool ProceduralMaterial::EvaluateVisibleIf(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr)
    {
        char message[1024];
        snprintf(message, sizeof(message), kVisibleIfNoInputMessage, GetName(), name);
        VisibleIfDetail::LogWarning(message);
        return true;
    }
    if (input->visibleIf.empty())
        return true;
    dynamic_array<VisibleIfToken> program(kMemTempAlloc);
    if (!VisibleIfDetail::ConvertToReversePolish(input->visibleIf.c_str(), *this, program))
        return true;
    if (program.empty())
        return true;
    return VisibleIfDetail::Evaluate(program);
}
