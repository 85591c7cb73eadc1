/*
 * Asks for a path key's position in a modal dialog: two spin boxes are filled from the given
 * point, and their values come back as a new point only when the dialog is accepted.
 */
#include "preview/editors/path_ed_key_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace Ple::Preview {

namespace {

// Scene units: far beyond any view, few enough digits for a field.
constexpr double FieldLimit = 1.0e7;
constexpr int FieldDecimals = 3;

QDoubleSpinBox* addField(QDialog& dialog, QFormLayout& form, const char* name, const QString& label, float value)
{
    auto* field = new QDoubleSpinBox(&dialog);
    field->setObjectName(QString::fromLatin1(name));
    // Range and decimals go in before the value: a fresh spin box spans 0 to 99.99 with two
    // decimals and would clamp -5 to 0.
    field->setRange(-FieldLimit, FieldLimit);
    field->setDecimals(FieldDecimals);
    field->setValue(static_cast<double>(value));
    auto* text = new QLabel(label, &dialog);
    text->setBuddy(field);
    form.addRow(text, field);
    return field;
}

} // namespace

std::optional<glm::vec2> askPathKeyPosition(QWidget* parent, const glm::vec2& position)
{
    // The fields are children of this stack dialog and are destroyed with it, so their values are
    // read before the return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PathKeyDialog"));
    dialog.setWindowTitle(QCoreApplication::translate("PathKeyDialog", "Key Position"));
    auto* form = new QFormLayout(&dialog);
    QDoubleSpinBox* x = addField(dialog, *form, "keyX", QCoreApplication::translate("PathKeyDialog", "&X:"), position.x);
    QDoubleSpinBox* y = addField(dialog, *form, "keyY", QCoreApplication::translate("PathKeyDialog", "&Y:"), position.y);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    x->setFocus(Qt::OtherFocusReason);
    x->selectAll();
    // exec() runs a nested event loop, so the caller's objects may change before it comes back.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return glm::vec2(static_cast<float>(x->value()), static_cast<float>(y->value()));
}

} // namespace Ple::Preview
