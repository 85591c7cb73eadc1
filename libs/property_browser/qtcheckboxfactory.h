/*
 * Declares the factory that connects bool property managers to their check box editors, with its
 * bookkeeping kept behind a private class defined in the .cpp.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtboolpropertymanager.h"

#include <memory>

class QtCheckBoxFactoryPrivate;

// Check boxes showing "True" or "False" for bool properties.
class QtCheckBoxFactory : public QtAbstractEditorFactory<QtBoolPropertyManager> {
    Q_OBJECT

public:
    explicit QtCheckBoxFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtCheckBoxFactory() override;

protected:
    QWidget* createEditor(QtBoolPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtBoolPropertyManager* manager) override;
    void disconnectPropertyManager(QtBoolPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, bool);
    void slotSetValue(bool);
    void slotEditorDestroyed(QObject*);

private:
    // The private class is incomplete here, so the destructor must stay defined in the .cpp, where
    // unique_ptr can delete it.
    std::unique_ptr<QtCheckBoxFactoryPrivate> d_;
};
