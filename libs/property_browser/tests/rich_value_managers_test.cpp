/*
 * Tests the property managers for flags, size policies, locales, fonts, colours and cursors,
 * together with the enum lists some of them draw on. Most tests write a value through the manager
 * and read it back from the sub-properties, then write a sub-property through its sub-manager and
 * read the combined value. Sub-properties are addressed by position, so their order is part of
 * what is tested. Where announcements matter, a SignalLog collects them as text, and taking the
 * log empties it, so each comparison covers what happened since the previous take.
 */
#include "fixtures.h"
#include "test_app.h"

#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtcolorpropertymanager.h"
#include "property_browser/qtcursorpropertymanager.h"
#include "property_browser/qtenumlistprovider.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtflagpropertymanager.h"
#include "property_browser/qtfontpropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtlocalepropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtsizepolicypropertymanager.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>

#include <gtest/gtest.h>

namespace {

// The index must exist, because QList::at does no growing or defaulting. Tests that rely on a
// fixed layout assert the number of sub-properties first.
QtProperty* child(const QtProperty* property, int index)
{
    return property->subProperties().at(index);
}

} // namespace

TEST(QtFlagPropertyManager, MasksFollowTheFlagsAndTheNames)
{
    ensureTestApp();
    SignalLog log;
    QtFlagPropertyManager manager;
    log.watch(&manager, "M");
    log.watchSignal(&manager, &QtFlagPropertyManager::valueChanged, "M valueChanged");
    log.watchSignal(&manager, &QtFlagPropertyManager::flagNamesChanged, "M flagNamesChanged");
    QtProperty* property = manager.addProperty("F");
    // Without names the value starts at -1, which differs from 0, so setting 0 below is a real
    // change and gets announced.
    EXPECT_EQ(manager.value(property), -1);
    EXPECT_TRUE(property->subProperties().isEmpty());
    EXPECT_EQ(property->valueText(), QString());
    // Drops whatever adding the property logged, so the next comparison starts from an empty log.
    log.take();

    // Without names only 0 fits.
    manager.setValue(property, 1);
    EXPECT_EQ(log.take(), QStringList());
    manager.setValue(property, 0);
    EXPECT_EQ(log.take(), QStringList({"M changed F", "M valueChanged F 0"}));

    manager.setFlagNames(property, {"Left", "Right", "Top"});
    // Only the last three entries are compared, which leaves open what is logged while the
    // sub-properties are built. The value is announced again although it was already 0, so
    // listeners hear of it after every change of names.
    const QStringList afterNames = log.take();
    EXPECT_EQ(afterNames.mid(afterNames.size() - 3),
              QStringList({"M flagNamesChanged F QList(Left, Right, Top)", "M changed F", "M valueChanged F 0"}));
    ASSERT_EQ(property->subProperties().size(), 3);
    QtBoolPropertyManager* flags = manager.boolSubManager();

    // 5 is 1 + 4, bits 0 and 2, so the first and third flags are on and the text joins their
    // names.
    manager.setValue(property, 5);
    EXPECT_TRUE(flags->value(child(property, 0)));
    EXPECT_FALSE(flags->value(child(property, 1)));
    EXPECT_TRUE(flags->value(child(property, 2)));
    EXPECT_EQ(property->valueText(), "Left|Top");
    // Three names allow the mask 1 + 2 + 4 = 7. 8 is the bit above it and -2 has all the high bits
    // set, so both are refused as a whole and 5 stays, rather than being cut down to the bits that
    // fit.
    manager.setValue(property, 8);
    manager.setValue(property, -2);
    EXPECT_EQ(manager.value(property), 5);

    // Each flag changes its own bit of the value: 5 with bit 1 set is 7, and 7 with bit 0 cleared
    // is 6.
    flags->setValue(child(property, 1), true);
    EXPECT_EQ(manager.value(property), 7);
    flags->setValue(child(property, 0), false);
    EXPECT_EQ(manager.value(property), 6);

    // A flag deleted from outside keeps the positions of the others.
    delete child(property, 1);
    // Index 1 now reaches the flag for Top, since Right's sub-property is gone. The text still
    // lists Right, so it follows the names and the value and not the sub-properties that remain.
    manager.setValue(property, 7);
    EXPECT_EQ(manager.value(property), 7);
    EXPECT_TRUE(flags->value(child(property, 0)));
    EXPECT_TRUE(flags->value(child(property, 1)));
    EXPECT_EQ(property->valueText(), "Left|Right|Top");
}

