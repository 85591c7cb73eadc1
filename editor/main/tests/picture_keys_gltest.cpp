// Every item of a picture that a click reaches is reached by keys: what the Emitter Scheme's view
// lists (its blocks and links, each block's connectors and pop-up buttons) and what the Graph Editor's canvas lists (its
// curves and each key of each curve as a click picks it, a broken key's two sides as two, and the tangent handles of
// a Bezier segment), walked by
// real keys from where the dock's key puts the focus, with the keys docs/keys.md gives the dock.
// The lists are the views' own, for a screen reader: an item kind they list joins the walk as it is.
//
// Sections and their suites:
//   1. The pictures' items by keys  PictureKeys

#include "common/scheme/block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/edit/link_connectors_dialog.h"
#include "common/scheme/emitter.h"
#include "common/scheme/palette/palette_wnd.h"
#include "common/shell/main_wnd.h"
#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/tool_docks.h"
#include "curve_editor/plot_ed_widget.h"
#include "main/testing/real_keys.h"

#include "road_fixture.h"

#include "particle_layout_model/blocks/func/block_func_curves.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/block.h"
#include "utils/curves/plot.h"
#include "utils/curves/plot_key.h"
#include "utils/curves/plot_segment.h"
#include "utils/testing/hang_guard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The pictures' items by keys ----
// The editor a user starts with a new effect and a curves block of two curves, one with a broken key
// and a Bezier segment;
// each test walks one picture by its choosing keys and names what they never reach.

namespace PictureKeysTests {

using ShellTesting::processEvents;

// A key with its modifiers.
struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

QString nameOf(const Press& press)
{
    return QKeySequence(press.modifiers | press.key).toString();
}

// The Emitter Scheme's keys that choose what has the focus: a block by Ctrl and an arrow, a link at
// the selected block by Page Down and Page Up, the block again by Escape.
const Press SchemeChoices[] = {
    {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier}, {Qt::Key_Down, Qt::ControlModifier},
    {Qt::Key_Up, Qt::ControlModifier},    {Qt::Key_PageDown, Qt::NoModifier},  {Qt::Key_PageUp, Qt::NoModifier},
    {Qt::Key_Escape, Qt::NoModifier},
};

// The Graph Editor's: a curve by Ctrl+Up and Ctrl+Down, a key of it by Ctrl+Left, Ctrl+Right, Home
// and End.
const Press CurveChoices[] = {
    {Qt::Key_Down, Qt::ControlModifier},  {Qt::Key_Up, Qt::ControlModifier}, {Qt::Key_Right, Qt::ControlModifier},
    {Qt::Key_Left, Qt::ControlModifier}, {Qt::Key_Home, Qt::NoModifier},    {Qt::Key_End, Qt::NoModifier},
};

// A picture's places as its keys lead from one to the other, learnt by pressing each key at each
// place the keys reach from the start: where() names the place the focus is at, restart() goes back
// to the start (false when it cannot), seen() looks at each place the keys lead to.
class KeyGraph {
public:
    KeyGraph(EditorTesting::RealKeys& keys, std::span<const Press> presses, std::function<QString()> where,
             std::function<bool()> restart, std::function<void()> seen)
        : keys_(keys)
        , presses_(presses)
        , where_(std::move(where))
        , restart_(std::move(restart))
        , seen_(std::move(seen))
    {
    }

    // Every key pressed at every place reached, within the limit of presses; false with the reason
    // in failure otherwise.
    bool explore(int limit)
    {
        if (!start()) {
            return false;
        }
        const auto untried = [this](const QString& place) {
            const auto found = edges_.find(place);
            return found == edges_.end() || found->second.size() < presses_.size();
        };
        while (true) {
            if (count_ > limit) {
                failure = QStringLiteral("the walk took more than %1 presses").arg(limit);
                return false;
            }
            std::optional<std::vector<size_t>> path = pathFrom(at_, untried);
            if (!path) {
                // A place with keys to try that no key leads back to: from the start again.
                const auto next = std::find_if(routes_.begin(), routes_.end(),
                                               [&untried](const auto& route) { return untried(route.first); });
                if (next == routes_.end()) {
                    return true;
                }
                const std::vector<size_t> route = next->second;
                if (!start()) {
                    return false;
                }
                path = route;
            }
            if (!follow(*path)) {
                continue;
            }
            if (!failure.isEmpty()) {
                return false;
            }
            for (size_t i = 0; i < presses_.size(); ++i) {
                if (edges_[at_].count(i) == 0) {
                    if (!press(i)) {
                        return false;
                    }
                    break;
                }
            }
        }
    }

