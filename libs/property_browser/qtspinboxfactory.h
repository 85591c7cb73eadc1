/*
 * Declares the factory that ties spin boxes to int managers; the manager's value, range and step
 * each arrive at a slot of their own.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtintpropertymanager.h"

#include <memory>

class QtSpinBoxFactoryPrivate;

// Spin boxes for int properties.
class QtSpinBoxFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit QtSpinBoxFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtSpinBoxFactory() override;

protected:
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private slots:
    // The parameter types must stay as connectIntRangeFactory and createEditor spell them in their
    // SLOT texts.
    void slotPropertyChanged(QtProperty* property, int value);
    void slotRangeChanged(QtProperty* property, int min, int max);
    void slotSingleStepChanged(QtProperty* property, int step);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject* object);

private:
    // The private class is complete only in the source file, so the destructor that deletes it
    // must be defined there too.
    std::unique_ptr<QtSpinBoxFactoryPrivate> d_;
};
