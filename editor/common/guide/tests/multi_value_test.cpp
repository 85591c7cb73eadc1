// The value list editor: the single form and its "∑", the combined form's rows kept by element id,
// the add and dimension menus, the expression and its "valid" mark, a reflecting emitter.

#include "guide_fixture.h"
#include "ui_multi_value.h"
#include "ui_multi_value_row.h"
#include "ui_multi_value_single.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/values/multi_value.h"
#include "common/guide/values/value.h"
#include "common/widgets/drag_spin_box.h"

#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/transparency.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace GuideTest {

namespace {

// Holds one value list editor in a container of its own and drives it through its widgets'
// signals. editorOf or combinedOf must run first: container and editor are null until then, and
// setExpression and the update hook dereference the editor. As members of the derived class both
// go before the fixture's panel, which the editor was built with.
class MultiValueEditor : public GuideFixture {
protected:
    Ple::Eg::MultiValue& editorOf(Plm::Eg::MultiValue& model, Ple::Eg::ValueLimits limits = {})
    {
        container = addContainer();
        editor = std::make_unique<Ple::Eg::MultiValue>(panel.get(), container, limits);
        // The model is handed over before the update hook is set, so the form a test reads right
        // after editorOf comes from setModel itself, not from a refresh.
        editor->setModel(&model);
        // The update pass refreshes the editor, as the panel's refresh does through its section.
        host->onUpdate = [this] { editor->updateFromModel(); };
        return *editor;
    }
    // The model combined with n elements of one component, and the editor showing it.
    Ple::Eg::MultiValue& combinedOf(Plm::Eg::MultiValue& model, size_t n)
    {
        // The combining and the growth go straight to the model, past the host, so the log is
        // still empty when a test makes its first edit and can be compared whole.
        model.setExpressionEnabled(true);
        // A list of one element and n = 3 gets two more; a list that already has n or more stays
        // as it is.
        while (model.size() < n) {
            model.addElement(1);
        }
        return editorOf(model);
    }
    void setExpression(const QString& text)
    {
        // Needs the combined form: with a single value shown there is no expression field to write
        // to.
        QLineEdit* field = editor->combinedForm()->expression;
        field->setText(text);
        // setText does not raise this signal, so it is raised by hand, as when the user presses
        // Return.
        Q_EMIT field->editingFinished();
    }

    QWidget* container = nullptr;
    std::unique_ptr<Ple::Eg::MultiValue> editor;
};

// Reads the row forms rather than the model, so a test sees the letters as the user does, in row
// order.
std::vector<QString> labels(const Ple::Eg::MultiValue& editor)
{
    std::vector<QString> texts;
    for (size_t i = 0; i < editor.rowCount(); ++i) {
        texts.push_back(editor.rowForm(i)->label->text());
    }
    return texts;
}

} // namespace

// Follows one editor through a model, no model and the model again. The form must go with the
// model and come back bound to it.
TEST_F(MultiValueEditor, ANullModelHidesTheContainerAndANewModelRebuildsTheForms)
{
    Ple::Eg::MultiValue& shown = editorOf(opacity());
    ASSERT_NE(shown.singleForm(), nullptr);
    EXPECT_TRUE(container->isVisible());
    // A QPointer turns null when its object is deleted, which makes the end of the old form
    // observable.
    QPointer<QToolButton> sum(shown.singleForm()->makeMulti);

    shown.setModel(nullptr);
    EXPECT_FALSE(container->isVisible());
    EXPECT_EQ(shown.singleForm(), nullptr);
    // An object given up with deleteLater lives until its deferred delete event is delivered. No
    // event loop runs here, so those events are flushed by hand, for every object (null receiver).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sum.isNull());

    shown.setModel(&opacity());
    EXPECT_TRUE(container->isVisible());
    ASSERT_NE(shown.singleForm(), nullptr);
    // Compares addresses: the new editor must be bound to the list's own first element, not to a
    // copy.
    EXPECT_EQ(shown.singleEditor()->model(), &opacity().valueAt(0));
}

