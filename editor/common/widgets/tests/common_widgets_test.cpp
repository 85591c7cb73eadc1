/*
 * Drives the small shared widgets with synthetic mouse, key, timer and enter/leave events and
 * checks their state, the signals or callbacks they send and, for some, the pixels they paint.
 * Each test, directly or through its fixture's SetUp(), calls ensureTestApp() before it makes a
 * widget. Time is not waited for: a pending fold is run by fireTimers(), and a deferred deletion
 * by sending the posted events. Several tests also save a screenshot, which is written for people
 * to look at and compared with nothing.
 */
#include "common/widgets/collapsible_group_box.h"
#include "common/widgets/double_tool_bar.h"
#include "common/widgets/editable_label.h"
#include "common/widgets/editor_wnd.h"
#include "common/widgets/graphics_button_widget.h"
#include "common/widgets/switch_button.h"
#include "common/widgets/thin_progress_bar.h"

#include "common/widgets/testing/widget_testing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimerEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace WidgetTesting;

namespace {

// Shows an editable label above a line edit that can take the focus from it. The spies count each
// signal by itself, while the order list records how the three signals follow one another, which
// separate spies cannot tell. The window owns both widgets, so the plain pointers must not be used
// after it is gone.
class EditableLabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        window = std::make_unique<QWidget>();
        window->resize(240, 80);
        label = new Ple::EditableLabel(window.get());
        label->setText(QStringLiteral("Emitter 1"));
        label->setGeometry(10, 10, 120, 20);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 40, 120, 20);
        window->show();
        // The focus can only move between the widgets at once if their window is the active one,
        // and the test of the commit on focus loss relies on that.
        QApplication::setActiveWindow(window.get());
        started = std::make_unique<QSignalSpy>(label, &Ple::EditableLabel::editingStarted);
        finished = std::make_unique<QSignalSpy>(label, &Ple::EditableLabel::editingFinished);
        edited = std::make_unique<QSignalSpy>(label, &Ple::EditableLabel::textEdited);
        QObject::connect(label, &Ple::EditableLabel::editingStarted, [this] { order << "started"; });
        QObject::connect(label, &Ple::EditableLabel::editingFinished, [this] { order << "finished"; });
        QObject::connect(label, &Ple::EditableLabel::textEdited, [this](const QString& t) { order << "edited " + t; });
    }

    std::unique_ptr<QWidget> window;
    Ple::EditableLabel* label = nullptr;
    QLineEdit* other = nullptr;
    std::unique_ptr<QSignalSpy> started, finished, edited;
    // What was emitted, oldest first, with the new text after "edited". Tests clear it between two
    // edits.
    QStringList order;
};

TEST_F(EditableLabelTest, DoubleClickTypeEnterRenames)
{
    QTest::mouseDClick(label, Qt::LeftButton);
    ASSERT_TRUE(label->isEditing());
    QLineEdit* editor = label->editor();
    // The editor overlaps the label by 2 pixels on each side: a label at (10, 10) of 120x20 gets
    // an editor at (8, 8) of 124x24.
    EXPECT_EQ(editor->geometry(), label->geometry().adjusted(-2, -2, 2, 2));
    // The whole text has to be selected, or the typed "Smoke" would be added to the old name
    // instead of replacing it.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Emitter 1"));
    saveScreenshot(window.get(), QStringLiteral("editable_label_editing"));
    QTest::keyClicks(editor, "Smoke");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("Smoke"));
    // The end of the edit is announced before the new text, so a listener to editingFinished
    // cannot count on textEdited having come.
    EXPECT_EQ(order, QStringList({"started", "finished", "edited Smoke"}));

    order.clear();
    QTest::mouseDClick(label, Qt::LeftButton);
    QTest::keyClick(label->editor(), Qt::Key_Return);
    // Return on an unchanged text ends the edit without textEdited.
    EXPECT_EQ(order, QStringList({"started", "finished"}));
}

TEST_F(EditableLabelTest, EscapeKeepsTheOldTextAndFocusLossCommits)
{
    label->startEditing();
    QTest::keyClicks(label->editor(), "Sparks");
    QTest::keyClick(label->editor(), Qt::Key_Escape);
    EXPECT_EQ(label->text(), QStringLiteral("Emitter 1"));
    // A cancelled edit still sends editingFinished, so each start is matched by an end.
    EXPECT_EQ(order, QStringList({"started", "finished"}));

    order.clear();
    QTest::mouseDClick(label, Qt::LeftButton);
    // The editor is filled from the label again; the discarded "Sparks" does not come back.
    EXPECT_EQ(label->editor()->text(), QStringLiteral("Emitter 1"));
    QTest::keyClicks(label->editor(), "Fire");
    // The commit happens inside this call, as the editor loses the focus; no events are processed
    // before the checks below.
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("Fire"));
    EXPECT_EQ(order, QStringList({"started", "finished", "edited Fire"}));
}

