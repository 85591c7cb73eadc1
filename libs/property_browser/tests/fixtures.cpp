/*
 * Turns manager signals and browser callbacks into text lines that tests can compare as lists.
 * SignalLog connects lambdas to a manager, the general signals in watch() and the typed ones in
 * watchValues(), and they all end in add(), so the lines stand in order of emission.
 * LoggingManager writes into such a log from its own hooks, while RecordingBrowser fills a string
 * list, its own or the caller's. The take() methods hand over the lines and empty the log, which
 * lets a test look at one step at a time.
 */
#include "fixtures.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtcharpropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtkeysequencepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtstringpropertymanager.h"

#include <QRegularExpression>

QString nameOf(const QtProperty* property)
{
    return property ? property->propertyName() : QStringLiteral("-");
}

QStringList namesOf(const QList<QtProperty*>& properties)
{
    QStringList names;
    for (const QtProperty* property : properties) {
        names.append(nameOf(property));
    }
    return names;
}

// context_ is the receiver of the connections, so Qt drops them when the log is destroyed and a
// manager may outlive its log. Watching the same manager twice writes its lines twice.
void SignalLog::watch(QtAbstractPropertyManager* manager, const QString& tag)
{
    QObject::connect(manager, &QtAbstractPropertyManager::propertyInserted, &context_,
                     [this, tag](QtProperty* property, QtProperty* parent, QtProperty* after) {
                         // One arg() call fills all four places in a single pass, so a property
                         // name containing "%2" is not expanded again.
                         add(QStringLiteral("%1 inserted %2 %3 after %4")
                                 .arg(tag, nameOf(property), nameOf(parent), nameOf(after)));
                     });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyChanged, &context_,
                     [this, tag](QtProperty* property) { add(tag + " changed " + nameOf(property)); });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyRemoved, &context_,
                     [this, tag](QtProperty* property, QtProperty* parent) {
                         add(tag + " removed " + nameOf(property) + " " + nameOf(parent));
                     });
    // The name is read inside the handler, so the property must still be readable when this signal
    // is emitted.
    QObject::connect(manager, &QtAbstractPropertyManager::propertyDestroyed, &context_,
                     [this, tag](QtProperty* property) { add(tag + " destroyed " + nameOf(property)); });
}

