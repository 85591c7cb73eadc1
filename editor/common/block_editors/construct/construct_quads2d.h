#pragma once

#include "common/block_editors/block_props_editor.h"

#include <boost/optional.hpp>

#include <glm/vec2.hpp>

#include <vector>

Q_MOC_INCLUDE("property_browser/qtproperty.h")

class QtProperty;

namespace Plm {
class BlockConstructQuads;
}

namespace Ple {

namespace Be {

// The property editor of the quads constructor: its geometry settings as rows, where "Rotation
// type", "Size type" and "Texture mapping" carry the rows of the chosen mode ("Angle"; "Size" as
// one number or as width and height; "Columns" and "Rows"), rebuilt when the mode changes. The
// action button of "Quad origin" opens the origin picker on the block's texture: every origin it
// announces goes into the block and the preview at once, and one commit follows the dialog when the
// origin changed.
class ConstructQuads2d : public BlockPropsEditor {
    Q_OBJECT

public:
    ConstructQuads2d(QObject* parent, MainWnd* mainWnd);
    ~ConstructQuads2d() override;

    void initPropertiesImpl(PropertyBrowser* browser) override;
    void deinitPropertiesImpl() override;
    // Re-reads the rows; a mode changed elsewhere (the guide, undo) rebuilds that mode's rows.
    void updateProperties() override;

    QtProperty* originRow() const { return originRow_; }
    QtProperty* rotationTypeRow() const { return rotationTypeRow_; }
    QtProperty* sizeTypeRow() const { return sizeTypeRow_; }
    QtProperty* texMappingRow() const { return texMappingRow_; }
    const std::vector<QtProperty*>& rotationRows() const { return rotationRows_; }
    const std::vector<QtProperty*>& sizeRows() const { return sizeRows_; }
    const std::vector<QtProperty*>& gridRows() const { return gridRows_; }

public Q_SLOTS:
    // Opens the origin picker when prop is the "Quad origin" row.
    void onOriginPickerClicked(QtProperty* prop);

protected:
    bool startEditImpl() override;

private:
    Plm::BlockConstructQuads* fetchQuads();
    void rebuildRotationRows();
    void rebuildSizeRows();
    void rebuildTexMappingRows();
    // Sets the origin announced by the picker, shows it in the row and updates every window.
    void applyPickedOrigin(const glm::vec2& origin);

    QtProperty* rotationTypeRow_ = nullptr;
    std::vector<QtProperty*> rotationRows_;
    QtProperty* sizeTypeRow_ = nullptr;
    std::vector<QtProperty*> sizeRows_;
    QtProperty* texMappingRow_ = nullptr;
    std::vector<QtProperty*> gridRows_;
    QtProperty* originRow_ = nullptr;
    // The mode each group of rows was built for.
    boost::optional<int> builtRotation_;
    boost::optional<int> builtSize_;
    boost::optional<int> builtMapping_;
};

} // namespace Be
} // namespace Ple
