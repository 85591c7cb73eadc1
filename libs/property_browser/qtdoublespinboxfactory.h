#pragma once

#include "property_browser/qtabstracteditorfactory.h"
#include "property_browser/qtdoublepropertymanager.h"

#include <memory>

class QtDoubleSpinBoxFactoryPrivate;

// Double spin boxes for double properties; they show a full stop as decimal separator.
class QtDoubleSpinBoxFactory : public QtAbstractEditorFactory<QtDoublePropertyManager> {
    Q_OBJECT

public:
    explicit QtDoubleSpinBoxFactory(QObject* parent = nullptr);
    // Deletes the editors that are still open.
    ~QtDoubleSpinBoxFactory() override;

protected:
    QWidget* createEditor(QtDoublePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void connectPropertyManager(QtDoublePropertyManager* manager) override;
    void disconnectPropertyManager(QtDoublePropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty*, double);
    void slotRangeChanged(QtProperty*, double, double);
    void slotSingleStepChanged(QtProperty*, double);
    void slotDecimalsChanged(QtProperty*, int);
    void slotSetValue(double);
    void slotEditorDestroyed(QObject*);

private:
    std::unique_ptr<QtDoubleSpinBoxFactoryPrivate> d_;
};
