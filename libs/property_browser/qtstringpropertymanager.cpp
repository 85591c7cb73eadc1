/*
 * Holds a text and a regular expression for each string property and lets setValue store only
 * texts that the expression accepts. A call passes three checks in order, for a known property, a
 * changed text and an accepted text, and a failed check ends it without a signal. Changing the
 * expression leaves the stored text alone, so the rule applies to the next new text.
 */
#include "property_browser/qtstringpropertymanager.h"

#include "property_browser/qtproperty.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMap>

namespace {

// Serves both as the expression of a new property and as the text that accepts() compares with;
// the two uses must stay the same for new properties to take multi-line texts.
const QString DefaultPattern = QStringLiteral(".*");

} // namespace

class QtStringPropertyManagerPrivate {
public:
    struct Data {
        QString value;
        QRegularExpression regExp{DefaultPattern};
    };

    QMap<const QtProperty*, Data> values;
};

namespace {

using Data = QtStringPropertyManagerPrivate::Data;

// The trace of setValue: off unless its debug output is switched on, since the properties panel
// sets every text row at each refresh.
Q_LOGGING_CATEGORY(setValueTrace, "corvane.propertybrowser.string", QtInfoMsg)

QString nameOf(const QtProperty* property)
{
    // A null property ends in the not-found branch of setValue, whose trace asks for its name.
    return property ? property->propertyName() : QStringLiteral("null");
}

// Whether the expression accepts the text: a valid expression must match all of it.
bool accepts(const QRegularExpression& regExp, const QString& text)
{
    if (!regExp.isValid()) {
        return true;
    }
    // The default ".*" stands for "any text"; matched literally its dot would stop at a line
    // break and refuse multi-line texts.
    if (regExp.pattern() == DefaultPattern && regExp.patternOptions() == QRegularExpression::NoPatternOption) {
        return true;
    }
    // For "[0-9]+" and the text "12a" the match is "12", 2 of 3 characters, so the text is
    // refused. An empty text passes if the expression can match nothing, as 0 equals 0.
    const QRegularExpressionMatch match = regExp.match(text);
    return match.hasMatch() && match.capturedLength(0) == text.length();
}

} // namespace

QtStringPropertyManager::QtStringPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtStringPropertyManagerPrivate>())
{
}

QtStringPropertyManager::~QtStringPropertyManager()
{
    clear();
}

QString QtStringPropertyManager::value(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : it->value;
}

QRegularExpression QtStringPropertyManager::regExp(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QRegularExpression() : it->regExp;
}

QString QtStringPropertyManager::valueText(const QtProperty* property) const
{
    return value(property);
}

void QtStringPropertyManager::setValue(QtProperty* property, const QString& val)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end()) {
        qCDebug(setValueTrace) << "[QtStringPropertyManager::setValue] property NOT FOUND in m_values! property="
                               << property << "name=" << nameOf(property) << "val=" << val
                               << "m_values.size=" << d_->values.size();
        return;
    }
    // Tested before the expression, so setting the stored text again is a plain no-op even if a
    // newer expression would refuse it.
    if (it->value == val) {
        qCDebug(setValueTrace) << "[QtStringPropertyManager::setValue] value UNCHANGED, skipping. property="
                               << nameOf(property) << "val=" << val;
        return;
    }
    if (!accepts(it->regExp, val)) {
        qCDebug(setValueTrace) << "[QtStringPropertyManager::setValue] regExp REJECTED val=" << val;
        return;
    }
    // Stored before the signals go out, so a slot that reads value() gets the new text, and one
    // that sets the same text again stops at the unchanged check.
    it->value = val;
    qCDebug(setValueTrace) << "[QtStringPropertyManager::setValue] EMITTING propertyChanged for" << nameOf(property)
                           << "val=" << val << "this=" << static_cast<const void*>(this);
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtStringPropertyManager::setRegExp(QtProperty* property, const QRegularExpression& regExp)
{
    const auto it = d_->values.find(property);
    if (it == d_->values.end() || it->regExp == regExp) {
        return;
    }
    it->regExp = regExp;
    Q_EMIT regExpChanged(property, regExp);
}

void QtStringPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = Data();
}

void QtStringPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtstringpropertymanager.cpp"
