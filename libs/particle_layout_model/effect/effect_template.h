#pragma once

#include <memory>
#include <string>

namespace Plm {

class Emitter;
class System;

// Renderer types of the project settings.
namespace RendererType {
constexpr int Cpu = 0;
constexpr int Gpu33 = 1;
} // namespace RendererType

// A new emitter with its default guide and the guide's blocks; its generation kind suits the
// renderer: approximate rate for the GPU33 renderer (1), even periodic for any other type.
std::unique_ptr<Emitter> createEmitter(const std::string& name, int rendererType);

// The content of a new effect: no name of its own (the file names it) and one emitter
// "DefaultEmitter" made by createEmitter for the renderer type.
std::unique_ptr<System> createDefaultSystem(int rendererType);

} // namespace Plm
