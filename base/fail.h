#pragma once
#include <string>
#include <utility>

namespace kelvarune {

// The failure path of a `bool f(..., std::string* error)`: the text goes to the caller when it
// asked for one, and the result is false so that `return fail(error, ...);` ends the function.
inline bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace kelvarune
