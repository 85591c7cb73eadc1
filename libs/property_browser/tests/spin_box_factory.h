#pragma once

#include "property_browser/editorfactoryprivate.h"
#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtintpropertymanager.h"

#include <QSpinBox>
#include <QStringList>

// A factory of spin boxes for int properties, built the way every factory is: it logs its
// manager connections and slot calls ("connect", "disconnect", "slotPropertyChanged A 3").
class SpinBoxFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit SpinBoxFactory(QStringList* log = nullptr, QObject* parent = nullptr);
    ~SpinBoxFactory() override;

    const EditorFactoryPrivate<QSpinBox>& editors() const { return editors_; }
    QStringList take();

protected:
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, int value);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject* object);

private:
    EditorFactoryPrivate<QSpinBox> editors_;
    QStringList ownLog_;
    QStringList* log_;
};
