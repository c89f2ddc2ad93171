#include "runtime/selfheal/overlay_loader.h"

#include <initializer_list>

namespace kelvarune {

int overlay_request_compile(uint32_t, bool) { return 0; }

void overlay_counters(uint64_t* healed, uint64_t* native_calls, uint64_t* inflight, uint64_t* failed) {
    for (uint64_t* counter : {healed, native_calls, inflight, failed})
        if (counter) *counter = 0;
}

bool overlay_query(uint32_t, bool, uint64_t*) { return false; }

bool overlay_was_enabled() { return false; }

}  // namespace kelvarune

extern "C" int overlay_try_dispatch(uint32_t, int) { return 0; }
