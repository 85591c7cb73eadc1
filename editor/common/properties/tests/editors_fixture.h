/*
 * Gives each editor test a fresh project window and short ways to read the rows of its panel.
 * SetUp makes the application, then the window, then the parent object for editors; TearDown
 * undoes the last two in reverse, since editors refer to the window and the project.
 */
#pragma once

#include "common/properties/property_browser.h"
#include "common/properties/testing/editor_project.h"
#include "common/properties/testing/properties_testing.h"
#include "common/widgets/testing/widget_testing.h"

#include "property_browser/qtproperty.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>

#include <memory>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace EditorsTesting {

inline QStringList namesOf(const QList<QtProperty*>& properties)
{
    QStringList names;
    for (const QtProperty* p : properties) {
        names.append(p->propertyName());
    }
    return names;
}

// A project with one effect in the main window's panel; the editors a test makes are children
// of owner, destroyed before the window.
class EditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WidgetTesting::ensureTestApp();
        // Qt's own dialogs are widgets of the application, so a test can find and drive them.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        env = std::make_unique<PropertiesTesting::EditorProject>();
        owner = std::make_unique<QObject>();
    }
    void TearDown() override
    {
        // Deletes the editors parented to it while the window they were given still exists.
        owner.reset();
        env.reset();
    }

    Ple::PropertyBrowser& browser() const { return env->browser(); }
    QStringList topNames() const { return namesOf(browser().properties()); }
    QtProperty* row(const QString& path) const { return PropertiesTesting::propertyNamed(browser(), path); }
    QStringList childNames(const QString& path) const
    {
        QtProperty* p = row(path);
        // A missing row and a row without children both give an empty list; check row() where the
        // difference matters.
        return p ? namesOf(p->subProperties()) : QStringList();
    }

    std::unique_ptr<PropertiesTesting::EditorProject> env;
    std::unique_ptr<QObject> owner;
};

} // namespace EditorsTesting
