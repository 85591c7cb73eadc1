#pragma once

#include "particle_layout_model/graph/connector_ref.h"
#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/export_error.h"
#include "particle_layout_model/graph/link.h"

#include <boost/core/noncopyable.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Plm {

class Block;
class Emitter;
class ExportChainBuilder;
class SystemExportCompiler;

// The base of a target's emitter compiler: it is the target's validity checker and keeps every
// problem that compiling one emitter finds. Always owned by a std::shared_ptr, since the chain
// builders hold a weak reference to it.
class EmitterExportCompilerBase : public EmitterExportValidityChecker,
                                  public std::enable_shared_from_this<EmitterExportCompilerBase>,
                                  private boost::noncopyable {
public:
    using AttachedEmitter = std::pair<const BlockParamEmitter*, const Emitter*>;

    EmitterExportCompilerBase(SystemExportCompiler& systemCompiler, Emitter& emitter);

    Emitter& emitter() const { return *emitter_; }
    SystemExportCompiler& systemCompiler() const { return *systemCompiler_; }

    // Recording; the first three keep each entry once.
    void addInvalidBlock(const Block& block);
    void addCircularLink(const Link& link);
    void addUnconnectedInput(const ConnectorRef& input);
    void addError(const ExportError& error);
    void addEmitterError(const ExportError& error);
    // A note about a block the target runs otherwise than the preview does by design: the block
    // stays valid and the emitter exports. Each note is kept once.
    void addNote(const ExportError& note);
    void addAttachedEmitter(const AttachedEmitter& attached);
    // The compile found the emitter unusable without recording a problem.
    void markFailed();

    // True when the compile failed or recorded any problem.
    bool hasErrors() const;
    // The messages of the emitter errors, then of the errors.
    std::vector<std::string> messages() const;
    std::vector<std::string> emitterMessages() const;
    // The messages of the errors about the block.
    std::vector<std::string> blockMessages(const boost::uuids::uuid& blockId) const;
    // The messages of the notes about the block.
    std::vector<std::string> blockNotes(const boost::uuids::uuid& blockId) const;
    bool isInvalidBlock(const Block& block) const;
    bool isUnconnectedInput(const ConnectorRef& input) const;
    bool isCircularLink(const Link& link) const;
    bool isFailed() const { return failed_; }

    const std::vector<AttachedEmitter>& attachedEmitters() const { return attachedEmitters_; }
    // Position of the last pair of the block; 0 when it has none.
    unsigned int attachedEmitterIndex(const BlockParamEmitter& block) const;
    const std::vector<const Block*>& invalidBlocks() const { return invalidBlocks_; }
    const std::vector<Link>& circularLinks() const { return circularLinks_; }
    const std::vector<ConnectorRef>& unconnectedInputs() const { return unconnectedInputs_; }
    const std::vector<ExportError>& errors() const { return errors_; }
    const std::vector<ExportError>& emitterErrors() const { return emitterErrors_; }
    const std::vector<ExportError>& notes() const { return notes_; }

protected:
    // The parameter blocks that attach no emitter, then the first positioner: each block's
    // initialisation into init and initBurst, its update into update.
    void compileParticleBlocks(ExportChainBuilder& init, ExportChainBuilder& initBurst, ExportChainBuilder& update);
    // The same for each parameter-emitter block that the target accepts and whose emitter the
    // effect's compile has taken, recorded as attached; the others are left out without a report.
    void compileAttachedEmitters(ExportChainBuilder& init, ExportChainBuilder& initBurst, ExportChainBuilder& update);

private:
    SystemExportCompiler* systemCompiler_;
    Emitter* emitter_;
    std::vector<AttachedEmitter> attachedEmitters_;
    bool failed_ = false;
    std::vector<const Block*> invalidBlocks_;
    std::vector<Link> circularLinks_;
    std::vector<ConnectorRef> unconnectedInputs_;
    std::vector<ExportError> errors_;
    std::vector<ExportError> emitterErrors_;
    std::vector<ExportError> notes_;
};

} // namespace Plm