TEST_F(EditableLabelTest, NotEditableIgnoresDoubleClicksButRenameStillEdits)
{
    label->setEditable(false);
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_FALSE(label->isEditing());
    // setEditable(false) stops only the double click; a call from code still opens the editor.
    label->startEditing();
    EXPECT_TRUE(label->isEditing());
    // An open editor has to follow its label, here to (18, 10).
    label->move(20, 12);
    EXPECT_EQ(label->editor()->geometry(), label->geometry().adjusted(-2, -2, 2, 2));
    // A new edit commits the open one; destroying the label ends the last one.
    label->startEditing();
    // The first edit ends before the second starts, and as its text was unchanged there is no
    // "edited" between them.
    EXPECT_EQ(order, QStringList({"started", "finished", "started"}));
    // The label takes itself out of the window's children, so the window does not delete it again.
    // The spy keeps the signal sent while the label goes.
    delete label;
    EXPECT_EQ(finished->count(), 2);
}

TEST(ThinProgressBar, ClampsProgressAndPaintsTheFilledPart)
{
    ensureTestApp();
    Ple::ThinProgressBar bar(nullptr);
    EXPECT_EQ(bar.sizeHint(), QSize(100, 4));
    EXPECT_EQ(bar.minimumSizeHint(), QSize(10, 4));
    EXPECT_EQ(bar.height(), 4);
    bar.resize(100, 4);
    bar.setColor(QColor(20, 140, 210));
    // NaN needs its own row because each ordered comparison with it is false, so it can slip
    // through a plain clamp; it has to be stored as 0. The stored values are exact in a float,
    // which allows EXPECT_EQ.
    const struct {
        float in;
        float stored;
    } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        bar.setProgress(c.in);
        EXPECT_EQ(bar.progress(), c.stored) << c.in;
    }
    // The last row left the progress at 0.25, which fills 25 of the 100 pixels: column 10 is in
    // the filled part and column 60 is not.
    QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 2), QColor(20, 140, 210));
    EXPECT_NE(image.pixelColor(60, 2), QColor(20, 140, 210));
    bar.setProgress(1.5f);
    // Full progress has to reach the very last column.
    EXPECT_EQ(bar.grab().toImage().pixelColor(99, 2), QColor(20, 140, 210));
    bar.setProgress(std::numeric_limits<float>::quiet_NaN());
    EXPECT_NE(bar.grab().toImage().pixelColor(0, 2), QColor(20, 140, 210));
    bar.setThickness(6);
    EXPECT_EQ(bar.height(), 6);
    bar.setProgress(0.6f);
    saveScreenshot(&bar, QStringLiteral("thin_progress_bar"));
}

TEST(SwitchButton, CyclesItsIconsAndReportsTheNewIndex)
{
    ensureTestApp();
    QPixmap red(8, 8), green(8, 8), blue(8, 8);
    red.fill(Qt::red);
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    const QIcon icons[] = {QIcon(red), QIcon(green), QIcon(blue)};
    const int values[] = {10, 20, 30};
    // Starts at the last of three entries, so the first click has to wrap from 2 to 0 and the
    // second goes on to 1.
    Ple::SwitchButton button(nullptr, icons, values, 3, 2);
    QList<int> reported;
    button.setSwitchCallback([&reported](int index) { reported << index; });
    // QIcon has no comparison operator; copies of one icon share the cache key, which tells here
    // which icon is shown.
    EXPECT_EQ(button.icon().cacheKey(), icons[2].cacheKey());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.currentIndex(), 0u);
    EXPECT_EQ(button.icon().cacheKey(), icons[0].cacheKey());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(reported, QList<int>({0, 1}));
    saveScreenshot(&button, QStringLiteral("switch_button"));

    // A start index past the end is brought down to the last entry, 7 to 2 here.
    Ple::SwitchButton clamped(nullptr, icons, values, 3, 7);
    EXPECT_EQ(clamped.currentIndex(), 2u);
    // With no entries a click has nothing to switch to: the index stays 0 and the callback is not
    // run, so the list keeps the two reports of the first button.
    Ple::SwitchButton empty(nullptr, nullptr, nullptr, 0, 3);
    empty.setSwitchCallback([&reported](int index) { reported << index; });
    QTest::mouseClick(&empty, Qt::LeftButton);
    EXPECT_EQ(empty.currentIndex(), 0u);
    EXPECT_EQ(reported.size(), 2);
}

class CollapsibleGroupBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        box = std::make_unique<Ple::CollapsibleGroupBox>(nullptr);
        box->setTitle(QStringLiteral("Emission"));
        auto* layout = new QVBoxLayout(box.get());
        layout->addWidget(new QLabel(QStringLiteral("Rate"), box.get()));
        layout->addWidget(new QLabel(QStringLiteral("Burst"), box.get()));
        box->resize(220, 100);
        box->show();
        collapsed = std::make_unique<QSignalSpy>(box.get(), &Ple::CollapsibleGroupBox::collapsed);
    }
    // A point near the right end of the title band, away from the check box that a checkable box
    // has there. Its y of 4 is inside the band only while the content starts lower, which the
    // first test asserts.
    QPoint onTitle() const { return QPoint(box->width() - 20, 4); }

    std::unique_ptr<Ple::CollapsibleGroupBox> box;
    std::unique_ptr<QSignalSpy> collapsed;
};

TEST_F(CollapsibleGroupBoxTest, TwoTitleClicksWithinTheDelayFoldOnce)
{
    // The content starts where the title band ends, so this is also the height that the folded box
    // must keep. It has to be read while the box is unfolded.
    const int bandBottom = box->childrenRect().top();
    ASSERT_GT(bandBottom, 4);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    ASSERT_EQ(collapsed->count(), 2);
    EXPECT_TRUE(collapsed->at(0).at(0).toBool());
    // The signal tells the state asked for, not the present one. The box is still unfolded at the
    // second click, so both clicks ask for a fold.
    EXPECT_TRUE(collapsed->at(1).at(0).toBool());
    EXPECT_FALSE(box->isCollapsed());
    // Two clicks leave a single pending timer; a second one would fold the box and then act again.
    EXPECT_EQ(timerIntervals(box.get()).count(100), 1);

    // Someone else's timer event does not fold the box.
    QTimerEvent foreign(987654);
    QCoreApplication::sendEvent(box.get(), &foreign);
    EXPECT_FALSE(box->isCollapsed());

    EXPECT_EQ(fireTimers(box.get(), 100), 1);
    EXPECT_TRUE(box->isCollapsed());
    EXPECT_EQ(box->maximumHeight(), bandBottom);
    EXPECT_TRUE(timerIntervals(box.get()).isEmpty());
    // In a layout, as the sections of a panel are, the box shrinks to its title band.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    layout->addWidget(box.get());
    layout->addStretch();
    panel.resize(220, 120);
    panel.show();
    EXPECT_EQ(box->height(), bandBottom);
    saveScreenshot(&panel, QStringLiteral("collapsible_group_box_collapsed"));
    layout->removeWidget(box.get());
    // The layout made the panel the box's parent, and removeWidget() does not undo that. Without
    // this the panel would delete the box at the end of the test, and the fixture's unique_ptr
    // would delete it again.
    box->setParent(nullptr);

    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    EXPECT_FALSE(collapsed->last().at(0).toBool());
    fireTimers(box.get(), 100);
    EXPECT_FALSE(box->isCollapsed());
    // This is Qt's default maximum (QWIDGETSIZE_MAX), so unfolding lifts the height limit instead
    // of restoring a measured height.
    EXPECT_EQ(box->maximumHeight(), 16777215);
}

TEST_F(CollapsibleGroupBoxTest, RequestsForTheCurrentStateCancelAPendingFold)
{
    box->setCollapsed(true);
    EXPECT_TRUE(box->isTogglePending());
    // The box has not folded yet, so false is already its state; the request still matters, as it
    // drops the pending fold and its timer.
    box->setCollapsed(false);
    EXPECT_FALSE(box->isTogglePending());
    EXPECT_TRUE(timerIntervals(box.get()).isEmpty());

    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(20, box->height() - 10)); // below the band
    EXPECT_EQ(collapsed->count(), 0);
    box->setCollapsible(false);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    EXPECT_EQ(collapsed->count(), 0);
}

