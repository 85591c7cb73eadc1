/*
 * Checks the date, time and date-time managers: how they bound values, which signals a change
 * produces and how values turn into text. The signal tests attach a log to the managers and
 * compare entries in the order they arrive, emptying the log before each step of interest. The
 * last test changes the default locale of the whole process and puts it back through a scope
 * object.
 */
#include "fixtures.h"

#include "property_browser/qtdatepropertymanager.h"
#include "property_browser/qtdatetimepropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtpropertybrowserutils.h"
#include "property_browser/qttimepropertymanager.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct DateFixture {
    // The log is declared before the manager it watches, so it is destroyed after it. The property
    // is added before the constructor body connects the log, so its creation leaves no entry.
    SignalLog log;
    QtDatePropertyManager manager;
    QtProperty* property = manager.addProperty("A");

    DateFixture()
    {
        log.watch(&manager, "M");
        log.watchSignal(&manager, &QtDatePropertyManager::valueChanged, "M valueChanged");
        log.watchSignal(&manager, &QtDatePropertyManager::rangeChanged, "M rangeChanged");
    }
};

// Restores the default locale on the way out.
struct DefaultLocale {
    // Initialised before the constructor body runs, so the default-constructed QLocale still
    // captures the old default.
    QLocale saved;
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

} // namespace

TEST(QtDatePropertyManager, NewPropertiesReadTodayWithinTheWidestRange)
{
    DateFixture f;
    EXPECT_EQ(f.manager.value(f.property), QDate::currentDate());
    EXPECT_EQ(f.manager.minimum(f.property), QDate(1752, 9, 14));
    EXPECT_EQ(f.manager.maximum(f.property), QDate(9999, 12, 31));

    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    EXPECT_TRUE(f.manager.value(foreign).isNull());
    EXPECT_TRUE(f.manager.minimum(foreign).isNull());
    EXPECT_TRUE(f.manager.maximum(foreign).isNull());
    EXPECT_TRUE(f.manager.value(nullptr).isNull());
}

TEST(QtDatePropertyManager, ValuesAreBoundedAndBordersMoveTheValue)
{
    DateFixture f;
    f.manager.setRange(f.property, QDate(2000, 1, 1), QDate(2000, 12, 31));
    f.manager.setValue(f.property, QDate(2000, 6, 1));
    f.log.take();

    // 1990 is below the range and is raised to 2000-01-01, which differs from 1 June and is
    // announced. 1980 is raised to the same day, so nothing changes and nothing is sent.
    f.manager.setValue(f.property, QDate(1990, 1, 1));
    EXPECT_EQ(f.log.take(), QStringList({"M changed A", "M valueChanged A QDate(2000-01-01)"}));
    f.manager.setValue(f.property, QDate(1980, 1, 1));
    EXPECT_EQ(f.log.take(), QStringList());

    f.manager.setValue(f.property, QDate(2000, 6, 1));
    f.log.take();
    // The value of 1 June lies beyond the new maximum and is pulled down to 1 March. The range is
    // announced first, then the value, so a listener has the new borders before the new value.
    f.manager.setMaximum(f.property, QDate(2000, 3, 1));
    EXPECT_EQ(f.log.take(),
              QStringList({"M rangeChanged A QDate(2000-01-01) QDate(2000-03-01)", "M changed A",
                           "M valueChanged A QDate(2000-03-01)"}));
    f.manager.setMaximum(f.property, QDate(2000, 3, 1));
    EXPECT_EQ(f.log.take(), QStringList());

    // A reversed range is put in order; the value follows into it.
    f.manager.setRange(f.property, QDate(2001, 12, 31), QDate(2001, 1, 1));
    // The old value, 2000-03-01, lies before the new range and moves up to its first day.
    EXPECT_EQ(f.log.take(),
              QStringList({"M rangeChanged A QDate(2001-01-01) QDate(2001-12-31)", "M changed A",
                           "M valueChanged A QDate(2001-01-01)"}));

    // A minimum beyond the maximum collapses the range to one day.
    f.manager.setMinimum(f.property, QDate(2002, 5, 5));
    EXPECT_EQ(f.manager.maximum(f.property), QDate(2002, 5, 5));
    EXPECT_EQ(f.manager.value(f.property), QDate(2002, 5, 5));
}

TEST(QtTimeAndDateTimePropertyManagers, OnlyChangesAreAnnounced)
{
    SignalLog log;
    QtTimePropertyManager times;
    QtDateTimePropertyManager dateTimes;
    log.watch(&times, "T");
    log.watchSignal(&times, &QtTimePropertyManager::valueChanged, "T valueChanged");
    log.watch(&dateTimes, "D");
    log.watchSignal(&dateTimes, &QtDateTimePropertyManager::valueChanged, "D valueChanged");
    QtProperty* time = times.addProperty("T1");
    QtProperty* dateTime = dateTimes.addProperty("D1");
    EXPECT_TRUE(times.value(time).isValid());
    EXPECT_TRUE(dateTimes.value(dateTime).isValid());
    log.take();

    // Each setter runs twice with one value; the second call must add nothing, so the expected
    // list holds a single pair of entries per manager.
    times.setValue(time, QTime(10, 20, 30));
    times.setValue(time, QTime(10, 20, 30));
    const QDateTime moment(QDate(2020, 2, 29), QTime(23, 59, 0));
    dateTimes.setValue(dateTime, moment);
    dateTimes.setValue(dateTime, moment);
    EXPECT_EQ(log.take(),
              QStringList({"T changed T1", "T valueChanged T1 QTime(10:20:30.000)", "D changed D1",
                           "D valueChanged D1 " + debugText(moment)}));

    // An invalid time or date-time is shown as empty text.
    times.setValue(time, QTime());
    EXPECT_EQ(time->valueText(), QString());
    dateTimes.setValue(dateTime, QDateTime());
    EXPECT_EQ(dateTime->valueText(), QString());
}

TEST(QtDateTimeManagers, TextsKeepTheFormatOfTheLocaleAtConstruction)
{
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const QString dateFormat = QtPropertyBrowserUtils::dateFormat();
    const QString timeFormat = QtPropertyBrowserUtils::timeFormat();
    EXPECT_EQ(dateFormat, QLocale().dateFormat(QLocale::ShortFormat));
    EXPECT_EQ(timeFormat, QLocale().timeFormat(QLocale::LongFormat));
    EXPECT_EQ(QtPropertyBrowserUtils::dateTimeFormat(), dateFormat + " " + timeFormat);

    // The managers are built while German is the default. Switching to US English afterwards must
    // not change the texts, so the expected ones are formatted with the strings read at the start.
    QtDatePropertyManager dates;
    QtTimePropertyManager times;
    QtDateTimePropertyManager dateTimes;
    QtProperty* date = dates.addProperty("D");
    QtProperty* time = times.addProperty("T");
    QtProperty* dateTime = dateTimes.addProperty("DT");
    dates.setValue(date, QDate(2021, 3, 4));
    times.setValue(time, QTime(5, 6, 7));
    dateTimes.setValue(dateTime, QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(date->valueText(), QDate(2021, 3, 4).toString(dateFormat));
    EXPECT_EQ(time->valueText(), QTime(5, 6, 7).toString(timeFormat));
    EXPECT_EQ(dateTime->valueText(),
              QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)).toString(dateFormat + " " + timeFormat));

    QtIntPropertyManager other;
    QtProperty* foreign = other.addProperty("F");
    EXPECT_EQ(dates.value(foreign), QDate());
    EXPECT_EQ(times.value(foreign), QTime());
    EXPECT_EQ(dateTimes.value(foreign), QDateTime());
}
