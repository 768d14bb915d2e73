#pragma once
// Test support: caps the calling process's address space at what it maps now plus a margin, so that
// a test can watch what asks for more fail as it would on a machine out of memory. For a child
// process or a fresh run of the test program: the cap cannot be lifted again. The address
// sanitizer reserves far more than any margin for itself, so its builds do without.

#include <cstddef>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

// False in the address and thread sanitizer builds, whose shadow memory is address space of their
// own: a cap that leaves the program room to run leaves them none. Their allocators also serve the
// heap in place of the C library's.
inline bool AddressSpaceCanBeLimitedForTest()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#endif
    return true;
}

// False when the cap could not be set.
inline bool LimitAddressSpaceToMappedPlus(size_t margin)
{
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return false;
    const bool read = fscanf(statm, "%ld", &pages) == 1;
    fclose(statm);
    if (!read)
        return false;
    rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + margin;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}
