/*
 * Sets widget properties and makes the style look at the affected widgets again. Outside a batch
 * this happens at once for the widget and its descendants; inside one, the changed widgets are
 * queued in file-wide state and handled together at the flush.
 */
#include "qt_ext/repolish.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace QtExt {

namespace {

// A flag and not a depth count, so one flush closes the batch however often it was begun.
bool g_batchOpen = false;

QList<QPointer<QObject>>& batchQueue()
{
    static QList<QPointer<QObject>> queue;
    return queue;
}

// The object's descendant widgets, then the object itself when it is a widget.
QList<QWidget*> widgetsOf(QObject* object)
{
    QList<QWidget*> widgets = object->findChildren<QWidget*>();
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        widgets.append(widget);
    }
    return widgets;
}

void repolish(QWidget* widget)
{
    QStyle* style = widget->style();
    // Unpolishing first clears what the style had applied, so that polish evaluates the widget
    // afresh.
    style->unpolish(widget);
    style->polish(widget);
}

} // namespace

bool setPropertyIfChanged(QWidget* widget, const char* name, const QVariant& value)
{
    if (widget->property(name) == value) {
        return false;
    }
    widget->setProperty(name, value);
    if (g_batchOpen) {
        batchQueue().append(widget);
        return true;
    }
    for (QWidget* w : widgetsOf(widget)) {
        repolish(w);
    }
    return true;
}

void beginRepolishBatch()
{
    g_batchOpen = true;
    batchQueue().clear();
}

void flushRepolishQueue()
{
    g_batchOpen = false;
    QList<QObject*> objects;
    QSet<QObject*> seenObjects;
    for (const QPointer<QObject>& object : batchQueue()) {
        // A widget changed several times is queued each time; only its first entry counts, and a
        // destroyed one reads as null.
        if (object && !seenObjects.contains(object.data())) {
            seenObjects.insert(object.data());
            objects.append(object.data());
        }
    }
    batchQueue().clear();

    QList<QWidget*> widgets;
    QSet<QWidget*> seenWidgets;
    for (QObject* object : objects) {
        for (QWidget* widget : widgetsOf(object)) {
            // Queued widgets may contain one another: with a parent and its child both queued, the
            // child turns up twice but is repolished once.
            if (!seenWidgets.contains(widget)) {
                seenWidgets.insert(widget);
                widgets.append(widget);
            }
        }
    }
    for (QWidget* widget : widgets) {
        repolish(widget);
    }
}

bool isRepolishBatchOpen()
{
    return g_batchOpen;
}

} // namespace QtExt
