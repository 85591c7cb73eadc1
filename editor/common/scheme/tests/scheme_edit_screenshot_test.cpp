// A scheme mid-edit, <build>/screenshots/scheme_mid_edit.png, for a person to look at: a new
// effect's emitter in the main window, two blocks selected (the panel empty for two), and a link
// dragged from one function block to the cursor over another, whose pop-up buttons show. The test
// checks what the picture must show.
#include "common/scheme/block.h"
#include "common/scheme/connector.h"
#include "common/scheme/edit/editable_block.h"
#include "common/scheme/edit/editable_emitter.h"
#include "common/scheme/edit/emitter_wnd.h"
#include "common/scheme/emitter.h"
#include "common/scheme/temp_block_link.h"
#include "common/scheme/testing/scheme_window.h"
#include "common/shell/main_wnd.h"
#include "common/widgets/testing/widget_testing.h"

#include "particle_layout_model/blocks/func/block_func_lerp.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using Lerp = Plm::BlockFuncLerp<float>;

TEST(SchemeEditScreenshot, ASchemeMidEdit)
{
    SchemeTest::SchemeWindow window;
    Plm::Emitter& emitter = window.effect().emitters().get(0);
    const Plm::Block& time = *emitter.findBlock([&] {
        auto glob = Plm::BlockGlobTime::create();
        const auto id = glob->id();
        emitter.addBlock(std::move(glob));
        return id;
    }());
    auto first = std::make_unique<Lerp>();
    first->setPosition({420, 170});
    Lerp& fade = *first;
    emitter.addBlock(std::move(first));
    auto second = std::make_unique<Lerp>();
    second->setPosition({470, 390});
    second->setPinned(true);
    Lerp& mix = *second;
    emitter.addBlock(std::move(second));
    emitter.connectBlocks(time, 0, fade, Lerp::InterpKey);
    window.showScheme(emitter);
    window.mainWnd().resize(1280, 900);
    BeTest::processEvents();

    // Two blocks selected.
    const std::vector<boost::uuids::uuid> funcs = emitter.funcBlocks().ids();
    ASSERT_GE(funcs.size(), 3u);
    window.editable().addToSelection(funcs[0]);
    window.editable().addToSelection(funcs[1]);
    window.editable().updateCurrentEditor();
    // The link from fade's output ends at the cursor over mix, whose buttons show.
    const Ple::Connector* output = window.scene()->findConnectorItem(fade.connectorRefByKey(Lerp::OutputKey));
    window.press(window.toView(output->scenePos()));
    window.move(window.centreOf(mix) + QPoint(0, -20), Qt::LeftButton);
    window.move(window.centreOf(mix), Qt::LeftButton);
    ASSERT_EQ(window.state(), "ConnMove");
    ASSERT_NE(window.scene()->tempLink(), nullptr);
    const Ple::EditableBlock& popup = window.popupOf(mix);
    ASSERT_TRUE(popup.isShown());
    BeTest::processEvents();

    const QString path = WidgetTesting::saveScreenshot(&window.mainWnd(), "scheme_mid_edit");
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    // The view's background, and the pressed-free pop-up buttons drawn over it.
    const QImage view = window.view().grab().toImage();
    EXPECT_EQ(view.pixelColor(2, 2), QColor(0x19, 0x23, 0x2D));
    const QPoint button = window.toView(popup.deleteButton()->sceneBoundingRect().center());
    EXPECT_NE(view.pixelColor(button), QColor(0x19, 0x23, 0x2D));
    window.release(window.centreOf(mix));
}

} // namespace