TEST_F(MultiValueEditor, TheSingleFormShowsSumAndAnEditorWithTheOwnersLimits)
{
    Ple::Eg::MultiValue& shown = editorOf(opacity(), Ple::Eg::ValueLimits().setMinimum(0).setMaximum(5).setDecimals(3));
    const Ui_EmitterGuide_MultiValueSingle& form = *shown.singleForm();
    // Given as a code point, so the comparison does not depend on the encoding of the source file.
    EXPECT_EQ(form.makeMulti->text(), QString(QChar(0x2211)));
    EXPECT_TRUE(form.makeMulti->toolTip().contains("Make a combined value."));
    EXPECT_TRUE(form.makeMulti->isEnabled());
    // The spin box sits inside the nested value editor, so it is looked up by object name below
    // the placeholder widget.
    auto* spin = form.value->findChild<Ple::QDoubleSpinBoxExt*>("fixed0");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->decimals(), 3);
    EXPECT_EQ(spin->maximum(), 5.0);
    EXPECT_TRUE(spin->showProgress());
}

TEST_F(MultiValueEditor, SumMakesTheValueCombinedAndTheRefreshShowsItsOneRow)
{
    Ple::Eg::MultiValue& shown = editorOf(opacity());
    shown.singleForm()->makeMulti->click();
    // The update entry matters for what follows: that pass runs the hook that refreshes the
    // editor, and only then is the combined form there to be checked.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_TRUE(opacity().isExpressionEnabled());
    ASSERT_NE(shown.combinedForm(), nullptr);
    EXPECT_EQ(shown.singleForm(), nullptr);
    ASSERT_EQ(shown.rowCount(), 1u);
    settle();
    const Ui_EmitterGuide_MultiValueRow& row = *shown.rowForm(0);
    EXPECT_EQ(row.label->text(), "a");
    EXPECT_EQ(row.type->text(), "1");
    // isVisibleTo asks whether the widget would show if the container did, so the result does not
    // depend on the container itself being shown. A lone row offers the way back to a single value
    // and no removal.
    EXPECT_TRUE(row.single->isVisibleTo(container));
    EXPECT_FALSE(row.remove->isVisibleTo(container));
    EXPECT_EQ(shown.combinedForm()->expression->text(), "a");
    // A dynamic property that was never set also converts to false, so only a true value proves
    // that the editor has set the mark.
    EXPECT_TRUE(shown.combinedForm()->expression->property("valid").toBool());

    // "S" turns it back into a single value.
    host->clearLog();
    // The click switches the editor back to the single form, so the row reference is not used
    // after it.
    row.single->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_FALSE(opacity().isExpressionEnabled());
    EXPECT_NE(shown.singleForm(), nullptr);
}

TEST_F(MultiValueEditor, TheAddMenuAppendsARowOfTheChosenDimensions)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 1);
    // The answer is set before the click, because the menu opens and closes within it.
    modal.choose("2D");
    shown.combinedForm()->add->click();
    ASSERT_EQ(modal.menus.size(), 1u);
    const auto& entries = modal.menus[0];
    ASSERT_EQ(entries.size(), 3u);
    const char* const texts[] = {"1D", "2D", "3D"};
    const char* const tips[] = {"Add one-dimensional value", "Add two-dimensional value",
                                "Add three-dimensional value"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].text, texts[i]);
        EXPECT_EQ(entries[i].toolTip, tips[i]);
    }
    EXPECT_EQ(modal.lastMenuParent, shown.combinedForm()->add);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(shown.rowCount(), 2u);
    // The appended element takes the next free letter after "a", and its row follows the existing
    // one.
    EXPECT_EQ(labels(shown), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(shown.rowForm(1)->type->text(), "2");
    EXPECT_EQ(opacity().dimensionsAt(1), 2u);
    settle();
    // With two elements the offers swap: either row can be removed, and neither can become the
    // single value.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(shown.rowForm(i)->remove->isVisibleTo(container));
        EXPECT_FALSE(shown.rowForm(i)->single->isVisibleTo(container));
    }

    // Nothing chosen, or a full list: no commit.
    host->clearLog();
    // An empty handler stands for a menu closed without a choice.
    modal.menu = nullptr;
    shown.combinedForm()->add->click();
    // The list is filled in the model with no update pass after it, so the click below meets a
    // full list that the rows have not been refreshed to show.
    while (opacity().size() < Plm::Eg::MultiValue::MaxElements) {
        opacity().addElement(1);
    }
    modal.choose("1D");
    shown.combinedForm()->add->click();
    EXPECT_EQ(opacity().size(), Plm::Eg::MultiValue::MaxElements);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(MultiValueEditor, RemovingAMiddleRowKeepsTheOtherRowsAndTheirEditors)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 3);
    ASSERT_EQ(labels(shown), (std::vector<QString>{"a", "b", "c"}));
    // The addresses and the id are taken before the removal; afterwards they tell a kept row from
    // one that was rebuilt with the same content.
    Ple::Eg::Value* first = shown.rowEditor(0);
    Ple::Eg::Value* last = shown.rowEditor(2);
    const boost::uuids::uuid lastId = shown.rowId(2);
    QPointer<QWidget> middle(shown.rowForm(1)->label);

    shown.rowForm(1)->remove->click();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(shown.rowCount(), 2u);
    // Letters stay with their elements: "c" does not become "b" when the middle one goes, so an
    // expression naming it keeps its meaning.
    EXPECT_EQ(labels(shown), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(shown.rowEditor(0), first);
    // The editor that was at index 2 is now at index 1, the same object with the same element id.
    EXPECT_EQ(shown.rowEditor(1), last);
    EXPECT_EQ(shown.rowId(1), lastId);
    // The removed row is hidden at once but deleted later, so the pointer can still be followed
    // here; after the flush below it is null.
    EXPECT_FALSE(middle->isVisibleTo(container));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(middle.isNull());
}

