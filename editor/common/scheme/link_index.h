#pragma once

#include "particle_layout_model/graph/connector_ref.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace Plm {
class Emitter;
}

namespace Ple {

// The first link at each connector of a model emitter, links numbered own links first, as the
// emitter's own look-ups answer them: for passes that look up every connector of a scheme in one
// go instead of walking all links per connector. Valid while the emitter's links stay.
class LinkIndex {
public:
    explicit LinkIndex(const Plm::Emitter& emitter);

    // The first link with an end at the connector (Plm::Emitter::findLinkIndex).
    boost::optional<uint32_t> firstAt(const Plm::ConnectorRef& ref) const;
    // The first link whose output end is the connector.
    boost::optional<uint32_t> firstFrom(const Plm::ConnectorRef& ref) const;

private:
    // Sorted by connector, one entry per connector: its first link.
    using Entries = std::vector<std::pair<Plm::ConnectorRef, uint32_t>>;
    static void keepFirst(Entries& entries);
    static boost::optional<uint32_t> lookUp(const Entries& entries, const Plm::ConnectorRef& ref);

    Entries anyEnd_;
    Entries outputEnd_;
};

} // namespace Ple
