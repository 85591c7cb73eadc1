// The custom values section: values added with a name the user gives, renamed and removed; rows
// that follow the list by value id; the folded title with the count.

#include "guide_fixture.h"
#include "ui_custom_value.h"
#include "ui_custom_values.h"
#include "ui_emitter_guide.h"

#include "common/guide/sections/custom_values.h"
#include "common/guide/values/multi_value.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

namespace GuideTest {

namespace {

// Drives the section as a user does, by clicking its buttons, and compares the names in the
// model's list, the rows shown and the host's log. A click that opens the name dialog returns only
// after the dialog is answered, so the answer has to be set up before the click.
class CustomValuesSection : public GuideFixture {
protected:
    Ple::Eg::CustomValues& section() const
    {
        return controllerOf<Ple::Eg::CustomValues, Plm::Eg::CustomValueList>(Ple::Eg::SectionId::CustomValues);
    }
    Plm::Eg::CustomValueList& list() const { return *guide().customValues(); }
    // at() throws for a row that isn't there, so a missing row fails the test instead of reading
    // past the end.
    const Ple::Eg::CustomValues::Row& row(size_t i) const { return *section().rows().at(i); }
    // The name dialog's answer: a name with OK, or Cancel; the dialogs' texts are kept.
    void answer(std::optional<QString> name)
    {
        // The function stays in place for later dialogs until it is replaced. It holds the name by
        // value because it runs after answer() has returned.
        modal.dialog = [this, name](QDialog& shown) {
            auto& input = dynamic_cast<QInputDialog&>(shown);
            // The proposed text has to be read before setTextValue() replaces it.
            asked.push_back({input.windowTitle(), input.labelText(), input.textValue()});
            if (!name) {
                return int(QDialog::Rejected);
            }
            input.setTextValue(*name);
            return int(QDialog::Accepted);
        };
    }
    void addNamed(const QString& name)
    {
        answer(name);
        section().form().add->click();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (size_t i = 0; i < list().size(); ++i) {
            result.push_back(list().at(i).name());
        }
        return result;
    }

    struct Asked {
        QString title;
        QString label;
        QString proposed;
    };
    std::vector<Asked> asked;
};

} // namespace

TEST_F(CustomValuesSection, AddAsksTheNameProposingTheNextIndexAndCommitsOnce)
{
    EXPECT_EQ(section().form().add->text(), "Add custom property");
    addNamed("Heat");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Edit");
    EXPECT_EQ(asked[0].label, "Custom property name:");
    EXPECT_EQ(asked[0].proposed, "MyProperty0");
    EXPECT_EQ(names(), std::vector<std::string>{"Heat"});
    // One commit and one update cover both the adding and the naming.
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(section().rows().size(), 1u);
    EXPECT_EQ(row(0).form->value->title(), "Heat");
    EXPECT_EQ(row(0).id, list().at(0).id());
    EXPECT_EQ(row(0).editor->model(), &list().at(0).value());

    // A name already used is accepted; the fourth value is proposed as MyProperty3.
    addNamed("Heat");
    addNamed("Spin");
    addNamed("Glow");
    // `asked` gets one entry for each dialog, so index 3 is the fourth add, made while the list
    // held three values.
    EXPECT_EQ(asked[3].proposed, "MyProperty3");
    EXPECT_EQ(names(), (std::vector<std::string>{"Heat", "Heat", "Spin", "Glow"}));
    EXPECT_EQ(section().rows().size(), 4u);
}

TEST_F(CustomValuesSection, CancelOrAnEmptyNameRemovesTheNewValueAndStillCommitsOnce)
{
    // The first round holds no name, which answer() turns into Cancel; the second presses OK with
    // a default QString.
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(QString())}) {
        host->clearLog();
        answer(name);
        section().form().add->click();
        EXPECT_EQ(list().size(), 0u);
        // The value is in the list before its name is asked for, so taking it out again is part of
        // the edit: a commit is expected although the list ends as it began.
        EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
        EXPECT_TRUE(section().rows().empty());
    }
}

