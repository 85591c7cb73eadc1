#include "mouse_only.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    const char* code;
    std::vector<std::string> found; // what each finding names, in line order
};

std::vector<std::string> whatOf(const std::vector<MouseOnly::Finding>& findings)
{
    std::vector<std::string> what;
    for (const MouseOnly::Finding& finding : findings) {
        what.push_back(finding.what);
    }
    return what;
}

// Mouse gestures without a key beside them, each as a class or a function would spell it.
const Case Gestures[] = {
    {"a press handler declared in its class",
     "class Swatch : public QWidget {\n    Q_OBJECT\nprotected:\n    void mousePressEvent(QMouseEvent* event) override;\n};\n",
     {"mousePressEvent without a key (Swatch)"}},
    {"a release handler defined outside its class",
     "void Swatch::mouseReleaseEvent(QMouseEvent* event)\n{\n    Q_EMIT clicked();\n}\n",
     {"mouseReleaseEvent without a key (Swatch)"}},
    {"a double click in a namespace",
     "namespace Ple {\nvoid Ple::Eg::Label::mouseDoubleClickEvent(QMouseEvent* e)\n{\n    edit();\n}\n}\n",
     {"mouseDoubleClickEvent without a key (Label)"}},
    {"a scene item's press",
     "void Item::mousePressEvent(QGraphicsSceneMouseEvent* event)\n{\n    select();\n}\n",
     {"mousePressEvent without a key (Item)"}},
    {"a handler written inline in its class",
     "struct Strip final : QWidget {\n    void mouseDoubleClickEvent(QMouseEvent*) override { open(); }\n};\n",
     {"mouseDoubleClickEvent without a key (Strip)"}},
    {"an event filter on presses",
     "bool Row::eventFilter(QObject* watched, QEvent* event)\n{\n    if (event->type() == QEvent::MouseButtonPress) {\n"
     "        toggle();\n    }\n    return false;\n}\n",
     {"QEvent::MouseButtonPress without a key (Row)"}},
    {"a double click in event()",
     "bool Canvas::event(QEvent* e)\n{\n    switch (e->type()) {\n    case QEvent::MouseButtonDblClick:\n        open();\n"
     "        return true;\n    default:\n        return QWidget::event(e);\n    }\n}\n",
     {"QEvent::MouseButtonDblClick without a key (Canvas)"}},
    {"a scene's release",
     "bool Scene::eventFilter(QObject*, QEvent* e)\n{\n    return e->type() == QEvent::GraphicsSceneMouseRelease && drop();\n}\n",
     {"QEvent::GraphicsSceneMouseRelease without a key (Scene)"}},
    {"a function outside every class",
     "bool isRelease(const QEvent* e)\n{\n    return e->type() == QEvent::MouseButtonRelease;\n}\n",
     {"QEvent::MouseButtonRelease without a key"}},
    {"an item view's click",
     "Tree::Tree(System* system)\n    : QTreeWidget(system->window())\n    , system_(system)\n{\n"
     "    connect(this, &QTreeWidget::itemClicked, this, &Tree::showEditor);\n}\n",
     {"itemClicked without the view's activation (Tree)"}},
    {"a double click by the old connection",
     "void Panel::build()\n{\n    connect(list_, SIGNAL(itemDoubleClicked(QListWidgetItem*)), this, SLOT(open()));\n}\n",
     {"itemDoubleClicked without the view's activation (Panel)"}},
    {"a view's double click", "void Panel::build()\n{\n    connect(view_, &QAbstractItemView::doubleClicked, this, &Panel::open);\n}\n",
     {"doubleClicked without the view's activation (Panel)"}},
    {"a view's click", "void Panel::build()\n{\n    connect(view_, &QTreeView::clicked, this, &Panel::open);\n}\n",
     {"QTreeView::clicked without the view's activation (Panel)"}},
    {"a link's activation",
     "void Dialog::fill()\n{\n    auto* label = new QLabel(this);\n    label->setText(html);\n"
     "    connect(label, &QLabel::linkActivated, this, &Dialog::open);\n}\n",
     {"linkActivated without links reachable by keyboard (Dialog)"}},
    {"a link opened by the label", "About::About()\n{\n    url_->setOpenExternalLinks(true);\n}\n",
     {"setOpenExternalLinks(true) without links reachable by keyboard (About)"}},
    {"links given to the mouse alone",
     "void Dialog::fill()\n{\n    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);\n    label->setShortcut(x);\n}\n",
     {"Qt::LinksAccessibleByMouse reachable by the mouse only (Dialog)"}},
    {"a key handler of another class",
     "class Swatch : public QWidget {\n    void mousePressEvent(QMouseEvent*) override;\n};\n"
     "class Other : public QWidget {\n    void keyPressEvent(QKeyEvent*) override;\n};\n",
     {"mousePressEvent without a key (Swatch)"}},
    {"a nested class keeps its gestures",
     "class Outer : public QWidget {\n    void keyPressEvent(QKeyEvent*) override;\n    class Inner : public QWidget {\n"
     "        void mouseReleaseEvent(QMouseEvent*) override;\n    };\n};\n",
     {"mouseReleaseEvent without a key (Inner)"}},
    {"a call in an expression is no definition",
     "bool Row::eventFilter(QObject* o, QEvent* e)\n{\n    const bool inside = o ? Helpers::contains(o) : false;\n"
     "    return inside && e->type() == QEvent::MouseButtonPress;\n}\n",
     {"QEvent::MouseButtonPress without a key (Row)"}},
    // Each gesture with its key, and what is no gesture at all.
    {"a press and a key handler", "class Palette : public QWidget {\n    void mousePressEvent(QMouseEvent*) override;\n"
     "    void keyPressEvent(QKeyEvent*) override;\n};\n",
     {}},
    {"a press and a shortcut",
     "Row::Row(QWidget* parent)\n    : QFrame(parent)\n    , state_{0}\n    , names_(std::vector<int>{1, 2})\n{\n"
     "    new QShortcut(QKeySequence(Qt::Key_G), this);\n}\nvoid Row::mousePressEvent(QMouseEvent*)\n{\n}\n",
     {}},
    {"a press and an action's shortcut",
     "void Row::mousePressEvent(QMouseEvent*) {}\nvoid Row::makeActions()\n{\n    toggle_->setShortcut(Qt::Key_G);\n}\n",
     {}},
    {"a filter on presses and keys",
     "bool Canvas::eventFilter(QObject*, QEvent* e)\n{\n    if (e->type() == QEvent::KeyPress) {\n        return key(e);\n    }\n"
     "    return e->type() == QEvent::MouseButtonRelease && release(e);\n}\n",
     {}},
    {"a click and the view's activation",
     "Tree::Tree()\n{\n    connect(this, &QTreeWidget::itemClicked, this, &Tree::show);\n"
     "    connect(this, &QTreeWidget::itemActivated, this, &Tree::show);\n}\n",
     {}},
    {"a click and a shortcut of another action",
     "void Tree::build()\n{\n    connect(this, &QTreeWidget::itemClicked, this, &Tree::show);\n"
     "    delete_->setShortcut(QKeySequence::Delete);\n}\n",
     {"itemClicked without the view's activation (Tree)"}},
    {"a click and a key handler",
     "void Tree::build()\n{\n    connect(this, SIGNAL(itemClicked(QTreeWidgetItem*, int)), this, SLOT(show()));\n}\n"
     "void Tree::keyPressEvent(QKeyEvent* e)\n{\n}\n",
     {}},
    {"a link reachable by keyboard",
     "void Dialog::fill()\n{\n    connect(label, SIGNAL(linkActivated(QString)), this, SLOT(open(QString)));\n"
     "    label->setTextInteractionFlags(Qt::TextBrowserInteraction);\n}\n",
     {}},
    {"a link that a key handler follows",
     "void Dialog::fill()\n{\n    connect(label, &QLabel::linkActivated, this, &Dialog::open);\n}\n"
     "bool Dialog::eventFilter(QObject* watched, QEvent* event)\n{\n    return event->type() == QEvent::KeyPress && open();\n}\n",
     {}},
    {"links given to both", "void Dialog::fill()\n{\n    label->setOpenExternalLinks(true);\n"
     "    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);\n}\n",
     {}},
    {"links never opened", "void Popup::fill()\n{\n    label->setOpenExternalLinks(false);\n}\n", {}},
    {"buttons' clicks",
     "void Dialog::fill()\n{\n    connect(ok, &QPushButton::clicked, this, &Dialog::accept);\n"
     "    connect(swatch, &QAbstractButton::pressed, this, &Dialog::pick);\n"
     "    connect(tool, SIGNAL(clicked()), this, SLOT(run()));\n}\n",
     {}},
    {"a slot named after a click", "class Tree : public QTreeWidget {\npublic Q_SLOTS:\n"
     "    void itemClickedImpl(QTreeWidgetItem* item, int column);\n    void geometryVisibleClicked();\n};\n",
     {}},
    {"moves, wheels and hovers",
     "void View::mouseMoveEvent(QMouseEvent* e) {}\nvoid View::wheelEvent(QWheelEvent* e) {}\n"
     "void View::enterEvent(QEnterEvent* e) {}\nbool View::eventFilter(QObject*, QEvent* e)\n{\n"
     "    return e->type() == QEvent::MouseMove || e->type() == QEvent::HoverEnter;\n}\n",
     {}},
    {"comments, strings, includes and declarations",
     "#include <QMouseEvent>\nclass QMouseEvent;\n// void mousePressEvent(QMouseEvent*) takes no key\n"
     "const char* hint = \"void Row::mousePressEvent(QMouseEvent*)\";\n/* QEvent::MouseButtonPress */\n",
     {}},
};