    // Goes to the place by the keys learnt to lead there; false when none does.
    bool goTo(const QString& place)
    {
        for (int attempt = 0; attempt < 3 && failure.isEmpty(); ++attempt) {
            const auto wanted = [&place](const QString& p) { return p == place; };
            std::optional<std::vector<size_t>> path = pathFrom(at_, wanted);
            if (!path) {
                const auto route = routes_.find(place);
                if (route == routes_.end() || !start()) {
                    return false;
                }
                path = route->second;
            }
            if (follow(*path) && at_ == place) {
                return true;
            }
        }
        return false;
    }

    // The places learnt, each with the route of keys to it from the start.
    const std::map<QString, std::vector<size_t>>& routes() const { return routes_; }
    int count() const { return count_; }

    QString failure;

private:
    bool start()
    {
        if (!restart_()) {
            failure = QStringLiteral("the walk could not start again");
            return false;
        }
        at_ = where_();
        seen_();
        routes_.emplace(at_, std::vector<size_t>{});
        return true;
    }

    // Presses the key at the place the focus is at and learns where it leads.
    bool press(size_t i)
    {
        ++count_;
        if (!keys_.tap(presses_[i].key, presses_[i].modifiers)) {
            failure = QStringLiteral("%1 was not read: %2").arg(nameOf(presses_[i]), keys_.fault());
            return false;
        }
        processEvents();
        const QString from = at_;
        at_ = where_();
        seen_();
        edges_[from][i] = at_;
        if (routes_.count(at_) == 0) {
            std::vector<size_t> route = routes_[from];
            route.push_back(i);
            routes_.emplace(at_, std::move(route));
        }
        return true;
    }

    // Presses the keys of the path; false when one led elsewhere than learnt (the place it led to is
    // learnt instead) or was not read.
    bool follow(const std::vector<size_t>& path)
    {
        for (const size_t i : path) {
            const auto known = edges_.find(at_);
            const auto to = known == edges_.end() ? std::map<size_t, QString>::const_iterator{} : known->second.find(i);
            const bool learnt = known != edges_.end() && to != known->second.end();
            const QString expected = learnt ? to->second : QString();
            if (!press(i)) {
                return true;
            }
            if (!learnt || at_ != expected) {
                return false;
            }
        }
        return true;
    }

    // The nearest way by the keys learnt from the place to one that is wanted.
    std::optional<std::vector<size_t>> pathFrom(const QString& from,
                                                const std::function<bool(const QString&)>& wanted) const
    {
        std::map<QString, std::pair<QString, size_t>> cameFrom;
        std::deque<QString> queue{from};
        std::set<QString> visited{from};
        while (!queue.empty()) {
            const QString place = queue.front();
            queue.pop_front();
            if (wanted(place)) {
                std::vector<size_t> path;
                for (QString p = place; p != from; p = cameFrom.at(p).first) {
                    path.insert(path.begin(), cameFrom.at(p).second);
                }
                return path;
            }
            const auto out = edges_.find(place);
            if (out == edges_.end()) {
                continue;
            }
            for (const auto& [i, to] : out->second) {
                if (visited.insert(to).second) {
                    cameFrom[to] = {place, i};
                    queue.push_back(to);
                }
            }
        }
        return std::nullopt;
    }

