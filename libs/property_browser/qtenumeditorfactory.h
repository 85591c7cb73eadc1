/*
 * Declares the factory that ties enum properties to combo boxes: createEditor builds a filled box,
 * manager signals come in through the property slots, and the user's choice goes back through
 * slotSetValue.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtenumpropertymanager.h"

#include <memory>

class QtEnumEditorFactoryPrivate;

// Combo boxes with the names and icons of enum properties.
class QtEnumEditorFactory : public QtAbstractEditorFactory<QtEnumPropertyManager> {
    Q_OBJECT

public:
    explicit QtEnumEditorFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtEnumEditorFactory() override;

protected:
    QWidget* createEditor(QtEnumPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtEnumPropertyManager* manager) override;
    void disconnectPropertyManager(QtEnumPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, int);
    void slotEnumNamesChanged(QtProperty*, const QStringList&);
    void slotEnumIconsChanged(QtProperty*, const QMap<int, QIcon>&);
    void slotSetValue(int);
    void slotEditorDestroyed(QObject*);

private:
    // The type is incomplete here, so the destructor has to be defined where the full class is
    // known.
    std::unique_ptr<QtEnumEditorFactoryPrivate> d_;
};
