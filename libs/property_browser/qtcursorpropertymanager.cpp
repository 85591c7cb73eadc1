/*
 * Stores one cursor per property and takes its display name and icon from the shared cursor table.
 * A write stores the cursor first and then announces it, so listeners that read the value back get
 * the new one. Shapes outside the table can be held but have no text or icon.
 */
#include "property_browser/qtcursorpropertymanager.h"

#include "property_browser/qtcursordatabase.h"

#include <QIcon>
#include <QMap>

class QtCursorPropertyManagerPrivate {
public:
    QMap<const QtProperty*, QCursor> values;
};

QtCursorPropertyManager::QtCursorPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent)
    , d_(std::make_unique<QtCursorPropertyManagerPrivate>())
{
}

QtCursorPropertyManager::~QtCursorPropertyManager()
{
    // Runs while d_ and this class's uninitializeProperty are still available.
    clear();
}

QCursor QtCursorPropertyManager::value(const QtProperty* property) const
{
    return d_->values.value(property, QCursor());
}

QString QtCursorPropertyManager::valueText(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QString() : QtCursorDatabase::shared()->cursorToShapeName(*it);
}

QIcon QtCursorPropertyManager::valueIcon(const QtProperty* property) const
{
    const auto it = d_->values.constFind(property);
    return it == d_->values.cend() ? QIcon() : QtCursorDatabase::shared()->cursorToShapeIcon(*it);
}

void QtCursorPropertyManager::setValue(QtProperty* property, const QCursor& val)
{
    const auto it = d_->values.find(property);
    // Equal shapes count as no change, so cross to cross is dropped. Two bitmap cursors share one
    // shape whatever their images, so they pass.
    if (it == d_->values.end() || (it->shape() == val.shape() && val.shape() != Qt::BitmapCursor)) {
        return;
    }
    *it = val;
    Q_EMIT propertyChanged(property);
    Q_EMIT valueChanged(property, val);
}

void QtCursorPropertyManager::initializeProperty(QtProperty* property)
{
    d_->values[property] = QCursor();
}

void QtCursorPropertyManager::uninitializeProperty(QtProperty* property)
{
    d_->values.remove(property);
}

#include "moc_qtcursorpropertymanager.cpp"