TEST_F(CollapsibleGroupBoxTest, CheckBoxOfACheckableBoxTogglesWithoutFolding)
{
    box->setCheckable(true);
    box->setChecked(true);
    // The place of the check box depends on the style, so the style is asked with an option
    // describing the box rather than a position being assumed.
    QStyleOptionGroupBox option;
    option.initFrom(box.get());
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect checkBox = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, box.get());
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, checkBox.center());
    EXPECT_FALSE(box->isChecked());
    // The check box lies in the title band too, so its click must be told apart from one that
    // folds.
    EXPECT_EQ(collapsed->count(), 0);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, onTitle());
    EXPECT_EQ(collapsed->count(), 1);
}

// Paints three frames side by side, each in its own colour, so that one pixel tells which frame is
// shown. The last takes the remainder: a width of 50 gives frames of 16, 16 and 18.
QImage strip(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const int frame = width / 3;
    QPainter painter(&image);
    painter.fillRect(0, 0, frame, height, Qt::darkGray);
    painter.fillRect(frame, 0, frame, height, Qt::gray);
    painter.fillRect(2 * frame, 0, width - 2 * frame, height, Qt::white);
    return image;
}

TEST(GraphicsButtonWidget, FramesComeFromTheStripAndFollowHoverAndPress)
{
    ensureTestApp();
    Ple::GraphicsButtonWidget button(nullptr, strip(48, 16));
    EXPECT_EQ(button.size(), QSize(16, 16));
    EXPECT_EQ(button.sizeHint(), QSize(16, 16));
    Ple::GraphicsButtonWidget wider(nullptr, strip(50, 16));
    // 50 / 3 is 16, and the two spare columns do not widen the button. Column 15 of the pressed
    // frame is column 47 of the strip, which is white.
    EXPECT_EQ(wider.size(), QSize(16, 16));
    EXPECT_EQ(wider.pressedImage().pixelColor(15, 0), QColor(Qt::white));

    QSignalSpy clicked(&button, &Ple::GraphicsButtonWidget::clicked);
    // Addresses are compared: currentImage() points at one of the button's own three images.
    EXPECT_EQ(button.currentImage(), &button.normalImage());
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.currentImage(), &button.hoverImage());
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(button.currentImage(), &button.pressedImage());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(clicked.count(), 1);
    // The pointer is still over the button after the release, so it goes back to hover and not to
    // normal.
    EXPECT_EQ(button.currentImage(), &button.hoverImage());

    // Dragging off the button before releasing cancels the click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(8, 8));
    // x = 40 is outside the 16 pixel wide button.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(clicked.count(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.currentImage(), &button.normalImage());
    EXPECT_EQ(button.grab().toImage().pixelColor(8, 8), QColor(Qt::darkGray));
    saveScreenshot(&button, QStringLiteral("graphics_button_widget"));
}

TEST(DoubleToolBar, LeftBarStretchesAndRightBarSitsAtTheEnd)
{
    ensureTestApp();
    Ple::DoubleToolBar bar;
    bar.leftToolBar()->addAction(QStringLiteral("Move"));
    bar.leftToolBar()->addAction(QStringLiteral("Rotate"));
    bar.rightToolBar()->addAction(QStringLiteral("Help"));
    bar.resize(400, bar.sizeHint().height());
    bar.show();
    EXPECT_EQ(bar.leftToolBar()->x(), 0);
    // QRect::right() is the last column inside, so a bar 400 wide ends at 399.
    EXPECT_EQ(bar.rightToolBar()->geometry().right(), 399);
    EXPECT_GT(bar.leftToolBar()->width(), bar.rightToolBar()->width());
    saveScreenshot(&bar, QStringLiteral("double_tool_bar"));
}

TEST(EditorWnd, HostsOneInnerEditorAtATime)
{
    ensureTestApp();
    Ple::EditorWnd window(nullptr);
    // A QPointer turns null when its widget is destroyed, which is how the test sees the time of
    // deletion.
    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    window.setInnerEditor(first);
    EXPECT_EQ(first->parentWidget(), &window);
    QPointer<QWidget> second = new QLabel(QStringLiteral("second"));
    window.setInnerEditor(second);
    EXPECT_FALSE(first.isNull()); // deleted through the event loop
    // No event loop runs in the test, so the deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window.innerEditor(), second.data());

    // The inner editor may also be destroyed from outside; the window must then return null and
    // accept a null editor.
    delete second;
    EXPECT_EQ(window.innerEditor(), nullptr);
    window.setInnerEditor(nullptr);
    EXPECT_EQ(window.innerEditor(), nullptr);
}

} // namespace
