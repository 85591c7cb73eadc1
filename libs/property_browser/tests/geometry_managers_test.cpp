/*
 * Checks the managers whose values consist of components: points, sizes and rectangles, in int and
 * floating-point form. The manager holds the whole value and mirrors it in subproperties that
 * belong to an int or double sub-manager, so the tests write on one side and read on the other.
 * Constraints, ranges and decimals are followed the same way down to the components. Where signals
 * matter, a SignalLog records them, and take() after the setup discards the earlier lines.
 */
#include "fixtures.h"

#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtpointfpropertymanager.h"
#include "property_browser/qtpointpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtrectfpropertymanager.h"
#include "property_browser/qtrectpropertymanager.h"
#include "property_browser/qtsizefpropertymanager.h"
#include "property_browser/qtsizepropertymanager.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A plain struct rather than a gtest fixture, so a loop can build a fresh one for each case. log
// is declared before manager and is therefore destroyed after it, and property needs manager to
// exist already.
struct RectFFixture {
    SignalLog log;
    QtRectFPropertyManager manager;
    QtProperty* property = manager.addProperty("R");

    RectFFixture()
    {
        // The member initializer has already added the property by now, so its insertion is not in
        // the log.
        log.watch(&manager, "M");
        log.watchSignal(&manager, &QtRectFPropertyManager::valueChanged, "M valueChanged");
        log.watchSignal(&manager, &QtRectFPropertyManager::constraintChanged, "M constraintChanged");
        log.watchSignal(&manager, &QtRectFPropertyManager::decimalsChanged, "M decimalsChanged");
    }
    // The index follows the order X, Y, Width, Height, from 0 to 3.
    QtProperty* component(int index) const { return property->subProperties().at(index); }
    QtDoublePropertyManager* sub() const { return manager.doubleSubManager(); }
};

} // namespace

TEST(QtRectFPropertyManager, NewPropertiesHaveFourComponentsAndNoConstraint)
{
    RectFFixture f;
    EXPECT_EQ(f.manager.value(f.property), QRectF(0, 0, 0, 0));
    // A null rectangle stands for having no constraint.
    EXPECT_TRUE(f.manager.constraint(f.property).isNull());
    EXPECT_EQ(f.manager.decimals(f.property), 2);
    EXPECT_EQ(f.property->valueText(), "[(0.00, 0.00), 0.00 x 0.00]");
    EXPECT_EQ(namesOf(f.property->subProperties()), QStringList({"X", "Y", "Width", "Height"}));
    // Width and height cannot go below zero even without a constraint, while X may be hugely
    // negative.
    EXPECT_EQ(f.sub()->minimum(f.component(2)), 0.0);
    EXPECT_EQ(f.sub()->minimum(f.component(3)), 0.0);
    EXPECT_LT(f.sub()->minimum(f.component(0)), -1e300);
    EXPECT_EQ(f.sub()->decimals(f.component(0)), 2);
}

TEST(QtRectFPropertyManager, AConstraintKeepsTheSizeAndMovesTheValueInside)
{
    struct Case {
        QRectF value;
        QRectF constraint;
        QRectF expected;
    };
    // First case: the value spans 80 to 110 and 40 to 60, so it moves to x = 100 - 30 = 70 and y =
    // 50 - 20 = 30 with its size kept. Second: 30 x 30 does not fit into 20 x 10, so the size is
    // cut first and the only place left is the origin. Third: the value already fits and stays.
    const Case cases[] = {
        {{80, 40, 30, 20}, {0, 0, 100, 50}, {70, 30, 30, 20}},
        {{5, 5, 30, 30}, {0, 0, 20, 10}, {0, 0, 20, 10}},
        {{10, 10, 5, 5}, {0, 0, 100, 50}, {10, 10, 5, 5}},
    };
    for (const Case& c : cases) {
        RectFFixture f;
        f.manager.setValue(f.property, c.value);
        // Drops the lines of setValue(), leaving those of setConstraint() to compare.
        f.log.take();
        f.manager.setConstraint(f.property, c.constraint);
        EXPECT_EQ(f.manager.value(f.property), c.expected);
        QStringList expected = {"M constraintChanged R " + debugText(c.constraint)};
        // The constraint is reported first, and the two value lines follow only if the value
        // really had to change.
        if (c.expected != c.value) {
            expected += {"M changed R", "M valueChanged R " + debugText(c.expected)};
        }
        EXPECT_EQ(f.log.take(), expected);
        // X may reach the right edge of the constraint, 100 in the first case, whatever the
        // current width is. Width is bounded by the full width of the constraint.
        EXPECT_EQ(f.sub()->maximum(f.component(0)), c.constraint.right());
        EXPECT_EQ(f.sub()->maximum(f.component(2)), c.constraint.width());
        EXPECT_EQ(f.sub()->value(f.component(0)), c.expected.x());
    }
}

