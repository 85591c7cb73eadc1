// The Termination section: its rows, the add menu, the question before the values over the
// particle's life lose their maximum life, the path rows' block selection and reflection frames.

#include "guide_fixture.h"
#include "ui_emitter_guide.h"
#include "ui_termination_path.h"
#include "ui_terminator_template.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/sections/termination.h"
#include "common/guide/sections/termination_path.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/guide/sections/termination.h"

#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace GuideTest {

namespace {

using Terminator = Plm::Eg::TerminationBase;

// The tests press the section's buttons while the fixture's modal object stands in for the user:
// answer() sets the reply to a question and addThroughMenu() the choice in the add menu. Both must
// be set before the click, because the dialog or menu is served during it. What happened is then
// read from the model, the rows and the host's log.
class TerminationSection : public GuideFixture {
protected:
    Ple::Eg::Termination& section() const
    {
        return controllerOf<Ple::Eg::Termination, Plm::Eg::Termination>(Ple::Eg::SectionId::Termination);
    }
    Plm::Eg::Termination& model() const { return *guide().termination(); }
    // The reference holds only until the rows are rebuilt, which adding a terminator does, so
    // fetch the row again after such a step.
    const Ple::Eg::Termination::Row& row(size_t i) const { return *section().rows().at(i); }
    // Answers the question with the button; keeps the box's texts.
    void answer(QMessageBox::StandardButton button)
    {
        // The button is captured by value, since the handler runs long after answer() has
        // returned. The box's properties are copied out here because the box is gone by the time
        // the test checks them.
        modal.dialog = [this, button](QDialog& shown) {
            auto& box = dynamic_cast<QMessageBox&>(shown);
            question = {box.windowTitle(), box.text()};
            defaultButton = box.defaultButton() == box.button(QMessageBox::Cancel);
            buttons = box.standardButtons();
            return int(button);
        };
    }
    void addThroughMenu(const QString& entry)
    {
        // The choice is stored first: the click opens the menu and takes the choice before it
        // returns.
        modal.choose(entry);
        form().termination_AddTerminator->click();
    }

    std::pair<QString, QString> question;
    bool defaultButton = false;
    QMessageBox::StandardButtons buttons;
};

} // namespace

TEST_F(TerminationSection, TheMaxLifeRowOfANewGuide)
{
    // Fatal, as the row is dereferenced right below.
    ASSERT_EQ(section().rows().size(), 1u);
    const Ui_EmitterGuide_TerminatorTemplate& rowForm = *row(0).form;
    EXPECT_EQ(rowForm.groupBox->title(), "Max Lifetime");
    EXPECT_EQ(rowForm.groupBox->toolTip(),
              "Particle will be terminated if it's lifetime is bigger than the value specified.");
    EXPECT_EQ(rowForm.removeTerminator->text(), " - ");
    EXPECT_EQ(rowForm.removeTerminator->toolTip(), "Remove the terminator.");
    auto* spin = rowForm.terminatorParent->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 0.5);
    EXPECT_EQ(spin->minimum(), 0.0);
    EXPECT_TRUE(form().termination_AddTerminator->isEnabled());
}

