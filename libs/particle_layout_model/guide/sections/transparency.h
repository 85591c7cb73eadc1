#pragma once

#include "particle_layout_model/guide/sections/quads_value_section.h"

namespace Plm::Eg {

// The particles' opacity: one one-component value "Transpar." driving the "alpha" of the guide's
// quads constructor block, written into the property as a fixed value or linked into its input.
class Transparency final : public QuadsValueSection {
public:
    // The default section: the quads block's "alpha" made an input, then a fixed value of 1.
    explicit Transparency(EmitterGuide& guide);
    // No value, not valid.
    Transparency(EmitterGuide& guide, SyncTag);
    Transparency(EmitterGuide& guide, Sl::Loader& loader);
    ~Transparency() override;

    // The factory of the opacity values, bound to the quads block's "alpha" (input key 5).
    static std::unique_ptr<ValueFactory> createFactory(EmitterGuide& guide);

    std::unique_ptr<ReflectableBase> createEmpty(EmitterGuide& guide) const override;
};

} // namespace Plm::Eg
