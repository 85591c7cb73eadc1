/*
 * Sets a hold bit on one project file for a scope and clears it once, through release or the
 * destructor, whichever comes first.
 */
#include "particle_layout_model/project/held_path.h"

#include "particle_layout_model/project/project.h"

#include "utils/scope/scope_guard.h"

#include <utility>

namespace Plm {

HeldPath::HeldPath(Project& project, boost::filesystem::path path, uint32_t bit)
    : project_(project)
    , path_(std::move(path))
    , bit_(bit)
{
    const Project::Entry* entry = project_.findEntry(path_);
    // Read before the bit is set, since afterwards an earlier hold could not be told from this
    // one.
    heldAlready_ = entry && (entry->holdMask & bit_) != 0;
    project_.setPathFlags(path_, bit_);
    // A load that throws takes the hold back with it.
    auto takeBack = utils::onScopeExit([this] { dropHold(); });
    project_.syncHandlerStates();
    takeBack.release();
}

HeldPath::~HeldPath() noexcept
{
    dropHold();
}

void HeldPath::release()
{
    dropHold();
    project_.syncHandlerStates();
}

void HeldPath::dropHold() noexcept
{
    if (released_) {
        return;
    }
    released_ = true;
    if (!heldAlready_) {
        project_.clearPathFlags(path_, bit_);
    }
}

} // namespace Plm
