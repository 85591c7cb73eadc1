#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtcursorpropertymanager.h"

#include <memory>

class QtCursorEditorFactoryPrivate;

// Combo boxes of the cursor table's shapes for cursor properties. Each cursor property with an
// open editor is mirrored by a hidden enum property, whose combo boxes an inner enum factory makes.
class QtCursorEditorFactory : public QtAbstractEditorFactory<QtCursorPropertyManager> {
    Q_OBJECT

public:
    explicit QtCursorEditorFactory(QObject* parent = nullptr);
    ~QtCursorEditorFactory() override;

protected:
    QWidget* createEditor(QtCursorPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtCursorPropertyManager* manager) override;
    void disconnectPropertyManager(QtCursorPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QCursor&);
    void slotEnumChanged(QtProperty*, int);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtCursorEditorFactoryPrivate> d_;
};