TEST_F(TerminationSection, ThePathEntryOfTheMenuAddsAPathRowWithoutAsking)
{
    addThroughMenu("Path");
    ASSERT_EQ(modal.menus.size(), 1u);
    EXPECT_EQ(modal.menus[0].size(), 2u);
    EXPECT_EQ(modal.menus[0][0].text, "Max Life Time");
    EXPECT_EQ(modal.menus[0][1].text, "Path");
    EXPECT_EQ(modal.lastMenuParent, form().termination_AddTerminator);
    // A path does not touch the maximum life, so no question is due.
    EXPECT_EQ(modal.dialogs, 0);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(section().rows().size(), 2u);
    const Ui_EmitterGuide_TerminatorTemplate& rowForm = *row(1).form;
    EXPECT_EQ(rowForm.groupBox->title(), "Path");
    EXPECT_EQ(rowForm.groupBox->toolTip(), "Particle will be terminated when it crosses the path.");
    auto* edit = rowForm.terminatorParent->findChild<QPushButton*>("buttonEditPath");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Edit path...");
    // The button's direct parent has to be the reflection frame, which marks and discards a path
    // of the emitter's own.
    EXPECT_TRUE(qobject_cast<Ple::Eg::ReflectedWidget*>(edit->parentWidget()));
    // No choice, no change.
    host->clearLog();
    // With no handler the menu closes without a choice.
    modal.menu = nullptr;
    form().termination_AddTerminator->click();
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, ASecondMaxLifeAsksFirstAndCancelChangesNothing)
{
    answer(QMessageBox::Cancel);
    addThroughMenu("Max Life Time");
    EXPECT_EQ(modal.dialogs, 1);
    EXPECT_EQ(question.first, "Operation confirmation");
    EXPECT_EQ(question.second, "Please keep in mind you won't be able to use Over Particle Life values.");
    // Cancel is the default button, so a hasty Enter leaves the list as it was.
    EXPECT_TRUE(defaultButton);
    EXPECT_EQ(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(model().size(), 1u);
    // The log stays empty, so a refused question costs neither a commit nor an update.
    EXPECT_TRUE(host->log.empty());

    answer(QMessageBox::Ok);
    addThroughMenu("Max Life Time");
    // Two maximum lives may stand side by side; the model does not merge or refuse the second.
    EXPECT_EQ(model().countOfType(Terminator::MaxLifeType), 2u);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(section().rows().size(), 2u);
}

TEST_F(TerminationSection, OnlyRemovingTheLastMaxLifeAsks)
{
    ASSERT_TRUE(model().addTerminator(Terminator::PathType));
    ASSERT_TRUE(model().addTerminator(Terminator::MaxLifeType));
    // The two additions went straight to the model, so the panel has to be told before its rows
    // can be clicked.
    panel->refreshFromModel();
    // Rows: max life, path, max life.
    struct Case {
        int index;
        int questions;
        size_t left;
    };
    // Each index refers to the list the previous case left. Max life, path, max life loses index 1
    // and becomes two maximum lives; index 1 goes again, which leaves one; then index 0 empties
    // the list, and only this step asks.
    const Case cases[] = {
        {1, 0, 2}, // a path never asks
        {1, 0, 1}, // one of two maximum lives
        {0, 1, 0}, // the only one
    };
    answer(QMessageBox::Ok);
    for (const Case& c : cases) {
        modal.dialogs = 0;
        host->clearLog();
        QToolButton* remove = row(static_cast<size_t>(c.index)).form->removeTerminator;
        // Taken before the click, because the row leaves the section's list during it. The
        // QPointer turns null when the widget is destroyed, so it can be tested afterwards.
        const QPointer<QWidget> widget = row(static_cast<size_t>(c.index)).widget;
        remove->click();
        EXPECT_EQ(modal.dialogs, c.questions);
        EXPECT_EQ(model().size(), c.left);
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        // The clicked row goes once its click is over.
        EXPECT_FALSE(widget.isNull());
        settle();
        EXPECT_TRUE(widget.isNull());
    }
    EXPECT_TRUE(section().rows().empty());
}

TEST_F(TerminationSection, RefusingToRemoveTheLastMaxLifeKeepsIt)
{
    answer(QMessageBox::Cancel);
    row(0).form->removeTerminator->click();
    EXPECT_EQ(model().size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, TheQuestionRemovesTheTerminatorItWasAskedForWhereverItMovedMeanwhile)
{
    // Rows: a path, then the only maximum life.
    ASSERT_TRUE(model().addTerminator(Terminator::PathType));
    ASSERT_TRUE(model().addTerminator(Terminator::MaxLifeType));
    // The new guide starts with a maximum life. Adding a path and another life gives life, path,
    // life, and dropping index 0 leaves path, life.
    ASSERT_TRUE(model().removeAt(0));
    panel->refreshFromModel();
    ASSERT_EQ(model().at(1).type(), Terminator::MaxLifeType);
    // The handler changes the model without a refresh, so the row clicked still carries index 1
    // while its terminator now sits at 0 in a list of one. Removing by the old index would miss
    // it; the terminator has to be found again after the answer.
    modal.dialog = [this](QDialog&) {
        // The path goes while the question is open: the maximum life moves to index 0.
        model().removeAt(0);
        return int(QMessageBox::Ok);
    };
    row(1).form->removeTerminator->click();
    EXPECT_EQ(model().size(), 0u);
    // The path was removed directly in the model, which commits nothing, so the one commit belongs
    // to the click.
    EXPECT_EQ(host->count("commit"), 1);
}

TEST_F(TerminationSection, AMenuChoiceForAListNoLongerShownAddsNothing)
{
    GuideTesting::GuidedEffect other;
    // The guide is swapped while the menu is open, and only then is Path chosen. The choice was
    // offered for the first guide's list, so it may go neither there nor into the list now shown.
    modal.menu = [&](QMenu& shown) {
        panel->setGuide(other.guide.get());
        return GuideTesting::actionNamed(shown, "Path");
    };
    form().termination_AddTerminator->click();
    // Both lists keep the single maximum life they started with.
    EXPECT_EQ(model().size(), 1u);
    EXPECT_EQ(other.guide->termination()->size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, RemoveIndicesOutsideTheListAreIgnored)
{
    // With one row only index 0 is valid: -1 lies before the list, 1 just past its end and 5 well
    // beyond.
    for (int index : {-1, 1, 5}) {
        section().removeTerminatorPressed(index);
    }
    EXPECT_EQ(model().size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(TerminationSection, RefreshesWithoutStructuralChangeKeepTheRowsAndAnAddRebuildsThem)
{
    // Only the address is kept, to tell a refreshed row from a rebuilt one; the widget is not used
    // through it.
    const QWidget* built = row(0).widget;
    panel->refreshFromModel();
    // A value edit refreshes the row in place.
    edit(row(0).form->terminatorParent->findChild<Ple::QDoubleSpinBoxExt*>("fixed0"), 2.0);
    EXPECT_EQ(host->count("commit"), 1);
    // Rebuilding on a value edit would take away the spin box the user is still working in.
    EXPECT_EQ(row(0).widget, built);
    addThroughMenu("Path");
    EXPECT_NE(row(0).widget, built);
    EXPECT_EQ(section().rows().size(), 2u);
}

TEST_F(TerminationSection, EditPathSelectsThePathBlockAndIsMarkedWhileItIsEdited)
{
    addThroughMenu("Path");
    addThroughMenu("Path");
    host->clearLog();
    // Row 0 is the maximum life, so the two paths are rows 1 and 2, each with a block of its own.
    const boost::uuids::uuid block = model().at(1).blockId();
    host->editable.insert(block);
    // The button is looked up on each call, so the checks do not depend on a row widget surviving
    // the refreshes.
    auto editButton = [this](size_t i) {
        return row(i).form->terminatorParent->findChild<QPushButton*>("buttonEditPath");
    };
    editButton(1)->click();
    // The old selection is cleared before the block is added, and it takes effect with the apply.
    // There is no commit, as selecting a block does not edit the guide.
    EXPECT_EQ(host->log, (std::vector<std::string>{"clear", "add", "apply", "update"}));
    EXPECT_EQ(host->selection, std::vector<boost::uuids::uuid>{block});

    panel->onBlockIsBeingEdited(block);
    // The mark is read after a refresh, so each change of the edited block is followed by one
    // here.
    panel->refreshFromModel();
    EXPECT_TRUE(editButton(1)->property("editing").toBool());
    EXPECT_FALSE(editButton(2)->property("editing").toBool());
    // A fresh id matches neither path, so the mark must leave the first row without moving to the
    // second.
    panel->onBlockIsBeingEdited(Plm::randomUuid());
    panel->refreshFromModel();
    EXPECT_FALSE(editButton(1)->property("editing").toBool());
}

TEST(TerminationSectionReflected, AddAndRemoveAreDisabledAndALocalPathIsDiscardedWithOneCommit)
{
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    // The path is added to the source before sync(), so that the reflecting emitter receives a
    // terminator and a block to go with it.
    ASSERT_TRUE(reflected.source.guide->termination()->addTerminator(Terminator::PathType));
    reflected.sync();
    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    // The update that follows a commit refreshes the panel; the last check, that the frame is no
    // longer marked, relies on it.
    host->onUpdate = [&panel] { panel.refreshFromModel(); };
    panel.setGuide(&reflected.guide());
    const Ui_EmitterGuide& form = *panel.form();
    EXPECT_FALSE(form.termination_AddTerminator->isEnabled());
    const auto removes = form.termination_ListParent->findChildren<QToolButton*>("removeTerminator");
    // The rows are made from one template, so their buttons share an object name, and the search
    // finds one for the maximum life and one for the path.
    ASSERT_EQ(removes.size(), 2);
    for (const QToolButton* remove : removes) {
        EXPECT_FALSE(remove->isEnabled());
    }

    // The reflection's own path.
    Plm::Eg::Termination& termination = *reflected.guide().termination();
    auto& pathTerminator = dynamic_cast<Plm::Eg::TerminationPath&>(termination.at(1));
    auto* block = dynamic_cast<Plm::BlockTermPath*>(reflected.emitter().findBlock(pathTerminator.blockId()));
    ASSERT_NE(block, nullptr);
    // The path is copied, given one more point and set back, so that it differs from the source's.
    Path<glm::vec2> local = block->path();
    local.pushBackLinear({false, glm::vec2(3.0f, 4.0f)});
    block->setPath(local);
    // The guide is told of the block's change by hand, and the check below makes sure it now sees
    // an override.
    reflected.guide().onEmitterChanged();
    ASSERT_TRUE(pathTerminator.pathRefl().hasOverride());
    panel.refreshFromModel();
    auto* frame = form.termination_ListParent->findChild<Ple::Eg::ReflectedWidget*>("pathRefl");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isOverridden());
    // The signal is emitted directly, which tests the section's reaction without the frame's own
    // controls.
    Q_EMIT frame->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FALSE(pathTerminator.pathRefl().hasOverride());
    EXPECT_FALSE(frame->isOverridden());
}

} // namespace GuideTest
