#pragma once

#include <array>
#include <string>
#include <string_view>

namespace GPU33::Testing {

// The version lines the runtime puts in front of every stage.
constexpr std::array<std::string_view, 2> GlslVersions = {"#version 330 core", "#version 300 es"};

struct GlslCheck {
    bool compiled = false;
    std::string log; // the validator's messages
};

// Compiles one shader stage ("vert" or "frag") with glslangValidator; the text carries its own
// version line.
GlslCheck compileGlsl(const std::string& text, std::string_view stage);

} // namespace GPU33::Testing
