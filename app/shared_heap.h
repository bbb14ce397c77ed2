#pragma once

// Lets every thread of the window's process allocate from one heap, as Windows' process heap does.
// The worker threads make records and predictions that the window keeps, and free much else
// around them; with a heap per thread (the GNU C library's default) what one thread freed could not
// serve another, and at a hundred thousand documents the process held a sixth more memory than
// its heap did. Call first thing in main(), before any thread starts; elsewhere it does nothing,
// and so it does when MALLOC_ARENA_MAX says otherwise.
void share_one_heap_between_threads();
