#pragma once
// EngineVersion: a parsed engine version such as the player's own "5.5.2xf1Linux" or the version
// stored in a game's build settings, compared field by field. A plain value: any thread.

#include <cstddef>
#include <cstdint>

struct EngineVersion
{
    enum ReleaseType
    {
        kAlpha = 0,
        kBeta = 1,
        kFinal = 2,
        kPatch = 3,
        kExperimental = 4,
    };

    int32_t major;
    int32_t minor;
    int32_t patch;
    int32_t releaseType;
    int32_t releaseNumber;

    EngineVersion() : major(0), minor(0), patch(0), releaseType(0), releaseNumber(0) {}
    EngineVersion(int32_t major_, int32_t minor_, int32_t patch_, int32_t releaseType_, int32_t releaseNumber_)
        : major(major_), minor(minor_), patch(patch_), releaseType(releaseType_), releaseNumber(releaseNumber_)
    {
    }

    // major.minor.patch, a release letter (either case; none means final), the release number, then
    // anything. 'x' ends the parse. Reads no further than length. The first unexpected character logs
    // one error and ends the parse: the fields read so far keep their values, the rest are 0, and the
    // result is false. Runs of digits beyond the range of the field stop growing at 2147483647.
    bool Parse(const char* text, size_t length);
    // The same for a NUL-terminated text.
    bool Parse(const char* text);

    bool operator==(const EngineVersion& other) const
    {
        return major == other.major && minor == other.minor && patch == other.patch &&
               releaseType == other.releaseType && releaseNumber == other.releaseNumber;
    }
    bool operator!=(const EngineVersion& other) const { return !(*this == other); }
    // The first field that differs decides, in declaration order, as signed numbers.
    bool operator<(const EngineVersion& other) const;
    bool operator>(const EngineVersion& other) const { return other < *this; }
};