    EditorTesting::RealKeys& keys_;
    std::span<const Press> presses_;
    std::function<QString()> where_;
    std::function<bool()> restart_;
    std::function<void()> seen_;
    std::map<QString, std::map<size_t, QString>> edges_;
    std::map<QString, std::vector<size_t>> routes_;
    QString at_;
    int count_ = 0;
};

// The presses a walk may take: every key at every place, and the ways between them, many times over.
constexpr int PressLimit = 6000;

class PictureKeys : public EditorTesting::Road {
protected:
    void SetUp() override
    {
        Road::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWithNewEffect());
        ASSERT_EQ(keys.fault().toStdString(), "");
        ASSERT_NO_FATAL_FAILURE(addCurvesBlock());
        activate(wnd.get());
        ASSERT_TRUE(keys.tap(Ple::toolDock(Ple::DockId::EmitterScheme).key, Qt::AltModifier));
        // The blocks rest where the floating layout leaves them: the keys' neighbours stay so.
        Ple::EditableEmitter* editable = scheme()->editableEmitter();
        ASSERT_TRUE(QTest::qWaitFor([editable] { return !editable->isFloating(); }, utils::testing::HangGuardMs));
        startPoint = editable->scene()->viewPoint();
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // A bare X server may leave a new window inactive: the focus is set within it anyway.
        static_cast<void>(QTest::qWaitForWindowActive(window, 2000));
        processEvents();
    }

    // A palette preset of the curves block with two curves of several keys, the first with a broken
    // key between two others and a Bezier segment after it, added to the scheme as the palette adds it.
    void addCurvesBlock()
    {
        std::unique_ptr<Plm::Block> block =
            Ple::Br::palettePresets().at(EditorTesting::paletteEntryOf<Plm::BlockFuncCurves>())->clone();
        auto* curves = dynamic_cast<Plm::BlockFuncCurves*>(block.get());
        ASSERT_NE(curves, nullptr);
        curves->setNumTracks(2u);
        Plot first;
        first.addKey(PlotKeySmooth(0.0f, 0.2f));
        first.addKey(PlotKeyBroken(0.4f, 0.9f, 0.3f));
        first.addKey(PlotKeySmooth(1.0f, 0.6f), PlotSegment::bezier({1.0f, 0.0f}, 0.3f, {-1.0f, 0.0f}, 0.3f));
        curves->setTrack(0, first);
        Plot second;
        second.addKey(PlotKeySmooth(0.0f, 0.8f));
        second.addKey(PlotKeyCorner(0.3f, 0.1f));
        second.addKey(PlotKeySmooth(0.7f, 0.5f));
        second.addKey(PlotKeySmooth(1.0f, 0.4f));
        curves->setTrack(1, second);
        std::set<boost::uuids::uuid> before;
        for (const Plm::Block& b : emitter().allBlocks()) {
            before.insert(b.id());
        }
        ASSERT_TRUE(palette()->insertIntoScheme(*curves));
        processEvents();
        for (const Plm::Block& added : emitter().allBlocks()) {
            if (before.count(added.id()) == 0) {
                curvesId = added.id();
            }
        }
        ASSERT_NE(emitter().findBlock(curvesId), nullptr) << "the palette added the block";
    }

    QAccessibleInterface* schemeList() const { return QAccessible::queryAccessibleInterface(scheme()); }

    // The block selected last, with the item that has the view's focus (the block, or the link
    // chosen at it); "nothing" without a selection.
    QString schemePlace() const
    {
        const Ple::EditableEmitter* editable = scheme()->editableEmitter();
        if (!editable || editable->selectionSize() == 0) {
            return QStringLiteral("nothing");
        }
        QAccessibleInterface* focus = schemeList()->focusChild();
        return QString::fromStdString(boost::uuids::to_string(editable->selection().back())) + QLatin1Char(' ')
               + (focus ? QString::number(reinterpret_cast<quintptr>(focus->object()), 16) : QStringLiteral("-"));
    }

    // The place of the block alone, selected with no link chosen.
    QString blockPlace(const Ple::Es::Block& block) const
    {
        const Plm::Block* model = block.plmBlock();
        return QString::fromStdString(model ? boost::uuids::to_string(model->id()) : std::string()) + QLatin1Char(' ')
               + QString::number(reinterpret_cast<quintptr>(static_cast<const QObject*>(&block)), 16);
    }

