/*
 * Keeps a column of row widgets in step with a list of custom values, and turns button clicks into
 * edits of that list. The edits change the model and then commit through the panel; the rows
 * follow in updateFromModel, which matches them to values by id. Two signal mappers carry a row's
 * index from its buttons to the slots, so the mappings are renewed on every refresh. Asking for a
 * name runs an event loop, so the slots that do it check afterwards that the section and its list
 * are still the same.
 */
#include "common/guide/sections/custom_values.h"

#include "ui_custom_value.h"
#include "ui_custom_values.h"
#include "ui_emitter_guide.h"

#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/modal_runner.h"
#include "common/guide/values/multi_value.h"
#include "common/widgets/collapsible_group_box.h"

#include "particle_layout_model/guide/values/custom_value.h"
#include "particle_layout_model/guide/values/custom_value_list.h"

#include "utils/qt_ext/name_field.h"
#include "utils/qt_ext/notice.h"
#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/scope/scope_guard.h"

#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalMapper>

#include <utility>

namespace Ple::Eg {

namespace {

// Where the edit button sits: this far right of its group's title.
constexpr int EditButtonGap = 15;

} // namespace

// Defined here because the header only forward-declares MultiValue, and unique_ptr needs the
// complete type to delete it.
CustomValues::Row::~Row() = default;

CustomValues::CustomValues(EmitterGuide* panel, std::shared_ptr<Ui_EmitterGuide> panelForm)
    : panel_(panel)
    , panelForm_(std::move(panelForm))
    , group_(panelForm_->customValues)
    , removeMapper_(new QSignalMapper(this))
    , editMapper_(new QSignalMapper(this))
    , form_(std::make_shared<Ui_EmitterGuide_CustomValues>())
    , savedTitle_(group_->title())
{
    QT_CHECKED_CONNECT(removeMapper_, SIGNAL(mappedInt(int)), this, SLOT(removeRowPressed(int)));
    QT_CHECKED_CONNECT(editMapper_, SIGNAL(mappedInt(int)), this, SLOT(editValuePressed(int)));
    form_->setupUi(panelForm_->customValuesContent);
    QT_CHECKED_CONNECT(form_->add, SIGNAL(clicked()), this, SLOT(addRowPressed()));
    QT_CHECKED_CONNECT(group_, SIGNAL(collapsed(bool)), this, SLOT(collapsed(bool)));
}

CustomValues::~CustomValues()
{
    // The editors go first, while the forms they were built on still exist. Clearing the rows
    // leaves their widgets to the parent widget.
    rows_.clear();
    form_.reset();
    panelForm_.reset();
}

bool CustomValues::isReflected() const
{
    return model_ && panel_->isEmitterReflected();
}

void CustomValues::setModel(Plm::Eg::CustomValueList* model)
{
    // All rows go, even if the new list holds the same ids, so no editor stays bound to a value of
    // the old list.
    while (!rows_.empty()) {
        dropRow(rows_.size() - 1);
    }
    model_ = model;
    // Needed for a null model: updateFromModel then returns at once and would leave the old count
    // in the title.
    updateTitle();
    updateFromModel();
}

void CustomValues::dropRow(size_t i)
{
    // Later: the row's own button may be the one being clicked.
    rows_[i]->widget->hide();
    // Must come before the erase, which frees the Row holding this pointer and destroys its editor
    // at once; only the widget lasts until the event loop deletes it.
    rows_[i]->widget->deleteLater();
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

std::unique_ptr<CustomValues::Row> CustomValues::makeRow(size_t index)
{
    auto row = std::make_unique<Row>();
    Plm::Eg::CustomValue& value = model_->at(index);
    row->id = value.id();
    QWidget* values = form_->values;
    row->widget = new QWidget(values);
    row->widget->setContentsMargins(0, 0, 0, 0);
    // The widget is appended to the layout, so it matches its place in rows_ only if the row is
    // added at the end too, as updateFromModel does.
    values->layout()->addWidget(row->widget);
    row->form = std::make_shared<Ui_EmitterGuide_CustomValue>();
    row->form->setupUi(row->widget);
    row->editor = std::make_unique<MultiValue>(panel_, row->form->value, ValueLimits());
    row->editor->setModel(&value.value());
    QT_CHECKED_CONNECT(row->form->remove, SIGNAL(clicked()), removeMapper_, SLOT(map()));
    row->editButton = new QToolButton(row->widget);
    row->editButton->setText(QStringLiteral(".."));
    row->editButton->setObjectName(QStringLiteral("EditCustomValueNameButton"));
    row->editButton->setToolTip(tr("Edit name."));
    QT_CHECKED_CONNECT(row->editButton, SIGNAL(clicked()), editMapper_, SLOT(map()));
    return row;
}

void CustomValues::updateFromModel()
{
    if (!model_) {
        return;
    }
    // While this is set, addRowPressed and removeRowPressed return without touching the list.
    const utils::ScopedValue<bool> updating(updating_, true);
    group_->setCollapsed(model_->collapsed());
    updateTitle();
    const bool reflected = isReflected();
    for (size_t i = 0; i < model_->size(); ++i) {
        const Plm::Eg::CustomValue& value = model_->at(i);
        // With rows A, B, C and a list A, C, row B is dropped at index 1 and C moves up and is
        // kept. A value moved ahead of others costs those their rows, which are then built again.
        while (i < rows_.size() && rows_[i]->id != value.id()) {
            dropRow(i);
        }
        if (i < rows_.size()) {
            // A value replaced under the same id is bound anew.
            if (rows_[i]->editor->model() != &value.value()) {
                rows_[i]->editor->setModel(&value.value());
            } else {
                rows_[i]->editor->updateFromModel();
            }
        } else {
            rows_.push_back(makeRow(i));
        }
        Row& row = *rows_[i];
        // Indexes shift when an earlier row goes: once B is dropped from A, B, C, the buttons of C
        // must send 1 instead of 2.
        removeMapper_->setMapping(row.form->remove, static_cast<int>(i));
        editMapper_->setMapping(row.editButton, static_cast<int>(i));
        QGroupBox& box = *row.form->value;
        box.setTitle(QString::fromStdString(value.name()));
        // Placed by hand since the title's width changes with the name: a title 60 pixels wide
        // puts the button at x = 75.
        row.editButton->move(QFontMetrics(box.font()).horizontalAdvance(box.title()) + EditButtonGap, 0);
        row.editButton->setEnabled(!reflected);
    }
    // The loop above stops at the list's end, so rows of values removed from the tail are still
    // here.
    while (rows_.size() > model_->size()) {
        dropRow(rows_.size() - 1);
    }
    form_->add->setEnabled(!reflected);
}

void CustomValues::updateTitle()
{
    if (model_ && model_->collapsed()) {
        // Built from savedTitle_, not the current title, so repeated calls do not pile up counts;
        // three values give one "(3)".
        group_->setTitle(QStringLiteral("%1 (%2)").arg(savedTitle_).arg(model_->size()));
    } else {
        group_->setTitle(savedTitle_);
    }
}

boost::optional<std::string> CustomValues::askName(const std::string& defaultName) const
{
    QInputDialog dialog(panel_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Edit"));
    dialog.setLabelText(tr("Custom property name:"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString::fromStdString(defaultName));
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        QtExt::NameField::attach(field);
    }
    QtExt::makeQuestion(dialog);
    if (modalRunner().execDialog(dialog) != QDialog::Accepted || dialog.textValue().isEmpty()) {
        return boost::none;
    }
    return dialog.textValue().toStdString();
}

void CustomValues::addRowPressed()
{
    if (updating_ || !model_ || isReflected()) {
        return;
    }
    // The value is added before its name is asked, so Cancel or an empty name has to remove it
    // again below. Index 2 offers "MyProperty2".
    const boost::optional<uint32_t> index = model_->add();
    if (!index) {
        return;
    }
    const boost::uuids::uuid id = model_->at(*index).id();
    const QPointer<CustomValues> self(this);
    const Plm::Eg::CustomValueList* shown = model_;
    const boost::optional<std::string> name = askName("MyProperty" + std::to_string(*index));
    // self is tested first because model_ cannot be read once the section is gone; shown is only
    // compared, never dereferenced.
    if (!self || model_ != shown) {
        return;
    }
    // The list may have changed while the dialog was open: the new value is found by its id.
    if (const boost::optional<uint32_t> at = model_->indexOf(id)) {
        if (name) {
            model_->at(*at).rename(*name);
        } else {
            model_->removeAt(*at);
        }
    }
    panel_->commitEdit();
}

void CustomValues::removeRowPressed(int rowIndex)
{
    if (updating_ || !model_ || rowIndex < 0 || static_cast<size_t>(rowIndex) >= model_->size()) {
        return;
    }
    // Only the list changes here; the row goes when updateFromModel next finds its id missing.
    model_->removeAt(static_cast<size_t>(rowIndex));
    panel_->commitEdit();
}

void CustomValues::editValuePressed(int rowIndex)
{
    if (!model_ || isReflected() || rowIndex < 0 || static_cast<size_t>(rowIndex) >= model_->size()) {
        return;
    }
    const Plm::Eg::CustomValue& value = model_->at(static_cast<size_t>(rowIndex));
    // Copied before the dialog opens, since the value may be gone when it closes; findById then
    // gives null and nothing is committed.
    const boost::uuids::uuid id = value.id();
    const QPointer<CustomValues> self(this);
    const Plm::Eg::CustomValueList* shown = model_;
    const boost::optional<std::string> name = askName(value.name());
    if (!name || !self || model_ != shown) {
        return;
    }
    if (Plm::Eg::CustomValue* renamed = model_->findById(id)) {
        renamed->rename(*name);
        panel_->commitEdit();
    }
}

void CustomValues::collapsed(bool state)
{
    // The group can be folded with no list bound; the title then stays the saved one.
    if (model_) {
        model_->setCollapsed(state);
    }
    updateTitle();
}

} // namespace Ple::Eg

#include "moc_custom_values.cpp"
