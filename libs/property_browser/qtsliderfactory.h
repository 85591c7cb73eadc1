/*
 * Declares the factory that ties horizontal sliders to int managers, with one group of slots for
 * changes from the manager and one for signals from the sliders.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtintpropertymanager.h"

#include <memory>

class QtSliderFactoryPrivate;

// Horizontal sliders for int properties.
class QtSliderFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit QtSliderFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtSliderFactory() override;

protected:
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    // The slots are connected by SIGNAL and SLOT texts, so a changed name or parameter type still
    // compiles and fails only at run time.
    void slotPropertyChanged(QtProperty*, int);
    void slotRangeChanged(QtProperty*, int, int);
    void slotSingleStepChanged(QtProperty*, int);
    void slotSetValue(int);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtSliderFactoryPrivate> d_;
};
