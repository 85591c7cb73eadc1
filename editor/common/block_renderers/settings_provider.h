#pragma once

namespace Ple::Br {

// What the owner of a block picture (its scheme item) tells the renderer about the block's state
// while it paints.
class SettingsProvider {
public:
    virtual ~SettingsProvider() = default;

    // The block reflects another block: the body is filled with a pattern.
    virtual bool hasReflectionSource() const = 0;
    // The block came from its emitter's reflection source: the reflected colours.
    virtual bool isReflected() const = 0;
    // The border is drawn 2 pixels wide.
    virtual bool isHighlighted() const = 0;
    // A reflected block with own values gets a solid border, one without a dotted border.
    virtual bool hasOverrides() const = 0;
    // A dot marks the start of the outline.
    virtual bool isPinned() const = 0;
};

} // namespace Ple::Br
