#pragma once
// The tree's one answer time: the longest a test waits for an answer that should come. It only ends
// a hang, with room for a machine many times busier than its cores; a wait ends as soon as what it
// waits for has come. Support waits take it rather than a deadline of their own.
constexpr int kTestAnswerMs = 120000;
