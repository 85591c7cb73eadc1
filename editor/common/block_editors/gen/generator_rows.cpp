/*
 * Ties a dependent row to a main row in two ways: one helper adds or deletes a limit row after a
 * switch, the other converts between a rate and a life. Attaching installs a change handler on the
 * main row that captures the helper and the editor by address, so both must outlive that handler.
 * After forget, update returns at once until the next attach.
 */
#include "common/block_editors/gen/generator_rows.h"

#include "common/properties/editors/editor_rows.h"

#include <QString>

#include <cmath>

namespace Ple::Be {

QString generatorText(const char* text)
{
    return objectEditorText(text);
}

void LimitRow::attach(RowsEditor& editor, QtProperty* switchRow, On on, Add add)
{
    switchRow_ = switchRow;
    on_ = std::move(on);
    add_ = std::move(add);
    editor.setPropChangedHandler(switchRow, [this, &editor] { update(editor); });
    update(editor);
}

void LimitRow::update(RowsEditor& editor)
{
    if (!switchRow_) {
        return;
    }
    const bool on = on_();
    // The limit row's presence records the last state shown, so a repeated update neither adds a
    // second row nor deletes one twice.
    if (on == (limitRow_ != nullptr)) {
        return;
    }
    if (on) {
        limitRow_ = add_(switchRow_);
    } else {
        editor.deleteRow(limitRow_);
        limitRow_ = nullptr;
    }
}

void LimitRow::forget()
{
    switchRow_ = nullptr;
    limitRow_ = nullptr;
}

LifeRow::LifeRow(float factor)
    : factor_(factor)
{
}

LifeRow::~LifeRow() = default;

float LifeRow::quotient(float value) const
{
    // The negated test also catches NaN, which a test for value <= 0 would let through.
    if (!(value > 0.0f)) {
        return MaxFloat;
    }
    const float result = factor_ / value;
    // A tiny value can overflow: 100 / 1e-38 is 1e40, beyond the largest float of about 3.4e38.
    return std::isfinite(result) ? result : MaxFloat;
}

QtProperty* LifeRow::attach(RowsEditor& editor, QtProperty* rateRow, const QString& label, Rate rate, SetRate setRate,
                            const RowDescription& description)
{
    rateRow_ = rateRow;
    rate_ = std::move(rate);
    life_.setDefault(quotient(rate_()));
    auto changer = Plm::makePropChanger(
        life_, [this, &editor, setRate = std::move(setRate)](const boost::optional<float>& value) {
            life_.setOverride(value);
            life_.applyOverride();
            setRate(quotient(life_.value()));
            editor.updateProp(rateRow_);
        });
    lifeRow_ = editor.addRow(rateRow, label, std::move(changer), LinkIcon::Without, FromZero, description);
    editor.setPropChangedHandler(rateRow, [this, &editor] {
        life_.setOverride(quotient(rate_()));
        editor.updateProp(lifeRow_);
    });
    return lifeRow_;
}

void LifeRow::update()
{
    if (!lifeRow_) {
        return;
    }
    const float rate = rate_();
    // A rate this row wrote keeps the life the user typed.
    if (quotient(life_.value()) != rate) {
        // With a factor of 100, a life of 2 stands for a rate of 50; if the block now holds 25,
        // the default becomes 4.
        life_.setDefault(quotient(rate));
    }
}

void LifeRow::forget()
{
    rateRow_ = nullptr;
    lifeRow_ = nullptr;
}

} // namespace Ple::Be
