// The settings' combo boxes as a screen reader hears them, read on a real AT-SPI bus: the
// settings dialog's (the renderer, the angle type, the exporters' versions) and the create-project
// wizard's, each by its label and its value.
//
// Sections and their suites:
//   1. On an accessibility bus  ComboBoxesOnTheBus

#include "common/project_dialogs/dialog_create_project.h"
#include "common/project_dialogs/dialog_project_settings.h"
#include "common/project_dialogs/testing/project_dialogs_testing.h"

#include "dialogs_fixture.h"

#include "qt_ext/testing/accessibility_bus.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// ---- On an accessibility bus ----
// The test runs itself again in a D-Bus session of its own, where a client reads every combo box
// of the program from the bus when asked, as a screen reader reads it: its name, the labels its
// Labelled-by relation names and the items of its list with whether each is selected.

namespace ComboBusTests {

using DialogsTesting::child;

// The client: on each line it reads, finds this program among the bus's applications and prints
// its combo boxes, or that the program is not there yet.
constexpr const char* ComboReader = R"(
import json
import sys
import dbus
import pyatspi

program = int(sys.argv[1])
session = dbus.SessionBus()
status = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
status.Set("org.a11y.Status", "IsEnabled", True)

def combos(node, found, depth):
    if node is None or depth > 64:
        return
    if node.getRoleName() == "combo box":
        labels = []
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [relation.getTarget(k).name for k in range(relation.getNTargets())]
        items = []
        for part in node:
            if part is not None and part.getRoleName() == "list":
                items += [{"name": item.name, "selected": item.getState().contains(pyatspi.STATE_SELECTED)}
                          for item in part if item is not None]
        found.append({"name": node.name, "labels": labels, "items": items})
        return
    for part in node:
        combos(part, found, depth + 1)

print(json.dumps({"type": "listening"}), flush=True)
while sys.stdin.readline():
    try:
        found = None
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == program:
                found = []
                # The windows on the screen: a closed list's pop-up is a window of its own.
                for window in application:
                    if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                        combos(window, found, 0)
        print(json.dumps({"type": "combos", "combos": found} if found is not None else {"type": "absent"}), flush=True)
    except Exception as error:
        print(json.dumps({"type": "error", "error": str(error)}), flush=True)
)";

// What the bus says of a combo box: its name, its labels and the names of its selected items.
struct HeardCombo {
    QString name;
    QStringList labels;
    QStringList selected;
    int items = 0;
};

std::vector<HeardCombo> combosOf(const QJsonObject& read)
{
    std::vector<HeardCombo> heard;
    for (const QJsonValue& value : read["combos"].toArray()) {
        const QJsonObject combo = value.toObject();
        HeardCombo each{combo["name"].toString(), {}, {}, 0};
        for (const QJsonValue& label : combo["labels"].toArray()) {
            each.labels << label.toString();
        }
        for (const QJsonValue& item : combo["items"].toArray()) {
            ++each.items;
            if (item.toObject()["selected"].toBool()) {
                each.selected << item.toObject()["name"].toString();
            }
        }
        heard.push_back(each);
    }
    return heard;
}

class ComboBoxesOnTheBus : public DialogsTesting::DialogsTest {
protected:
    // The lines the checks failed on, for the message: one per combo box of the window not heard
    // with its label and its value.
    static QStringList unheard(const QWidget& window, const std::vector<HeardCombo>& heard)
    {
        QStringList faults;
        for (const QComboBox* combo : window.findChildren<QComboBox*>()) {
            const QString label = DialogsTesting::comboLabelOf(*combo);
            const QString value = combo->currentText();
            const bool found = std::any_of(heard.begin(), heard.end(), [&](const HeardCombo& c) {
                return c.labels.value(0) == label && c.name == value && c.selected == QStringList{value}
                       && c.items == combo->count();
            });
            if (!found) {
                faults << QStringLiteral("%1: not heard as \"%2\" labelled \"%3\"").arg(combo->objectName(), value, label);
            }
        }
        return faults;
    }

    // Asks the client again and again until every combo box of the window is heard with its label
    // and its value; the faults of the last reading.
    static QStringList hearAll(QtExtTesting::BusClient& client, const QWidget& window)
    {
        bool asked = false;
        QStringList faults = {QStringLiteral("nothing read")};
        static_cast<void>(client.waitFor(
            [&](const QJsonObject& read) {
                asked = false;
                if (read["type"].toString() == "combos") {
                    faults = unheard(window, combosOf(read));
                }
                return faults.isEmpty();
            },
            [&] {
                if (!asked) {
                    client.send("combos");
                    asked = true;
                }
            }));
        return faults;
    }
};

// Each combo box of the settings' tabs, on its tab, and of the wizard's pages: labelled by its
// label (a version by its target), named by its value, its value the one item selected in its
// list; another choice is heard as it is made.
TEST_F(ComboBoxesOnTheBus, EverySettingsComboIsHeardByItsLabelAndItsValue)
{
    if (!QtExtTesting::onAccessibilityBus()) {
        QtExtTesting::runCurrentTestOnAccessibilityBus();
        return;
    }
    QtExtTesting::BusClient client(ComboReader);
    ASSERT_TRUE(client.listening()) << "the client started";

    Ple::DialogProjectSettings settings(&project(), nullptr);
    ASSERT_TRUE(DialogsTesting::showAndWait(&settings));
    auto* renderer = child<QComboBox>(&settings, "rendererType_");
    renderer->setCurrentIndex(renderer->count() - 1);
    auto* tabs = child<QTabWidget>(&settings, "tabWidget");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tabs->tabText(tab).toStdString());
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(hearAll(client, settings).join("\n").toStdString(), "") << client.heard.join("\n").toStdString();
    }
    EXPECT_FALSE(settings.findChildren<QComboBox*>().isEmpty());
    settings.close();

    Ple::DialogCreateProject wizard(nullptr);
    ASSERT_TRUE(DialogsTesting::showAndWait(&wizard));
    EXPECT_EQ(hearAll(client, wizard).join("\n").toStdString(), "") << client.heard.join("\n").toStdString();
    EXPECT_FALSE(wizard.findChildren<QComboBox*>().isEmpty());
}

} // namespace ComboBusTests

} // namespace
