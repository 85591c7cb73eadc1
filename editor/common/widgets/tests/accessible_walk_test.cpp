// The walk of the accessible tree that the program's tests run over every window: it finds each
// kind of name that says nothing, and passes names that say what a control is.
#include "common/widgets/testing/accessible_walk.h"
#include "common/widgets/testing/widget_testing.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Only strings are handed to namelessReason() here, so no test application is needed. An empty
// reason in the table means that the name passes.
TEST(AccessibleWalk, ANameThatSaysNothingIsFound)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    // A name of spaces alone counts as no name, just as the empty one does. The lone digit "3"
    // passes although a lone "<" does not, so a name is not turned down for being one character
    // long. The escaped row that starts with \xF0 is one four-byte UTF-8 character, which takes
    // two QChars in a QString, so a symbol cannot be told by a length of one either.
    for (const Case c : {Case{"", "no name"}, Case{"  ", "no name"}, Case{"...", "named \"...\""},
                         Case{"\xE2\x80\xA6", "named \"...\""}, Case{"<", "named by a symbol"},
                         Case{"\xF0\x9F\x96\x89", "named by a symbol"}, Case{"Revert Size", ""},
                         Case{"3", ""}}) {
        EXPECT_EQ(WidgetTesting::namelessReason(QString::fromUtf8(c.name)), c.reason) << c.name;
    }
}

// One window per case: the walk reports the control it holds, or nothing.
TEST(AccessibleWalk, EachFaultOfAWindowIsReportedWithItsControl)
{
    WidgetTesting::ensureTestApp();
    struct Case {
        // Printed with each failure, since all rows share the same assertions.
        const char* what;
        // Fills a fresh window through its layout. Widgets are parented to the window or to a
        // child of it, so they are destroyed with it at the end of the row.
        std::function<void(QWidget&, QVBoxLayout&)> build;
        const char* fault; // empty: none
    };
    const auto group = [](QWidget& window, QVBoxLayout& layout, const QString& title) {
        auto* box = new QGroupBox(title, &window);
        layout.addWidget(box);
        return box;
    };
    const Case cases[] = {
        {"a button without text", [](QWidget& w, QVBoxLayout& l) { l.addWidget(new QPushButton(&w)); }, "no name"},
        {"a folder button", [](QWidget& w, QVBoxLayout& l) { l.addWidget(new QToolButton(&w)); }, "no name"},
        {"a named folder button",
         [](QWidget& w, QVBoxLayout& l) {
             auto* b = new QToolButton(&w);
             // This text alone would be reported, as the next row shows for a push button; the
             // accessible name set below takes precedence over it.
             b->setText("...");
             b->setAccessibleName("Choose the output folder");
             l.addWidget(b);
         },
         ""},
        {"a \"...\" button",
         [](QWidget& w, QVBoxLayout& l) {
             auto* b = new QPushButton("...", &w);
             l.addWidget(b);
         },
         "named \"...\""},
        {"a combo heard by its value",
         [](QWidget& w, QVBoxLayout& l) {
             auto* c = new QComboBox(&w);
             // Adding items to an empty combo makes the first one current, so its value is "PSBin
             // (CPU)". Being heard by that value must not pass for having a name.
             c->addItems({"PSBin (CPU)", "GPU33 (GPU)"});
             l.addWidget(c);
         },
         "named by its value"},
        {"a combo with its label",
         [](QWidget& w, QVBoxLayout& l) {
             auto* label = new QLabel("Renderer type", &w);
             auto* c = new QComboBox(&w);
             c->addItems({"PSBin (CPU)", "GPU33 (GPU)"});
             // The items are the same as in the row before; the label tied to the combo as its
             // buddy is what gives it a name.
             label->setBuddy(c);
             l.addWidget(label);
             l.addWidget(c);
         },
         ""},
        {"two fields heard by their group",
         [group](QWidget& w, QVBoxLayout& l) {
             QGroupBox* box = group(w, l, "Java Script");
             auto* inner = new QVBoxLayout(box);
             inner->addWidget(new QLineEdit(box));
             inner->addWidget(new QLineEdit(box));
             // Both fields get the group's title as their name, so a listener could not tell one
             // from the other. The last row is the counterpart: a single control named as its
             // group passes.
             for (QLineEdit* e : box->findChildren<QLineEdit*>()) {
                 e->setAccessibleName("Java Script");
             }
         },
         "named by its section"},
        {"a canvas that takes the focus",
         [](QWidget& w, QVBoxLayout& l) {
             auto* canvas = new QWidget(&w);
             // A plain QWidget takes no keyboard focus by default; with this policy it becomes a
             // stop for the keyboard and so needs a name.
             canvas->setFocusPolicy(Qt::StrongFocus);
             l.addWidget(canvas);
         },
         "no name"},
        {"a named canvas that takes the focus",
         [](QWidget& w, QVBoxLayout& l) {
             auto* canvas = new QWidget(&w);
             canvas->setFocusPolicy(Qt::StrongFocus);
             canvas->setAccessibleName("Quad origin");
             l.addWidget(canvas);
         },
         ""},
        {"a container that hands the focus on",
         [](QWidget& w, QVBoxLayout& l) {
             auto* container = new QWidget(&w);
             container->setFocusPolicy(Qt::TabFocus);
             auto* button = new QPushButton("Apply", container);
             // Focus given to the container goes on to the button, which is named by its text, so
             // the unnamed container is no fault.
             container->setFocusProxy(button);
             l.addWidget(container);
         },
         ""},
        {"one check box named as its group",
         [group](QWidget& w, QVBoxLayout& l) {
             QGroupBox* box = group(w, l, "Textures");
             auto* inner = new QVBoxLayout(box);
             inner->addWidget(new QCheckBox("Textures", box));
         },
         ""},
    };
    for (const Case& c : cases) {
        // A new window for each row keeps the faults of one case out of the next.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        c.build(window, *layout);
        window.show();
        const WidgetTesting::AccessibleWalk walk = WidgetTesting::walkAccessibleTree(&window);
        // Without this, a walk that reached no control would report no faults and let the passing
        // rows succeed for nothing.
        EXPECT_GE(walk.checked, 1) << c.what;
        if (QString(c.fault).isEmpty()) {
            EXPECT_TRUE(walk.faults.isEmpty()) << c.what << ": " << walk.faults.join("; ").toStdString();
        } else {
            // front() needs a list that is not empty, so this has to be an ASSERT; it ends the
            // test, and the rows after it are not run.
            ASSERT_FALSE(walk.faults.isEmpty()) << c.what;
            // The reason may stand anywhere in the first fault, next to whatever tells the
            // control. Further faults are not compared, as a window may have more than one.
            EXPECT_TRUE(walk.faults.front().endsWith(c.fault) || walk.faults.front().contains(c.fault))
                << c.what << ": " << walk.faults.front().toStdString();
        }
    }
}

} // namespace
