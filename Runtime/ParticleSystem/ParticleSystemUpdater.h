#pragma once
// The updater's scheduling order: one update job per live system, the largest systems first so that
// the long jobs start early. Main thread.

#include <cstdint>

struct JobDescription;

// The most systems whose jobs are put in order; a longer list keeps its own order, as ordering it
// would cost more than it saves.
inline constexpr uint32_t kMaxOrderedParticleJobs = 64;

// Orders count jobs (whose user data are their systems) by the systems' particle counts, largest
// first and not stably, when count is at most kMaxOrderedParticleJobs.
void OrderParticleUpdateJobs(JobDescription* jobs, uint32_t count);
