/*
 * Answers the renderers' questions about a scheme item from five plain flags: a test sets a flag
 * and the matching query returns it at the next call. Each flag starts as false.
 */
#pragma once

#include "common/block_renderers/settings_provider.h"

namespace BrTest {

// The state of a scheme item, set by hand.
struct FakeSettingsProvider final : Ple::Br::SettingsProvider {
    bool source = false;
    bool reflected = false;
    bool highlighted = false;
    bool overrides = false;
    bool pinned = false;

    bool hasReflectionSource() const override { return source; }
    bool isReflected() const override { return reflected; }
    bool isHighlighted() const override { return highlighted; }
    bool hasOverrides() const override { return overrides; }
    bool isPinned() const override { return pinned; }
};

} // namespace BrTest
