#pragma once
// The colour space the project renders in, as rendering and texture code asks for it: 0 gamma,
// 1 linear, -1 while no player settings exist (callers test for 1, so that case takes the gamma
// path). The answer comes from the player settings each time; nothing is cached. The project
// settings install the query when their classes are registered.
//
// Main thread.

typedef int (*ActiveColorSpaceQuery)();

namespace ActiveColorSpaceDetail
{
// Null while no query is installed. Read inline: per-request paths (the temporary texture pool)
// ask on every call.
extern constinit ActiveColorSpaceQuery g_Query;
}

inline int GetActiveColorSpace()
{
    constexpr int kNoPlayerSettingsColorSpace = -1;
    const ActiveColorSpaceQuery query = ActiveColorSpaceDetail::g_Query;
    return query != nullptr ? query() : kNoPlayerSettingsColorSpace;
}

// Null removes the query; GetActiveColorSpace then answers -1.
void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query);