TEST(QtRectFPropertyManager, ValuesAreClippedToTheConstraintOrRefused)
{
    RectFFixture f;
    f.manager.setConstraint(f.property, QRectF(0, 0, 100, 50));
    // Setting a value cuts it where setting a constraint would move it. The right edge 80 + 30 =
    // 110 is cut to 100 and the bottom 40 + 20 = 60 to 50, which leaves 20 x 10 at the same
    // corner.
    f.manager.setValue(f.property, QRectF(80, 40, 30, 20));
    EXPECT_EQ(f.manager.value(f.property), QRectF(80, 40, 20, 10));
    f.log.take();
    // This rectangle has no overlap with the constraint, so nothing remains after clipping; the
    // old value stays and no signal is sent.
    f.manager.setValue(f.property, QRectF(200, 200, 10, 10));
    EXPECT_EQ(f.manager.value(f.property), QRectF(80, 40, 20, 10));
    EXPECT_EQ(f.log.take(), QStringList());

    // A wider rectangle is pushed left so that its right edge stays inside.
    f.manager.setValue(f.property, QRectF(80, 40, 10, 10));
    // At x = 80 a width of 40 would end at 120, so x becomes 100 - 40 = 60. The X component has to
    // show the new position too.
    f.sub()->setValue(f.component(2), 40);
    EXPECT_EQ(f.manager.value(f.property), QRectF(60, 40, 40, 10));
    EXPECT_EQ(f.sub()->value(f.component(0)), 60.0);

    // Dropping the constraint keeps the value and opens the ranges to the largest float.
    f.log.take();
    f.manager.setConstraint(f.property, QRectF());
    EXPECT_EQ(f.log.take(), QStringList({"M constraintChanged R QRectF(0,0 0x0)"}));
    // This is narrower than the range of a new property, whose X minimum lies below -1e300.
    EXPECT_EQ(f.sub()->minimum(f.component(0)), -3.4028234663852886e38);
    EXPECT_EQ(f.sub()->maximum(f.component(3)), 3.4028234663852886e38);
}

TEST(QtRectFPropertyManager, DecimalsAreClampedAndReachTheComponents)
{
    RectFFixture f;
    // Decimals are held between 0 and 13, so 20 becomes 13 and -1 becomes 0.
    f.manager.setDecimals(f.property, 20);
    EXPECT_EQ(f.manager.decimals(f.property), 13);
    EXPECT_EQ(f.sub()->decimals(f.component(3)), 13);
    f.manager.setDecimals(f.property, -1);
    EXPECT_EQ(f.manager.decimals(f.property), 0);
    // The signals carry the clamped numbers, not the requested ones.
    EXPECT_EQ(f.log.take(), QStringList({"M decimalsChanged R 13", "M decimalsChanged R 0"}));
    // The value is 0 already, so setting it again is silent.
    f.manager.setDecimals(f.property, 0);
    EXPECT_EQ(f.log.take(), QStringList());
}

TEST(QtRectPropertyManager, IntegerRectanglesFollowTheSameRules)
{
    QtRectPropertyManager manager;
    QtProperty* property = manager.addProperty("R");
    QtIntPropertyManager* sub = manager.intSubManager();
    const QList<QtProperty*> components = property->subProperties();
    manager.setValue(property, QRect(80, 40, 30, 20));
    // The numbers of the floating-point tests give the same results here, although QRect::right()
    // is x + width - 1: columns 70 to 99 are exactly 30 wide.
    manager.setConstraint(property, QRect(0, 0, 100, 50));
    EXPECT_EQ(manager.value(property), QRect(70, 30, 30, 20));
    // The same rectangle that was moved by the constraint is now clipped, because this time it
    // arrives as a value.
    manager.setValue(property, QRect(80, 40, 30, 20));
    EXPECT_EQ(manager.value(property), QRect(80, 40, 20, 10));
    EXPECT_EQ(property->valueText(), "[(80, 40), 20 x 10]");
    manager.setConstraint(property, QRect());
    // Without a constraint the position has the whole int range, while the width still starts at
    // 0.
    EXPECT_EQ(sub->minimum(components.at(0)), std::numeric_limits<int>::min());
    EXPECT_EQ(sub->maximum(components.at(2)), std::numeric_limits<int>::max());
    EXPECT_EQ(sub->minimum(components.at(2)), 0);
}

