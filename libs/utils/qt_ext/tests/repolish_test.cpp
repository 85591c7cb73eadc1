/*
 * Checks that changing a dynamic property through setPropertyIfChanged repolishes a widget and its
 * descendants, either at once or when an open batch is flushed. A style installed on the whole
 * application counts polish calls per widget, and the tests read those counts after each change.
 * The last test looks at the outcome instead: the colour a style sheet's property selector gives.
 */
#include "qt_ext/repolish.h"

#include "test_app.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the polish calls each widget receives.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle()
        : QProxyStyle(QStyleFactory::create("Fusion"))
    {
    }
    void polish(QWidget* widget) override
    {
        ++polished[widget];
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;

    // Keys are only compared, so an entry may outlive its widget. Reading with value() adds no
    // entry, so size() stays the number of distinct widgets polished.
    QMap<const QWidget*, int> polished;
};

class Repolish : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApp();
        style = new CountingStyle;
        QApplication::setStyle(style); // the application owns it
        root = std::make_unique<QWidget>();
        child = new QLabel("child", root.get());
        grandChild = new QLabel("grand child", child);
        other = std::make_unique<QLabel>("other");
        // Drops anything counted during setup, so each test starts from zero.
        style->polished.clear();
    }
    void TearDown() override
    {
        // The open batch is not part of the fixture, so one left open would make the next test
        // queue its changes. Flushing here runs while the fixture's widgets still exist.
        if (QtExt::isRepolishBatchOpen()) {
            QtExt::flushRepolishQueue();
        }
    }

    CountingStyle* style = nullptr;
    std::unique_ptr<QWidget> root;
    QLabel* child = nullptr;
    QLabel* grandChild = nullptr;
    std::unique_ptr<QLabel> other;
};

} // namespace

TEST_F(Repolish, OnlyChangesRepolish)
{
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "selected", true));
    EXPECT_EQ(root->property("selected"), QVariant(true));
    EXPECT_EQ(style->polished.value(root.get()), 1);
    EXPECT_EQ(style->polished.value(child), 1);
    EXPECT_EQ(style->polished.value(grandChild), 1);
    EXPECT_EQ(style->polished.value(other.get()), 0);

    style->polished.clear();
    EXPECT_FALSE(QtExt::setPropertyIfChanged(root.get(), "selected", true));
    EXPECT_TRUE(style->polished.isEmpty());
    // The property was never set here, and an invalid QVariant differs from false, so this counts
    // as a change.
    EXPECT_TRUE(QtExt::setPropertyIfChanged(grandChild, "selected", false));
    EXPECT_EQ(style->polished.value(grandChild), 1);
    // One entry means the change did not spread up to the parents.
    EXPECT_EQ(style->polished.size(), 1);
}

TEST_F(Repolish, BatchRepolishesEachWidgetOnceAtFlush)
{
    QtExt::beginRepolishBatch();
    EXPECT_TRUE(QtExt::isRepolishBatchOpen());
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "loaded", 1));
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "loaded", 2));
    EXPECT_TRUE(QtExt::setPropertyIfChanged(root.get(), "editing", true));
    EXPECT_TRUE(QtExt::setPropertyIfChanged(child, "activated", true));
    // Destroyed while its change is still queued; the flush must cope with that.
    auto* doomed = new QLabel("doomed");
    EXPECT_TRUE(QtExt::setPropertyIfChanged(doomed, "selected", true));
    delete doomed;
    EXPECT_TRUE(style->polished.isEmpty());

    QtExt::flushRepolishQueue();
    EXPECT_FALSE(QtExt::isRepolishBatchOpen());
    // Three changes of its own, yet one polish.
    EXPECT_EQ(style->polished.value(root.get()), 1);
    // Queued itself and also below root, still polished once.
    EXPECT_EQ(style->polished.value(child), 1);
    EXPECT_EQ(style->polished.value(grandChild), 1);
    EXPECT_EQ(style->polished.size(), 3);

    // The queue was emptied: a second flush does nothing.
    style->polished.clear();
    QtExt::flushRepolishQueue();
    EXPECT_TRUE(style->polished.isEmpty());
}

TEST_F(Repolish, StyleSheetSelectorsFollowTheProperty)
{
    QLabel label("text");
    label.setStyleSheet(R"(QLabel { color: #000000; } QLabel[selected="true"] { color: #ff0000; })");
    // The label is never shown, so the style sheet has to be applied explicitly before its palette
    // is read.
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
    QtExt::setPropertyIfChanged(&label, "selected", true);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QtExt::setPropertyIfChanged(&label, "selected", false);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
}
