#pragma once

class QComboBox;

namespace Ple {

// Makes a screen reader hear the combo box by its accessible name, its choice as its value. Linux
// hears a combo box by its choice and takes its name from a label linked to it (a buddy); a combo
// box that no label can name (the editor of a table's cell) is named this way instead.
void nameComboByItsName(QComboBox* combo);

} // namespace Ple