    // Back to nothing selected and the view where the walk began, the focus put in the scheme by
    // its dock's key.
    bool restartScheme()
    {
        activate(wnd.get());
        Ple::EditableEmitter* editable = scheme()->editableEmitter();
        if (!editable) {
            return false;
        }
        editable->clearChosenLink();
        editable->clearSelection();
        editable->updateCurrentEditor();
        editable->scene()->setViewPoint(startPoint);
        scheme()->centerOnViewPoint();
        processEvents();
        return keys.tap(Ple::toolDock(Ple::DockId::EmitterScheme).key, Qt::AltModifier) && scheme()->hasFocus();
    }

    // Notes the item that has the scheme's focus as reached; a key that took the focus out of the
    // view is a fault.
    void seenInScheme()
    {
        if (!scheme()->hasFocus()) {
            QWidget* focus = QApplication::focusWidget();
            faults << QStringLiteral("a choosing key took the focus out of the scheme to %1")
                          .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"));
            return;
        }
        QAccessibleInterface* focus = schemeList()->focusChild();
        if (focus && focus->state().focused) {
            reachedInScheme.insert(focus->object());
        }
    }

    KeyGraph schemeWalk()
    {
        return KeyGraph(
            keys, SchemeChoices, [this] { return schemePlace(); }, [this] { return restartScheme(); },
            [this] { seenInScheme(); });
    }

    EditorTesting::RealKeys keys;
    boost::uuids::uuid curvesId{};
    QPointF startPoint;
    std::set<QObject*> reachedInScheme;
    QStringList faults;
};

