/*
 * Holds glibc malloc to one arena unless MALLOC_ARENA_MAX is set, even empty.
 */
#include "app/shared_heap.h"

#include <QtGlobal>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void share_one_heap_between_threads()
{
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 1);
#endif
}
