#pragma once

#include "particle_layout_model/guide/sections/quads_value_section.h"

namespace Plm::Eg {

// The particles' colour: one three-component value driving the "color" of the guide's quads
// constructor block, written into the property as a fixed value or linked into its input.
class Color final : public QuadsValueSection {
public:
    // The default section: the quads block's "color" made an input, a fixed white value shown
    // with a colour picker.
    explicit Color(EmitterGuide& guide);
    // No value, not valid.
    Color(EmitterGuide& guide, SyncTag);
    Color(EmitterGuide& guide, Sl::Loader& loader);
    ~Color() override;

    // The factory of the colour values, bound to the quads block's "color" (input key 4).
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;
};

} // namespace Plm::Eg
