#pragma once

#include <string>

namespace gl::helpers {

// The outcome of building a shader program: failed with a readable message, or success (failed
// false, empty message). Each layer that builds on a program adds its own sentence to the message.
struct ErrorResult {
    bool failed = false;
    std::string message;

    static ErrorResult success() { return {}; }
    static ErrorResult failure(std::string message) { return {true, std::move(message)}; }
};

} // namespace gl::helpers
