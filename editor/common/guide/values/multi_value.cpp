/*
 * Edits a list of values in a container, in one of two forms: one editor for the first element,
 * or, while the model's expression is enabled, a row per element above a shared expression. A
 * button or field calls a slot, which changes the model and commits through the panel; the slots
 * leave the forms alone, and updateFromModel() later brings them in line with the model. At most
 * one form exists at a time, and the old one is cleared before the other is built. A flag set
 * during a refresh makes most slots ignore signals the refresh itself causes.
 */
#include "common/guide/values/multi_value.h"

#include "ui_multi_value.h"
#include "ui_multi_value_row.h"
#include "ui_multi_value_single.h"

#include "common/guide/frames/reflected_widget.h"
#include "common/guide/panel/emitter_guide.h"
#include "common/guide/panel/modal_runner.h"
#include "common/guide/values/value.h"
#include "common/widgets/widgets_list.h"

#include "particle_layout_model/guide/values/multi_value.h"

#include "utils/qt_ext/qt_ext_signals.h"
#include "utils/qt_ext/repolish.h"
#include "utils/scope/scope_guard.h"

#include <QMenu>
#include <QPointer>

#include <utility>

namespace Ple::Eg {

namespace {

// The most components the menus offer. The text arrays in addRowPressed() have one entry for each,
// so they have to grow with it.
constexpr uint32_t MaxComponents = 3;

} // namespace

// The form only points to widgets, which belong to the container. The editor is declared last and
// so destroyed first.
struct MultiValue::Single {
    std::unique_ptr<Ui_EmitterGuide_MultiValueSingle> form = std::make_unique<Ui_EmitterGuide_MultiValueSingle>();
    std::unique_ptr<Value> editor;
};

// One element of the list, tied to it by id and not by position, since positions shift when
// elements are removed.
struct MultiValue::Row {
    boost::uuids::uuid id{};
    // A child of the combined form's rows, deleted later.
    QWidget* widget = nullptr;
    std::unique_ptr<Ui_EmitterGuide_MultiValueRow> form = std::make_unique<Ui_EmitterGuide_MultiValueRow>();
    std::unique_ptr<Value> editor;
};

// After rebuildCombined() the rows stand in the order of the model's elements.
struct MultiValue::Combined {
    std::unique_ptr<Ui_EmitterGuide_MultiValue> form = std::make_unique<Ui_EmitterGuide_MultiValue>();
    std::vector<std::unique_ptr<Row>> rows;

