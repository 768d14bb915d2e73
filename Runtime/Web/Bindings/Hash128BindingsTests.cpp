// The Hash128, log-writer and event-queue bindings, driven by Testing/Hash128BindingScripts.cs.

#include "Runtime/Logging/Log.h"
#include "Runtime/Web/Bindings/Testing/WebBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
std::string Hash128Call(const char* method, const char* text)
{
    return CallTestString("Hash128BindingChecks", method, 1,
                          [text](ManagedArgumentList& arguments) { arguments.AddString(text); });
}

std::string Hash128WordsCall(const char* method, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    return CallTestString("Hash128BindingChecks", method, 4, [=](ManagedArgumentList& arguments) {
        arguments.AddInt(static_cast<int32_t>(d0));
        arguments.AddInt(static_cast<int32_t>(d1));
        arguments.AddInt(static_cast<int32_t>(d2));
        arguments.AddInt(static_cast<int32_t>(d3));
    });
}

struct ParseCase
{
    const char* text;
    const char* expected;
};

const ParseCase kParseCases[] = {
    // 31 characters: bytes 0 to 14, the odd last digit ignored, byte 15 stays 0.
    {"0123456789abcdefFEDCBA987654321", "0123456789abcdeffedcba9876543200"},
    // 34 characters: only the first 32 are read.
    {"00112233445566778899aabbccddeeff12", "00112233445566778899aabbccddeeff"},
    // Characters that are no hex digits count as 0.
    {"zz12gG7x", "00120070000000000000000000000000"},
    // Fewer than 2 characters, empty and null: zeros.
    {"f", "00000000000000000000000000000000"},
    {"", "00000000000000000000000000000000"},
    {"null", "00000000000000000000000000000000"},
    // Two characters fill byte 0 only.
    {"A5", "a5000000000000000000000000000000"},
};

TEST(Hash128Bindings, ParseReadsDigitPairsIntoBytesInMemoryOrder)
{
    for (const ParseCase& row : kParseCases)
        EXPECT_EQ(row.expected, Hash128Call("ParsedText", row.text)) << row.text;
}

TEST(Hash128Bindings, ParsedBytesAreTheLittleEndianWords)
{
    EXPECT_EQ("67452301,efcdab89,98badcfe,00325476", Hash128Call("ParsedWords", "0123456789abcdefFEDCBA987654321"));
}

TEST(Hash128Bindings, TextIsEachWordFromItsLowestByteAndParsesBack)
{
    EXPECT_EQ("0102030405060708090a0b0c0d0e0f10",
              Hash128WordsCall("TextOfWords", 0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du));
    EXPECT_EQ("efbeaddeffffffff0000000001000080 same",
              Hash128WordsCall("RoundTrip", 0xdeadbeefu, 0xffffffffu, 0u, 0x80000001u));
}

std::string* g_LogWriterConsole = nullptr;

bool CaptureLogWriterConsole(int, const char* format, va_list arguments)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, arguments);
    if (g_LogWriterConsole != nullptr)
        *g_LogWriterConsole += line;
    return true;
}

TEST(LogWriterBindings, TextGoesToTheConsoleUnformattedAndNullWritesNothing)
{
    std::string console;
    g_LogWriterConsole = &console;
    const ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&CaptureLogWriterConsole);
    CallTestStatic("Hash128BindingChecks", "WriteToLog", 1,
                   [](ManagedArgumentList& arguments) { arguments.AddString("50% done %s\n"); });
    CallTestStatic("Hash128BindingChecks", "WriteToLog", 1, [](ManagedArgumentList& arguments) { arguments.AddObject(nullptr); });
    SetConsolePrintfOverride(previous);
    g_LogWriterConsole = nullptr;
    EXPECT_EQ("50% done %s\n", console);
}

TEST(EventQueueBindings, GlobalEventQueueIsAlwaysNull)
{
    EXPECT_EQ("0,0", CallTestString("Hash128BindingChecks", "GlobalEventQueue", 0, [](ManagedArgumentList&) {}));
}
} // namespace