TEST_F(MultiValueEditor, TheExpressionCommitsOnlyAChangeAndMarksAnUnusableOne)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 2);
    QLineEdit* field = shown.combinedForm()->expression;
    EXPECT_EQ(field->text(), "a");
    // The text equals the model's expression, so finishing the edit must reach neither commit nor
    // update.
    setExpression("a");
    EXPECT_TRUE(host->log.empty());

    setExpression("a + 2 * b");
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(opacity().expression(), "a + 2 * b");
    EXPECT_TRUE(field->property("valid").toBool());

    // No element is named "q". The model keeps the text all the same, and only the mark tells the
    // user that it cannot be used.
    setExpression("a + q");
    EXPECT_EQ(opacity().expression(), "a + q");
    EXPECT_FALSE(field->property("valid").toBool());
    setExpression("a");
    // The field pointer was taken before the first edit, so the form has to survive each refresh
    // in between.
    EXPECT_TRUE(field->property("valid").toBool());
}

TEST_F(MultiValueEditor, TheDimensionMenuOffersTheCountsTheValueAcceptsAndCommitsAChange)
{
    Plm::Eg::MultiValue& point = startPosition();
    Ple::Eg::MultiValue& shown = combinedOf(point, 2);
    ASSERT_TRUE(point.valueAt(0).setKind(Plm::Eg::ValueKind::PointFromPath));
    // The kind was changed in the model directly, so the rows have to be refreshed by hand before
    // the menu is opened.
    shown.updateFromModel();
    host->clearLog();

    // A point on a path has three components only; choosing the current count changes nothing.
    modal.choose("3");
    shown.rowForm(0)->type->click();
    ASSERT_EQ(modal.menus.size(), 1u);
    ASSERT_EQ(modal.menus[0].size(), 1u);
    EXPECT_EQ(modal.menus[0][0].text, "3");
    EXPECT_TRUE(modal.menus[0][0].checked);
    EXPECT_EQ(modal.lastMenuParent, shown.rowForm(0)->type);
    EXPECT_TRUE(host->log.empty());

    // The added fixed element offers all three, its own count checked.
    modal.choose("2");
    shown.rowForm(1)->type->click();
    // The recorder keeps earlier menus, so the second click's menu is at index 1.
    ASSERT_EQ(modal.menus.size(), 2u);
    ASSERT_EQ(modal.menus[1].size(), 3u);
    // combinedOf adds elements of one component, so "1" carries the check mark, and choosing "2"
    // is a real change that commits.
    EXPECT_TRUE(modal.menus[1][0].checked);
    EXPECT_FALSE(modal.menus[1][1].checked);
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(point.dimensionsAt(1), 2u);
    EXPECT_EQ(shown.rowForm(1)->type->text(), "2");
}

