#pragma once

#include "particle_layout_model/project/held_path.h"
#include "particle_layout_model/project/hold_bit.h"
#include "particle_layout_model/project/project.h"

#include <boost/filesystem/path.hpp>

#include <QString>

class QWidget;

#include <cstdint>

namespace Plm {
class ProjectResource;
class ProjectResourceHandler;
class System;
} // namespace Plm

// Steps shared by the operations of Ple::Project; for its own sources only.
namespace Ple::ProjectSteps {

inline QString toText(const boost::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Whether the path is the folder or lies below it, compared by whole names.
bool isWithin(const boost::filesystem::path& path, const boost::filesystem::path& folder);

// Runs the body with a temporary hold bit, which is free again afterwards however the body ends;
// does nothing when none is free.
template <typename Body>
void withHoldBit(Plm::Project& model, Body&& body)
{
    {
        const Plm::HoldBit hold(model);
        if (!hold.bit()) {
            return;
        }
        body(*hold.bit());
    }
    model.syncHandlerStates();
}

// Holds the resource for one operation: a free hold bit set on its path, so that it and what it
// reflects are loaded; the hold goes afterwards however the body ends. Nothing runs when no hold
// bit is free.
template <typename Body>
void withHeldResource(Plm::Project& model, const boost::filesystem::path& path, Body&& body)
{
    withHoldBit(model, [&](uint32_t bit) {
        const Plm::HeldPath hold(model, path, bit);
        body();
    });
}

// The loaded resource at the path, or null.
Plm::ProjectResource* loadedResource(const Plm::Project& model, const boost::filesystem::path& path);
// The effect of the loaded effect resource at the path, or null.
Plm::System* loadedEffect(const Plm::Project& model, const boost::filesystem::path& path);

// Reads the resource file again, dropping unsaved changes; a header the serializer refuses leaves
// the handler as it was, and a file that cannot be read leaves the loaded resource as it was,
// counted as unsaved, with its load error. Whether the file was read.
bool reloadFromDisk(Plm::ProjectResourceHandler& handler);

// Asks whether to write over a file that changed on disk since it was read (or, titled so, over
// another one that took its place); only Yes agrees (Return and Escape answer No).
bool askToOverwrite(QWidget* parent, const QString& text, const QString& informative);
bool askToOverwrite(QWidget* parent, const QString& title, const QString& text, const QString& informative);

// Whether the file at the handler's path is not the one it last read or wrote but a file of
// another resource (another editor copied another effect over it); false when it cannot be read.
bool holdsAnotherResource(const Plm::ProjectResourceHandler& handler);

// Tells the user that the file changed on disk cannot be read and that the editor keeps what it
// showed.
void showUnreadableChange(QWidget* parent, const boost::filesystem::path& path);

} // namespace Ple::ProjectSteps