TEST(QtSizePropertyManager, BordersAreOrderedAndAppliedPerComponent)
{
    SignalLog log;
    QtSizePropertyManager manager;
    log.watch(&manager, "M");
    log.watchSignal(&manager, &QtSizePropertyManager::valueChanged, "M valueChanged");
    log.watchSignal(&manager, &QtSizePropertyManager::rangeChanged, "M rangeChanged");
    QtProperty* property = manager.addProperty("S");
    EXPECT_EQ(manager.maximum(property), QSize(2147483647, 2147483647));
    EXPECT_EQ(namesOf(property->subProperties()), QStringList({"Width", "Height"}));

    // Width and height are ordered separately: width is already 10 to 20, while height comes as 50
    // to 5 and is swapped to 5 to 50. The value is then raised to the new minimum.
    manager.setRange(property, QSize(10, 50), QSize(20, 5));
    EXPECT_EQ(manager.minimum(property), QSize(10, 5));
    EXPECT_EQ(manager.maximum(property), QSize(20, 50));
    EXPECT_EQ(manager.value(property), QSize(10, 5));

    manager.setRange(property, QSize(0, 0), QSize(20, 40));
    manager.setValue(property, QSize(15, 10));
    log.take();
    // The minimum wins over the old maximum where they conflict. Width 30 exceeds the maximum 20
    // and pulls it up to 30, while the height maximum 40 stays. The value 15 x 10 rises to 30 x
    // 30.
    manager.setMinimum(property, QSize(30, 30));
    EXPECT_EQ(manager.maximum(property), QSize(30, 40));
    EXPECT_EQ(manager.value(property), QSize(30, 30));
    // The range is reported before the value that had to follow it.
    EXPECT_EQ(
        log.take(),
        QStringList({"M rangeChanged S QSize(30, 30) QSize(30, 40)", "M changed S", "M valueChanged S QSize(30, 30)"}));
    const QtProperty* height = property->subProperties().at(1);
    // The sub-manager must know the new bounds as well, or an editor of the component would still
    // offer the old ones.
    EXPECT_EQ(manager.intSubManager()->minimum(height), 30);
    EXPECT_EQ(manager.intSubManager()->maximum(height), 40);

    // A component edit folds back into the bounded value; the same number again emits nothing.
    manager.intSubManager()->setValue(property->subProperties().at(1), 35);
    EXPECT_EQ(manager.value(property), QSize(30, 35));
    log.take();
    manager.intSubManager()->setValue(property->subProperties().at(1), 35);
    EXPECT_EQ(log.take(), QStringList());
    EXPECT_EQ(property->valueText(), "30 x 35");
}

TEST(QtSizeFPropertyManager, ValueTextUsesTheDecimals)
{
    QtSizeFPropertyManager manager;
    QtProperty* property = manager.addProperty("S");
    EXPECT_EQ(manager.maximum(property).width(), std::numeric_limits<double>::max());
    // 2.25 needs two decimals, so with one the text has to round it, and it shows 2.3.
    manager.setValue(property, QSizeF(1.5, 2.25));
    manager.setDecimals(property, 1);
    EXPECT_EQ(property->valueText(), "1.5 x 2.3");
    EXPECT_EQ(manager.doubleSubManager()->decimals(property->subProperties().at(0)), 1);
}

TEST(QtPointManagers, ComponentsAndValuesFollowEachOther)
{
    QtPointPropertyManager points;
    QtProperty* point = points.addProperty("P");
    // Values go down to the components here; the next edit goes the other way, replaces X and
    // keeps Y at -4.
    points.setValue(point, QPoint(3, -4));
    EXPECT_EQ(points.intSubManager()->value(point->subProperties().at(1)), -4);
    points.intSubManager()->setValue(point->subProperties().at(0), 7);
    EXPECT_EQ(points.value(point), QPoint(7, -4));
    EXPECT_EQ(point->valueText(), "(7, -4)");

    QtPointFPropertyManager pointFs;
    QtProperty* pointF = pointFs.addProperty("P");
    pointFs.setValue(pointF, QPointF(1.25, 2));
    // A new property shows two decimals, hence "2.00" for a whole number.
    EXPECT_EQ(pointF->valueText(), "(1.25, 2.00)");
    pointFs.doubleSubManager()->setValue(pointF->subProperties().at(1), 3.5);
    EXPECT_EQ(pointFs.value(pointF), QPointF(1.25, 3.5));
}