TEST_F(CustomValuesSection, AFullListAddsNothing)
{
    // The result of add() tests false once the list is full, which ends the loop. Filling the list
    // directly goes round the section, so the host's log stays empty.
    while (list().add()) {
    }
    ASSERT_EQ(list().size(), Plm::Eg::CustomValueList::MaxEntries);
    answer(QStringLiteral("More"));
    section().form().add->click();
    EXPECT_EQ(modal.dialogs, 0);
    EXPECT_EQ(list().size(), Plm::Eg::CustomValueList::MaxEntries);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, RemovingTheFirstOfThreeDropsItsRowAndKeepsTheOthers)
{
    for (const char* name : {"A", "B", "C"}) {
        addNamed(name);
    }
    host->clearLog();
    // A QPointer turns null when its widget is deleted, which shows when the removed row really
    // goes. Plain pointers will do for the rows that stay.
    const QPointer<QWidget> first = row(0).widget;
    QWidget* second = row(1).widget;
    QWidget* third = row(2).widget;
    Ple::Eg::MultiValue* secondEditor = row(1).editor.get();
    row(0).form->remove->click();
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    ASSERT_EQ(section().rows().size(), 2u);
    // Equal pointers show that the rows of B and C moved up with their widgets and were not built
    // again.
    EXPECT_EQ(row(0).widget, second);
    EXPECT_EQ(row(0).editor.get(), secondEditor);
    EXPECT_EQ(row(1).widget, third);
    // The clicked row goes once its click is over.
    EXPECT_FALSE(first.isNull());
    settle();
    EXPECT_TRUE(first.isNull());
    // The buttons report the rows' new places.
    row(1).form->remove->click();
    // C started at index 2 and is now at 1. Had its button still reported 2, the index would be
    // out of range and C would remain.
    EXPECT_EQ(names(), std::vector<std::string>{"B"});
}

TEST_F(CustomValuesSection, RemoveIndicesOutsideTheListAreIgnored)
{
    addNamed("A");
    host->clearLog();
    // With one value only index 0 is valid: -1 lies below the range, 1 is the first index past the
    // end and 7 is far beyond it.
    for (int index : {-1, 1, 7}) {
        section().removeRowPressed(index);
        section().editValuePressed(index);
    }
    EXPECT_EQ(list().size(), 1u);
    // The one dialog is the one addNamed() opened; editValuePressed() opened none for the bad
    // indices.
    EXPECT_EQ(modal.dialogs, 1);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, TheEditButtonRenamesTheValueAfterItsTitle)
{
    addNamed("Heat");
    QToolButton& button = *row(0).editButton;
    EXPECT_EQ(button.objectName(), "EditCustomValueNameButton");
    EXPECT_EQ(button.text(), "..");
    EXPECT_EQ(button.toolTip(), "Edit name.");
    const QGroupBox& box = *row(0).form->value;
    // The button stands 15 pixels after the title's text. The width is measured with the box's own
    // font, so the check doesn't depend on the fonts installed.
    EXPECT_EQ(button.pos(), QPoint(QFontMetrics(box.font()).horizontalAdvance("Heat") + 15, 0));

    host->clearLog();
    answer(QStringLiteral("Temperature"));
    button.click();
    EXPECT_EQ(asked.back().proposed, "Heat");
    EXPECT_EQ(names(), std::vector<std::string>{"Temperature"});
    EXPECT_EQ(host->log, (std::vector<std::string>{"commit", "update"}));
    EXPECT_EQ(box.title(), "Temperature");
    // The longer title gives a new offset, so a rename has to place the button again.
    EXPECT_EQ(button.pos().x(), QFontMetrics(box.font()).horizontalAdvance("Temperature") + 15);
    // Cancel renames nothing.
    host->clearLog();
    answer(std::nullopt);
    button.click();
    EXPECT_EQ(names(), std::vector<std::string>{"Temperature"});
    // Unlike a cancelled add, a cancelled rename has no new value to take out, so there is nothing
    // to commit.
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, TheNameGoesToTheValueAskedForWhereverItMovedMeanwhile)
{
    for (const char* name : {"A", "B", "C"}) {
        addNamed(name);
    }
    host->clearLog();
    modal.dialog = [this](QDialog& shown) {
        // The first value goes while the dialog is open.
        list().removeAt(0);
        dynamic_cast<QInputDialog&>(shown).setTextValue(QStringLiteral("Renamed"));
        return int(QDialog::Accepted);
    };
    row(2).editButton->click();
    // The button of row 2 was clicked, but after the removal C is at index 1 and 2 is out of
    // range. The name reaches C only if the value is looked up again and not taken by its old
    // index.
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "Renamed"}));
    EXPECT_EQ(host->count("commit"), 1);
}

