#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qttimepropertymanager.h"

#include <memory>

class QtTimeEditFactoryPrivate;

// Time edits for time properties, in the default locale's long time format.
class QtTimeEditFactory : public QtAbstractEditorFactory<QtTimePropertyManager> {
    Q_OBJECT

public:
    explicit QtTimeEditFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtTimeEditFactory() override;

protected:
    QWidget* createEditor(QtTimePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtTimePropertyManager* manager) override;
    void disconnectPropertyManager(QtTimePropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QTime&);
    void slotSetValue(const QTime&);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtTimeEditFactoryPrivate> d_;
};