TEST_F(MultiValueEditor, AMenuChoiceAppliesOnlyToWhatIsStillShownWhenTheMenuCloses)
{
    Ple::Eg::MultiValue& shown = combinedOf(opacity(), 2);
    // Copied out, because the row and its element are gone by the time the id is looked up.
    const boost::uuids::uuid second = shown.rowId(1);
    // While the dimension menu is open the element goes.
    modal.menu = [&](QMenu& menu) {
        opacity().removeAt(1);
        // The choice is still returned after the removal, as if the user had picked "3" in a menu
        // opened for an element that no longer exists.
        return GuideTesting::actionNamed(menu, "3");
    };
    shown.rowForm(1)->type->click();
    EXPECT_FALSE(opacity().findIndex(second));
    // The choice must not land on the element that is left: it keeps its one component.
    EXPECT_EQ(opacity().dimensionsAt(0), 1u);
    EXPECT_TRUE(host->log.empty());

    // While the add menu is open the editor is handed another model.
    modal.menu = [&](QMenu& menu) {
        shown.setModel(nullptr);
        return GuideTesting::actionNamed(menu, "1D");
    };
    // The removal above ran no update pass, so the editor is brought level with the model before
    // the next menu.
    shown.updateFromModel();
    shown.combinedForm()->add->click();
    // The chosen "1D" is dropped: the list the menu was opened for does not grow from its one
    // element.
    EXPECT_EQ(opacity().size(), 1u);
    EXPECT_TRUE(host->log.empty());
}

TEST(MultiValueReflected, StructuralControlsAreDisabledAndTheExpressionOverrideIsDiscarded)
{
    // Comes first, as widgets need the application object. The editors are declared after the
    // panel and the container, so they are destroyed before them.
    TestApp app;
    GuideTesting::ReflectingEmitter reflected;
    Plm::Eg::MultiValue& source = *reflected.source.guide->transparency()->value();
    source.setExpressionEnabled(true);
    source.addElement(1);
    // The source is combined and extended first; the reflection has the second element only once
    // it has synced.
    reflected.sync();
    Plm::Eg::MultiValue& mine = *reflected.guide().transparency()->value();
    ASSERT_TRUE(mine.isExpressionEnabled());
    ASSERT_EQ(mine.size(), 2u);

    auto host = std::make_shared<GuideTesting::RecordingHost>();
    Ple::EmitterGuide panel(nullptr, host);
    panel.setGuide(&reflected.guide());
    QWidget container;
    Ple::Eg::MultiValue editor(&panel, &container, {});
    editor.setModel(&mine);
    host->onUpdate = [&] { editor.updateFromModel(); };
    const Ui_EmitterGuide_MultiValue& form = *editor.combinedForm();
    EXPECT_FALSE(form.add->isEnabled());
    for (size_t i = 0; i < editor.rowCount(); ++i) {
        EXPECT_FALSE(editor.rowForm(i)->type->isEnabled());
        EXPECT_FALSE(editor.rowForm(i)->remove->isEnabled());
        EXPECT_FALSE(editor.rowForm(i)->single->isEnabled());
    }
    // The structure belongs to the source, but the expression can be overridden in the reflection,
    // so its field stays usable.
    EXPECT_TRUE(form.expression->isEnabled());
    EXPECT_FALSE(form.expressionRefl->isOverridden());

    form.expression->setText("a + b");
    Q_EMIT form.expression->editingFinished();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_TRUE(form.expressionRefl->isOverridden());

    host->clearLog();
    Q_EMIT form.expressionRefl->discarded();
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    // Discarding restores the source's text in the model, and the refresh then clears the override
    // mark and rewrites the field.
    EXPECT_EQ(mine.expression(), source.expression());
    EXPECT_FALSE(form.expressionRefl->isOverridden());
    EXPECT_EQ(form.expression->text(), QString::fromStdString(source.expression()));

    // A single value of the reflection cannot be combined here.
    Plm::Eg::MultiValue& colour = *reflected.guide().color()->value();
    Ple::Eg::MultiValue single(&panel, &container, {});
    single.setModel(&colour);
    EXPECT_FALSE(single.singleForm()->makeMulti->isEnabled());
}

} // namespace GuideTest
