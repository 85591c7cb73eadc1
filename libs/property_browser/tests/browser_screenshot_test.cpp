/*
 * Builds a browser with one or more properties of each manager under test, grabs it as a picture
 * and saves it. GridBrowser turns every inserted item into a grid row, with an editor where a
 * factory supplies one and with icon and text otherwise. The test first ties managers to
 * factories, then fills four groups and adds each to the browser when it is complete, because a
 * row asks for its editor at the moment it is inserted. The look is left to a person; the test
 * itself checks only that the file was saved and that the picture is tall enough.
 */
#include "test_app.h"

#include "property_browser/qtabstractpropertybrowser.h"
#include "property_browser/qtboolpropertymanager.h"
#include "property_browser/qtbrowseritem.h"
#include "property_browser/qtcharpropertymanager.h"
#include "property_browser/qtchareditorfactory.h"
#include "property_browser/qtcheckboxfactory.h"
#include "property_browser/qtcoloreditorfactory.h"
#include "property_browser/qtcolorpropertymanager.h"
#include "property_browser/qtcursoreditorfactory.h"
#include "property_browser/qtcursorpropertymanager.h"
#include "property_browser/qtdateeditfactory.h"
#include "property_browser/qtdatepropertymanager.h"
#include "property_browser/qtdatetimeeditfactory.h"
#include "property_browser/qtdatetimepropertymanager.h"
#include "property_browser/qtdoublepropertymanager.h"
#include "property_browser/qtdoublespinboxfactory.h"
#include "property_browser/qtenumeditorfactory.h"
#include "property_browser/qtenumpropertymanager.h"
#include "property_browser/qtflagpropertymanager.h"
#include "property_browser/qtfonteditorfactory.h"
#include "property_browser/qtfontpropertymanager.h"
#include "property_browser/qtgrouppropertymanager.h"
#include "property_browser/qtintpropertymanager.h"
#include "property_browser/qtkeysequenceeditorfactory.h"
#include "property_browser/qtkeysequencepropertymanager.h"
#include "property_browser/qtlineeditfactory.h"
#include "property_browser/qtlocalepropertymanager.h"
#include "property_browser/qtpointfpropertymanager.h"
#include "property_browser/qtpointpropertymanager.h"
#include "property_browser/qtproperty.h"
#include "property_browser/qtrectfpropertymanager.h"
#include "property_browser/qtrectpropertymanager.h"
#include "property_browser/qtscrollbarfactory.h"
#include "property_browser/qtsizefpropertymanager.h"
#include "property_browser/qtsizepolicypropertymanager.h"
#include "property_browser/qtsizepropertymanager.h"
#include "property_browser/qtsliderfactory.h"
#include "property_browser/qtspinboxfactory.h"
#include "property_browser/qtstringpropertymanager.h"
#include "property_browser/qttimeeditfactory.h"
#include "property_browser/qttimepropertymanager.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// A plain view for looking at the framework: one row per item, the name indented by depth, then
// the factory's editor or, without one, the value icon and text.
class GridBrowser : public QtAbstractPropertyBrowser {
public:
    GridBrowser() { layout_->setVerticalSpacing(2); }

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem*) override
    {
        // Counts the ancestors: a group at the top has depth 0, a property in it 1 and a component
        // of that property 2, which indents its name by 8 spaces.
        int depth = 0;
        for (const QtBrowserItem* parent = item->parent(); parent; parent = parent->parent()) {
            ++depth;
        }
        // Read once before anything is added, since adding the name makes the grid one row longer
        // and the editor or value must land beside it. Rows follow the order of insertion; the
        // second parameter is not used.
        const int row = layout_->rowCount();
        auto* name = new QLabel(QString(depth * 4, QChar(' ')) + item->property()->propertyName(), this);
        layout_->addWidget(name, row, 0);
        // The factory keeps an editor up to date by itself, so such a row needs no entry in
        // valueTexts_.
        if (QWidget* editor = createEditor(item->property(), this)) {
            layout_->addWidget(editor, row, 1);
            return;
        }
        auto* value = new QWidget(this);
        auto* valueLayout = new QHBoxLayout(value);
        valueLayout->setContentsMargins(4, 0, 0, 0);
        auto* icon = new QLabel(value);
        icon->setPixmap(item->property()->valueIcon().pixmap(16, 16));
        auto* text = new QLabel(item->property()->valueText(), value);
        valueLayout->addWidget(icon);
        valueLayout->addWidget(text, 1);
        // Remembered so that itemChanged can find the label again; only rows without an editor get
        // here.
        valueTexts_.insert(item, text);
        layout_->addWidget(value, row, 1);
    }
    // Leaves no key for an item that is gone. The labels of the row are children of the browser
    // and stay in the grid.
    void itemRemoved(QtBrowserItem* item) override { valueTexts_.remove(item); }
    void itemChanged(QtBrowserItem* item) override
    {
        // Null for a row with an editor, which is skipped. Only the text is renewed; the icon
        // stays as it was when the row was built.
        if (QLabel* text = valueTexts_.value(item)) {
            text->setText(item->property()->valueText());
        }
    }