namespace {

// Works for types that QString::number() accepts. Doubles get its default of six significant
// digits: 1.23456789 becomes "1.23457".
template <class Value>
QString text(const Value& value)
{
    return QString::number(value);
}

// Without this specialization a bool would be promoted to int and logged as 1 or 0.
template <>
QString text(const bool& value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// line is a pattern with %1 for the property and %2 for the value. The value type is deduced from
// the signal, so the same helper serves int, double and bool signals.
template <class Manager, class Value>
void logValueSignal(SignalLog* log, QObject* context, Manager* manager,
                    void (Manager::*signal)(QtProperty*, Value), const QString& line)
{
    QObject::connect(manager, signal, context, [log, line](QtProperty* property, Value value) {
        // decay_t hands text() a plain value even where the signal's argument is a const
        // reference.
        log->add(line.arg(nameOf(property), text(std::decay_t<Value>(value))));
    });
}

// Both bounds share one type and go into one line, for example "M rangeChanged C 0 10".
template <class Manager, class Value>
void logRangeSignal(SignalLog* log, QObject* context, Manager* manager,
                    void (Manager::*signal)(QtProperty*, Value, Value), const QString& tag)
{
    QObject::connect(manager, signal, context, [log, tag](QtProperty* property, Value minimum, Value maximum) {
        log->add(QStringLiteral("%1 rangeChanged %2 %3 %4").arg(tag, nameOf(property), text(minimum), text(maximum)));
    });
}

} // namespace

void SignalLog::watchValues(QtAbstractPropertyManager* manager, const QString& tag)
{
    // The general signals are connected here, so calling watch() as well would double their lines.
    watch(manager, tag);
    // The tag becomes part of the pattern, so it must not contain place markers such as %1.
    const QString valueLine = tag + QStringLiteral(" valueChanged %1 %2");
    // The first cast that succeeds decides which typed signals are connected. A manager of a type
    // not tried here is logged with its general signals alone.
    if (auto* ints = qobject_cast<QtIntPropertyManager*>(manager)) {
        logValueSignal(this, &context_, ints, &QtIntPropertyManager::valueChanged, valueLine);
        logRangeSignal(this, &context_, ints, &QtIntPropertyManager::rangeChanged, tag);
        logValueSignal(this, &context_, ints, &QtIntPropertyManager::singleStepChanged,
                       tag + QStringLiteral(" singleStepChanged %1 %2"));
    } else if (auto* doubles = qobject_cast<QtDoublePropertyManager*>(manager)) {
        logValueSignal(this, &context_, doubles, &QtDoublePropertyManager::valueChanged, valueLine);
        logRangeSignal(this, &context_, doubles, &QtDoublePropertyManager::rangeChanged, tag);
        logValueSignal(this, &context_, doubles, &QtDoublePropertyManager::singleStepChanged,
                       tag + QStringLiteral(" singleStepChanged %1 %2"));
        logValueSignal(this, &context_, doubles, &QtDoublePropertyManager::decimalsChanged,
                       tag + QStringLiteral(" decimalsChanged %1 %2"));
    } else if (auto* bools = qobject_cast<QtBoolPropertyManager*>(manager)) {
        logValueSignal(this, &context_, bools, &QtBoolPropertyManager::valueChanged, valueLine);
    } else if (auto* enums = qobject_cast<QtEnumPropertyManager*>(manager)) {
        logValueSignal(this, &context_, enums, &QtEnumPropertyManager::valueChanged, valueLine);
        QObject::connect(enums, &QtEnumPropertyManager::enumNamesChanged, &context_,
                         [this, tag](QtProperty* property, const QStringList& names) {
                             // The names are joined by commas, so {"A", "B"} reads "A,B".
                             add(tag + " enumNamesChanged " + nameOf(property) + " " + names.join(','));
                         });
        QObject::connect(enums, &QtEnumPropertyManager::enumIconsChanged, &context_,
                         [this, tag](QtProperty* property, const QMap<int, QIcon>& icons) {
                             // Icons have no text form, so the line carries their number.
                             add(tag + " enumIconsChanged " + nameOf(property) + " " + text(icons.size()));
                         });
    } else if (auto* strings = qobject_cast<QtStringPropertyManager*>(manager)) {
        // Strings, characters and key sequences are connected by hand because text() handles
        // numbers and bools.
        QObject::connect(strings, &QtStringPropertyManager::valueChanged, &context_,
                         [this, tag](QtProperty* property, const QString& value) {
                             add(tag + " valueChanged " + nameOf(property) + " " + value);
                         });
        QObject::connect(strings, &QtStringPropertyManager::regExpChanged, &context_,
                         [this, tag](QtProperty* property, const QRegularExpression& regExp) {
                             // The line shows the pattern alone; a change of the expression's
                             // options would not be visible in it.
                             add(tag + " regExpChanged " + nameOf(property) + " " + regExp.pattern());
                         });
    } else if (auto* chars = qobject_cast<QtCharPropertyManager*>(manager)) {
        QObject::connect(chars, &QtCharPropertyManager::valueChanged, &context_,
                         [this, tag](QtProperty* property, const QChar& value) {
                             add(tag + " valueChanged " + nameOf(property) + " " + QString(value));
                         });
    } else if (auto* keys = qobject_cast<QtKeySequencePropertyManager*>(manager)) {
        QObject::connect(keys, &QtKeySequencePropertyManager::valueChanged, &context_,
                         [this, tag](QtProperty* property, const QKeySequence& value) {
                             // toString() defaults to the portable form, which keeps the expected
                             // lines the same on every platform.
                             add(tag + " valueChanged " + nameOf(property) + " " + value.toString());
                         });
    }
}

QStringList SignalLog::take()
{
    // Returns the old lines and leaves an empty list in one step.
    return std::exchange(lines_, {});
}

// The log is kept as a bare pointer and is written to during destruction, so it has to outlive the
// manager.
LoggingManager::LoggingManager(SignalLog* log, const QString& tag)
    : log_(log)
    , tag_(tag)
{
}

LoggingManager::~LoggingManager()
{
    // The properties must go while this object is still a LoggingManager. In the base destructor
    // virtual calls no longer reach uninitializeProperty() here, and the "uninit" lines would be
    // missing.
    clear();
}

void LoggingManager::initializeProperty(QtProperty* property)
{
    log_->add(tag_ + " init " + nameOf(property));
}

void LoggingManager::uninitializeProperty(QtProperty* property)
{
    log_->add(tag_ + " uninit " + nameOf(property));
}

// Climbs from the item to the top level and puts each name in front, so C below P gives "P/C". A
// null item gives "-".
QString pathOf(const QtBrowserItem* item)
{
    if (!item) {
        return QStringLiteral("-");
    }
    QStringList names;
    for (; item; item = item->parent()) {
        names.prepend(nameOf(item->property()));
    }
    return names.join('/');
}

// Several browsers may be given the same list, which then shows their reports interleaved. A list
// passed in is not owned and must outlive the browser.
RecordingBrowser::RecordingBrowser(QStringList* log)
    : log_(log ? log : &ownLog_)
{
}

QStringList RecordingBrowser::take()
{
    // With a shared list this also takes the lines of the other browsers writing to it.
    return std::exchange(*log_, {});
}

void RecordingBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem)
{
    // The item appears with its full path but its predecessor with the bare name: "insert P/C
    // after B", or "after -" in first place.
    log_->append("insert " + pathOf(item) + " after " + (afterItem ? nameOf(afterItem->property()) : "-"));
}

void RecordingBrowser::itemRemoved(QtBrowserItem* item)
{
    // The path is read through parent(), so the item must still be linked to its parents during
    // this call.
    log_->append("remove " + pathOf(item));
}

void RecordingBrowser::itemChanged(QtBrowserItem* item)
{
    log_->append("change " + pathOf(item));
}

#include "moc_fixtures.cpp"
