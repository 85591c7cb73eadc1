#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtstringpropertymanager.h"

#include <memory>

class QtLineEditFactoryPrivate;

// Line edits for string properties. A text is written when editing finishes; a text the manager
// refuses is replaced by the property's value.
class QtLineEditFactory : public QtAbstractEditorFactory<QtStringPropertyManager> {
    Q_OBJECT

public:
    explicit QtLineEditFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtLineEditFactory() override;

protected:
    QWidget* createEditor(QtStringPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtStringPropertyManager* manager) override;
    void disconnectPropertyManager(QtStringPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QString&);
    void slotRegExpChanged(QtProperty*, const QRegularExpression&);
    void slotSetValue(const QString&);
    void slotSetValueFromEditor();
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtLineEditFactoryPrivate> d_;
};
