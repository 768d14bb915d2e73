#pragma once
// Counts over a job group's list and over a chain of groups, for tests that check how jobs were
// grouped and chained; the pool itself walks these lists without counting them.

#include "Runtime/Jobs/JobGroup.h"

#include <cstdint>

// Nodes on the group's list up to its last job, plus one for a completion function.
inline uint32_t CountJobGroupNodes(const JobGroup* group)
{
    uint32_t count = 0;
    if (group->lastJob != nullptr)
    {
        for (const JobNode* node = group->GetFirstJob(); node != nullptr; node = node->GetNextJob())
        {
            ++count;
            if (node == group->lastJob)
                break;
        }
    }
    if (group->completionFunction != nullptr)
        ++count;
    return count;
}

// Groups from first to last along a chain of queue nodes, both included.
inline uint32_t CountJobGroupsInChain(const JobGroup* first, const JobGroup* last)
{
    uint32_t count = 0;
    for (const JobGroup* group = first; group != nullptr;)
    {
        ++count;
        if (group == last)
            break;
        const JobQueueNode* next = group->queueNode->GetNextInChain();
        group = next != nullptr ? next->GetGroup() : nullptr;
    }
    return count;
}
