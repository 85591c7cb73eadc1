/*
 * Declares the factory that makes character edits for the properties of a QtCharPropertyManager.
 * The protected overrides make an edit and link or unlink a manager, and the slots carry changes
 * between the two.
 */
#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtcharpropertymanager.h"

#include <memory>

class QtCharEditorFactoryPrivate;

// Character edits for char properties.
class QtCharEditorFactory : public QtAbstractEditorFactory<QtCharPropertyManager> {
    Q_OBJECT

public:
    explicit QtCharEditorFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtCharEditorFactory() override;

protected:
    QWidget* createEditor(QtCharPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtCharPropertyManager* manager) override;
    void disconnectPropertyManager(QtCharPropertyManager* manager) override;

private Q_SLOTS:
    // Connected through SLOT strings, so a changed name or parameter list here fails at run time,
    // not at compile time.
    void slotPropertyChanged(QtProperty*, const QChar&);
    void slotSetValue(const QChar&);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtCharEditorFactoryPrivate> d_;
};
