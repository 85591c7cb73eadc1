/*
 * Edits a generator that shoots particles at times set by hand. initPropertiesImpl makes the
 * timing rows and the Shots row, then rebuildKeyProps puts a time row and an amount row per shot
 * under Shots. The same method runs when the shot count is changed and from syncRows, and it
 * touches only the tail of keyProps_, whose index is the shot's index in the block.
 */
#include "common/block_editors/gen/gen_approx_manual.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"

#include <QString>

namespace Ple::Be {

namespace {

using Plm::BlockGenApproxManual;

} // namespace

GenApproxManual::~GenApproxManual() = default;

void GenApproxManual::initPropertiesImpl(PropertyBrowser*)
{
    using Block = BlockGenApproxManual;
    Block* block = fetchBlockAs<Block>();
    if (!block) {
        return;
    }
    addRow(nullptr, QStringLiteral("Delay (sec.)(const)"),
           changerOf(block->startTimeProp(), *block, &Block::setStartTime), LinkIcon::With, FromZero,
           "<p>Start delay before working periods. <p>Keep it constant.");
    addRow(nullptr, QStringLiteral("Period (sec.)(const)"),
           changerOf(block->periodLengthProp(), *block, &Block::setPeriodLength), LinkIcon::With, FromZero,
           "<p>Working period length. <p>It is on your responsibility to keep all keys in ranges of this "
           "period. <p>Keep it constant.");
    addRow(nullptr, QStringLiteral("Interval (sec.)(const)"),
           changerOf(block->periodsIntervalProp(), *block, &Block::setPeriodsInterval), LinkIcon::With, FromZero,
           "<p>Interval between end of previous working period and start of the next one. <p>Keep it "
           "constant.");
    addRow(nullptr, QStringLiteral("Looped"), changerOf(block->loopedProp(), *block, &Block::setLooped),
           "<p>If enabled, working periods will be repeated with \"Periods interval\" delay.");
    shotsProp_ = addIntRow(nullptr, QStringLiteral("Shots"),
                           changerOf(block->numKeysProp(), *block, &Block::setNumKeys), 0, MaxShots,
                           "<p>Number of shots in working period.");
    setPropChangedHandler(shotsProp_, [this] { rebuildKeyProps(); });
    // This must follow the assignment of shotsProp_, the parent of the key rows; while that is
    // null the method returns at once.
    rebuildKeyProps();
}

void GenApproxManual::syncRows()
{
    rebuildKeyProps();
}

void GenApproxManual::forgetRows()
{
    // Nulling the parent keeps rebuildKeyProps from adding rows under one that has been forgotten.
    shotsProp_ = nullptr;
    keyProps_.clear();
}

void GenApproxManual::rebuildKeyProps()
{
    BlockGenApproxManual* block = shotsProp_ ? fetchBlockAs<BlockGenApproxManual>() : nullptr;
    if (!block) {
        return;
    }
    const unsigned int shots = block->numKeys();
    // Equal counts also take this branch: the loop has nothing to visit and the resize changes
    // nothing.
    if (keyProps_.size() >= shots) {
        for (size_t i = shots; i < keyProps_.size(); ++i) {
            // Time and amount are siblings under Shots, so deleting one does not take the other
            // with it.
            deleteRow(keyProps_[i].first);
            deleteRow(keyProps_[i].second);
        }
        // The list is cut after the loop, which still needs the old entries; going from 4 shots to
        // 2 deletes the rows of shots 2 and 3 and keeps two pairs.
        keyProps_.resize(shots);
        return;
    }
    // Growing from 2 shots to 4 adds "Time #2" and "Time #3" with their amounts, and the existing
    // rows stay.
    for (auto i = static_cast<unsigned int>(keyProps_.size()); i < shots; ++i) {
        QtProperty* time = addRow(shotsProp_, QStringLiteral("Time #%1 (const)").arg(i), block->keyTimeChanger(i),
                                  "<p>Time inside working period. <p>It's up to you to keep this value inside "
                                  "\"Period Length\", otherwise it will be ignored.");
        QtProperty* amount = addRow(shotsProp_, QStringLiteral("Amount #%1 (%)(const)").arg(i),
                                    block->keyValueChanger(i),
                                    "<p>Amount of particles to shoot. In percents of total amount of particles in the "
                                    "emitter.");
        keyProps_.emplace_back(time, amount);
    }
}

} // namespace Ple::Be
