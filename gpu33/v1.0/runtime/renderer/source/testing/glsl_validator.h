#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace GPU33::Testing {

// The version lines the runtime puts in front of every stage.
constexpr std::array<std::string_view, 2> GlslVersions = {"#version 330 core", "#version 300 es"};

struct GlslCheck {
    bool compiled = false;
    std::string log; // the validator's messages
};

// One shader stage: "vert" or "frag", and its text with its own version line.
struct GlslStage {
    std::string_view stage;
    std::string text;
};

// Compiles one shader stage with glslangValidator.
GlslCheck compileGlsl(const std::string& text, std::string_view stage);

// Compiles each stage on its own, in one run of glslangValidator: one check per stage, in order,
// each with its own messages.
std::vector<GlslCheck> compileEachGlsl(const std::vector<GlslStage>& stages);

// Compiles the stages and links them into one program, which checks that their inputs and
// outputs match.
GlslCheck linkGlsl(const std::vector<GlslStage>& stages);

} // namespace GPU33::Testing
