// Processor feature check for the start-up test of the show.
#include "platform/frame_backend.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

bool HostHasMmx() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & (1u << 23)) != 0;
#else
    return false;
#endif
}
