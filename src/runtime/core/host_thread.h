#pragma once
// Host threads for guest execution. Translated code and the present hook that runs inside it
// go deep on the host stack, so the session runs the guest on a thread whose stack it chooses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kelvarune {

// The caller's current stack position as an address; stacks grow downwards.
uintptr_t host_stack_position();

// Runs `body` on a new thread with a stack of at least `stack_bytes` and waits for it to end.
// False (with the reason) when the thread could not be started; `body` has then not run.
bool run_with_stack(size_t stack_bytes, const std::function<void()>& body, std::string* error);

}  // namespace kelvarune
