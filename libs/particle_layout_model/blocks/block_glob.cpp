/*
 * Compiles a block that supplies an emitter-level value in the same way for every context. All
 * five context methods go through the virtual compileWithInputs, so overriding that one method
 * changes them all.
 */
#include "particle_layout_model/blocks/block_glob.h"

namespace Plm {

BlockGlob::BlockGlob(LoadTag tag)
    : Block(tag)
{
}

void BlockGlob::compileForGenerator(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForGenerator);
}

void BlockGlob::compileForInit(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForInit);
}

void BlockGlob::compileForUpdate(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForUpdate);
}

void BlockGlob::compileForTerminator(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForTerminator);
}

void BlockGlob::compileForConstructor(ExportChainBuilder& builder, const Link& link) const
{
    compileWithInputs(builder, &link, &Block::compileForConstructor);
}

// Link and request are ignored because there are no inputs to pass them to; the signature still
// lets an override tell the contexts apart.
void BlockGlob::compileWithInputs(ExportChainBuilder& builder, const Link* /*link*/, CompileRequest /*request*/) const
{
    compileAsGlobal(builder);
}

} // namespace Plm