TEST_F(CustomValuesSection, ANameForAListNoLongerShownChangesNothing)
{
    GuideTesting::GuidedEffect other;
    modal.dialog = [&](QDialog& shown) {
        // The panel moves to another guide while the dialog is open, so the name arrives when the
        // list it was meant for is no longer bound.
        panel->setGuide(other.guide.get());
        dynamic_cast<QInputDialog&>(shown).setTextValue(QStringLiteral("Late"));
        return int(QDialog::Accepted);
    };
    section().form().add->click();
    // The value was added before the dialog opened. It stays in the first guide's list under its
    // default name, and the other guide's list gets neither the value nor the name.
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(list().at(0).name(), Plm::Eg::CustomValue::DefaultName);
    EXPECT_EQ(other.guide->customValues()->size(), 0u);
    EXPECT_TRUE(host->log.empty());
}

TEST_F(CustomValuesSection, TheFoldedTitleShowsTheCount)
{
    for (const char* name : {"A", "B", "C"}) {
        addNamed(name);
    }
    // The list starts folded, so the count is in the title before anything is toggled.
    ASSERT_TRUE(list().collapsed());
    EXPECT_EQ(form().customValues->title(), "Custom particle properties (3)");
    host->clearLog();
    // The signal is emitted directly in place of a click; its argument is the new folded state, so
    // false unfolds. The log stays empty to the end, as folding is no edit to commit.
    Q_EMIT form().customValues->collapsed(false);
    EXPECT_FALSE(list().collapsed());
    EXPECT_EQ(form().customValues->title(), "Custom particle properties");
    Q_EMIT form().customValues->collapsed(true);
    EXPECT_EQ(form().customValues->title(), "Custom particle properties (3)");
    EXPECT_TRUE(host->log.empty());
}

TEST(CustomValuesSectionReflected, AddAndRenameAreDisabledWhileRemoveStaysEnabled)
{
    // Qt needs an application object before the first widget, so this comes before the panel.
    WidgetTesting::ensureTestApp();
    GuideTesting::ReflectingEmitter reflected;
    Plm::Eg::CustomValueList& source = *reflected.source.guide->customValues();
    source.at(*source.add()).rename("Heat");
    // The value was made in the source and reaches the reflection here. Without it the reflected
    // list would have no row whose buttons could be checked.
    reflected.sync();
    Ple::EmitterGuide panel(nullptr, std::make_shared<GuideTesting::RecordingHost>());
    panel.setGuide(&reflected.guide());
    auto* content = panel.form()->customValuesContent;
    // findChild() searches by object name through all levels and returns one match; with a single
    // row, "remove" and the edit button can only be that row's.
    EXPECT_FALSE(content->findChild<QPushButton*>("add")->isEnabled());
    auto* edit = content->findChild<QToolButton*>("EditCustomValueNameButton");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(content->findChild<QToolButton*>("remove")->isEnabled());
}

} // namespace GuideTest