TEST(QtFlagPropertyManager, NamesBeyondTheMaskCannotBeSet)
{
    ensureTestApp();
    QtFlagPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    QStringList names;
    // Gives 33 names, indices 0 to 32, one more than an int has bits.
    for (int i = 0; i < 33; ++i) {
        names.append(QString::number(i));
    }
    manager.setFlagNames(property, names);
    // The largest int has bits 0 to 30 set, all of them covered by names, so it is accepted.
    manager.setValue(property, std::numeric_limits<int>::max());
    EXPECT_EQ(manager.value(property), std::numeric_limits<int>::max());
    // Index 32 has no bit in an int. The sub-property has to fall back to false, or it would show
    // a flag that the value cannot hold.
    manager.boolSubManager()->setValue(child(property, 32), true);
    EXPECT_FALSE(manager.boolSubManager()->value(child(property, 32)));
    EXPECT_EQ(manager.value(property), std::numeric_limits<int>::max());
}

TEST(QtSizePolicyPropertyManager, ComponentsAndTextFollowThePolicy)
{
    QtSizePolicyPropertyManager manager;
    QtProperty* property = manager.addProperty("P");
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    // The name is looked up through the policy's index, so the test does not depend on where the
    // list puts Fixed.
    const QString fixed = lists.policyNames().at(lists.policyIndex(QSizePolicy::Fixed));
    EXPECT_EQ(fixed, "Fixed");
    // Both %1 take the same argument, giving "[Fixed, Fixed, 0, 0]". The order is horizontal
    // policy, vertical policy, horizontal stretch, vertical stretch, and the sub-properties 0 to 3
    // follow it.
    EXPECT_EQ(property->valueText(), QString("[%1, %1, 0, 0]").arg(fixed));
    ASSERT_EQ(property->subProperties().size(), 4);

    // A stretch factor in QSizePolicy ends at 255, so 300 is held to 255 before it reaches the
    // policy.
    manager.intSubManager()->setValue(child(property, 2), 300);
    EXPECT_EQ(manager.value(property).horizontalStretch(), 255);
    manager.enumSubManager()->setValue(child(property, 1), lists.policyIndex(QSizePolicy::Expanding));
    EXPECT_EQ(manager.value(property).verticalPolicy(), QSizePolicy::Expanding);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setVerticalStretch(3);
    // Writing a whole policy replaces every component. The new policy never had a horizontal
    // stretch set, so the 255 from above returns to 0 and the text ends in "0, 3".
    manager.setValue(property, policy);
    EXPECT_EQ(manager.enumSubManager()->value(child(property, 0)), lists.policyIndex(QSizePolicy::Preferred));
    EXPECT_EQ(manager.intSubManager()->value(child(property, 3)), 3);
    EXPECT_EQ(property->valueText(), "[Preferred, Minimum, 0, 3]");
}

