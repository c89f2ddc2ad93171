#pragma once
// The dispatcher's global state, for tests that register their own tables.

namespace kvtest {

// Empty tables and caches, no miss records, every dispatch and entry hook cleared, no
// interpreter fallback, no high-level BIOS; idle elision off. On top of reset_runtime_state.
void reset_dispatch_state();

}  // namespace kvtest
