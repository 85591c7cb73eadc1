#pragma once

#include <QString>

class QAccessibleEvent;

namespace Plm {
class Block;
struct Link;
} // namespace Plm

namespace Ple {

class Connector;
class Emitter;
class EmitterWnd;

namespace Es {
class Block;
}

// The words a screen reader says for the scheme: a block by its kind and its caption ("Function:
// Curves2"), a connector by its label, direction and value type ("Position (vec2 input)").
QString blockKindText(const Plm::Block& block);
QString blockAccessibleName(const Es::Block& block);
QString connectorAccessibleName(const Connector& connector);
// A link by its ends ("Link from Function: Lerp, Result (float output) to Function: Curves2,
// X (float input)"); a reflected one says so.
QString linkAccessibleName(const Emitter& scene, const Plm::Link& link);
// Where the block is, the first sentence of its description: a function block's place ("At x 105,
// y 20, pinned"), a parameter block's place in its column ("Place 2 of 4 in the parameters
// column"), a row's place ("In the globals row at x 0, y -40").
QString blockPlaceText(const Es::Block& block);

// Installs, once, the accessible interfaces of the scheme: the view lists its blocks, then its
// links (named by linkAccessibleName); each block (named by blockAccessibleName, described by its
// place and connectors) holds its connectors, whose links are told as relations and in their
// descriptions, and its pop-up buttons, which can be pressed.
void installSchemeAccessibility();

// Tells the accessibility bus what has the focus in the view: the link chosen by keys, else the
// block the view selected last.
void announceSchemeFocus(EmitterWnd& view);
// Tells the bus that the last selected block's description changed: where it went.
void announceSchemePlace(EmitterWnd& view);
// Its events go through QtExt::sendAccessibleEvent, whose watcher sees them whether a reader
// listens or not.

} // namespace Ple
