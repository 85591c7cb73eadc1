#pragma once

#include "particle_layout_model/testing/temp_dir.h"

#include <boost/uuid/uuid.hpp>

#include <memory>
#include <utility>

namespace Plm {
class Block;
class Emitter;
class Project;
class ProjectResourceHandler;
class System;
} // namespace Plm

namespace Ple {
class Emitter;
class EmitterAccessor;
} // namespace Ple

namespace SchemeTest {

// A project on disk with one effect file holding a bare emitter (no blocks), for scenes over
// real accessors; creating it also creates the application with the editor's style sheet.
class SchemeProject {
public:
    SchemeProject();
    ~SchemeProject();
    SchemeProject(const SchemeProject&) = delete;
    SchemeProject& operator=(const SchemeProject&) = delete;

    Plm::Project& project() const { return *project_; }
    const std::shared_ptr<Plm::ProjectResourceHandler>& handler() const { return handler_; }
    // The effect and the emitter as the handler holds them now (new objects after a reload).
    Plm::System& effect() const;
    Plm::Emitter& emitter() const;

    // Adds the block to the emitter and returns it.
    template <typename T>
    T& add(std::unique_ptr<T> block) const
    {
        T& added = *block;
        addBlock(std::move(block));
        return added;
    }
    void addBlock(std::unique_ptr<Plm::Block> block) const;

    // A new emitter of the effect that reflects the emitter, synchronised with it: it holds
    // reflected copies of the emitter's blocks and links.
    Plm::Emitter& addReflectingEmitter() const;

    std::shared_ptr<Ple::EmitterAccessor> accessor() const;
    // A scene over the emitter (or another emitter of the effect), without project or owner.
    std::shared_ptr<Ple::Emitter> makeScene() const;
    std::shared_ptr<Ple::Emitter> makeScene(const Plm::Emitter& emitter) const;

private:
    PlmTest::TempDir dir_;
    std::unique_ptr<Plm::Project> project_;
    std::shared_ptr<Plm::ProjectResourceHandler> handler_;
    boost::uuids::uuid emitterId_{};
};

// Fills the emitter with a large scheme: a positioner, a generator, a few globals and user
// parameters and function blocks up to the block count in a grid, with links between them up
// to the link count (each from an output to a free input of a later block, wrapping around).
void fillLargeScheme(Plm::Emitter& emitter, int blocks, int links);

} // namespace SchemeTest