TEST(MouseOnly, FindsEachGestureWithoutAKeyAndNothingElse)
{
    for (const Case& c : Gestures) {
        SCOPED_TRACE(c.name);
        const std::vector<MouseOnly::Finding> findings = MouseOnly::checkText("editor/x/a.cpp", c.code);
        EXPECT_EQ(whatOf(findings), c.found);
    }
}

TEST(MouseOnly, AFindingNamesTheFileTheLineAndItsText)
{
    const auto findings = MouseOnly::checkText("editor/x/swatch.cpp", "#include \"swatch.h\"\n\nvoid Swatch::mousePressEvent("
                                                                     "QMouseEvent* event)\n{\n    pick();\n}\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(MouseOnly::format(findings[0]), "editor/x/swatch.cpp:3: mousePressEvent without a key (Swatch): "
                                              "void Swatch::mousePressEvent(QMouseEvent* event)");
}

// A class is one over its header and its source: a key in either answers a gesture in the other,
// and a class of the same name in another folder is another class.
TEST(MouseOnly, AClassIsOneOverTheFilesOfItsFolder)
{
    const std::string press = "class Swatch : public QWidget {\n    void mousePressEvent(QMouseEvent*) override;\n};\n";
    const std::string keys = "void Swatch::keyPressEvent(QKeyEvent* event)\n{\n    pick();\n}\n";
    EXPECT_TRUE(MouseOnly::checkSources({{"editor/x/swatch.h", press}, {"editor/x/swatch.cpp", keys}}).empty());
    const auto apart = MouseOnly::checkSources({{"editor/x/swatch.h", press}, {"editor/y/swatch.cpp", keys}});
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart[0].file, "editor/x/swatch.h");

    const std::vector<MouseOnly::Owner> owners =
        MouseOnly::ownersOf({{"editor/x/swatch.h", press}, {"editor/x/swatch.cpp", keys}});
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners[0].name, "Swatch");
    EXPECT_EQ(owners[0].declaredIn, std::vector<fs::path>{"editor/x/swatch.h"});
    EXPECT_TRUE(owners[0].keyHandler);
}

