#pragma once

// The mouse-only check: every mouse gesture of the tree's sources whose action no key reaches.
//
// A gesture is a handler of a press, release or double click (`mousePressEvent` and its kin, an
// event filter's or `event()`'s case of `QEvent::MouseButtonPress` and its kin, however the type is
// scoped, or its cast of the event to a `QMouseEvent`, an editor state's `eventMouse`,
// `eventMouseDoubleClick` or `eventColorStripMouse` that reads a press, release or double click), a
// drag in `mouseMoveEvent` (one that starts a `QDrag` or reads the buttons held), a list that
// moves its rows by a drag (`setDragDropMode` to `InternalMove` or `DragDrop`, whose action is what
// its class runs on a drop), a click of an item view (`itemClicked`, `doubleClicked`, a view's
// `clicked`, ...), a click of a button that Tab never reaches (a `QToolButton`, `QPushButton`,
// `QAbstractButton`, `QCheckBox` or `QRadioButton` set to `Qt::NoFocus` or `Qt::ClickFocus`, or a
// class of button that sets itself so), or a link of a label.
//
// A key reaches a gesture's action when a key path of the gesture's family (its file with its pair,
// path_ed_states.h and .cpp, and the pairs of its folder that it includes or that include it,
// path_ed.h and .cpp) calls one of the functions the gesture calls: a key handler (`keyPressEvent`, `keyReleaseEvent`, an editor
// state's `eventKey`, an event filter's case of `QEvent::KeyPress`), a shortcut's function, an
// action's (which a menu or a key reaches: the tool bars' check finds an action on a tool bar
// alone), an item view's activation (Return). The functions a handler calls are those its body
// names and those they name in turn, two calls deep, through the functions its area (a folder
// three deep with the folders in it: editor/common/scheme) defines. A function only counts as an
// action when it changes something: its area defines it, or a header its area's sources include
// declares it, and it is no signal, no member declared const, no free function that takes nothing
// to change and returns a value; a call on the handler's event is no action. So a key handler for
// something else (Escape alone) beside a gesture reaches nothing of it. A gesture of a scene's item
// (a class based on Qt's graphics items, or a press handler of a QGraphicsSceneMouseEvent) is
// reached by the keys of its own class alone: the view's keys act on the items they know. A label's links are
// reached when the label takes them by keyboard; links given to the mouse alone never are.
// A gesture whose action needs no key of its own is listed with its reason, by its handler: an
// allowance of a whole class, scope, file or folder would let any new gesture of it through.
#include "source_scan/source_scan.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace MouseOnly {

using SourceScan::Allowed;
using SourceScan::Finding;
using SourceScan::Source;

// The gestures of the tree allowed without a key of their own, each with its reason.
const std::vector<Allowed>& allowedPlaces();

// The gestures whose action no key of their folder reaches.
std::vector<Finding> checkSources(const std::vector<Source>& sources);
// checkSources of one text.
std::vector<Finding> checkText(const std::filesystem::path& file, std::string_view text);

// The allowances wider than the handlers they name (a folder, a file, a class, every function of
// a scope) whose place the sources hold, each found at its row of the table
// (tools/mouse_only/mouse_only.cpp; line 0 when the sources do not hold the table).
std::vector<Finding> wideAllowances(const std::vector<Allowed>& allowed, const std::vector<Source>& sources);

// The check over every source under the tree's folders (libs, runtime, editor, updater, gpu33,
// tools) that does not test, measure or fuzz the code, but for the allowed places, with the
// allowances wider than their handlers.
const SourceScan::Check& check();

using SourceScan::format;

} // namespace MouseOnly
