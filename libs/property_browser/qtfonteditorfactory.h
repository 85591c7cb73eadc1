#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtfontpropertymanager.h"

#include <memory>

class QtFontEditorFactoryPrivate;

// Font edits (sample, text and a dialog button) for font properties.
class QtFontEditorFactory : public QtAbstractEditorFactory<QtFontPropertyManager> {
    Q_OBJECT

public:
    explicit QtFontEditorFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtFontEditorFactory() override;

protected:
    QWidget* createEditor(QtFontPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtFontPropertyManager* manager) override;
    void disconnectPropertyManager(QtFontPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QFont&);
    void slotEditorDestroyed(QObject*);
    void slotSetValue(const QFont&);

private:
    std::unique_ptr<QtFontEditorFactoryPrivate> d_;
};
