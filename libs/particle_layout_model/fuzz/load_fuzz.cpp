// Feeds arbitrary bytes to the model's readers: stored blocks (through the block registry), link
// records, the user-parameter index map, resources (effects with their emitters and preview
// scenes, emitters, blocks) and project settings. The first byte selects the reader; the rest is
// the stream. Every input must end normally or with a serializer exception.
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/link.h"
#include "particle_layout_model/emitter/user_param_indices.h"
#include "particle_layout_model/graph/uuid_io.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_settings.h"

#include "serializer/exceptions.h"
#include "serializer/revision_loader.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <memory>

namespace {

// Unknown export ids in the settings are logged; the log would only slow the run down.
const bool quietLog = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    try {
        const auto loader = Sl::makeRevisionLoader(data + 1, size - 1);
        switch (data[0] % 6) {
        case 0:
            while (Plm::loadBlock(*loader)) {
            }
            break;
        case 1: {
            Plm::Link link;
            Plm::loadLink(*loader, link);
            break;
        }
        case 2: {
            Plm::UserParamIndices indices;
            Plm::loadUuidMap(*loader, indices);
            break;
        }
        case 4: {
            std::unique_ptr<Plm::ProjectResource> resource = Plm::ProjectResource::create(*loader);
            resource->afterLoad();
            break;
        }
        case 5:
            Plm::ProjectSettings("/project", *loader);
            break;
        default: {
            std::vector<boost::uuids::uuid> ids;
            Plm::loadUuidVector(*loader, ids);
            break;
        }
        }
    } catch (const Sl::Exception&) {
    }
    return 0;
}