TEST(QtLocalePropertyManager, LanguageChoicesReplaceTheCountries)
{
    QtLocalePropertyManager manager;
    QtProperty* property = manager.addProperty("L");
    QtEnumPropertyManager* enums = manager.enumSubManager();
    const QtEnumListProvider& lists = QtEnumListProvider::instance();

    manager.setValue(property, QLocale(QLocale::German, QLocale::Austria));
    // The pair holds the index of the language and the index of the country within that language's
    // own list. An unknown pair gives -1, and the asserts stop the test there, before the indices
    // are used for lookups.
    const auto [german, austria] = lists.localeIndices(QLocale::German, QLocale::Austria);
    ASSERT_GE(german, 0);
    ASSERT_GE(austria, 0);
    EXPECT_EQ(enums->value(child(property, 0)), german);
    EXPECT_EQ(enums->value(child(property, 1)), austria);
    EXPECT_EQ(property->valueText(), "German, Austria");
    EXPECT_EQ(lists.localeAt(german, austria), std::make_pair(QLocale::German, QLocale::Austria));

    // Choosing French keeps the country where French is spoken there, else takes French's own.
    const int french = lists.localeIndices(QLocale::French, QLocale::France).first;
    enums->setValue(child(property, 0), french);
    // The country is read back from the value instead of being written out here, since it depends
    // on Qt's locale data whether Austria is kept. What must hold in either case is that the
    // country list is the French one and that the selected index matches the value's territory in
    // it.
    const QLocale chosen = manager.value(property);
    EXPECT_EQ(chosen.language(), QLocale::French);
    EXPECT_EQ(enums->enumNames(child(property, 1)), lists.countryNames(QLocale::French));
    EXPECT_EQ(enums->value(child(property, 1)), lists.localeIndices(QLocale::French, chosen.territory()).second);

    // Country indices are valid for one language only, so Belgium is looked up under French and an
    // index from the German list would not do.
    const int belgium = lists.localeIndices(QLocale::French, QLocale::Belgium).second;
    enums->setValue(child(property, 1), belgium);
    EXPECT_EQ(manager.value(property), QLocale(QLocale::French, QLocale::Belgium));

    // An index or a locale outside the lists has a defined answer: the C locale in one direction
    // and -1 for both indices in the other.
    EXPECT_EQ(lists.localeAt(-1, 0), std::make_pair(QLocale::C, QLocale::AnyCountry));
    EXPECT_EQ(lists.localeIndices(QLocale::AnyLanguage, QLocale::AnyCountry), std::make_pair(-1, -1));
}

TEST(QtEnumListProvider, LanguagesAreSortedByNameAndStayWithinTheLastLanguage)
{
    const QtEnumListProvider& lists = QtEnumListProvider::instance();
    const QStringList languages = lists.languageNames();
    // Makes sure there is something to check, because the loops below would pass on an empty list.
    ASSERT_GT(languages.size(), 100);
    for (int i = 1; i < languages.size(); ++i) {
        EXPECT_LE(languages.at(i - 1), languages.at(i));
    }
    // Reads the first country of every language, which needs a country list with at least one
    // entry, as the second check confirms.
    for (int i = 0; i < languages.size(); ++i) {
        EXPECT_LE(int(lists.localeAt(i, 0).first), int(QLocale::LastLanguage));
        EXPECT_FALSE(lists.countryNames(lists.localeAt(i, 0).first).isEmpty());
    }
}

TEST(QtFontPropertyManager, ComponentsFollowTheFontAndFoldBack)
{
    ensureTestApp();
    QtFontPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    ASSERT_EQ(property->subProperties().size(), 7);
    // Starts from the property's own font, so only the attributes changed here differ from it.
    QFont font = manager.value(property);
    font.setPointSize(17);
    font.setWeight(QFont::DemiBold);
    font.setUnderline(true);
    manager.setValue(property, font);
    EXPECT_EQ(manager.intSubManager()->value(child(property, 1)), 17);
    // DemiBold is lighter than Bold, yet the bold component is on: QFont counts every weight above
    // Medium as bold.
    EXPECT_TRUE(manager.boolSubManager()->value(child(property, 2)));
    EXPECT_TRUE(manager.boolSubManager()->value(child(property, 4)));

    manager.boolSubManager()->setValue(child(property, 3), true);
    EXPECT_EQ(manager.value(property).style(), QFont::StyleItalic);
    // Switching bold off sets the weight to Normal, and no trace of the earlier DemiBold is kept.
    manager.boolSubManager()->setValue(child(property, 2), false);
    EXPECT_EQ(manager.value(property).weight(), QFont::Normal);
    EXPECT_EQ(property->valueText(), QString("[%1, 17]").arg(manager.value(property).family()));
    EXPECT_FALSE(property->valueIcon().isNull());
}

TEST(QtFontPropertyManager, APixelSizedFontKeepsItsSizeWhileItsComponentShowsOne)
{
    ensureTestApp();
    QtFontPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    QFont font = manager.value(property);
    font.setPixelSize(12);
    manager.setValue(property, font);
    // A font sized in pixels reports a point size of -1, and the size component shows 1 in its
    // place. That 1 must not be folded back into the font, or the pixel size of 12 would be lost.
    EXPECT_EQ(manager.intSubManager()->value(child(property, 1)), 1);
    EXPECT_EQ(manager.value(property).pixelSize(), 12);
    EXPECT_EQ(manager.value(property), font);
}

