#pragma once

#include "common/block_renderers/func/func.h"
#include "common/block_renderers/kind_support.h"
#include "common/block_renderers/lines_renderer.h"

#include "particle_layout_model/graph/connector.h"

#include <type_traits>
#include <utility>

namespace Ple::Br {

// The renderer of a kind over its family base (Func, Param, Glob, Generator, Terminator): takes the
// face of Kind<BlockT> when made, then builds its content; the body text comes from the block,
// fetched at each use, and there is none while no block can be fetched. Kinds that draw more derive
// from it.
template <typename Family, typename BlockT>
class KindRenderer : public Family {
    static_assert(std::is_base_of_v<LinesRenderer, Family>);

public:
    // The class of the blocks it draws.
    using Block = BlockT;

    explicit KindRenderer(std::shared_ptr<BlockAccessor> accessor)
        : block_(std::move(accessor))
        , face_(&faceFor(block_.get()))
    {
        if (face_->caption) {
            this->setCaption(QString::fromLatin1(face_->caption));
        }
        if (face_->size) {
            this->setSize(face_->size->wide, face_->size->high);
        }
        if (face_->icon) {
            this->setIcon(kindIcon(face_->icon));
        }
        if constexpr (std::is_base_of_v<Func, Family>) {
            if (face_->fit) {
                this->setFit(face_->fit->minW, face_->fit->maxW, face_->fit->minH, face_->fit->maxH);
            }
        }
        this->refreshContent();
    }

    boost::optional<QString> connectorLabel(const Plm::Connector& connector) const override
    {
        if constexpr (requires { Kind<BlockT>::connectorLabel(block_.get(), connector); }) {
            return Kind<BlockT>::connectorLabel(block_.get(), connector);
        } else {
            return face_->label(connector.index);
        }
    }

    QString helpText() const override { return face_->helpText(); }

protected:
    // The block, fetched now; null when the accessor yields none or one of another class.
    BlockT* block() const { return block_.get(); }
    const std::shared_ptr<BlockAccessor>& accessor() const { return block_.accessor(); }

    boost::optional<QString> bodyText() const override
    {
        if constexpr (requires { Kind<BlockT>::bodyText(std::declval<BlockT&>()); }) {
            BlockT* values = block_.get();
            if (!values) {
                return boost::none;
            }
            return Kind<BlockT>::bodyText(*values);
        } else {
            return Family::bodyText();
        }
    }

private:
    static const KindFace& faceFor(const BlockT* block)
    {
        if constexpr (requires { Kind<BlockT>::faceOf(*block); }) {
            if (block) {
                return Kind<BlockT>::faceOf(*block);
            }
        }
        return Kind<BlockT>::Face;
    }

    KindBlock<BlockT> block_;
    const KindFace* face_;
};

} // namespace Ple::Br
