/*
 * Checks how a properties editor stays tied to the block object it was opened on. Fetching the
 * block through the accessor records that object, and the editor's validity, edited id and
 * revision are then judged against the record. The fixture's tests swap the accessor's raw pointer
 * to imitate a model that replaces its objects. The last test runs one edit and an undo through a
 * real window and property browser, and reads the order of commit and update from the window's
 * log.
 */
#include "common/accessors/block_accessor.h"
#include "common/block_editors/block_props_editor.h"
#include "common/block_editors/testing/editor_window.h"
#include "common/documents/project.h"
#include "common/properties/property_browser.h"
#include "common/shell/main_wnd.h"

#include "particle_layout_model/blocks/func/block_func_random.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/graph/refl_source.h"
#include "particle_layout_model/props/prop_changer.h"
#include "property_browser/qtdoublepropertymanager.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

namespace {

using Random = Plm::BlockFuncRandom;

// Yields the block the test sets, as undo and reloads hand out new objects for one id.
class SwitchingAccessor : public Ple::BlockAccessor {
public:
    // A null pointer stands for a block that is gone, so one assignment in a test can switch
    // validity on and off.
    bool isValid() const override { return current != nullptr; }
    Plm::Block* block() const override { return current; }

    Plm::Block* current = nullptr;
};

// The editor of a random block with one row, "start".
class RandomEditor : public Ple::BlockPropsEditor {
public:
    using BlockPropsEditor::BlockPropsEditor;
    using BlockPropsEditor::fetchBlock;

    void initPropertiesImpl(Ple::PropertyBrowser*) override
    {
        Random* random = fetchBlockAs<Random>();
        // The row starts from the block's present value and writes back through setStart. The
        // fetched block is dereferenced at once, so the accessor must yield a Random by the time
        // the rows are built.
        start = addFloatProp(nullptr, "start", Plm::makePropChanger(random->startProp(), *random, &Random::setStart),
                             true, -1e6f, 1e6f, 6);
    }
    bool startEditImpl() override { return showInPanel(); }

    QtProperty* start = nullptr;
};

class BlockPropsEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<RandomEditor>(nullptr, &window.mainWnd());
        accessor = std::make_shared<SwitchingAccessor>();
        // The accessor already yields a block when the editor receives it, but nothing is recorded
        // until a fetch.
        accessor->current = &a;
        editor->setAccessor(accessor);
    }

    // Members are destroyed in reverse order: the editor goes first, while the accessor, the
    // blocks and the window it refers to still exist.
    BeTest::EditorWindow window;
    Random a;
    Random b;
    std::shared_ptr<SwitchingAccessor> accessor;
    std::unique_ptr<RandomEditor> editor;
};

TEST_F(BlockPropsEditorTest, StaysValidWhileTheAccessorYieldsTheRecordedObject)
{
    EXPECT_TRUE(editor->isValid()) << "nothing recorded yet";
    // With no record yet, a change of object does not matter. The fetch below is what binds the
    // editor to b.
    accessor->current = &b;
    EXPECT_TRUE(editor->isValid());
    EXPECT_EQ(editor->fetchBlock(), &b);
    EXPECT_TRUE(editor->isValid());
    EXPECT_EQ(editor->editedBlockId(), b.id());

    // The model rebuilt the block as a new object.
    accessor->current = &a;
    EXPECT_FALSE(editor->isValid());
    EXPECT_EQ(editor->objectRevision(), boost::none);
    EXPECT_EQ(editor->editedBlockId(), boost::none);

    accessor->current = nullptr;
    EXPECT_FALSE(editor->isValid());
    EXPECT_EQ(editor->blockId(), boost::uuids::uuid{}) << "no block, no id";
    accessor->current = &b;
    // Validity is worked out anew on each call: the record of b outlasted the null, so yielding b
    // again is enough.
    EXPECT_TRUE(editor->isValid());

    editor->setAccessor(nullptr);
    EXPECT_FALSE(editor->isValid());
    EXPECT_FALSE(editor->isReflection());
}

TEST_F(BlockPropsEditorTest, TheRevisionFollowsEveryTouch)
{
    editor->fetchBlock();
    const boost::optional<boost::uuids::uuid> first = editor->objectRevision();
    EXPECT_EQ(first, a.revision());
    // The first revision was kept as a copy, so it can be compared with the one that the touch
    // gives the block.
    a.touchUnchanged();
    EXPECT_NE(editor->objectRevision(), first);
    EXPECT_EQ(editor->objectRevision(), a.revision());
}

TEST_F(BlockPropsEditorTest, AReflectionIsAReflectedBlockOrOneWithASource)
{
    EXPECT_FALSE(editor->isReflection());
    a.setReflSource(Plm::ReflSource{boost::none, Plm::randomUuid()});
    EXPECT_TRUE(editor->isReflection());

    // A block of an emitter that reflects another emitter.
    Plm::Emitter source("source");
    source.addBlock(std::make_unique<Random>());
    auto reflection = Plm::Emitter::createReflection(source, Plm::ReflSource{boost::none, source.id()});
    reflection->syncReflection(nullptr, &source, Plm::ResourceMap{});
    ASSERT_EQ(reflection->allBlocks().size(), 1u);
    // The reflection emitter owns this block and the accessor merely points at it, so the
    // reflection must outlive the check.
    Plm::Block* reflected = &reflection->allBlocks().get(0);
    ASSERT_TRUE(reflected->isReflected());
    accessor->current = reflected;
    EXPECT_TRUE(editor->isReflection());
}

TEST(BlockPropsEditor, OneUserEditCommitsOnceThenUpdatesOnceAndUndoDropsTheEditor)
{
    BeTest::EditorWindow window;
    Random& block = window.add(std::make_unique<Random>());
    window.project().pushHistoryState(window.effectPath());
    QObject owner;
    auto* editor = new RandomEditor(&owner, &window.mainWnd());
    editor->setAccessor(Ple::makeBlockAccessor(block));
    editor->setProject(&window.project());
    window.mainWnd().setCurrentObjectPropsEditor(editor);
    ASSERT_EQ(window.browser().object(), editor);
    ASSERT_NE(editor->start, nullptr);
    // Opening the editor may log entries of its own. Clearing them leaves those of the single
    // edit.
    window.log.clear();

    window.browser().doubleManager()->setValue(editor->start, 2.5);
    EXPECT_EQ(window.log, (std::vector<std::string>{"commit", "update"}));
    // 2.5 has an exact float form, so the double from the row and the stored float compare equal.
    EXPECT_EQ(block.start(), 2.5f);
    EXPECT_EQ(editor->objectRevision(), block.revision());

    // Undo hands out new objects: the editor no longer edits the shown block.
    window.project().undo(window.effectPath());
    // From here on the reference named block must not be used, since undo has replaced the object
    // behind it.
    EXPECT_FALSE(editor->isValid());
    EXPECT_EQ(window.browser().object(), nullptr);
}

} // namespace