TEST(QtFontPropertyManager, DatabaseChangesOfOneTurnCauseOneRefresh)
{
    ensureTestApp();
    const QStringList families = QFontDatabase::families();
    // The test picks the second family, so it cannot run with fewer than two.
    if (families.size() < 2) {
        GTEST_SKIP() << "needs two font families";
    }
    SignalLog log;
    QtFontPropertyManager manager;
    QtProperty* property = manager.addProperty("F");
    QFont font = manager.value(property);
    font.setFamily(families.at(1));
    manager.setValue(property, font);
    // Watching starts after the font is set, so the log holds nothing but later changes to a list
    // of names.
    log.watchSignal(manager.enumSubManager(), &QtEnumPropertyManager::enumNamesChanged, "E enumNamesChanged");

    // A family that is still available stays.
    Q_EMIT qGuiApp->fontDatabaseChanged();
    // The refresh is deferred to the event loop, so the events have to run before its result can
    // be checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.value(property).family(), families.at(1));

    // A Family component with another list is given the database's list again, once.
    manager.enumSubManager()->setEnumNames(child(property, 0), {"Gone"});
    // Removes the entry that setting the list by hand has just caused, which would otherwise be
    // counted as a refresh.
    log.take();
    Q_EMIT qGuiApp->fontDatabaseChanged();
    Q_EMIT qGuiApp->fontDatabaseChanged();
    // Nothing may happen during the two signals themselves. Once events are processed, both
    // together lead to one new list.
    EXPECT_EQ(log.take(), QStringList());
    QCoreApplication::processEvents();
    EXPECT_EQ(log.take().size(), 1);
    EXPECT_EQ(manager.enumSubManager()->enumNames(child(property, 0)), families);
}

TEST(QtColorPropertyManager, ChannelsAreComponentsWithinAByte)
{
    SignalLog log;
    QtColorPropertyManager manager;
    log.watch(&manager, "M");
    log.watchSignal(&manager, &QtColorPropertyManager::valueChanged, "M valueChanged");
    QtProperty* property = manager.addProperty("C");
    manager.setValue(property, QColor(10, 20, 30));
    log.take();
    // Only the alpha differs from the colour set before, and that is enough for a change. The two
    // entries are the changed and valueChanged signals, and the text adds the alpha in brackets.
    manager.setValue(property, QColor(10, 20, 30, 128));
    EXPECT_EQ(manager.intSubManager()->value(child(property, 3)), 128);
    EXPECT_EQ(log.take().size(), 2);
    EXPECT_EQ(property->valueText(), "[10, 20, 30] (128)");

    // The red component is limited to 255, so 400 arrives as 255 while green, blue and alpha keep
    // their values.
    manager.intSubManager()->setValue(child(property, 0), 400);
    EXPECT_EQ(manager.value(property), QColor(255, 20, 30, 128));
    EXPECT_EQ(manager.intSubManager()->maximum(child(property, 2)), 255);
}

TEST(QtCursorPropertyManager, BitmapCursorsAlwaysCountAsChanges)
{
    ensureTestApp();
    SignalLog log;
    QtCursorPropertyManager manager;
    log.watch(&manager, "M");
    QtProperty* property = manager.addProperty("C");
    EXPECT_EQ(property->valueText(), "Arrow");
    log.take();

    manager.setValue(property, QCursor(Qt::WaitCursor));
    // Repeats the shape just set, which is no change, so the log has one entry for the two calls.
    manager.setValue(property, QCursor(Qt::WaitCursor));
    EXPECT_EQ(log.take(), QStringList({"M changed C"}));
    EXPECT_EQ(property->valueText(), "Wait");

    QBitmap bitmap(16, 16);
    // A new QBitmap has undefined pixels until it is cleared.
    bitmap.clear();
    const QCursor bitmapCursor(bitmap, bitmap);
    manager.setValue(property, bitmapCursor);
    // Even the same cursor object is announced a second time, unlike the repeated Wait cursor
    // above. A bitmap cursor also has no name or icon to show, so the text is empty and the icon
    // null.
    manager.setValue(property, bitmapCursor);
    EXPECT_EQ(log.take(), QStringList({"M changed C", "M changed C"}));
    EXPECT_EQ(property->valueText(), QString());
    EXPECT_TRUE(property->valueIcon().isNull());
}
