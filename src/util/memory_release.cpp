#include "util/memory_release.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ks {

void ReturnFreedMemoryToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void MapLargeBlocksOnTheirOwn() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
#endif
}

void KeepLargeBlocksInTheHeap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlockBytes));
  // As glibc's own limits would stand: the heap is not shrunk on every free of a large
  // block (it would grow again, page by page, a tick later); the releases above trim it.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kLargestHeapBlockBytes));
#endif
}

}  // namespace ks
