#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

// Plain static data, constant-initialised: the record exists before any code runs and is never
// destroyed.
constinit b2SolverSettings b2SolverSettingsStore::s_Record = b2_initialSolverSettings;
constinit float b2SolverSettingsStore::s_MaxRotationSpeedSquared =
    b2_initialSolverSettings.maxRotationSpeed * b2_initialSolverSettings.maxRotationSpeed;
constinit float b2SolverSettingsStore::s_MaxTranslationSpeedSquared =
    b2_initialSolverSettings.maxTranslationSpeed * b2_initialSolverSettings.maxTranslationSpeed;

void* b2Alloc(int32_t size)
{
    // The memory manager's report and the end of the process when no block can be had: every
    // caller in the solver writes into the block at once.
    return AllocateOrEndProcess(static_cast<size_t>(size), 16, kMemPhysics2D, "", 32);
}

void b2Free(void* memory)
{
    FreeWithLabel(memory, kMemPhysics2D);
}

void b2Log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

namespace
{
void StoreIfFinite(float& field, float value)
{
    if (std::isfinite(value))
        field = value;
}
} // namespace

void b2SetSolverSettings(const b2SolverSettings& settings)
{
    b2SolverSettings& record = b2SolverSettingsStore::s_Record;
    StoreIfFinite(record.angularSleepTolerance, settings.angularSleepTolerance);
    StoreIfFinite(record.linearSleepTolerance, settings.linearSleepTolerance);
    StoreIfFinite(record.timeToSleep, settings.timeToSleep);
    StoreIfFinite(record.baumgarteTimeOfImpactScale, settings.baumgarteTimeOfImpactScale);
    StoreIfFinite(record.baumgarteScale, settings.baumgarteScale);
    StoreIfFinite(record.maxRotationSpeed, settings.maxRotationSpeed);
    StoreIfFinite(record.maxTranslationSpeed, settings.maxTranslationSpeed);
    StoreIfFinite(record.maxAngularCorrection, settings.maxAngularCorrection);
    StoreIfFinite(record.maxLinearCorrection, settings.maxLinearCorrection);
    StoreIfFinite(record.velocityThreshold, settings.velocityThreshold);
    StoreIfFinite(record.minPenetrationForPenalty, settings.minPenetrationForPenalty);
    b2SolverSettingsStore::s_MaxRotationSpeedSquared = record.maxRotationSpeed * record.maxRotationSpeed;
    b2SolverSettingsStore::s_MaxTranslationSpeedSquared = record.maxTranslationSpeed * record.maxTranslationSpeed;
}
