#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtdatepropertymanager.h"

#include <memory>

class QtDateEditFactoryPrivate;

// Date edits with a calendar pop-up for date properties, in the default locale's short date
// format.
class QtDateEditFactory : public QtAbstractEditorFactory<QtDatePropertyManager> {
    Q_OBJECT

public:
    explicit QtDateEditFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtDateEditFactory() override;

protected:
    QWidget* createEditor(QtDatePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtDatePropertyManager* manager) override;
    void disconnectPropertyManager(QtDatePropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, const QDate&);
    void slotRangeChanged(QtProperty*, const QDate&, const QDate&);
    void slotSetValue(const QDate&);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtDateEditFactoryPrivate> d_;
};
