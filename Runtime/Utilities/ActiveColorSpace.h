#pragma once
// The colour space the project renders in, as rendering and texture code asks for it: 0 gamma,
// 1 linear, -1 while no player settings exist (callers test for 1, so that case takes the gamma
// path). The answer comes from the player settings each time; nothing is cached. The project
// settings install the query when their classes are registered.
//
// Main thread.

int GetActiveColorSpace();

typedef int (*ActiveColorSpaceQuery)();
// Null removes the query; GetActiveColorSpace then answers -1.
void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query);
