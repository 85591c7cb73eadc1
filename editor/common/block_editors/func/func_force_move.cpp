/*
 * Edits a move block with air resistance, forces and winds, for vec2 and vec3. initPropertiesImpl
 * makes the two count rows, keeps them as parents and fills them through updateForceRows and
 * updateWindRows, which run again from the count rows' change handlers and from syncRows. Both
 * pass their list to resizeEntryRows, where a row's position in the vector is the entry's index in
 * the block.
 */
#include "common/block_editors/func/func_force_move.h"

#include "particle_layout_model/blocks/func/block_func_force_move.h"

#include <QString>

namespace Ple::Be {

namespace {

// Read from the vec3 block, this limit bounds the count rows of both vector types.
constexpr int MaxCount = static_cast<int>(Plm::BlockFuncForceMove<glm::vec3>::MaxCount);

// Makes rows as many as count, each under parent and labelled by the label format with its
// index, over entry i of the block's list through the setter.
template <typename T, typename Prop, typename Setter>
void resizeEntryRows(RowsEditor& editor, Plm::BlockFuncForceMove<T>& block, QtProperty* parent,
                     std::vector<QtProperty*>& rows, unsigned int count, const char* label, Prop prop, Setter setter)
{
    // With 5 rows and a count of 3, rows 3 and 4 go; equal sizes also end here, with nothing past
    // count.
    if (rows.size() >= count) {
        editor.deleteRowsFrom(rows, count);
        return;
    }
    // Starting at the present size keeps the existing rows: 2 rows and a count of 4 add entries 2
    // and 3.
    for (auto i = static_cast<unsigned int>(rows.size()); i < count; ++i) {
        rows.push_back(editor.addRow(parent, QString::fromLatin1(label).arg(i),
                                     entryChangerOf((block.*prop)(i), block, setter, i)));
    }
}

} // namespace

template <typename T>
FuncForceMove<T>::~FuncForceMove() = default;

template <typename T>
void FuncForceMove<T>::initPropertiesImpl(PropertyBrowser*)
{
    using Block = Plm::BlockFuncForceMove<T>;
    Block* block = fetchBlockAs<Block>();
    if (!block) {
        return;
    }
    addRow(nullptr, QStringLiteral("Air resistance"), changerOf(block->dragProp(), *block, &Block::setDrag),
           LinkIcon::With, FromZero, "<p>Usually, good values are between 0 and 7");
    forceCountRow_ = addIntRow(nullptr, QStringLiteral("Num. forces"),
                               changerOf(block->numForcesProp(), *block, &Block::setNumForces), 0, MaxCount,
                               "<p>Number of forces.");
    setPropChangedHandler(forceCountRow_, [this] { updateForceRows(); });
    windCountRow_ = addIntRow(nullptr, QStringLiteral("Num. winds"),
                              changerOf(block->numVelsProp(), *block, &Block::setNumVels), 0, MaxCount,
                              "<p>Number of winds.");
    setPropChangedHandler(windCountRow_, [this] { updateWindRows(); });
    updateForceRows();
    updateWindRows();
}

template <typename T>
void FuncForceMove<T>::updateForceRows()
{
    using Block = Plm::BlockFuncForceMove<T>;
    if (Block* block = forceCountRow_ ? fetchBlockAs<Block>() : nullptr) {
        // The cast spells out the member signature, so the compiler can pick the forceProp that
        // takes an index and returns a non-const reference.
        resizeEntryRows(*this, *block, forceCountRow_, forceRows_, block->numForces(), "force #%1",
                        static_cast<Plm::PropBaseTyped<T>& (Block::*)(unsigned int)>(&Block::forceProp),
                        &Block::setForce);
    }
}

template <typename T>
void FuncForceMove<T>::updateWindRows()
{
    using Block = Plm::BlockFuncForceMove<T>;
    if (Block* block = windCountRow_ ? fetchBlockAs<Block>() : nullptr) {
        resizeEntryRows(*this, *block, windCountRow_, windRows_, block->numVels(), "wind #%1",
                        static_cast<Plm::PropBaseTyped<T>& (Block::*)(unsigned int)>(&Block::velProp), &Block::setVel);
    }
}

template <typename T>
void FuncForceMove<T>::syncRows()
{
    updateForceRows();
    updateWindRows();
}

template <typename T>
void FuncForceMove<T>::forgetRows()
{
    // With the count rows null, updateForceRows and updateWindRows do nothing until
    // initPropertiesImpl has made new ones.
    forceCountRow_ = nullptr;
    windCountRow_ = nullptr;
    forceRows_.clear();
    windRows_.clear();
}

// The member bodies are in this source file, so a further vector type needs an instantiation here
// and an extern declaration in the header.
template class FuncForceMove<glm::vec2>;
template class FuncForceMove<glm::vec3>;

} // namespace Ple::Be
