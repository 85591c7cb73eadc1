#pragma once

#include <QString>

class QAccessibleEvent;

namespace Plm {
class Block;
}

namespace Ple {

class Connector;
class EmitterWnd;

namespace Es {
class Block;
}

// The words a screen reader says for the scheme: a block by its kind and its caption ("Function:
// Curves2"), a connector by its label, direction and value type ("Position (vec2 input)").
QString blockKindText(const Plm::Block& block);
QString blockAccessibleName(const Es::Block& block);
QString connectorAccessibleName(const Connector& connector);

// Installs, once, the accessible interfaces of the scheme: the view lists its blocks; each block
// (named by blockAccessibleName) holds its connectors, whose links are told as relations and in
// their descriptions, and its pop-up buttons, which can be pressed.
void installSchemeAccessibility();

// Tells the accessibility bus that the block the view selected last has the focus.
void announceSchemeFocus(EmitterWnd& view);
// Its events go through QtExt::sendAccessibleEvent, whose watcher sees them whether a reader
// listens or not.

} // namespace Ple