// Every item the scheme's view lists that takes the focus (its blocks and its links, whatever kinds
// it lists) has it by Ctrl and the arrows, Page Down, Page Up and Escape from where Alt+3 puts the
// focus.
TEST_F(PictureKeys, EveryBlockAndLinkOfTheSchemeIsReachedByKeys)
{
    KeyGraph walk = schemeWalk();
    ASSERT_TRUE(walk.explore(PressLimit)) << walk.failure.toStdString() << "\n"
                                          << faults.join("\n").toStdString();
    QAccessibleInterface* list = schemeList();
    ASSERT_NE(list, nullptr);
    int items = 0;
    int links = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        if (!item || item->state().invisible || !item->state().focusable) {
            continue;
        }
        ++items;
        links += item->text(QAccessible::Name).startsWith(QStringLiteral("Link from"));
        if (reachedInScheme.count(item->object()) == 0) {
            faults << QStringLiteral("%1 is never reached by keys").arg(item->text(QAccessible::Name));
        }
    }
    EXPECT_GE(items, 8) << "the fixture's scheme lists blocks and links";
    EXPECT_GE(links, 3) << "the fixture's scheme has links";
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// Every connector of every block (what a click on it starts a link from) is in the From list of the
// "Link connectors" dialog of its block: the block chosen by keys, the list walked by the arrows.
TEST_F(PictureKeys, EveryConnectorOfTheSchemeIsReachedByKeys)
{
    EXPECT_EQ(scheme()->linkAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L))
        << "the dialog walked below is the one Ctrl+L opens";
    KeyGraph walk = schemeWalk();
    ASSERT_TRUE(walk.explore(PressLimit)) << walk.failure.toStdString();
    QAccessibleInterface* list = schemeList();
    int connectors = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        auto* block = item ? qobject_cast<Ple::Es::Block*>(item->object()) : nullptr;
        if (!block) {
            continue;
        }
        // The block's children a click presses to link (its pop-up's buttons are pressed, not linked).
        QStringList wanted;
        for (int c = 0; c < item->childCount(); ++c) {
            QAccessibleInterface* child = item->child(c);
            if (child && !child->actionInterface() && !child->state().invisible) {
                wanted << child->text(QAccessible::Name);
            }
        }
        if (wanted.isEmpty()) {
            continue;
        }
        const QString name = item->text(QAccessible::Name);
        if (!walk.goTo(blockPlace(*block))) {
            faults << QStringLiteral("%1: the keys do not choose it alone").arg(name);
            continue;
        }
        // The dialog runs modally: its list is walked by keys from within its loop.
        QStringList listed;
        bool walked = false;
        QTimer::singleShot(0, [&] {
            QPointer<QWidget> dialog = QApplication::activeModalWidget();
            auto* links = qobject_cast<Ple::LinkConnectorsDialog*>(dialog.data());
            if (!links) {
                return;
            }
            activate(links);
            QComboBox* from = links->fromBox();
            if (from->hasFocus() && keys.tap(Qt::Key_Home)) {
                walked = true;
                listed << from->currentText();
                for (int last = -1; last != from->currentIndex() && walked;) {
                    last = from->currentIndex();
                    walked = keys.tap(Qt::Key_Down);
                    if (from->currentIndex() != last) {
                        listed << from->currentText();
                    }
                }
            }
            // Closed from here: a key that closes it would have its release sent to the window it
            // still blocks, which never reads it.
            if (dialog) {
                links->reject();
            }
        });
        scheme()->linkAction()->trigger();
        processEvents();
        // Back in the scheme, as the dialog left it.
        activate(wnd.get());
        if (!keys.tap(Ple::toolDock(Ple::DockId::EmitterScheme).key, Qt::AltModifier) || !scheme()->hasFocus()) {
            faults << QStringLiteral("%1: Alt+3 does not put the focus back in the scheme").arg(name);
        }
        if (!walked) {
            faults << QStringLiteral("%1: its link dialog's list was not walked by keys").arg(name);
            continue;
        }
        for (const QString& connector : wanted) {
            ++connectors;
            if (!listed.contains(connector)) {
                faults << QStringLiteral("%1, %2 is never reached by keys").arg(name, connector);
            }
        }
    }
    EXPECT_GE(connectors, 10) << "the fixture's blocks have connectors";
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// Every button of a block's pop-up (what a click presses beside the block under the pointer) has its
// entry in the block menu that Shift+F10 opens on the block chosen alone by keys: the entry's
// words begin the button's name ("Delete" for "Delete block.").
TEST_F(PictureKeys, EveryPopUpButtonOfTheSchemeHasItsEntryInTheBlockMenu)
{
    KeyGraph walk = schemeWalk();
    ASSERT_TRUE(walk.explore(PressLimit)) << walk.failure.toStdString();
    // The menu as the program fills it, read instead of run.
    QStringList entries;
    int menus = 0;
    scheme()->setMenuRunner([&entries, &menus](QMenu& menu, const QPoint&) {
        ++menus;
        for (const QAction* action : menu.actions()) {
            if (!action->isSeparator() && action->isEnabled() && !action->menu()) {
                entries << action->text().remove(QLatin1Char('&'));
            }
        }
    });
    // Shift+F10, as the Menu key: on X the Menu key also comes as a context menu event of its own.
    const Press menuKey{Qt::Key_F10, Qt::ShiftModifier};
    QAccessibleInterface* list = schemeList();
    int buttons = 0;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        auto* block = item ? qobject_cast<Ple::Es::Block*>(item->object()) : nullptr;
        if (!block) {
            continue;
        }
        QStringList pressed;
        for (int c = 0; c < item->childCount(); ++c) {
            QAccessibleInterface* child = item->child(c);
            if (child && child->actionInterface() && !child->state().invisible) {
                pressed << child->text(QAccessible::Name);
            }
        }
        if (pressed.isEmpty()) {
            continue;
        }
        const QString name = item->text(QAccessible::Name);
        if (!walk.goTo(blockPlace(*block))) {
            faults << QStringLiteral("%1: the keys do not choose it alone").arg(name);
            continue;
        }
        entries.clear();
        const int before = menus;
        if (!keys.tap(menuKey.key, menuKey.modifiers) || menus != before + 1) {
            faults << QStringLiteral("%1: %2 opens no block menu").arg(name, nameOf(menuKey));
            continue;
        }
        for (const QString& button : pressed) {
            ++buttons;
            const bool found = std::any_of(entries.begin(), entries.end(),
                                           [&button](const QString& entry) { return button.startsWith(entry); });
            if (!found) {
                faults << QStringLiteral("%1: its button \"%2\" has no entry in the block menu (%3)")
                              .arg(name, button, entries.join(QStringLiteral(", ")));
            }
        }
    }
    EXPECT_GE(buttons, 10) << "the fixture's blocks have pop-up buttons";
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

