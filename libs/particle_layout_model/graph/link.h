#pragma once

#include "particle_layout_model/graph/connector_ref.h"

namespace Plm {

// A link from an output connector to an input connector.
struct Link {
    ConnectorRef output;
    ConnectorRef input;

    // True when either end is ref.
    bool hasEnd(const ConnectorRef& ref) const { return output == ref || input == ref; }
    // True when either end is on the block.
    bool touchesBlock(const boost::uuids::uuid& blockId) const
    {
        return output.blockId == blockId || input.blockId == blockId;
    }

    friend bool operator==(const Link& a, const Link& b) { return a.output == b.output && a.input == b.input; }
    friend bool operator!=(const Link& a, const Link& b) { return !(a == b); }
    // By the input end, then the output end.
    friend bool operator<(const Link& a, const Link& b)
    {
        if (a.input != b.input) {
            return a.input < b.input;
        }
        return a.output < b.output;
    }
};

// A version-0 group holding the "output" end, then the "input" end.
void saveLink(const char* name, Sl::Saver& saver, const Link& link);
void loadLink(Sl::Loader& loader, Link& link);

} // namespace Plm
