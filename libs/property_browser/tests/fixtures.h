#pragma once

#include "property_browser/qtabstractpropertybrowser.h"
#include "property_browser/qtabstractpropertymanager.h"

#include <QDebug>
#include <QObject>
#include <QStringList>

#include <ostream>

class QtBrowserItem;
class QtProperty;

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A property's name for the logs; "-" for null.
QString nameOf(const QtProperty* property);

// The names of the properties, in order.
QStringList namesOf(const QList<QtProperty*>& properties);

// Writes every signal of the watched managers as one line, in emission order, e.g.
// "M1 inserted C P after -", "M1 changed C", "M1 valueChanged C 10".
class SignalLog {
public:
    // tag names the manager in the lines.
    void watch(QtAbstractPropertyManager* manager, const QString& tag);
    // Also the typed signals of the value managers of this library.
    void watchValues(QtAbstractPropertyManager* manager, const QString& tag);

    // One typed signal of a manager: "<line> <property> <arguments>", each argument as the
    // debug stream writes it.
    template <class Manager, class... Args>
    void watchSignal(Manager* manager, void (Manager::*signal)(QtProperty*, Args...), const QString& line);

    void add(const QString& line) { lines_.append(line); }
    // The lines so far; the log starts again empty.
    QStringList take();

private:
    QObject context_;
    QStringList lines_;
};

// A value as the debug stream writes it, without quotes: "QSize(3, 4)", "5".
template <class Value>
QString debugText(const Value& value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

template <class Manager, class... Args>
void SignalLog::watchSignal(Manager* manager, void (Manager::*signal)(QtProperty*, Args...), const QString& line)
{
    QObject::connect(manager, signal, &context_, [this, line](QtProperty* property, Args... args) {
        QString entry = line + QLatin1Char(' ') + nameOf(property);
        ((entry += QLatin1Char(' ') + debugText(args)), ...);
        add(entry);
    });
}

// A manager that writes its initialisations into a log; its properties have no value.
class LoggingManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    LoggingManager(SignalLog* log, const QString& tag);
    ~LoggingManager() override;

protected:
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    SignalLog* log_;
    QString tag_;
};

// A view that writes the base's item reports: "insert A under P after B", "remove A under P",
// "change A" (parents and the item followed as their properties' names).
class RecordingBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT

public:
    explicit RecordingBrowser(QStringList* log = nullptr);

    QStringList take();

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;

private:
    QStringList ownLog_;
    QStringList* log_;
};

// The names along the item's path from the top level: "P/C".
QString pathOf(const QtBrowserItem* item);
