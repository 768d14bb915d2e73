#pragma once
// Test support for the compute shader's tests: property names from texts, and plain values (the
// tools' stored structures) written in either byte order through their own Transfer.

#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

inline FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

template<class T>
inline std::vector<uint8_t> WriteValue(T& value, bool swapped = false)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        value.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(0);
        writer.GetCachedWriter().InitWrite(cache);
        value.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
