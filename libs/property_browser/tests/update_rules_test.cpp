/*
 * Pins down the order in which the shared bounding rules store a number, run a manager's hook and
 * emit its signals. A small manager hands its record map, its signals and its hook to those rules
 * and does no bounding itself. Hooks and signal listeners write to one log, so a single list
 * comparison proves their relative order. Taking the log also empties it, so an expectation covers
 * just the calls made since the previous take.
 */
#include "fixtures.h"

#include "property_browser/qtproperty.h"
#include "property_browser/valueupdaterules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A ranged manager with sub-property hooks, as compound managers build on the shared rules.
class HookedManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit HookedManager(SignalLog* log)
        : log_(log)
    {
    }
    // Clearing here, while this class is still whole, lets uninitializeProperty() reach the
    // override and records_; in the base destructor both would already be gone.
    ~HookedManager() override { clear(); }

    void setValue(QtProperty* property, int value)
    {
        // The hook logs the number it is handed, so the test can tell the bounded value from the
        // requested one: a request for 50 logs 10.
        const auto valueHook = [this](QtProperty*, int stored) { log_->add(QString("value hook %1").arg(stored)); };
        QtValueUpdate::updateBoundedValue(this, records_, property, value, &HookedManager::valueChanged, valueHook);
    }
    void setMaximum(QtProperty* property, int maximum)
    {
        QtValueUpdate::updateBorder(this, records_, property, QtValueUpdate::Border::Maximum, maximum,
                                    &HookedManager::rangeChanged, &HookedManager::valueChanged, rangeHook());
    }
    void setRange(QtProperty* property, int minimum, int maximum)
    {
        QtValueUpdate::updateBorders(this, records_, property, minimum, maximum, &HookedManager::rangeChanged,
                                     &HookedManager::valueChanged, rangeHook());
    }

Q_SIGNALS:
    void valueChanged(QtProperty* property, int val);
    void rangeChanged(QtProperty* property, int minVal, int maxVal);

protected:
    void initializeProperty(QtProperty* property) override { records_[property] = Record(); }
    void uninitializeProperty(QtProperty* property) override { records_.remove(property); }

private:
    struct Record {
        int value = 5;
        int minimum = 0;
        int maximum = 10;
    };

    std::function<void(QtProperty*, int, int, int)> rangeHook()
    {
        return [this](QtProperty*, int minimum, int maximum, int value) {
            log_->add(QString("range hook %1 %2 %3").arg(minimum).arg(maximum).arg(value));
        };
    }

    SignalLog* log_;
    QMap<const QtProperty*, Record> records_;
};

} // namespace

TEST(ValueUpdateRules, HooksRunAfterTheStoreAndBeforeTheValueIsAnnounced)
{
    SignalLog log;
    HookedManager manager(&log);
    log.watch(&manager, "M");
    QObject::connect(&manager, &HookedManager::valueChanged, [&](QtProperty*, int value) {
        log.add(QString("M valueChanged %1").arg(value));
    });
    QObject::connect(&manager, &HookedManager::rangeChanged, [&](QtProperty*, int minimum, int maximum) {
        log.add(QString("M rangeChanged %1 %2").arg(minimum).arg(maximum));
    });
    QtProperty* a = manager.addProperty("A");
    log.take();

    manager.setValue(a, 50);
    EXPECT_EQ(log.take(), QStringList({"value hook 10", "M changed A", "M valueChanged 10"}));
    manager.setValue(a, 60);
    EXPECT_TRUE(log.take().isEmpty()) << "bounded to the stored value: no hook either";

    manager.setMaximum(a, 20);
    // The value 10 still fits 0 to 20, so no value signal follows, yet the range hook runs and
    // receives it.
    EXPECT_EQ(log.take(), QStringList({"M rangeChanged 0 20", "range hook 0 20 10"}));
    // The borders arrive reversed and are stored as 1 and 3; the value 10 is then pulled down to
    // 3.
    manager.setRange(a, 3, 1);
    EXPECT_EQ(log.take(), QStringList({"M rangeChanged 1 3", "range hook 1 3 3", "M changed A", "M valueChanged 3"}));
    manager.setRange(a, 1, 3);
    EXPECT_TRUE(log.take().isEmpty());
}

#include "update_rules_test.moc"
