// The mouse-only check, from the gestures of a source up to its run over a tree.
//
// Sections and their suites:
//   1. Gestures and their keys      MouseOnly
//   2. The tree and its allowances  MouseOnlyTree

#include "mouse_only/mouse_only.h"
#include "source_scan/testing/scratch_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reduces findings to their what texts, keeping the order and any duplicates, so a comparison with
// an expected list fails on an extra, a missing or a reordered finding. The file, the line and the
// quoted source text are dropped: a test that cares about them has to compare the output of format
// instead. No findings give an empty vector, which equals an expected {}.
std::vector<std::string> whatOf(const std::vector<MouseOnly::Finding>& findings)
{
    std::vector<std::string> what;
    for (const MouseOnly::Finding& finding : findings) {
        what.push_back(finding.what);
    }
    return what;
}

// ---- Gestures and their keys ----
// Each gesture as a class, a function, an editor state or a connection would spell it, found when
// no key of its area calls what it calls; and the like ones that a key reaches, or that are no
// gesture at all.

namespace GestureTests {

// One row of the table below. Its code is the whole tree the check sees for that row, so a row has
// to hold each function that its result depends on. In the row that meets two calls deep, the
// press names choose() and the body of choose() names insertBlock(), which the key calls itself.
// Without that body in the text the calls of the press would end at choose() and share nothing
// with the key.
struct Case {
    // Printed with a failure, to tell which row of the table failed; it has no part in the check.
    const char* name;
    // Read as text and never compiled, so a body may be empty where its function returns a value,
    // and names such as Swatch need no declaration. The line breaks belong to the text: they keep
    // a line comment or an include from swallowing the code after it.
    const char* code;
    // A row that expects a finding expects exactly one. An empty list stands for two different
    // outcomes, a gesture that a key reaches and code that holds no gesture, and the test can't
    // tell them apart: the row's name has to say which one is meant.
    std::vector<std::string> found; // what each finding names, in line order
};

// Many rows come in near twins that differ in the one thing that decides, so change both together.
// The DragDrop list is found when its keyPressEvent calls close(), since its dropEvent calls
// moveItems(); it is left alone once the key calls moveItems() too. The QToolButton set to
// Qt::NoFocus is found when its click alone leads to addRow(), and left alone when a menu's entry
// also leads there or when the focus policy is never set. A new kind of gesture needs a row on
// each side, or a check that reports everything or nothing would pass.
const Case Gestures[] = {
    {"a press handler declared without its body",
     "class Swatch : public QWidget {\n    Q_OBJECT\nprotected:\n    void mousePressEvent(QMouseEvent* event) override;\n};\n",
     {"mousePressEvent without a key to its action (Swatch)"}},
    {"a release handler defined outside its class",
     "void Swatch::mouseReleaseEvent(QMouseEvent* event)\n{\n    pick(event->pos());\n}\nvoid Swatch::pick(QPoint p)\n{\n}\n",
     {"mouseReleaseEvent without a key to its action (Swatch)"}},
    {"a gesture beside a key handler for something else",
     "class Swatch : public QWidget {\n    void pick();\n    void close();\n"
     "    void mousePressEvent(QMouseEvent*) override { pick(); }\n"
     "    void keyPressEvent(QKeyEvent* e) override\n    {\n        if (e->key() == Qt::Key_Escape) {\n"
     "            close();\n        }\n    }\n};\n",
     {"mousePressEvent without a key to its action (Swatch)"}},
    {"a gesture and a key that only share calls on their events",
     "class Swatch : public QWidget {\n    void accept();\n    void pick();\n"
     "    void mousePressEvent(QMouseEvent* event) override\n    {\n        event->accept();\n        pick();\n    }\n"
     "    void keyPressEvent(QKeyEvent* event) override { event->accept(); }\n};\n",
     {"mousePressEvent without a key to its action (Swatch)"}},
    {"a gesture and a key that only share what reads",
     "class Swatch : public QWidget {\n    int selected() const;\n    void pick(int k);\n    void close();\n"
     "    void mousePressEvent(QMouseEvent*) override { pick(selected()); }\n"
     "    void keyPressEvent(QKeyEvent*) override\n    {\n        if (selected() > 0) {\n            close();\n"
     "        }\n    }\n};\n",
     {"mousePressEvent without a key to its action (Swatch)"}},
    {"a double click in a namespace",
     "namespace Ple {\nvoid Ple::Eg::Label::mouseDoubleClickEvent(QMouseEvent* e)\n{\n    edit();\n}\n}\n",
     {"mouseDoubleClickEvent without a key to its action (Label)"}},
    {"an event filter on presses",
     "bool Row::eventFilter(QObject* watched, QEvent* event)\n{\n    if (event->type() == QEvent::MouseButtonPress) {\n"
     "        toggle();\n    }\n    return false;\n}\nvoid Row::toggle()\n{\n}\n",
     {"QEvent::MouseButtonPress without a key to its action (Row)"}},
    {"a double click in event()",
     "bool Canvas::event(QEvent* e)\n{\n    switch (e->type()) {\n    case QEvent::MouseButtonDblClick:\n        open();\n"
     "        return true;\n    case QEvent::KeyPress:\n        zoom();\n        return true;\n    default:\n"
     "        return QWidget::event(e);\n    }\n}\nvoid Canvas::open()\n{\n}\nvoid Canvas::zoom()\n{\n}\n",
     {"QEvent::MouseButtonDblClick without a key to its action (Canvas)"}},
    {"an item view's click whose activation does something else",
     "Tree::Tree(System* system)\n    : QTreeWidget(system->window())\n{\n"
     "    connect(this, &QTreeWidget::itemClicked, this, &Tree::showEditor);\n"
     "    connect(this, &QTreeWidget::itemActivated, this, &Tree::rename);\n}\n"
     "void Tree::showEditor()\n{\n}\nvoid Tree::rename()\n{\n}\n",
     {"QTreeWidget::itemClicked without a key to its action (Tree)"}},
    {"a double click by the old connection",
     "void Panel::build()\n{\n    connect(list_, SIGNAL(itemDoubleClicked(QListWidgetItem*)), this, SLOT(open()));\n}\n"
     "void Panel::open()\n{\n}\n",
     {"itemDoubleClicked without a key to its action (Panel)"}},
    {"a view's click", "void Panel::build()\n{\n    connect(view_, &QTreeView::clicked, this, &Panel::open);\n}\n",
     {"QTreeView::clicked without a key to its action (Panel)"}},
    {"a state's click",
     "class Idle : public State {\n    bool eventMouse(const EditorFsm::EventMouse& event) override\n    {\n"
     "        if (event.type == EditorFsm::MouseLeftPress) {\n            context->editor->selectKey(keyAt(event));\n"
     "        }\n        return true;\n    }\n    bool eventKey(const EditorFsm::EventKey& event) override\n    {\n"
     "        return event.key == Qt::Key_Escape && leave();\n    }\n};\n"
     "class PathEd {\n    void selectKey(int k);\n    bool leave();\n};\n",
     {"eventMouse without a key to its action (Idle)"}},
    {"a click of a button that takes no focus",
     "void Panel::build()\n{\n    auto* add = new QToolButton(this);\n    add->setFocusPolicy(Qt::NoFocus);\n"
     "    connect(add, &QToolButton::clicked, this, &Panel::addRow);\n}\nvoid Panel::addRow()\n{\n}\n",
     {"a click of a button that takes no focus (add) without a key to its action (Panel)"}},
    {"a button of a class that takes no focus",
     "class Chip : public QAbstractButton {\npublic:\n    Chip() { setFocusPolicy(Qt::NoFocus); }\n};\n"
     "void Panel::build()\n{\n    chip_ = new Chip;\n    connect(chip_, &Chip::clicked, this, &Panel::save);\n}\n"
     "void Panel::save()\n{\n}\n",
     {"a click of a button that takes no focus (chip_) without a key to its action (Panel)"}},
    {"a link's activation",
     "void Dialog::fill()\n{\n    auto* label = new QLabel(this);\n    label->setText(html);\n"
     "    connect(label, &QLabel::linkActivated, this, &Dialog::open);\n}\n",
     {"linkActivated without links reachable by keyboard (Dialog)"}},
    {"a link opened by the label", "About::About()\n{\n    url_->setOpenExternalLinks(true);\n}\n",
     {"setOpenExternalLinks(true) without links reachable by keyboard (About)"}},
    {"links given to the mouse alone",
     "void Dialog::fill()\n{\n    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);\n    label->setShortcut(x);\n}\n",
     {"Qt::LinksAccessibleByMouse reachable by the mouse only (Dialog)"}},
    {"a drag in a move handler",
     "void Row::mouseMoveEvent(QMouseEvent* e)\n{\n    if (e->buttons() & Qt::LeftButton) {\n        auto* drag = new QDrag(this);\n"
     "        drag->exec();\n    }\n}\n",
     {"a drag in mouseMoveEvent without a key to its action (Row)"}},
    {"a list that reorders its rows by a drag",
     "List::List(QWidget* parent)\n    : QListWidget(parent)\n{\n    setDragDropMode(QAbstractItemView::InternalMove);\n}\n",
     {"a drag-to-reorder list (InternalMove) without a key to its action (List)"}},
    {"a list whose drop no key reaches",
     "List::List()\n{\n    setDragDropMode(QAbstractItemView::DragDrop);\n}\nvoid List::dropEvent(QDropEvent* e)\n{\n"
     "    moveItems(e->pos());\n}\nvoid List::keyPressEvent(QKeyEvent* e)\n{\n    close();\n}\n"
     "void List::moveItems(QPoint p)\n{\n}\nvoid List::close()\n{\n}\n",
     {"a drag-to-reorder list (DragDrop) without a key to its action (List)"}},
    {"a click of a button that takes the focus by a click only",
     "void Panel::build()\n{\n    auto* add = new QPushButton(this);\n    add->setFocusPolicy(Qt::ClickFocus);\n"
     "    connect(add, &QPushButton::clicked, this, &Panel::addRow);\n}\nvoid Panel::addRow()\n{\n}\n",
     {"a click of a button that takes no focus (add) without a key to its action (Panel)"}},
    {"a check box that takes no focus",
     "void Panel::build()\n{\n    auto* shown = new QCheckBox(tr(\"Show\"), this);\n    shown->setFocusPolicy(Qt::NoFocus);\n"
     "    connect(shown, &QCheckBox::toggled, this, &Panel::setShown);\n}\nvoid Panel::setShown(bool on)\n{\n}\n",
     {"a click of a button that takes no focus (shown) without a key to its action (Panel)"}},
    {"a filter on presses by the type's scoped name",
     "bool Row::eventFilter(QObject* watched, QEvent* event)\n{\n    if (event->type() == QEvent::Type::MouseButtonPress) {\n"
     "        toggle();\n    }\n    return false;\n}\nvoid Row::toggle()\n{\n}\n",
     {"QEvent::MouseButtonPress without a key to its action (Row)"}},
    {"a filter that tells a click by a cast",
     "bool Row::eventFilter(QObject* watched, QEvent* event)\n{\n    if (auto* mouse = dynamic_cast<QMouseEvent*>(event)) {\n"
     "        toggle();\n        return true;\n    }\n    return false;\n}\nvoid Row::toggle()\n{\n}\n",
     {"dynamic_cast<QMouseEvent*> without a key to its action (Row)"}},
    {"a scene item's press beside the view's key for its own items",
     "class Marker : public QGraphicsRectItem {\n    void mousePressEvent(QGraphicsSceneMouseEvent*) override { pick(); }\n"
     "};\nclass View : public QGraphicsView {\n    void keyPressEvent(QKeyEvent*) override { pick(); }\n};\n"
     "void pick()\n{\n}\n",
     {"mousePressEvent without a key to its action (Marker)"}},
    {"an item whose press alone names the scene's event",
     "void Pin::mousePressEvent(QGraphicsSceneMouseEvent* e)\n{\n    pick();\n}\n"
     "void Board::keyPressEvent(QKeyEvent*)\n{\n    pick();\n}\nvoid pick()\n{\n}\n",
     {"mousePressEvent without a key to its action (Pin)"}},
    // Each gesture with a key to its action, and what is no gesture at all.
    {"a press and a key that call one function",
     "class Palette : public QWidget {\n    void add(int entry);\n"
     "    void mousePressEvent(QMouseEvent* e) override { add(entryAt(e->pos())); }\n"
     "    void keyPressEvent(QKeyEvent* e) override\n    {\n        if (e->key() == Qt::Key_Return) {\n"
     "            add(current_);\n        }\n    }\n};\n",
     {}},
    {"a press and a key that meet two calls deep",
     "void Palette::mousePressEvent(QMouseEvent* e)\n{\n    choose(e->pos());\n}\n"
     "void Palette::choose(QPoint p)\n{\n    insertBlock(entryAt(p));\n}\n"
     "void Palette::keyPressEvent(QKeyEvent*)\n{\n    insertBlock(current_);\n}\n"
     "void Palette::insertBlock(int entry)\n{\n}\n",
     {}},
    {"a press and a shortcut that call one function",
     "Row::Row(QWidget* parent)\n    : QFrame(parent)\n{\n"
     "    new QShortcut(QKeySequence(Qt::Key_G), this, [this] { toggleGeometry(); });\n}\n"
     "void Row::mousePressEvent(QMouseEvent*)\n{\n    toggleGeometry();\n}\nvoid Row::toggleGeometry()\n{\n}\n",
     {}},
    {"a press and an action that call one function",
     "void Row::mousePressEvent(QMouseEvent*)\n{\n    toggle();\n}\nvoid Row::makeActions()\n{\n"
     "    connect(toggle_, &QAction::triggered, this, &Row::toggle);\n}\nvoid Row::toggle()\n{\n}\n",
     {}},
    {"a filter's press and key that call one function",
     "bool Canvas::eventFilter(QObject*, QEvent* e)\n{\n    if (e->type() == QEvent::KeyPress) {\n        return release(e);\n    }\n"
     "    return e->type() == QEvent::MouseButtonRelease && release(e);\n}\nbool Canvas::release(QEvent* e)\n{\n}\n",
     {}},
    {"a click and the view's activation to one function",
     "Tree::Tree()\n{\n    connect(this, &QTreeWidget::itemClicked, this, &Tree::show);\n"
     "    connect(this, &QTreeWidget::itemActivated, this, &Tree::show);\n}\nvoid Tree::show()\n{\n}\n",
     {}},
    {"a state's click and another state's key that call one function",
     "class Idle : public State {\n    bool eventMouse(const EditorFsm::EventMouse& event) override\n    {\n"
     "        if (event.type == EditorFsm::MouseLeftPress) {\n            context->editor->selectKey(keyAt(event));\n"
     "        }\n        return true;\n    }\n};\n"
     "class Chosen : public State {\n    bool eventKey(const EditorFsm::EventKey& event) override\n    {\n"
     "        context->editor->selectKey(next());\n        return true;\n    }\n};\n"
     "class PathEd {\n    void selectKey(int k);\n};\n",
     {}},
    {"a button that takes no focus, its function reached by a menu's entry",
     "void Panel::build()\n{\n    auto* add = new QToolButton(this);\n    add->setFocusPolicy(Qt::NoFocus);\n"
     "    connect(add, &QToolButton::clicked, this, &Panel::addRow);\n    menu_->addAction(tr(\"Add\"), this, &Panel::addRow);\n}\n"
     "void Panel::addRow()\n{\n}\n",
     {}},
    {"a list whose drop a key reaches",
     "List::List()\n{\n    setDragDropMode(QAbstractItemView::DragDrop);\n}\nvoid List::dropEvent(QDropEvent* e)\n{\n"
     "    moveItems(e->pos());\n}\nvoid List::keyPressEvent(QKeyEvent* e)\n{\n    moveItems(current());\n}\n"
     "void List::moveItems(QPoint p)\n{\n}\n",
     {}},
    {"a scene item's press and its own key",
     "class Marker : public QGraphicsRectItem {\n    void mousePressEvent(QGraphicsSceneMouseEvent*) override { pick(); }\n"
     "    void keyPressEvent(QKeyEvent*) override { pick(); }\n};\nvoid pick()\n{\n}\n",
     {}},
    {"a list that only drags out", "List::List()\n{\n    setDragDropMode(QAbstractItemView::DragOnly);\n}\n", {}},
    {"a drag in a move handler whose key moves the same",
     "void Handle::mouseMoveEvent(QMouseEvent* e)\n{\n    if (e->buttons() & Qt::LeftButton) {\n        moveBy(1);\n    }\n}\n"
     "void Handle::keyPressEvent(QKeyEvent* e)\n{\n    moveBy(-1);\n}\nvoid Handle::moveBy(int step)\n{\n}\n",
     {}},
    {"a check box that takes the focus",
     "void Panel::build()\n{\n    auto* shown = new QCheckBox(tr(\"Show\"), this);\n"
     "    connect(shown, &QCheckBox::toggled, this, &Panel::setShown);\n}\nvoid Panel::setShown(bool on)\n{\n}\n",
     {}},
    {"a filter that casts to hand the mouse on",
     "bool Plot::eventFilter(QObject*, QEvent* e)\n{\n    if (auto* mouse = dynamic_cast<QMouseEvent*>(e)) {\n"
     "        return machine_->eventMouse(mouse);\n    }\n    return false;\n}\n",
     {}},
    {"a button that takes the focus",
     "void Panel::build()\n{\n    auto* add = new QToolButton(this);\n    connect(add, &QToolButton::clicked, this, &Panel::addRow);\n}\n"
     "void Panel::addRow()\n{\n}\n",
     {}},
    {"a handler that hands its event to its machine",
     "void EmitterWnd::mousePressEvent(QMouseEvent* event)\n{\n    fsm_->eventMouse(toEvent(event));\n}\n", {}},
    {"a handler that does nothing", "struct State {\n    virtual bool mousePressEvent(QMouseEvent*) { return true; }\n};\n", {}},
    {"a handler that hands its event to a handler it names",
     "void EmitterWnd::mousePressEvent(QMouseEvent* event)\n{\n    QWidget::mousePressEvent(event);\n"
     "    forwardMouse(event, &EditableEmitter::onMousePress);\n}\n",
     {}},
    {"a filter that hands the mouse to its machine",
     "bool Plot::eventFilter(QObject*, QEvent* e)\n{\n    int kind = 0;\n    if (e->type() == QEvent::MouseButtonPress) {\n"
     "        kind = pressKind(e);\n    }\n    return machine_->eventMouse(kind);\n}\nint Plot::pressKind(QEvent* e)\n{\n}\n",
     {}},
    {"a state's press that only passes to the next state",
     "bool Idle::eventMouse(const EditorFsm::EventMouse& event)\n{\n    if (event.type == EditorFsm::MouseRightPress) {\n"
     "        return transitTo<ViewMove>(*event.pos);\n    }\n    return true;\n}\n",
     {}},
    {"a link whose key does what it does",
     "void Welcome::fill()\n{\n    connect(label, SIGNAL(linkActivated(QString)), this, SLOT(openRecent(QString)));\n}\n"
     "bool Welcome::eventFilter(QObject* watched, QEvent* event)\n{\n    if (event->type() == QEvent::KeyPress) {\n"
     "        openRecent(watched->property(\"path\").toString());\n        return true;\n    }\n    return false;\n}\n"
     "void Welcome::openRecent(const QString& path)\n{\n}\n",
     {}},
    {"a state's moves", "class Pan : public State {\n    bool eventMouse(const EditorFsm::EventMouse& event) override\n    {\n"
     "        return pan(event);\n    }\n};\n",
     {}},
    {"a link reachable by keyboard",
     "void Dialog::fill()\n{\n    connect(label, SIGNAL(linkActivated(QString)), this, SLOT(open(QString)));\n"
     "    label->setTextInteractionFlags(Qt::TextBrowserInteraction);\n}\n",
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

// Runs the whole table in one test. EXPECT_EQ doesn't stop the test, so one run shows all the rows
// that fail, not just the first.
TEST(MouseOnly, FindsEachGestureWithoutAKeyAndNothingElse)
{
    for (const Case& c : Gestures) {
        // Lasts until the end of this turn of the loop, so each failure carries the name of its
        // own row.
        SCOPED_TRACE(c.name);
        // Each row is checked by itself under the same path, so no key of one row can reach a
        // gesture of another. The path lies in a folder the tree's check covers and has no part in
        // the comparison, because whatOf drops it.
        EXPECT_EQ(whatOf(MouseOnly::checkText("editor/x/a.cpp", c.code)), c.found);
    }
}

// The table compares only what a finding names; this test pins the rest of it, the file, the line
// and the quoted source.
TEST(MouseOnly, AFindingNamesTheFileTheLineAndItsText)
{
    const auto findings = MouseOnly::checkText("editor/x/swatch.cpp", "#include \"swatch.h\"\n\nvoid Swatch::mousePressEvent("
                                                                     "QMouseEvent* event)\n{\n    pick();\n}\n");
    // Stops the test when the count is wrong, because findings[0] below must not be read from an
    // empty vector.
    ASSERT_EQ(findings.size(), 1u);
    // The format is the file, the line, what was found and the text of that line, parted by
    // colons. Only the handler's first line is quoted, not its brace or its body.
    EXPECT_EQ(MouseOnly::format(findings[0]), "editor/x/swatch.cpp:3: mousePressEvent without a key to its action "
                                              "(Swatch): void Swatch::mousePressEvent(QMouseEvent* event)");
}

// A gesture's key may lie in any file of its family (its pair, and the pairs of its folder it
// includes or that include it), and its action in any file of its area; a key of another family or
// folder reaches nothing of it.
TEST(MouseOnly, AKeyReachesAGestureFromTheFilesOfItsFamily)
{
    // The gesture's side. It reads MouseLeftRelease, which makes this eventMouse a gesture and not
    // a mere move. The include is spelled from the folder below editor, while the sources are
    // named from the tree's root, so the check has to match common/scheme/edit/emitter_wnd.h with
    // editor/common/scheme/edit/emitter_wnd.h.
    const std::string press = "#include \"common/scheme/edit/emitter_wnd.h\"\n"
                              "bool Drag::eventMouse(const EditorFsm::EventMouse& e)\n{\n"
                              "    return e.type == EditorFsm::MouseLeftRelease && Es::moveBlocks(emitter(), 1);\n}\n";
    // The key's side calls the same function with another step, 2 where the release gives 1, and
    // on another expression for the emitter. Functions are matched by name and not by arguments,
    // so this still counts as a key to the gesture's action.
    const std::string keys = "void EmitterWnd::keyPressEvent(QKeyEvent* event)\n{\n    Es::moveBlocks(*emitter_, 2);\n}\n";
    // Makes moveBlocks count as an action although it is a free function that returns a value: it
    // takes the emitter by a reference that isn't const, so it has something to change. It is
    // declared one folder above the gesture, in editor/common/scheme, which is the area of both.
    const std::string edits = "namespace Es {\nbool moveBlocks(Emitter& emitter, int step);\n}\n";
    // Only the path of the key handler varies between the calls; the gesture, the header it
    // includes and the declaration of the action stay the same. A difference between two results
    // can therefore come only from where the keys lie. The header is empty, since its name alone
    // ties the gesture to emitter_wnd.cpp.
    const auto check = [&](const char* keysFile) {
        return whatOf(MouseOnly::checkSources({SourceScan::sourceOf("editor/common/scheme/edit/emitter_drag_states.cpp", press),
                                               SourceScan::sourceOf("editor/common/scheme/edit/emitter_wnd.h", ""),
                                               SourceScan::sourceOf(keysFile, keys),
                                               SourceScan::sourceOf("editor/common/scheme/scheme_edits.h", edits)}));
    };
    // The result when the key handler lies outside the gesture's family: the same finding as if
    // there were no key at all.
    const std::vector<std::string> found = {"eventMouse without a key to its action (Drag)"};
    // The gesture's file includes emitter_wnd.h, and the keys lie in the .cpp of that header, so
    // the family takes in the pair of an included file and not just the header itself.
    EXPECT_EQ(check("editor/common/scheme/edit/emitter_wnd.cpp"), std::vector<std::string>{}) << "an included pair";
    // The same name with the other ending makes the pair. The gesture's file doesn't include this
    // header, so no include is needed between the two.
    EXPECT_EQ(check("editor/common/scheme/edit/emitter_drag_states.h"), std::vector<std::string>{}) << "its pair";
    // In the same folder as the gesture, but neither file includes the other: sharing a folder
    // doesn't make a family.
    EXPECT_EQ(check("editor/common/scheme/edit/palette_wnd.cpp"), found) << "another family";
    // The file has the name of the included header's pair but lies one folder up. It is still in
    // the gesture's area, from where an action's declaration counts, as that of moveBlocks does; a
    // key there doesn't.
    EXPECT_EQ(check("editor/common/scheme/emitter_wnd.cpp"), found) << "another folder";
}

} // namespace GestureTests

// ---- The tree and its allowances ----
// The test mouse_only runs the check on the tree itself. A throw-away tree: the check names the
// gesture without a key, and leaves tests, test kits and gestures whose key lies in another file
// of their area. An allowance names the handlers it allows, one by one: a new gesture of a class
// whose other gestures are allowed is found, and an allowance of a whole class, file or folder is
// found at its row of the check's table.

namespace TreeTests {

TEST(MouseOnlyTree, AnAllowanceAllowsTheHandlersItNamesAndNoNewOne)
{
    // Two handlers of one class in one file, each with an action of its own and no key handler
    // anywhere, so the check finds both before the allowances are applied.
    const std::string canvas = "void Canvas::mousePressEvent(QMouseEvent*)\n{\n    paint();\n}\n"
                               "void Canvas::mouseDoubleClickEvent(QMouseEvent*)\n{\n    fill();\n}\n"
                               "void Canvas::paint()\n{\n}\nvoid Canvas::fill()\n{\n}\n";
    const std::vector<SourceScan::Source> sources = {SourceScan::sourceOf("editor/x/canvas.cpp", canvas)};
    // A place is the file, a colon and the handler with its class. It names one of the two
    // handlers, and the reason after it is for the reader of the table.
    const std::vector<MouseOnly::Allowed> allowed = {{"editor/x/canvas.cpp:Canvas::mousePressEvent", "the brush's strokes"}};
    // Just the double click is left. Were an allowance matched by its file or its class, both
    // findings would go and the list would be empty.
    EXPECT_EQ(whatOf(SourceScan::notAllowed(MouseOnly::checkSources(sources), allowed, sources)),
              std::vector<std::string>{"mouseDoubleClickEvent without a key to its action (Canvas)"});
}

TEST(MouseOnlyTree, AnAllowanceWiderThanItsHandlersIsFoundAtItsRow)
{
    const std::string table = "const std::vector<Allowed> places = {\n"
                              "    {\"editor/x/canvas.cpp:Canvas::\", \"a scope\"},\n"
                              "    {\"editor/x/canvas.cpp:Canvas\", \"a class\"},\n"
                              "    {\"editor/x/canvas.cpp\", \"a file\"},\n"
                              "    {\"editor/x/\", \"a folder\"},\n"
                              "    {\"editor/x/canvas.cpp:Canvas::mousePressEvent\", \"a handler\"},\n"
                              "    {\"editor/y/gone.cpp:Gone\", \"a place not in the tree\"},\n"
                              "};\n";
    // The sources hold the place of each allowance but the last: the class in canvas.h, its
    // handler in canvas.cpp, and both under editor/x/. The table itself is a source too, under the
    // path where the check looks for its rows.
    const std::vector<SourceScan::Source> sources = {
        SourceScan::sourceOf("editor/x/canvas.h", "class Canvas : public QWidget {\n    void mousePressEvent(QMouseEvent*) override;\n};\n"),
        SourceScan::sourceOf("editor/x/canvas.cpp", "void Canvas::mousePressEvent(QMouseEvent*)\n{\n}\n"),
        SourceScan::sourceOf("tools/mouse_only/mouse_only.cpp", table)};
    // Passed apart from the table's text, which serves only to find the rows. The class is given
    // here as canvas.h:Canvas while the table spells it canvas.cpp:Canvas, so that this one
    // allowance has no row to be found at.
    const std::vector<MouseOnly::Allowed> allowed = {{"editor/x/canvas.cpp:Canvas::", "a scope"},
                                                     {"editor/x/canvas.h:Canvas", "a class"},
                                                     {"editor/x/canvas.cpp", "a file"},
                                                     {"editor/x/", "a folder"},
                                                     {"editor/x/canvas.cpp:Canvas::mousePressEvent", "a handler"},
                                                     {"editor/y/gone.cpp:Gone", "a place not in the tree"}};
    std::vector<std::string> found;
    for (const MouseOnly::Finding& finding : MouseOnly::wideAllowances(allowed, sources)) {
        // Formatted whole, since the row's line and its text are what this test is about.
        found.push_back(MouseOnly::format(finding));
    }
    EXPECT_EQ(found, (std::vector<std::string>{
                         "tools/mouse_only/mouse_only.cpp:2: an allowance of every function of a scope "
                         "(editor/x/canvas.cpp:Canvas::): {\"editor/x/canvas.cpp:Canvas::\", \"a scope\"},",
                         "tools/mouse_only/mouse_only.cpp: an allowance of a whole class (editor/x/canvas.h:Canvas): "
                         "a class",
                         "tools/mouse_only/mouse_only.cpp:4: an allowance of a whole file (editor/x/canvas.cpp): "
                         "{\"editor/x/canvas.cpp\", \"a file\"},",
                         "tools/mouse_only/mouse_only.cpp:5: an allowance of a whole folder (editor/x/): "
                         "{\"editor/x/\", \"a folder\"},"}));
}

// Goes through check() as a run over a tree does, so the choice of files by their paths is tested
// here along with the gestures. The check's own allowances apply too: one that named either of the
// two handlers expected below would make this test fail.
TEST(MouseOnlyTree, TheTreeCheckNamesTheGesturesWithoutAKey)
{
    ScanTest::ScratchTree tree;
    // Declares both handlers without their bodies and serves as the header of two folders. A press
    // declared without a body is a finding when it stands alone, as the first row of the table
    // shows; here the .cpp beside it defines the press, and the header gives no finding of its
    // own.
    const std::string press = "class Button : public QWidget {\nprotected:\n    void mousePressEvent(QMouseEvent*) override;\n"
                              "    void keyPressEvent(QKeyEvent*) override;\n    void press();\n};\n";
    const std::string pressing = "void Button::mousePressEvent(QMouseEvent*)\n{\n    press();\n}\n";
    tree.write("editor/common/widgets/button.h", press);
    // Reached: the key calls press(), just as the mouse does.
    tree.write("editor/common/widgets/button.cpp", pressing + "void Button::keyPressEvent(QKeyEvent*)\n{\n    press();\n}\n");
    tree.write("editor/common/scheme/button.h", press);
    // Found: this key calls close(), which shares nothing with the press. The class of the same
    // name in the widgets folder does have a key that calls press(), but it belongs to another
    // family and doesn't help.
    tree.write("editor/common/scheme/button.cpp", pressing + "void Button::keyPressEvent(QKeyEvent*)\n{\n    close();\n}\n");
    // This file and the next are left out by their folders, tests and testing, although the same
    // text is a finding one folder up.
    tree.write("editor/common/scheme/tests/button_test.cpp", pressing);
    tree.write("editor/common/scheme/testing/clicks.cpp", pressing);
    // The source of the check is no exception: a gesture in it is found like one in any other
    // tool.
    tree.write("tools/mouse_only/mouse_only.cpp", pressing);
    // Left out because it measures code, though libs is one of the folders the check covers.
    tree.write("libs/utils/benchmarks/bench.cpp", pressing);
    // Left out by its ending: the text is that of a gesture, but the file is no source.
    tree.write("editor/common/scheme/notes.txt", pressing);

    // Two findings from the nine files written, in the order of their paths, with those paths
    // given from the root of the tree and not from where it lies on the disk. The whole list is
    // compared, so a file that should be left out and isn't fails the test as well.
    EXPECT_EQ(ScanTest::findingsIn(tree, MouseOnly::check()),
              (std::vector<std::string>{"editor/common/scheme/button.cpp:1: mousePressEvent without a key to its action "
                                        "(Button): void Button::mousePressEvent(QMouseEvent*)",
                                        "tools/mouse_only/mouse_only.cpp:1: mousePressEvent without a key to its action "
                                        "(Button): void Button::mousePressEvent(QMouseEvent*)"}));
}

} // namespace TreeTests

} // namespace
