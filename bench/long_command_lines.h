#pragma once

#ifndef _WIN32
#include <sys/resource.h>

#include <algorithm>
#endif

// Makes room for the command lines of the driver's children: Linux leaves a quarter of the stack
// limit for them, and a hundred thousand document names exceed what the default 8 MB leaves.
inline void allow_long_command_lines()
{
#ifndef _WIN32
    rlimit stack {};
    getrlimit(RLIMIT_STACK, &stack);
    if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < 64UL * 1024 * 1024) {
        stack.rlim_cur = std::min<rlim_t>(64UL * 1024 * 1024, stack.rlim_max);
        setrlimit(RLIMIT_STACK, &stack);
    }
#endif
}
