#pragma once

#include <glm/vec2.hpp>

#include <optional>

class QWidget;

namespace Ple::Preview {

// The dialog of a path key's position, which Return on the selected key opens: its X and Y fields,
// each named by its label; Return takes them, Escape leaves the key where it is. The new position
// when accepted.
std::optional<glm::vec2> askPathKeyPosition(QWidget* parent, const glm::vec2& position);

} // namespace Ple::Preview
