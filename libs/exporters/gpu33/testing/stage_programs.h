#pragma once

// The programs the runtime builds from an effect source, with the texts of their two stages, for
// the checks that compile and link them.
#include <string>
#include <string_view>
#include <vector>

namespace Plm {
class System;
}

namespace Gpu33Test {

// The vertex and fragment stage of one program.
struct StageProgram {
    std::string name;
    std::string vertex;
    std::string fragment;
};

// Each emitter's update program and, when the effect has textures, the render program and the
// layer program of its sorting, under the version line. Minified sources go through the runtime's
// own stage texts; plain ones get the stage macros and a texture glue with plain names. A source
// the reader refuses fails the calling test and gives none.
std::vector<StageProgram> stagePrograms(const std::string& source, bool minified, std::string_view version);

// Fails the calling test unless glslangValidator compiles and links every program of the source
// under both version lines.
void expectStagesCompileAndLink(const std::string& source, bool minified);

// The same for the effect's source, unminified and cleaned and minified.
void expectEveryStageCompilesAndLinks(Plm::System& effect);

} // namespace Gpu33Test