    // Hides the row's widget and deletes it later; its editor goes at once.
    void dropRow(size_t i)
    {
        // Hidden at once because deleteLater() waits for the event loop; deletion waits because a
        // button of this row may still be delivering its click.
        rows[i]->widget->hide();
        rows[i]->widget->deleteLater();
        // The next row moves to index i, which the loop in rebuildCombined() relies on.
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    }
    Row* findRow(const boost::uuids::uuid& id) const
    {
        for (const auto& row : rows) {
            if (row->id == id) {
                return row.get();
            }
        }
        return nullptr;
    }
};

// Builds no widgets; the first form appears with setModel().
MultiValue::MultiValue(EmitterGuide* panel, QWidget* container, ValueLimits limits)
    : panel_(panel)
    , container_(container)
    , limits_(std::move(limits))
{
}

MultiValue::~MultiValue()
{
    combined_.reset();
    single_.reset();
}

// Null while the combined form is shown or there is no model; combinedForm() is the counterpart.
Ui_EmitterGuide_MultiValueSingle* MultiValue::singleForm() const
{
    return single_ ? single_->form.get() : nullptr;
}

Ui_EmitterGuide_MultiValue* MultiValue::combinedForm() const
{
    return combined_ ? combined_->form.get() : nullptr;
}

Value* MultiValue::singleEditor() const
{
    return single_ ? single_->editor.get() : nullptr;
}

size_t MultiValue::rowCount() const
{
    return combined_ ? combined_->rows.size() : 0;
}

// Needs the combined form to be shown, and an index past the last row throws. The same holds for
// rowForm() and rowId().
Value* MultiValue::rowEditor(size_t i) const
{
    return combined_->rows.at(i)->editor.get();
}

Ui_EmitterGuide_MultiValueRow* MultiValue::rowForm(size_t i) const
{
    return combined_->rows.at(i)->form.get();
}

boost::uuids::uuid MultiValue::rowId(size_t i) const
{
    return combined_->rows.at(i)->id;
}

// In a reflected emitter the buttons that change the list's structure are disabled, while the
// expression can be overridden and discarded.
bool MultiValue::isReflected() const
{
    return model_ && panel_ && panel_->isEmitterReflected();
}

void MultiValue::commitEdit() const
{
    if (panel_) {
        panel_->commitEdit();
    }
}

// The editors go first, because they work on widgets inside the container that is emptied last.
void MultiValue::clearForms()
{
    single_.reset();
    combined_.reset();
    deleteChildWidgets(container_);
}

// Drops the forms even if the same model is set again. Null leaves the container empty and hidden.
void MultiValue::setModel(Plm::Eg::MultiValue* model)
{
    model_ = model;
    clearForms();
    updateFromModel();
}

void MultiValue::updateFromModel()
{
    container_->setVisible(model_ != nullptr);
    if (!model_) {
        return;
    }
    // Filling the widgets can emit their signals; the flag keeps those from being taken as edits
    // and is restored on every return.
    const utils::ScopedValue<bool> updating(updating_, true);
    if (model_->isExpressionEnabled()) {
        if (!combined_) {
            clearForms();
            buildCombined();
        }
        rebuildCombined();
        return;
    }
    if (!single_) {
        clearForms();
        buildSingle();
    }
    // An empty list gives the editor a null model.
    Plm::Eg::Value* first = model_->size() > 0 ? &model_->valueAt(0) : nullptr;
    // The editor gets a new model only when the element is another object; otherwise a refresh is
    // enough.
    if (single_->editor->model() != first) {
        single_->editor->setModel(first);
    } else {
        single_->editor->updateFromModel();
    }
    single_->form->makeMulti->setEnabled(!isReflected());
}

void MultiValue::buildSingle()
{
    single_ = std::make_unique<Single>();
    single_->form->setupUi(container_);
    single_->editor = std::make_unique<Value>(panel_, single_->form->value, limits_);
    QT_CHECKED_CONNECT(single_->form->makeMulti, SIGNAL(clicked()), this, SLOT(makeMultiPressed()));
}

void MultiValue::buildCombined()
{
    combined_ = std::make_unique<Combined>();
    Ui_EmitterGuide_MultiValue& form = *combined_->form;
    form.setupUi(container_);
    QT_CHECKED_CONNECT(form.add, SIGNAL(clicked()), this, SLOT(addRowPressed()));
    QT_CHECKED_CONNECT(form.expression, SIGNAL(editingFinished()), this, SLOT(expressionChanged()));
    QT_CHECKED_CONNECT(form.expressionRefl, SIGNAL(discarded()), this, SLOT(expressionDiscarded()));
}

// Builds the row for one element but does not insert it; the caller does.
std::unique_ptr<MultiValue::Row> MultiValue::makeRow(size_t element)
{
    auto row = std::make_unique<Row>();
    row->id = model_->at(element).id;
    QWidget* rows = combined_->form->rows;
    row->widget = new QWidget(rows);
    row->widget->setContentsMargins(0, 0, 0, 0);
    rows->layout()->addWidget(row->widget);
    row->form->setupUi(row->widget);
    // The limits given to this widget apply to the single editor only, so rows get default ones.
    row->editor = std::make_unique<Value>(panel_, row->form->value, ValueLimits());
    row->editor->setModel(&model_->valueAt(element));
    // The handlers capture the id by value, as the row's index may have changed by the time of a
    // click.
    const boost::uuids::uuid id = row->id;
    connect(row->form->remove, &QToolButton::clicked, this, [this, id] { removeRowPressed(id); });
    connect(row->form->single, &QToolButton::clicked, this, [this] { transformToSingleValue(); });
    connect(row->form->type, &QToolButton::clicked, this, [this, id] { changeRowTypePressed(id); });
    return row;
}

// Matches rows to elements by id, keeping the widgets of those that stay. With rows A, B, C and
// elements A, C, index 1 drops B, C moves up and matches. With elements C, A and rows A, C, index
// 0 drops A, and a new row for A is appended at index 1.
void MultiValue::rebuildCombined()
{
    Ui_EmitterGuide_MultiValue& form = *combined_->form;
    auto& rows = combined_->rows;
    const size_t count = model_->size();
    const bool reflected = isReflected();
    for (size_t i = 0; i < count; ++i) {
        const boost::uuids::uuid& id = model_->at(i).id;
        while (i < rows.size() && rows[i]->id != id) {
            combined_->dropRow(i);
        }
        if (i < rows.size()) {
            Value& editor = *rows[i]->editor;
            // An element can keep its id while its value is another object.
            if (editor.model() != &model_->valueAt(i)) {
                editor.setModel(&model_->valueAt(i));
            } else {
                editor.updateFromModel();
            }
        } else {
            // Reached only when no rows are left at or after i, so appending puts the row at index
            // i.
            rows.push_back(makeRow(i));
        }
        Ui_EmitterGuide_MultiValueRow& rowForm = *rows[i]->form;
        rowForm.label->setText(QString::fromStdString(model_->nameAt(i)));
        rowForm.type->setText(QString::number(model_->dimensionsAt(i)));
        for (QWidget* button : {rowForm.type, rowForm.remove, rowForm.single}) {
            button->setEnabled(!reflected);
        }
        // The last element cannot be removed; its row offers the way back to the single form
        // instead.
        rowForm.remove->setVisible(count > 1);
        rowForm.single->setVisible(count == 1);
    }
    while (rows.size() > count) {
        combined_->dropRow(rows.size() - 1);
    }

    const QString expression = QString::fromStdString(model_->expression());
    // Setting equal text would still move the cursor and clear the field's undo history.
    if (form.expression->text() != expression) {
        form.expression->setText(expression);
    }
    QtExt::setPropertyIfChanged(form.expression, "valid", QVariant(model_->expressionOutputUsable()));
    form.add->setEnabled(!reflected);
    form.expressionRefl->setRefl(reflected ? model_->expressionRefl() : nullptr);
}

void MultiValue::makeMultiPressed()
{
    if (updating_ || !model_ || model_->isExpressionEnabled()) {
        return;
    }
    model_->setExpressionEnabled(true);
    commitEdit();
}

void MultiValue::addRowPressed()
{
    if (updating_ || !model_ || !combined_) {
        return;
    }
    auto* menu = new QMenu(combined_->form->add);
    const char* const texts[] = {QT_TR_NOOP("1D"), QT_TR_NOOP("2D"), QT_TR_NOOP("3D")};
    const char* const tips[] = {QT_TR_NOOP("Add one-dimensional value"), QT_TR_NOOP("Add two-dimensional value"),
                                QT_TR_NOOP("Add three-dimensional value")};
    for (uint32_t n = 1; n <= MaxComponents; ++n) {
        QAction* action = menu->addAction(tr(texts[n - 1]));
        action->setToolTip(tr(tips[n - 1]));
        action->setData(n);
    }
    // The menu runs the event loop, during which this widget may be destroyed or given another
    // model. The pointer is tested first, before any member is read.
    const QPointer<MultiValue> self(this);
    Plm::Eg::MultiValue* shown = model_;
    const QVariant choice = runMenu(menu);
    if (!self || !choice.isValid() || model_ != shown) {
        return;
    }
    // Comparing the sizes tells whether an element was really added; otherwise nothing is
    // committed.
    const size_t before = model_->size();
    model_->addElement(choice.toUInt());
    if (model_->size() != before) {
        commitEdit();
    }
}

void MultiValue::removeRowPressed(const boost::uuids::uuid& rowId)
{
    if (updating_ || !model_) {
        return;
    }
    // An id that is no longer in the list is ignored.
    if (const boost::optional<size_t> index = model_->findIndex(rowId)) {
        model_->removeAt(*index);
        commitEdit();
    }
}

// Works only with exactly one element, so leaving the combined form never hides others.
void MultiValue::transformToSingleValue()
{
    if (updating_ || !model_ || model_->size() != 1 || !model_->isExpressionEnabled()) {
        return;
    }
    model_->setExpressionEnabled(false);
    commitEdit();
}

void MultiValue::expressionChanged()
{
    if (updating_ || !model_ || !combined_) {
        return;
    }
    // The field also reports the end of editing when it merely loses focus, so a commit depends on
    // the model's answer.
    if (model_->setExpression(combined_->form->expression->text().toStdString())) {
        commitEdit();
    }
}

void MultiValue::expressionDiscarded()
{
    if (!model_) {
        return;
    }
    model_->discardExpression();
    commitEdit();
}

void MultiValue::changeRowTypePressed(const boost::uuids::uuid& rowId)
{
    if (!model_) {
        return;
    }
    const boost::optional<size_t> index = model_->findIndex(rowId);
    if (!index) {
        return;
    }
    // The row only serves as the menu's parent; without one the container takes its place.
    Row* row = combined_ ? combined_->findRow(rowId) : nullptr;
    auto* menu = new QMenu(row ? static_cast<QWidget*>(row->form->type) : container_);
    const Plm::Eg::Value& value = model_->valueAt(*index);
    for (uint32_t n = 1; n <= MaxComponents; ++n) {
        // Offers only the sizes this value supports, with the current one checked.
        if (!value.supportsDimensions(static_cast<uint8_t>(n))) {
            continue;
        }
        QAction* action = menu->addAction(QString::number(n));
        action->setCheckable(true);
        action->setChecked(model_->dimensionsAt(*index) == n);
        action->setData(n);
    }
    const QPointer<MultiValue> self(this);
    const QVariant choice = runMenu(menu);
    if (!self || !choice.isValid() || !model_) {
        return;
    }
    // The menu ran the event loop: the element is looked up again in the model shown now.
    const boost::optional<size_t> current = model_->findIndex(rowId);
    if (current && model_->setElementDimensions(*current, choice.toUInt())) {
        commitEdit();
    }
}

} // namespace Ple::Eg

#include "moc_multi_value.cpp"
