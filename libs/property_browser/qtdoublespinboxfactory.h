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

private slots:
    void slotPropertyChanged(QtProperty* property, double value);
    void slotRangeChanged(QtProperty* property, double min, double max);
    void slotSingleStepChanged(QtProperty* property, double step);
    void slotDecimalsChanged(QtProperty* property, int prec);
    void slotSetValue(double value);
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtDoubleSpinBoxFactoryPrivate> d_;
};