private:
    // Created with the browser as parent, which installs it as the browser's layout and gives the
    // browser ownership. Member initializers run before the constructor body, so the spacing can
    // be set there.
    QGridLayout* layout_ = new QGridLayout(this);
    QMap<QtBrowserItem*, QLabel*> valueTexts_;
};

} // namespace

// Writes every_manager.png beside the test program for a person to look at.
TEST(BrowserScreenshot, EveryManagerWithItsEditor)
{
    // Qt allows widgets only once an application object exists, so this precedes the browser.
    ensureTestApp();
    // Declared first and so destroyed last, after all managers and factories. An editor deleted by
    // its factory leaves the browser's children, so the browser does not delete it a second time.
    GridBrowser browser;
    QtGroupPropertyManager groups;
    QtIntPropertyManager ints;
    QtDoublePropertyManager doubles;
    QtStringPropertyManager strings;
    QtBoolPropertyManager bools;
    QtCharPropertyManager chars;
    QtKeySequencePropertyManager keys;
    QtEnumPropertyManager enums;
    QtDatePropertyManager dates;
    QtTimePropertyManager times;
    QtDateTimePropertyManager dateTimes;
    QtPointPropertyManager points;
    QtPointFPropertyManager pointFs;
    QtSizePropertyManager sizes;
    QtSizeFPropertyManager sizeFs;
    QtRectPropertyManager rects;
    QtRectFPropertyManager rectFs;
    QtFlagPropertyManager flags;
    QtSizePolicyPropertyManager policies;
    QtLocalePropertyManager locales;
    QtFontPropertyManager fonts;
    QtColorPropertyManager colors;
    QtCursorPropertyManager cursors;

    QtSpinBoxFactory spinBoxes;
    QtSliderFactory sliders;
    QtScrollBarFactory scrollBars;
    QtDoubleSpinBoxFactory doubleSpinBoxes;
    QtLineEditFactory lineEdits;
    QtCheckBoxFactory checkBoxes;
    QtCharEditorFactory charEdits;
    QtKeySequenceEditorFactory keyEdits;
    QtEnumEditorFactory comboBoxes;
    QtDateEditFactory dateEdits;
    QtTimeEditFactory timeEdits;
    QtDateTimeEditFactory dateTimeEdits;
    QtColorEditorFactory colorEdits;
    QtFontEditorFactory fontEdits;
    QtCursorEditorFactory cursorEdits;
    // Factories are assigned per manager, so showing ints with a slider and with a scroll bar as
    // well as a spin box takes two more int managers.
    QtIntPropertyManager sliderInts;
    QtIntPropertyManager scrollInts;

    browser.setFactoryForManager(&ints, &spinBoxes);
    browser.setFactoryForManager(&sliderInts, &sliders);
    browser.setFactoryForManager(&scrollInts, &scrollBars);
    browser.setFactoryForManager(&doubles, &doubleSpinBoxes);
    browser.setFactoryForManager(&strings, &lineEdits);
    browser.setFactoryForManager(&bools, &checkBoxes);
    browser.setFactoryForManager(&chars, &charEdits);
    browser.setFactoryForManager(&keys, &keyEdits);
    browser.setFactoryForManager(&enums, &comboBoxes);
    browser.setFactoryForManager(&dates, &dateEdits);
    browser.setFactoryForManager(&times, &timeEdits);
    browser.setFactoryForManager(&dateTimes, &dateTimeEdits);
    browser.setFactoryForManager(&colors, &colorEdits);
    browser.setFactoryForManager(&fonts, &fontEdits);
    browser.setFactoryForManager(&cursors, &cursorEdits);
    // The components of the compound managers are edited with the factories of their sub-managers.
    for (QtIntPropertyManager* sub : {sizes.intSubManager(), rects.intSubManager(), policies.intSubManager(),
                                      colors.intSubManager(), points.intSubManager(), fonts.intSubManager()}) {
        // The same spin box factory thus serves ints and six sub-managers.
        browser.setFactoryForManager(sub, &spinBoxes);
    }
    for (QtDoublePropertyManager* sub :
         {pointFs.doubleSubManager(), sizeFs.doubleSubManager(), rectFs.doubleSubManager()}) {
        browser.setFactoryForManager(sub, &doubleSpinBoxes);
    }
    for (QtEnumPropertyManager* sub : {policies.enumSubManager(), locales.enumSubManager(), fonts.enumSubManager()}) {
        browser.setFactoryForManager(sub, &comboBoxes);
    }
    // Flags are edited as one check box for each flag, through the bool sub-manager.
    browser.setFactoryForManager(flags.boolSubManager(), &checkBoxes);
    // Fonts appear in all three kinds of sub-manager, int, enum and bool, and also have an editor
    // of their own for the whole font.
    browser.setFactoryForManager(fonts.boolSubManager(), &checkBoxes);

    QtProperty* numbers = groups.addProperty("Numbers and text");
    QtProperty* p = ints.addProperty("Spin box");
    ints.setValue(p, 42);
    numbers->addSubProperty(p);
    p = sliderInts.addProperty("Slider");
    // The range comes before the value, so that 30 is set with the borders 0 and 100 already in
    // place.
    sliderInts.setRange(p, 0, 100);
    sliderInts.setValue(p, 30);
    numbers->addSubProperty(p);
    p = scrollInts.addProperty("Scroll bar");
    scrollInts.setRange(p, 0, 100);
    scrollInts.setValue(p, 70);
    numbers->addSubProperty(p);
    p = doubles.addProperty("Double");
    doubles.setValue(p, 3.14159);
    numbers->addSubProperty(p);
    p = strings.addProperty("Text");
    strings.setValue(p, "Sparks");
    numbers->addSubProperty(p);
    p = bools.addProperty("Bool");
    bools.setValue(p, true);
    numbers->addSubProperty(p);
    p = chars.addProperty("Char");
    chars.setValue(p, QChar('Q'));
    numbers->addSubProperty(p);
    p = keys.addProperty("Key sequence");
    keys.setValue(p, QKeySequence("Ctrl+Shift+E"));
    numbers->addSubProperty(p);
    p = enums.addProperty("Enum");
    // The names must be there first, because the value is an index into them: 1 stands for "Alpha
    // blend".
    enums.setEnumNames(p, {"Additive", "Alpha blend", "Multiply"});
    enums.setValue(p, 1);
    numbers->addSubProperty(p);
    // Added only now, with all sub-properties and values in place, so that itemInserted builds the
    // rows from the final names and values.
    browser.addProperty(numbers);

    QtProperty* calendar = groups.addProperty("Date and time");
    p = dates.addProperty("Date");
    dates.setValue(p, QDate(2024, 5, 17));
    calendar->addSubProperty(p);
    p = times.addProperty("Time");
    // A new time property reads the current time; a fixed one keeps the picture the same from run
    // to run.
    times.setValue(p, QTime(13, 45, 10));
    calendar->addSubProperty(p);
    p = dateTimes.addProperty("Date-time");
    dateTimes.setValue(p, QDateTime(QDate(2024, 5, 17), QTime(13, 45, 10)));
    calendar->addSubProperty(p);
    browser.addProperty(calendar);

    QtProperty* geometry = groups.addProperty("Geometry");
    p = points.addProperty("Point");
    points.setValue(p, QPoint(12, -7));
    geometry->addSubProperty(p);
    p = pointFs.addProperty("PointF");
    pointFs.setValue(p, QPointF(0.5, 2.25));
    geometry->addSubProperty(p);
    p = sizes.addProperty("Size");
    sizes.setValue(p, QSize(640, 480));
    geometry->addSubProperty(p);
    p = sizeFs.addProperty("SizeF");
    sizeFs.setValue(p, QSizeF(1.5, 0.75));
    geometry->addSubProperty(p);
    p = rects.addProperty("Rect");
    rects.setValue(p, QRect(10, 20, 300, 200));
    geometry->addSubProperty(p);
    p = rectFs.addProperty("RectF");
    // The constraint is set before the value. The rectangle below runs from 0.25 to 0.75 on both
    // axes and so fits inside the unit square.
    rectFs.setConstraint(p, QRectF(0, 0, 1, 1));
    rectFs.setValue(p, QRectF(0.25, 0.25, 0.5, 0.5));
    geometry->addSubProperty(p);
    browser.addProperty(geometry);

    QtProperty* rich = groups.addProperty("Rich values");
    p = flags.addProperty("Flags");
    flags.setFlagNames(p, {"Left", "Right", "Top"});
    // Each name stands for one bit in the order given: 5 is 1 + 4, which sets Left and Top and
    // leaves Right, worth 2, unset.
    flags.setValue(p, 5);
    rich->addSubProperty(p);
    // No value is set, so the row shows what a new property starts with; the font below is treated
    // the same way.
    p = policies.addProperty("Size policy");
    rich->addSubProperty(p);
    p = locales.addProperty("Locale");
    locales.setValue(p, QLocale(QLocale::German, QLocale::Austria));
    rich->addSubProperty(p);
    p = fonts.addProperty("Font");
    rich->addSubProperty(p);
    p = colors.addProperty("Colour");
    // The last number is the alpha: 160 of 255 makes the colour about 63 percent opaque, so the
    // picture also covers a translucent value.
    colors.setValue(p, QColor(255, 128, 0, 160));
    rich->addSubProperty(p);
    p = cursors.addProperty("Cursor");
    cursors.setValue(p, QCursor(Qt::PointingHandCursor));
    rich->addSubProperty(p);
    browser.addProperty(rich);

    // The size hint is asked for after the last group is added, so the height takes in every row;
    // the width is fixed.
    browser.resize(560, browser.sizeHint().height());
    // grab() renders the widget with its children into a pixmap, so the window need not be shown.
    const QPixmap shot = browser.grab();
    const QString path = QDir(QStringLiteral(PROPERTY_BROWSER_SCREENSHOT_DIR)).filePath("every_manager.png");
    // A failed save ends the test here, before the height is looked at.
    ASSERT_TRUE(QtTestFiles::savePicture(shot, path));
    // The 4 groups and their 24 properties alone make 28 rows, before any component rows, so a
    // much lower picture would mean that rows are missing.
    EXPECT_GT(shot.height(), 600);
}
