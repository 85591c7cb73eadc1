#pragma once

#include <QObject>

class QWidget;
class QtAbstractPropertyManager;
class QtProperty;

// The interface through which a browser asks a factory for editors without knowing the
// manager type; QtAbstractEditorFactory implements it per manager type.
class QtAbstractEditorFactoryBase : public QObject {
    Q_OBJECT

public:
    // A new in-place editor for the property, a child of parent; null when the factory does not
    // serve the property's manager.
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent) = 0;
    // Stops serving the manager, which still exists; nothing for a manager not served.
    virtual void breakConnection(QtAbstractPropertyManager* manager) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject* parent = nullptr);

protected Q_SLOTS:
    // Forgets a served manager that is being destroyed.
    virtual void managerDestroyed(QObject* manager) = 0;
};
