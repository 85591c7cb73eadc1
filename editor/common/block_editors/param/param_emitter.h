#pragma once

#include "common/block_editors/rows_editor.h"

#include <boost/uuid/uuid.hpp>

#include <vector>

namespace Plm {
class Block;
}

namespace Ple::Be {

// An emitter parameter: the attached emitter among those the block may attach, "On terminate"
// and "Draw order", whose state follows the renderer of the project's preview.
class ParamEmitter final : public RowsEditor {
public:
    class EmitterChanger;

    using RowsEditor::RowsEditor;

    // The emitters of the block's effect that the block may attach, in the effect's order: all
    // but its own emitter, those on a chain of reflections with it and those that attach it.
    static std::vector<boost::uuids::uuid> offeredEmitters(const Plm::Block& block);

protected:
    void initPropertiesImpl(PropertyBrowser* browser) override;
    // The draw order's state: the preview's renderer or the block may have changed.
    void syncRows() override;
    void forgetRows() override;

private:
    void updateDrawOrderProp();

    QtProperty* drawOrderProp_ = nullptr;
};

// Shows the attached emitter as an item of the offered list: 0 for none, k + 1 for the k-th
// offered emitter, the list's length + 1 for an emitter not offered. Choosing item 0 stores an
// override without an emitter; an item beyond the list changes nothing.
class ParamEmitter::EmitterChanger final : public Plm::PropChanger<int> {
public:
    using Wrapped = Plm::PropChanger<boost::optional<boost::uuids::uuid>>;

    EmitterChanger(std::unique_ptr<Wrapped> changer, std::vector<boost::uuids::uuid> emitterIds);
    ~EmitterChanger() override;

    bool hasOverride() const override { return changer_->hasOverride(); }
    void resetOverride() override { changer_->resetOverride(); }
    bool isShared() const override { return changer_->isShared(); }
    bool isExternal() const override { return changer_->isExternal(); }
    void setExternal(bool external) override { changer_->setExternal(external); }
    // The same address on every call.
    const int* value() const override;
    void setOverride(const int& value) override;

private:
    std::unique_ptr<Wrapped> changer_;
    std::vector<boost::uuids::uuid> emitterIds_;
    mutable boost::optional<int> cachedValue_;
};

} // namespace Ple::Be
