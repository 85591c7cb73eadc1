#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtdatetimepropertymanager.h"

#include <memory>

class QtDateTimeEditFactoryPrivate;

// Date-time edits for date-time properties, in the default locale's short date and long time
// formats.
class QtDateTimeEditFactory : public QtAbstractEditorFactory<QtDateTimePropertyManager> {
    Q_OBJECT

public:
    explicit QtDateTimeEditFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtDateTimeEditFactory() override;

protected:
    QWidget* createEditor(QtDateTimePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtDateTimePropertyManager* manager) override;
    void disconnectPropertyManager(QtDateTimePropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QDateTime&);
    void slotSetValue(const QDateTime&);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtDateTimeEditFactoryPrivate> d_;
};