// The test mouse_only runs the check on the tree itself. A throw-away tree: the check names the
// class without a key, and leaves tests, test kits and classes whose key lies in their other file.
TEST(MouseOnly, TheTreeCheckNamesTheClassesWithoutAKey)
{
    const fs::path root = fs::temp_directory_path() / ("mouse_only_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    const std::string press = "class Button : public QWidget {\nprotected:\n    void mousePressEvent(QMouseEvent*) override;\n};\n";
    write("editor/common/widgets/button.h", press);
    write("editor/common/widgets/button.cpp", "void Button::keyPressEvent(QKeyEvent* event)\n{\n}\n");
    write("editor/common/scheme/button.h", press);
    write("editor/common/scheme/tests/button_test.cpp", press);
    write("editor/common/scheme/testing/clicks.h", press);
    write("libs/utils/benchmarks/bench.cpp", press);
    write("editor/common/scheme/notes.txt", press);

    const std::vector<MouseOnly::Finding> findings = MouseOnly::checkTree(root);
    fs::remove_all(root);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(MouseOnly::format(findings[0]), "editor/common/scheme/button.h:3: mousePressEvent without a key (Button): "
                                              "void mousePressEvent(QMouseEvent*) override;");
}

// A listed class names its file, which declares it and still holds a gesture: a listing that
// outlived its class fails.
TEST(MouseOnly, EveryListedClassHasAReasonAndStillHoldsAGesture)
{
    const fs::path root(CORVANE_SOURCE_ROOT);
    for (const MouseOnly::Listed& listed : MouseOnly::listedClasses()) {
        SCOPED_TRACE(std::string(listed.file) + " " + std::string(listed.owner));
        EXPECT_FALSE(listed.reason.empty());
        const fs::path folder = fs::path(listed.file).parent_path();
        std::vector<MouseOnly::Source> sources;
        for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                sources.emplace_back(folder / entry.path().filename(),
                                     std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
            }
        }
        const std::vector<MouseOnly::Owner> owners = MouseOnly::ownersOf(sources);
        const auto owner = std::find_if(owners.begin(), owners.end(),
                                        [&](const MouseOnly::Owner& o) { return o.name == listed.owner; });
        ASSERT_NE(owner, owners.end()) << "the class holds no mouse gesture any more";
        EXPECT_NE(std::find(owner->declaredIn.begin(), owner->declaredIn.end(), fs::path(listed.file)),
                  owner->declaredIn.end())
            << "the file does not declare the class";
    }
}

} // namespace