TEST(GeometryManagers, AComponentDeletedFromOutsideLeavesTheValueWorking)
{
    SignalLog log;
    QtPointPropertyManager manager;
    log.watch(&manager, "M");
    QtProperty* property = manager.addProperty("P");
    // Deletes X without going through its manager, which must forget the pointer or the next
    // setValue() would write to a dead property.
    delete property->subProperties().at(0);
    log.take();
    manager.setValue(property, QPoint(5, 6));
    EXPECT_EQ(manager.value(property), QPoint(5, 6));
    // The loss of a component does not multiply the signal: one change of the value is still one
    // line.
    EXPECT_EQ(log.take(), QStringList({"M changed P"}));
    EXPECT_EQ(namesOf(property->subProperties()), QStringList({"Y"}));
    // The sub-manager's remaining components go with the parent.
    delete property;
    EXPECT_TRUE(manager.intSubManager()->properties().isEmpty());
}

TEST(GeometryManagers, ForeignPropertiesReadDefaultsAndChangeNothing)
{
    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    QtSizePropertyManager sizes;
    QtRectFPropertyManager rects;
    QtPointFPropertyManager points;
    // Each call passes a property that another manager created, so these managers hold no data for
    // it. Setters must ignore it, and getters return a default.
    sizes.setValue(foreign, QSize(1, 1));
    rects.setConstraint(foreign, QRectF(0, 0, 1, 1));
    points.setDecimals(foreign, 4);
    EXPECT_FALSE(sizes.value(foreign).isValid());
    EXPECT_TRUE(rects.constraint(foreign).isNull());
    // The default for an unknown property is 0, unlike the two decimals that a new property of
    // this manager shows.
    EXPECT_EQ(points.decimals(foreign), 0);
    EXPECT_EQ(points.value(foreign), QPointF());
    EXPECT_EQ(other.value(foreign), 0);
}

namespace {

// The six geometry managers share one component implementation: a value reaches its components
// in order, and an edit of the last component changes that component alone.
template <class Manager, class Value, class Number>
void checkComponentsInOrder(const Value& value, const QStringList& names, const QList<Number>& numbers,
                            Number lastEdit, const Value& edited)
{
    // The same checks run for six types, so the class name in a failure message tells which one
    // failed.
    const char* name = Manager::staticMetaObject.className();
    Manager manager;
    QtProperty* property = manager.addProperty("G");
    // The int managers have intSubManager() and the others doubleSubManager(). The requires test
    // selects the accessor at compile time, the other branch is discarded, and the return type of
    // the lambda follows the branch taken.
    auto* sub = [&manager] {
        if constexpr (requires { manager.intSubManager(); }) {
            return manager.intSubManager();
        } else {
            return manager.doubleSubManager();
        }
    }();
    const QList<QtProperty*> components = property->subProperties();
    EXPECT_EQ(namesOf(components), names) << name;
    manager.setValue(property, value);
    // The numbers are collected in the order of the subproperties, so swapped components fail the
    // comparison even when the whole value is right.
    QList<Number> shown;
    for (const QtProperty* component : components) {
        shown.append(sub->value(component));
    }
    EXPECT_EQ(shown, numbers) << name;
    // The last component is Y or Height; the others must come through the edit unchanged.
    sub->setValue(components.last(), lastEdit);
    EXPECT_EQ(manager.value(property), edited) << name;
}

} // namespace

TEST(GeometryManagers, ComponentsFollowTheValueInOrder)
{
    checkComponentsInOrder<QtPointPropertyManager>(QPoint(3, -4), {"X", "Y"}, QList<int>{3, -4}, 7, QPoint(3, 7));
    // The fractions used in these calls are exact in binary, so the lists can be compared for
    // equality without a tolerance.
    checkComponentsInOrder<QtPointFPropertyManager>(QPointF(1.5, -2.5), {"X", "Y"}, QList<double>{1.5, -2.5}, 0.25,
                                                    QPointF(1.5, 0.25));
    checkComponentsInOrder<QtSizePropertyManager>(QSize(30, 40), {"Width", "Height"}, QList<int>{30, 40}, 5,
                                                  QSize(30, 5));
    checkComponentsInOrder<QtSizeFPropertyManager>(QSizeF(3.5, 4.5), {"Width", "Height"}, QList<double>{3.5, 4.5},
                                                   0.5, QSizeF(3.5, 0.5));
    // Changing Height from 40 to 5 must leave the corner at (1, 2) and the width at 30.
    checkComponentsInOrder<QtRectPropertyManager>(QRect(1, 2, 30, 40), {"X", "Y", "Width", "Height"},
                                                  QList<int>{1, 2, 30, 40}, 5, QRect(1, 2, 30, 5));
    checkComponentsInOrder<QtRectFPropertyManager>(QRectF(1.5, 2.5, 30, 40), {"X", "Y", "Width", "Height"},
                                                   QList<double>{1.5, 2.5, 30, 40}, 5.0, QRectF(1.5, 2.5, 30, 5));
}
