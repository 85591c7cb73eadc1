#pragma once

#include "common/block_editors/rows_editor.h"

#include "particle_layout_model/props/prop.h"
#include "particle_layout_model/props/props_owner.h"

#include <functional>

class QString;

namespace Ple::Be {

// A label or description of the generator editors, translated in the object editors' context.
QString generatorText(const char* text);

// The limit row of a switch row: shown under the switch while the block's switch is on, deleted
// while it is off. A limit row made again shows the block's stored limit.
class LimitRow {
public:
    // Whether the block's switch is on (off while the block can't be fetched).
    using On = std::function<bool()>;
    // Makes the limit row under the switch row; runs only while the block can be fetched.
    using Add = std::function<QtProperty*(QtProperty* switchRow)>;

    // Remembers the switch row and shows the limit row as the switch is; the switch row's change
    // handler, set here, updates it.
    void attach(RowsEditor& editor, QtProperty* switchRow, On on, Add add);
    // Shows or deletes the limit row after the block's switch.
    void update(RowsEditor& editor);
    void forget();

    QtProperty* switchRow() const { return switchRow_; }
    QtProperty* limitRow() const { return limitRow_; }

private:
    QtProperty* switchRow_ = nullptr;
    QtProperty* limitRow_ = nullptr;
    On on_;
    Add add_;
};

// Whether the switch that getter reads is on in the block; off for none.
template <typename BlockT>
bool isOn(const BlockT* block, bool (BlockT::*getter)() const)
{
    return block && (block->*getter)();
}

// The helper row under a rate in percent of the emitter's capacity per second: a particle life in
// seconds, with rate = factor / life. Its value is the editor's own, never the block's. Neither
// way divides by zero or stores an infinite rate: a life of 0 gives the largest rate, a rate of 0
// the largest life.
class LifeRow {
public:
    // Reads the block's rate; writes it.
    using Rate = std::function<float()>;
    using SetRate = std::function<void(float rate)>;

    explicit LifeRow(float factor);
    ~LifeRow();

    // factor / value, the largest float for a value of 0 or below and for a quotient beyond it.
    float quotient(float value) const;

    // Adds the life row under the rate row; an edit of the life writes the rate, an edit of the
    // rate (through the rate row's change handler, set here) shows the life.
    QtProperty* attach(RowsEditor& editor, QtProperty* rateRow, const QString& label, Rate rate, SetRate setRate,
                       const RowDescription& description);
    // Takes the life of the block's rate when the rate changed elsewhere; the re-read shows it.
    void update();
    void forget();

    QtProperty* lifeRow() const { return lifeRow_; }
    const Plm::PropBaseTyped<float>& life() const { return life_; }

private:
    class Owner : public Plm::PropsOwner {};

    float factor_;
    // Destroyed after the life.
    Owner owner_;
    Plm::SharedProp<float> life_{owner_};
    QtProperty* rateRow_ = nullptr;
    QtProperty* lifeRow_ = nullptr;
    Rate rate_;
};

// Attaches the life row to the "fixed_rate" of the block that fetch gives (none for null).
template <typename BlockT, typename Fetch>
QtProperty* attachRateLife(LifeRow& life, RowsEditor& editor, QtProperty* rateRow, const QString& label, Fetch fetch,
                           const RowDescription& description)
{
    return life.attach(
        editor, rateRow, label,
        [fetch] {
            const BlockT* block = fetch();
            return block ? block->fixedRate() : 0.0f;
        },
        [fetch](float rate) {
            if (BlockT* block = fetch()) {
                block->setFixedRate(rate);
            }
        },
        description);
}

} // namespace Ple::Be
