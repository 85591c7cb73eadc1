/*
 * Builds the rows of a rate generator and keeps two dependent rows in step with the block: a life
 * that converts to and from the rate, and a time that has a row only while its switch is on. The
 * fixed rows are made first and handed to the two helpers, which then watch them for changes. Each
 * sync lets the helpers catch up with the block, and forgetting makes them drop their row
 * pointers.
 */
#include "common/block_editors/gen/gen_approx_rate.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"

#include <QString>

namespace Ple::Be {

namespace {

using Plm::BlockGenApproxRate;

} // namespace

GenApproxRate::~GenApproxRate() = default;

void GenApproxRate::initPropertiesImpl(PropertyBrowser*)
{
    BlockGenApproxRate* block = fetchBlockAs<BlockGenApproxRate>();
    if (!block) {
        return;
    }
    QtProperty* rate = addRow(
        nullptr, generatorText("Rate per second (%)"),
        changerOf(block->fixedRateProp(), *block, &BlockGenApproxRate::setFixedRate), LinkIcon::With, FromZero,
        "Approximate amount of particles generated per second in percent of the emitter's capacity.");
    // With the factor of 100, a life of 4 seconds writes a rate of 25, and a rate of 50 shows a
    // life of 2.
    attachRateLife<BlockGenApproxRate>(
        life_, *this, rate, generatorText("Particle average life (sec.)"),
        [this] { return fetchBlockAs<BlockGenApproxRate>(); },
        "Helper field to calculate correct generating rate from average particle life time");

    QtProperty* fixedTime = addRow(
        nullptr, generatorText("Enable time limit"),
        changerOf(block->fixedTimeEnabledProp(), *block, &BlockGenApproxRate::setFixedTimeEnabled),
        "If enabled, you can specify generating time limit. After that the generator stops.");
    timeLimit_.attach(
        *this, fixedTime,
        [this] { return isOn(fetchBlockAs<BlockGenApproxRate>(), &BlockGenApproxRate::fixedTimeEnabled); },
        [this](QtProperty* parent) {
            // The dereference relies on LimitRow calling this only after isOn returned true, which
            // it can't for a null block.
            BlockGenApproxRate& b = *fetchBlockAs<BlockGenApproxRate>();
            QtProperty* limit = addRow(parent, generatorText("Time"),
                                       changerOf(b.fixedTimeProp(), b, &BlockGenApproxRate::setFixedTime),
                                       LinkIcon::Without, FromZero, "Generating time limit since an emitter started.");
            return limit;
        });
}

void GenApproxRate::syncRows()
{
    timeLimit_.update(*this);
    life_.update();
}

void GenApproxRate::forgetRows()
{
    timeLimit_.forget();
    life_.forget();
}

} // namespace Ple::Be
