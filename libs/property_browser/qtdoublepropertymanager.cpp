/*
 * Holds value, range, step and number of decimals for each double property. The setters for value,
 * borders and step filter out what they must and leave the update and its signals to the shared
 * QtValueUpdate functions, while setDecimals does its own lookup, clamping and signalling. The
 * decimals affect only the text made by valueText; the stored value keeps its full precision.
 */
#include "property_browser/qtdoublepropertymanager.h"

#include "property_browser/valueupdaterules.h"

#include <cmath>
#include <limits>

class QtDoublePropertyManagerPrivate {
public:
    struct Data {
        double value = 0.0;
        // lowest() is the most negative double; min() would be the smallest positive normal one
        // and would shut out zero and all negative values.
        double minimum = std::numeric_limits<double>::lowest();
        double maximum = std::numeric_limits<double>::max();
        double singleStep = 1.0;
        // Used for the text only: with 2 decimals a value of 0.126 reads "0.13", while value()
        // still returns 0.126.
        int decimals = 2;
    };

    QMap<const QtProperty*, Data> values;
};

using Data = QtDoublePropertyManagerPrivate::Data;

namespace {

constexpr int MaxDecimals = 13;

} // namespace

QtDoublePropertyManager::QtDoublePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtDoublePropertyManagerPrivate>())
{
}

QtDoublePropertyManager::~QtDoublePropertyManager()
{
    // The records in d_ must outlive this call, and the overrides of this class are out of reach
    // once the base destructor runs.
    clear();
}

double QtDoublePropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, 0.0);
}

double QtDoublePropertyManager::minimum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::minimum, 0.0);
}

double QtDoublePropertyManager::maximum(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::maximum, 0.0);
}

double QtDoublePropertyManager::singleStep(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::singleStep, 0.0);
}

int QtDoublePropertyManager::decimals(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::decimals, 0);
}

QString QtDoublePropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    // QString::number formats in the C locale: a full stop and no group separators.
    return it == d_->values.cend() ? QString() : QString::number(it->value, 'f', it->decimals);
}

void QtDoublePropertyManager::setValue(QtProperty* property, double val)
{
    QtValueUpdate::updateBoundedValue(this, d_->values, property, val, &QtDoublePropertyManager::valueChanged);
}

// A border that is not a number would compare false with everything and leave a range that
// bounds every value to a NaN; it is ignored like any other invalid argument.
void QtDoublePropertyManager::setMinimum(QtProperty* property, double minVal)
{
    if (std::isnan(minVal)) {
        return;
    }
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Minimum, minVal,
                                &QtDoublePropertyManager::rangeChanged, &QtDoublePropertyManager::valueChanged);
}

void QtDoublePropertyManager::setMaximum(QtProperty* property, double maxVal)
{
    if (std::isnan(maxVal)) {
        return;
    }
    QtValueUpdate::updateBorder(this, d_->values, property, QtValueUpdate::Border::Maximum, maxVal,
                                &QtDoublePropertyManager::rangeChanged, &QtDoublePropertyManager::valueChanged);
}

void QtDoublePropertyManager::setRange(QtProperty* property, double minVal, double maxVal)
{
    // One bad border rejects the whole call: a range from NaN to 5 leaves the maximum as it was
    // too. Infinities pass this test.
    if (std::isnan(minVal) || std::isnan(maxVal)) {
        return;
    }
    QtValueUpdate::updateBorders(this, d_->values, property, minVal, maxVal, &QtDoublePropertyManager::rangeChanged,
                                 &QtDoublePropertyManager::valueChanged);
}

void QtDoublePropertyManager::setSingleStep(QtProperty* property, double step)
{
    // NaN compares false with everything, so a plain test for a negative step would let it
    // through.
    if (std::isnan(step)) {
        return;
    }
    QtValueUpdate::updateSingleStep(this, d_->values, property, step, &QtDoublePropertyManager::singleStepChanged);
}

void QtDoublePropertyManager::setDecimals(QtProperty* property, int prec)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        return;
    }
    // Clamps to 0 to MaxDecimals: 20 is stored as 13 and -3 as 0.
    const int stored = prec > MaxDecimals ? MaxDecimals : (prec < 0 ? 0 : prec);
    // Compared after clamping, so asking for 20 when 13 is already stored emits nothing.
    if (it->decimals == stored) {
        return;
    }
    it->decimals = stored;
    // Carries the clamped number, not the requested one. The value is unchanged, so valueChanged
    // is not emitted.
    Q_EMIT decimalsChanged(property, stored);
}

void QtDoublePropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
}

void QtDoublePropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtdoublepropertymanager.cpp"