// Every curve the Graph Editor shows of the curves block chosen by keys, and every key of it as a
// click picks it (each side of a broken key, each handle of a Bezier segment), has the canvas's focus by Ctrl+Up, Ctrl+Down,
// Ctrl+Left, Ctrl+Right, Home and End from where Alt+0 puts the focus.
TEST_F(PictureKeys, EveryCurveAndKeyOfTheGraphEditorIsReachedByKeys)
{
    KeyGraph blocks = schemeWalk();
    ASSERT_TRUE(blocks.explore(PressLimit)) << blocks.failure.toStdString();
    const Ple::Es::Block* curvesBlock = scheme()->editableEmitter()->scene()->findBlock(curvesId);
    ASSERT_NE(curvesBlock, nullptr);
    ASSERT_TRUE(blocks.goTo(blockPlace(*curvesBlock))) << "the keys choose the curves block alone";

    ASSERT_TRUE(keys.tap(Ple::toolDock(Ple::DockId::GraphEditor).key, Qt::AltModifier));
    QWidget* canvas = QApplication::focusWidget();
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas->objectName(), "PlotEdCanvas") << "Alt+0 puts the focus on the curves";
    auto* curves = qobject_cast<PlotEdWidget*>(canvas->parentWidget());
    ASSERT_NE(curves, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([curves] { return curves->plotCount() == 2; }, utils::testing::HangGuardMs))
        << "the Graph Editor shows the block's two curves";
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(tree, nullptr);

    std::set<QAccessibleInterface*> reached;
    KeyGraph walk(
        keys, CurveChoices,
        [tree] {
            QAccessibleInterface* focus = tree->focusChild();
            return focus ? QString::number(reinterpret_cast<quintptr>(focus), 16) : QStringLiteral("nothing");
        },
        [&] {
            curves->clearKeySelection();
            curves->setActivePlot(boost::none);
            curves->repaintViews();
            activate(wnd.get());
            return keys.tap(Ple::toolDock(Ple::DockId::GraphEditor).key, Qt::AltModifier) && canvas->hasFocus();
        },
        [&] {
            if (!canvas->hasFocus()) {
                faults << QStringLiteral("a choosing key took the focus off the curves");
                return;
            }
            QAccessibleInterface* focus = tree->focusChild();
            if (focus && focus->state().focused) {
                reached.insert(focus);
            }
        });
    ASSERT_TRUE(walk.explore(PressLimit)) << walk.failure.toStdString();

    int keyItems = 0;
    QStringList names;
    for (int c = 0; c < tree->childCount(); ++c) {
        QAccessibleInterface* curve = tree->child(c);
        ASSERT_NE(curve, nullptr);
        std::vector<QAccessibleInterface*> items{curve};
        for (int k = 0; k < curve->childCount(); ++k) {
            items.push_back(curve->child(k));
            names << curve->child(k)->text(QAccessible::Name);
            ++keyItems;
        }
        for (QAccessibleInterface* item : items) {
            if (item && item->state().focusable && reached.count(item) == 0) {
                faults << QStringLiteral("%1: %2 is never reached by keys")
                              .arg(curve->text(QAccessible::Name), item->text(QAccessible::Name));
            }
        }
    }
    // The Bezier segment's handles, which a click grabs, are items of the first curve.
    for (const QString& handle : {QStringLiteral("Key 2 of 3, out handle"), QStringLiteral("Key 3 of 3, in handle")}) {
        if (!std::any_of(names.begin(), names.end(), [&handle](const QString& name) { return name.startsWith(handle); })) {
            faults << QStringLiteral("the first curve does not list its handle \"%1\"").arg(handle);
        }
    }
    // Three keys and four, the broken key's two sides apart, and the Bezier segment's two handles.
    EXPECT_EQ(keyItems, 10);
    EXPECT_EQ(faults.join("\n").toStdString(), "");
}

} // namespace PictureKeysTests

} // namespace
