/*
 * Declares an editor factory whose slots link int properties and scroll bars in both directions,
 * with its state held behind d_.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtintpropertymanager.h"

#include <memory>

class QtScrollBarFactoryPrivate;

// Horizontal scroll bars for int properties.
class QtScrollBarFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit QtScrollBarFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtScrollBarFactory() override;

protected:
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, int);
    void slotRangeChanged(QtProperty*, int, int);
    void slotSingleStepChanged(QtProperty*, int);
    // Connected by its text signature in createEditor, so a rename still compiles but the
    // connection fails at run time.
    void slotSetValue(int);
    void slotEditorDestroyed(QObject*);

private:
    // The type is incomplete here, so the destructor must stay in the source file.
    std::unique_ptr<QtScrollBarFactoryPrivate> d_;
};
