/*
 * Stores one flag per property and turns it into the text and the icon that a view shows. A record
 * appears in initializeProperty and goes in uninitializeProperty; without one, the readers fall
 * back to false, an empty text or an empty icon. Both icons are painted once per manager, when its
 * private data is built, and shared by its properties.
 */
#include "property_browser/qtboolpropertymanager.h"

#include "property_browser/valueupdaterules.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// The style's check-box indicator, centred vertically in a pixmap at least as high as it is wide.
QIcon paintCheckBoxIcon(bool checked)
{
    QStyleOptionButton option;
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    QStyle* style = QApplication::style();
    const int indicatorWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, &option);
    const int indicatorHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, &option);
    option.rect = QRect(0, 0, indicatorWidth, indicatorHeight);

    // Never lower than wide: an indicator 16 wide and 12 high gets a pixmap of 16 by 16.
    const int pixmapHeight = qMax(indicatorHeight, indicatorWidth);
    QPixmap pixmap(indicatorWidth, pixmapHeight);
    pixmap.fill(Qt::transparent);
    {
        // In that example the indicator moves down by (16 - 12) / 2 = 2 pixels; an odd difference
        // is rounded down.
        const int offset = pixmapHeight > indicatorHeight ? (pixmapHeight - indicatorHeight) / 2 : 0;
        // The inner block ends the painting before the pixmap goes into the icon.
        QPainter painter(&pixmap);
        painter.translate(0, offset);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    return QIcon(pixmap);
}

const QString& trueText()
{
    // Translated at the first call and then kept, so a translator installed later does not change
    // it.
    static const QString text = QtBoolPropertyManager::tr("True");
    return text;
}

const QString& falseText()
{
    static const QString text = QtBoolPropertyManager::tr("False");
    return text;
}

} // namespace

class QtBoolPropertyManagerPrivate {
public:
    struct Data {
        bool value = false;
    };

    QMap<const QtProperty*, Data> values;
    // Painted with the style in force at construction; a later change of style does not repaint
    // them.
    const QIcon checkedIcon = paintCheckBoxIcon(true);
    const QIcon uncheckedIcon = paintCheckBoxIcon(false);
};

using Data = QtBoolPropertyManagerPrivate::Data;

QtBoolPropertyManager::QtBoolPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtBoolPropertyManagerPrivate>())
{
}

QtBoolPropertyManager::~QtBoolPropertyManager()
{
    // Has to happen here, while the map exists and uninitializeProperty still resolves to this
    // class; the base destructor then finds an empty set.
    clear();
}

bool QtBoolPropertyManager::value(const QtProperty* property) const
{
    return QtValueUpdate::recordField(d_->values, property, &Data::value, false);
}

QString QtBoolPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    // An unknown property gets no text, although value() reports false for it.
    if (it == d_->values.cend()) {
        return QString();
    }
    return it->value ? trueText() : falseText();
}

QIcon QtBoolPropertyManager::valueIcon(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    if (it == d_->values.cend()) {
        return QIcon();
    }
    return it->value ? d_->checkedIcon : d_->uncheckedIcon;
}

void QtBoolPropertyManager::setValue(QtProperty* property, bool val)
{
    QtValueUpdate::updateSimpleValue(this, d_->values, property, val, &QtBoolPropertyManager::valueChanged);
}

void QtBoolPropertyManager::initializeProperty(QtProperty* property)
{
    // Written straight into the map, so the starting value false is not announced through
    // valueChanged.
    d_->values[property] = Data();
}

void QtBoolPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtboolpropertymanager.cpp"
