#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtcolorpropertymanager.h"

#include <memory>

class QtColorEditorFactoryPrivate;

// Colour edits (swatch, text and a dialog button) for colour properties.
class QtColorEditorFactory : public QtAbstractEditorFactory<QtColorPropertyManager> {
    Q_OBJECT

public:
    explicit QtColorEditorFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtColorEditorFactory() override;

protected:
    QWidget* createEditor(QtColorPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtColorPropertyManager* manager) override;
    void disconnectPropertyManager(QtColorPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QColor&);
    void slotEditorDestroyed(QObject*);
    void slotSetValue(const QColor&);

private:
    std::unique_ptr<QtColorEditorFactoryPrivate> d_;
};
