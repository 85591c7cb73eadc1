#pragma once

#include "common/block_editors/block_props_editor.h"

class QtProperty;

namespace Plm {
class BlockFuncArea;
}

namespace Ple::Preview {
class AreaEd;
}

namespace Ple::Be {

// The property editor of the painted-area block: while it edits, the preview hosts an area editor
// on which the mask is painted; each finished stroke, move or loaded picture is one commit of the
// block. The panel shows the "Area" row (its revert restores the default mask) and "Optimized pix.
// size", which is also the checkerboard cell size over the preview.
class FuncArea : public BlockPropsEditor {
    Q_OBJECT

public:
    FuncArea(QObject* parent, MainWnd* mainWnd);
    ~FuncArea() override;

    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;

    // Null unless editing in a program with a preview.
    Preview::AreaEd* areaEditor() const { return areaEd_; }
    QtProperty* areaRow() const { return areaRow_; }

public Q_SLOTS:
    // The area editor finished an edit: the "Area" row is applied as if the user changed it.
    void areaChanged();
    // Tool or brush changed in the area editor: the block keeps nothing of it.
    void areaEdViewChanged();

protected:
    bool startEditImpl() override;
    void finishEditImpl() override;

private:
    Plm::BlockFuncArea* fetchArea();
    void applyArea();
    void updateArea();
    void updateOptPixSize();

    Preview::AreaEd* areaEd_ = nullptr;
    QtProperty* areaRow_ = nullptr;
};

} // namespace Ple::Be
