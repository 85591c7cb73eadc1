/*
 * Builds the row that the edit widgets share and names the keys that their event filter can hold
 * back from the button.
 */
#include "property_browser/editwidgetparts.h"

#include "property_browser/qtpropertybrowserutils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>

void layOutValueEditWidget(QWidget* widget, QLabel* pixmapLabel, QLabel* label, QToolButton* button)
{
    auto* layout = new QHBoxLayout(widget);
    applyEditorMargin(layout);
    layout->setSpacing(0);
    layout->addWidget(pixmapLabel);
    layout->addWidget(label);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored));
    // Ignored vertically, the button's own size hint cannot make the row taller.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    button->setFixedWidth(20);
    widget->setFocusProxy(button);
    widget->setFocusPolicy(button->focusPolicy());
    layout->addWidget(button);
    // The widget's eventFilter now sees the button's events before the button does.
    button->installEventFilter(widget);
}

bool isWithheldButtonKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Key events start out accepted, so this has to be cleared explicitly.
        event->ignore();
        return true;
    default:
        return false;
    }
}
