/*
 * Collects what goes wrong while one emitter is compiled for a target, and feeds that emitter's
 * parameter and positioner blocks into the init, burst and update chains. Problems arrive through
 * the add methods, some of them passed on by an ExportChainBuilder, and are read back as lists, as
 * message texts or as yes/no tests for one block, input or link. The attached-emitter pairs are
 * shared state too: compileAttachedEmitters records them and attachedEmitterIndex looks positions
 * up in them, so an index means something only after that step.
 */
#include "particle_layout_model/export/emitter_export_compiler_base.h"

#include "particle_layout_model/blocks/block_param.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/system_export_compiler.h"

#include <algorithm>

namespace Plm {

namespace {

template <typename T>
void appendUnique(std::vector<T>& list, const T& value)
{
    // A linear search keeps the entries in the order of their first report and asks nothing of the
    // type but operator==.
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(value);
    }
}

template <typename T>
bool contains(const std::vector<T>& list, const T& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

EmitterExportCompilerBase::EmitterExportCompilerBase(SystemExportCompiler& systemCompiler, Emitter& emitter)
    : systemCompiler_(&systemCompiler)
    , emitter_(&emitter)
{
}

void EmitterExportCompilerBase::addInvalidBlock(const Block& block)
{
    // Blocks are compared by address, so two blocks with equal content stay two entries; the list
    // does not own them, and they must outlive it.
    appendUnique(invalidBlocks_, &block);
}

void EmitterExportCompilerBase::addCircularLink(const Link& link)
{
    appendUnique(circularLinks_, link);
}

void EmitterExportCompilerBase::addUnconnectedInput(const ConnectorRef& input)
{
    appendUnique(unconnectedInputs_, input);
}

void EmitterExportCompilerBase::addError(const ExportError& error)
{
    // Unlike the lists above, errors are not filtered: the same error added twice gives its
    // message twice.
    errors_.push_back(error);
}

void EmitterExportCompilerBase::addEmitterError(const ExportError& error)
{
    emitterErrors_.push_back(error);
}

void EmitterExportCompilerBase::addAttachedEmitter(const AttachedEmitter& attached)
{
    attachedEmitters_.push_back(attached);
}

void EmitterExportCompilerBase::markFailed()
{
    failed_ = true;
}

bool EmitterExportCompilerBase::hasErrors() const
{
    // Notes do not count, so an emitter with nothing but notes still exports. After markFailed
    // alone this is true while messages() is empty, so an empty message list is no proof of
    // success.
    return failed_ || !invalidBlocks_.empty() || !circularLinks_.empty() || !unconnectedInputs_.empty()
        || !emitterErrors_.empty() || !errors_.empty();
}

std::vector<std::string> EmitterExportCompilerBase::messages() const
{
    std::vector<std::string> result = emitterMessages();
    for (const ExportError& error : errors_) {
        result.push_back(error.message);
    }
    return result;
}

std::vector<std::string> EmitterExportCompilerBase::emitterMessages() const
{
    std::vector<std::string> result;
    for (const ExportError& error : emitterErrors_) {
        result.push_back(error.message);
    }
    return result;
}

void EmitterExportCompilerBase::addNote(const ExportError& note)
{
    // ExportError's operator== looks at target and kind or code only, so block and message are
    // compared as well. Two notes with the same code on blocks A and B are both kept; a second
    // identical note on A is dropped.
    const bool kept = std::any_of(notes_.begin(), notes_.end(), [&](const ExportError& n) {
        return n == note && n.blockId == note.blockId && n.message == note.message;
    });
    if (!kept) {
        notes_.push_back(note);
    }
}

namespace {

// The messages of the entries that name the block.
std::vector<std::string> messagesOfBlock(const std::vector<ExportError>& entries, const boost::uuids::uuid& blockId)
{
    std::vector<std::string> result;
    for (const ExportError& entry : entries) {
        // An entry without a block id belongs to no block and is skipped; the test must come
        // before the dereference.
        if (entry.blockId && *entry.blockId == blockId) {
            result.push_back(entry.message);
        }
    }
    return result;
}

} // namespace

std::vector<std::string> EmitterExportCompilerBase::blockNotes(const boost::uuids::uuid& blockId) const
{
    return messagesOfBlock(notes_, blockId);
}

std::vector<std::string> EmitterExportCompilerBase::blockMessages(const boost::uuids::uuid& blockId) const
{
    return messagesOfBlock(errors_, blockId);
}

bool EmitterExportCompilerBase::isInvalidBlock(const Block& block) const
{
    return contains(invalidBlocks_, &block);
}

bool EmitterExportCompilerBase::isUnconnectedInput(const ConnectorRef& input) const
{
    return contains(unconnectedInputs_, input);
}

bool EmitterExportCompilerBase::isCircularLink(const Link& link) const
{
    return contains(circularLinks_, link);
}

void EmitterExportCompilerBase::compileParticleBlocks(ExportChainBuilder& init, ExportChainBuilder& initBurst,
                                                      ExportChainBuilder& update)
{
    for (const BlockParam& param : emitter_->paramBlocks()) {
        // Blocks that attach an emitter are left to compileAttachedEmitters, which has more
        // conditions to test; compiling them here too would run them twice.
        if (!param.asParamEmitter()) {
            param.compileInit(init, initBurst);
            param.compileUpdate(update);
        }
    }
    const IdList<BlockPositioner>& positioners = emitter_->positionerBlocks();
    if (!positioners.empty()) {
        // Only the first positioner takes part; further ones are ignored. With none, nothing is
        // added here and the caller has to notice the lack.
        positioners.get(0).compileInit(init, initBurst);
        positioners.get(0).compileUpdate(update);
    }
}

void EmitterExportCompilerBase::compileAttachedEmitters(ExportChainBuilder& init, ExportChainBuilder& initBurst,
                                                        ExportChainBuilder& update)
{
    const System& effect = systemCompiler_->system();
    for (const BlockParam& param : emitter_->paramBlocks()) {
        const BlockParamEmitter* attaching = param.asParamEmitter();
        // The target's own check comes first, so a refused block is dropped before its emitter is
        // looked up.
        if (!attaching || !checkParamEmitter(*attaching)) {
            continue;
        }
        const boost::optional<boost::uuids::uuid> attachedId = attachedEmitterId(*attaching);
        const Emitter* attached = attachedId ? effect.findEmitter(*attachedId) : nullptr;
        // Three cases end here without a pair: no attached id, an id the effect does not know, and
        // an emitter not yet compiled. The last makes order matter: an attached emitter has to be
        // compiled before the one that attaches it.
        if (attached && systemCompiler_->isEmitterCompiled(attached)) {
            param.compileInit(init, initBurst);
            param.compileUpdate(update);
            addAttachedEmitter({attaching, attached});
        }
    }
}

unsigned int EmitterExportCompilerBase::attachedEmitterIndex(const BlockParamEmitter& block) const
{
    unsigned int index = 0;
    for (size_t i = 0; i < attachedEmitters_.size(); ++i) {
        // The loop runs on after a match, so the last pair wins: with pairs for blocks A, B, A the
        // answer for A is 2. An answer of 0 can mean the first pair or no pair at all.
        if (attachedEmitters_[i].first == &block) {
            index = static_cast<unsigned int>(i);
        }
    }
    return index;
}

} // namespace Plm
