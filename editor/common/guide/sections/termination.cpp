/*
 * Keeps a list of terminator rows in step with the model and handles adding and removing.
 * updateFromModel() compares the list revision with the one the rows were built for, then either
 * refreshes the rows or clears and rebuilds them. Add and remove change the model and commit
 * through the panel; they don't touch the rows themselves. A menu or question can outlive the
 * state it was opened for, so the handlers check afterwards that the section still exists and
 * shows the same model.
 */
#include "common/guide/sections/termination.h"

#include "ui_emitter_guide.h"
#include "ui_terminator_template.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/modal_runner.h"
#include "common/guide/sections/termination_max_life.h"
#include "common/guide/sections/termination_path.h"

#include "particle_layout_model/guide/sections/termination.h"
#include "utils/qt_ext/notice.h"

#include <QMenu>
#include <QPointer>
#include <QSignalMapper>

#include <utility>

namespace Ple::Eg {

namespace {

using TerminationModel = Plm::Eg::TerminationBase;

// The index of the terminator with the id, or none.
boost::optional<size_t> indexOf(const Plm::Eg::Termination& list, const boost::uuids::uuid& id)
{
    // Linear search by id, since a position can shift while the id stays with its terminator.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list.at(i).id() == id) {
            return i;
        }
    }
    return boost::none;
}

} // namespace

Termination::Termination(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> form)
    : removeMapper_(new QSignalMapper(this))
    , panel_(panel)
    , form_(std::move(form))
    , rows_(form_->termination_ListParent, removeMapper_, &Ui_EmitterGuide_TerminatorTemplate::removeTerminator)
{
    connect(form_->termination_AddTerminator, &QPushButton::clicked, this, &Termination::addTerminatorPressed);
    connect(removeMapper_, &QSignalMapper::mappedInt, this, &Termination::removeTerminatorPressed);
}

// The rows' controllers go before the form; their widgets belong to the list and go with it.
Termination::~Termination() = default;

bool Termination::isReflected() const
{
    return model_ && panel_->isEmitterReflected();
}

void Termination::setModel(Plm::Eg::Termination* model)
{
    model_ = model;
    // Old rows go even when the new model is null; their controllers point into the previous
    // model.
    rows_.clear();
    if (model_) {
        rebuildRows();
    }
}

void Termination::updateFromModel()
{
    // Set before the early return, so the button's state also follows the emitter when there is no
    // valid list.
    form_->termination_AddTerminator->setEnabled(!isReflected());
    if (!model_ || !model_->isValid()) {
        rows_.clear();
        return;
    }
    // Same revision means the rows still match the list, so their widgets are kept and just
    // re-read.
    if (rows_.isBuiltFor(model_->listRevision())) {
        rows_.refresh();
        return;
    }
    rows_.clear();
    rebuildRows();
}

void Termination::rebuildRows()
{
    const bool reflected = isReflected();
    for (size_t i = 0; i < model_->size(); ++i) {
        Plm::Eg::TerminationBase& terminator = model_->at(i);
        // The remove button is enabled by this flag, in line with removeTerminatorPressed(), which
        // ignores requests in a reflected emitter.
        Row& row = rows_.append(!reflected);
        if (terminator.type() == TerminationModel::PathType) {
            row.form->groupBox->setTitle(tr("Path"));
            row.form->groupBox->setToolTip(tr("Particle will be terminated when it crosses the path."));
            row.controller = std::make_unique<TerminationPath>(panel_, row.form->terminatorParent);
        } else {
            row.form->groupBox->setTitle(tr("Max Lifetime"));
            row.form->groupBox->setToolTip(
                tr("Particle will be terminated if it's lifetime is bigger than the value specified."));
            row.controller = std::make_unique<TerminationMaxLife>(panel_, row.form->terminatorParent);
        }
        // The title, the controller and the model must agree on the kind: each controller casts
        // the model to its own type and throws on a mismatch.
        row.controller->setModel(&terminator);
    }
    // Recorded after the loop; without it the next update would not recognise these rows as
    // current.
    rows_.setBuiltFor(model_->listRevision());
}

void Termination::addTerminatorPressed()
{
    if (!model_ || isReflected()) {
        return;
    }
    auto* menu = new QMenu(form_->termination_AddTerminator);
    menu->addAction(tr("Max Life Time"))->setData(int{TerminationModel::MaxLifeType});
    menu->addAction(tr("Path"))->setData(int{TerminationModel::PathType});
    // The guard becomes null if this section is destroyed while the menu is open.
    const QPointer<Termination> self(this);
    const Plm::Eg::Termination* shown = model_;
    const QVariant choice = runMenu(menu);
    // self is tested before model_, because reading a member of a destroyed section is undefined.
    // An invalid choice means nothing was picked.
    if (!self || !choice.isValid() || model_ != shown) {
        return;
    }
    if (choice.toUInt() == TerminationModel::PathType) {
        addPathTerminator();
    } else {
        addMaxLifeTerminator();
    }
}

void Termination::addMaxLifeTerminator()
{
    if (!model_ || isReflected()) {
        return;
    }
    // Asks when the count would go from 1 to 2. From 0 to 1 or from 2 to 3 the question is
    // skipped.
    if (model_->countOfType(TerminationModel::MaxLifeType) == 1) {
        const QPointer<Termination> self(this);
        const Plm::Eg::Termination* shown = model_;
        // Order matters: the question runs first, then self is checked, and after that model_ may
        // be read.
        if (!confirmLifeChange() || !self || model_ != shown) {
            return;
        }
    }
    addTerminator(TerminationModel::MaxLifeType);
}

void Termination::addPathTerminator()
{
    if (model_ && !isReflected()) {
        addTerminator(TerminationModel::PathType);
    }
}

void Termination::addTerminator(uint8_t type)
{
    if (model_->addTerminator(type)) {
        panel_->commitEdit();
    }
}

void Termination::removeTerminatorPressed(int terminatorIndex)
{
    // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
    if (!model_ || isReflected() || terminatorIndex < 0 || static_cast<size_t>(terminatorIndex) >= model_->size()) {
        return;
    }
    const Plm::Eg::TerminationBase& terminator = model_->at(static_cast<size_t>(terminatorIndex));
    boost::optional<size_t> index = static_cast<size_t>(terminatorIndex);
    // With two maximum lives, removing one leaves 1 and needs no question; with one, it leaves 0
    // and asks.
    if (terminator.type() == TerminationModel::MaxLifeType && model_->countOfType(TerminationModel::MaxLifeType) == 1) {
        // Copied by value before the question, because the terminator reference may not survive a
        // change of the list.
        const boost::uuids::uuid id = terminator.id();
        const QPointer<Termination> self(this);
        const Plm::Eg::Termination* shown = model_;
        if (!confirmLifeChange() || !self || model_ != shown) {
            return;
        }
        // The list may have changed while the question was open.
        index = indexOf(*model_, id);
    }
    // No index means the terminator vanished while the question was open, so there is nothing to
    // remove or commit.
    if (index && model_->removeAt(*index)) {
        panel_->commitEdit();
    }
}

bool Termination::confirmLifeChange() const
{
    return QtExt::ask(panel_, {.title = tr("Operation confirmation"),
                               .text = tr("Please keep in mind you won't be able to use Over Particle Life values."),
                               .choices = {QtExt::Answer::Ok, QtExt::Answer::Cancel},
                               .defaultAnswer = QtExt::Answer::Cancel,
                               .run = [](QDialog& box) { return modalRunner().execDialog(box); }})
           == QtExt::Answer::Ok;
}

} // namespace Ple::Eg

#include "moc_termination.cpp"
