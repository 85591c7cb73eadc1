/*
 * Shows an expression block as its own source text and labels its connectors with the names used
 * in the expression. The inputs vary from block to block, so there is no fixed label table:
 * connectorLabel asks the block for each name. The face gives only the caption, size bounds and
 * help.
 */
#include "common/block_renderers/kind_renderer.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"

#include <QCoreApplication>

namespace Ple::Br {

// The expression: its text, one line per line; the inputs labelled with their names.
template <>
struct Kind<Plm::BlockFuncExpression> {
    static const KindFace Face;
    static QString bodyText(const Plm::BlockFuncExpression& block);
    static boost::optional<QString> connectorLabel(const Plm::BlockFuncExpression* block,
                                                   const Plm::Connector& connector);
};

using FuncExpression = KindRenderer<Func, Plm::BlockFuncExpression>;

const KindFace Kind<Plm::BlockFuncExpression>::Face{
    .caption = "Expression",
    .fit = FitBounds{2, 5, 1, 1},
    .help = {QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                               "Function. This block works as extended calculator and can calculate mathematical "
                               "expression. It has one or more inputs with specified names (by default a,b,c\u2026) "
                               "and supports arithmetic operations with braces and a set of simple functions."),
             157},
};

QString Kind<Plm::BlockFuncExpression>::bodyText(const Plm::BlockFuncExpression& block)
{
    return QString::fromStdString(block.expression());
}

boost::optional<QString> Kind<Plm::BlockFuncExpression>::connectorLabel(const Plm::BlockFuncExpression* block,
                                                                        const Plm::Connector& connector)
{
    // The output is answered before the block is looked at, so it has its label even when block is
    // null.
    if (connector.isOutput()) {
        return QStringLiteral("result");
    }
    return readLabel([&]() -> boost::optional<QString> {
        // Input connectors count from 1 and input names from 0, so index 1 reads name 0. Widening
        // to 64 bits first keeps the subtraction from overflowing.
        const int64_t input = int64_t(connector.index) - 1;
        // A null block, index 0 (which becomes -1) or an index past the last input gives no label.
        // The cast to unsigned below relies on negatives being turned away here.
        if (!block || input < 0 || input >= block->numInputs()) {
            return boost::none;
        }
        return QString::fromStdString(block->inputName(static_cast<unsigned int>(input)));
    });
}

template <>
RendererPtr makeRenderer<Plm::BlockFuncExpression>(std::shared_ptr<BlockAccessor> accessor, bool)
{
    return std::make_unique<FuncExpression>(std::move(accessor));
}

} // namespace Ple::Br
