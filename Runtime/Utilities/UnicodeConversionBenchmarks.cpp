// goal BM_ConvertUTF8ToUTF16/4096 <= 1.5 x BM_IconvUTF8ToUTF16LE/4096
// goal BM_ConvertUTF8ToUTF16/1048576 <= 1.5 x BM_IconvUTF8ToUTF16LE/1048576

#include "Runtime/Utilities/UnicodeConversion.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Text as fonts and GUI labels see it: ASCII words mixed with two- and three-byte characters of
// the Basic Multilingual Plane (Latin accents, Cyrillic, Greek, CJK, symbols). Characters above it
// are left out, since the engine's UTF-16 side turns them into U+FFFD where iconv writes pairs.
const char kUnicodeBenchmarkSample[] =
    "Player settings: r\xC3\xA9solution 1920x1080, qualit\xC3\xA9 \xC3\xA9lev\xC3\xA9" "e; "
    "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8 \xD0\xB8\xD0\xB3\xD1\x80\xD1\x8B; "
    "\xCE\x95\xCF\x80\xCE\xAF\xCF\x80\xCE\xB5\xCE\xB4\xCE\xBF 3; "
    "\xE8\xA8\xAD\xE5\xAE\x9A\xE3\x82\x92\xE4\xBF\x9D\xE5\xAD\x98\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99 "
    "(\xE2\x82\xAC 4.99) \xE2\x86\x92 OK\n";

// The sample repeated up to byteCount, cut back to the last whole character.
std::string MakeUnicodeBenchmarkText(size_t byteCount)
{
    std::string text;
    text.reserve(byteCount + sizeof(kUnicodeBenchmarkSample));
    while (text.size() < byteCount)
        text += kUnicodeBenchmarkSample;
    size_t end = byteCount;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

size_t ConvertWithEngine(const std::string& text, std::vector<UTF16>& output)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(text.data());
    UTF16* target = output.data();
    ConvertUTF8ToUTF16(source, source + text.size(), target, output.data() + output.size());
    return static_cast<size_t>(target - output.data());
}

size_t ConvertWithIconv(iconv_t converter, const std::string& text, std::vector<UTF16>& output)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* source = const_cast<char*>(text.data());
    size_t sourceLeft = text.size();
    char* target = reinterpret_cast<char*>(output.data());
    size_t targetLeft = output.size() * sizeof(UTF16);
    iconv(converter, &source, &sourceLeft, &target, &targetLeft);
    return (output.size() * sizeof(UTF16) - targetLeft) / sizeof(UTF16);
}

void BM_ConvertUTF8ToUTF16(benchmark::State& state)
{
    const std::string text = MakeUnicodeBenchmarkText(static_cast<size_t>(state.range(0)));
    std::vector<UTF16> output(text.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ConvertWithEngine(text, output));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_IconvUTF8ToUTF16LE(benchmark::State& state)
{
    const std::string text = MakeUnicodeBenchmarkText(static_cast<size_t>(state.range(0)));
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
    {
        state.SkipWithError("iconv_open(\"UTF-16LE\", \"UTF-8\") failed");
        return;
    }
    // Both sides must do the same work: the same units from the same text.
    std::vector<UTF16> output(text.size());
    std::vector<UTF16> expected(text.size());
    const size_t units = ConvertWithIconv(converter, text, output);
    if (units != ConvertWithEngine(text, expected) || memcmp(output.data(), expected.data(), units * sizeof(UTF16)) != 0)
    {
        iconv_close(converter);
        state.SkipWithError("iconv and ConvertUTF8ToUTF16 disagree on the benchmark text");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ConvertWithIconv(converter, text, output));
        benchmark::ClobberMemory();
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
} // namespace

BENCHMARK(BM_ConvertUTF8ToUTF16)->Arg(4 << 10)->Arg(1 << 20);
BENCHMARK(BM_IconvUTF8ToUTF16LE)->Arg(4 << 10)->Arg(1 << 20);
