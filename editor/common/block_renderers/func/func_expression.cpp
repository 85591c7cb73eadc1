#include "common/block_renderers/func/func_expression.h"

#include "common/block_renderers/help_text.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"

#include <QCoreApplication>

namespace Ple::Br {

FuncExpression::FuncExpression(std::shared_ptr<BlockAccessor> accessor)
    : block_(std::move(accessor))
{
    setCaption(QStringLiteral("Expression"));
    setFit(2, 5, 1, 1);
    refreshContent();
}

boost::optional<QString> FuncExpression::connectorLabel(const Plm::Connector& connector) const
{
    if (connector.isOutput()) {
        return QStringLiteral("result");
    }
    return readLabel([&]() -> boost::optional<QString> {
        const Plm::BlockFuncExpression* block = block_.get();
        const int64_t input = int64_t(connector.index) - 1;
        if (!block || input < 0 || input >= block->numInputs()) {
            return boost::none;
        }
        return QString::fromStdString(block->inputName(static_cast<unsigned int>(input)));
    });
}

QString FuncExpression::helpText() const
{
    return Br::helpText(
        QT_TRANSLATE_NOOP("Ple::BlockRenderer",
                          "Function. This block works as extended calculator and can calculate "
                          "mathematical expression. It has one or more inputs with specified names (by "
                          "default a,b,c\u2026) and supports arithmetic operations with braces and a set "
                          "of simple functions."),
        157);
}

boost::optional<QString> FuncExpression::bodyText() const
{
    const Plm::BlockFuncExpression* block = block_.get();
    if (!block) {
        return boost::none;
    }
    return QString::fromStdString(block->expression());
}

} // namespace Ple::Br
