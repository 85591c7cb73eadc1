#pragma once

#include "particle_layout_model/graph/connector_ref.h"

#include <boost/optional.hpp>

#include <cstdint>
#include <map>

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
    std::map<Plm::ConnectorRef, uint32_t> anyEnd_;
    std::map<Plm::ConnectorRef, uint32_t> outputEnd_;
};

} // namespace Ple
