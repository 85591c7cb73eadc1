/*
 * Declares the factory between a key sequence manager and its edit widgets. The overrides create a
 * widget and attach or detach a manager's signals, while the private slots carry value changes
 * both ways.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtkeysequencepropertymanager.h"

#include <memory>

class QtKeySequenceEditorFactoryPrivate;

// Key sequence edits for key sequence properties.
class QtKeySequenceEditorFactory : public QtAbstractEditorFactory<QtKeySequencePropertyManager> {
    Q_OBJECT

public:
    explicit QtKeySequenceEditorFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtKeySequenceEditorFactory() override;

protected:
    QWidget* createEditor(QtKeySequencePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtKeySequencePropertyManager* manager) override;
    void disconnectPropertyManager(QtKeySequencePropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QKeySequence&);
    void slotSetValue(const QKeySequence&);
    void slotEditorDestroyed(QObject*);

private:
    // The private class is incomplete here, so the destructor must be defined where its definition
    // is visible.
    std::unique_ptr<QtKeySequenceEditorFactoryPrivate> d_;
};
