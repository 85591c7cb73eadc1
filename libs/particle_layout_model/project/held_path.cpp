#include "particle_layout_model/project/held_path.h"

#include "particle_layout_model/project/project.h"

#include "utils/scope/scope_guard.h"

#include <exception>
#include <utility>

namespace Plm {

HeldPath::HeldPath(Project& project, boost::filesystem::path path, uint32_t bit)
    : project_(project)
    , path_(std::move(path))
    , bit_(bit)
    , exceptions_(std::uncaught_exceptions())
{
    const Project::Entry* entry = project_.findEntry(path_);
    heldAlready_ = entry && (entry->holdMask & bit_) != 0;
    project_.setPathFlags(path_, bit_);
    // A load that throws takes the hold back with it.
    auto takeBack = utils::onScopeExit([this] { dropHold(); });
    project_.syncHandlerStates();
    takeBack.release();
}

HeldPath::~HeldPath() noexcept(false)
{
    dropHold();
    if (std::uncaught_exceptions() == exceptions_) {
        project_.syncHandlerStates();
    }
}

void HeldPath::dropHold()
{
    if (!heldAlready_) {
        project_.clearPathFlags(path_, bit_);
    }
}

} // namespace Plm
