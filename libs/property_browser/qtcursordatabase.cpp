/*
 * Builds a table of cursor shapes and converts between a shape, its position, its name and its
 * icon. Each new shape takes the next free position, and the name list and the three maps are
 * filled together; the lookups depend on that agreement. Cursor properties use the table for text
 * and icons, and their editors use the positions as enum values.
 */
#include "property_browser/qtcursordatabase.h"

#include <QCursor>

// The icons live in this static library's resources, which must be registered by hand (outside
// any namespace).
static void initResources()
{
    Q_INIT_RESOURCE(property_browser);
}

namespace {

QIcon shapeIcon(const char* file)
{
    return QIcon(QStringLiteral(":/property_browser/images/") + QLatin1String(file));
}

} // namespace

QtCursorDatabase::QtCursorDatabase()
{
    // The icon paths below point into these resources, so registration comes first.
    initResources();
    // The order of these calls fixes the values, which are not Qt's own enum numbers:
    // SizeFDiagCursor is the eighth entry and gets 7, while Qt numbers it 8. The names are
    // translated once, when the table is built.
    addShape(Qt::ArrowCursor, tr("Arrow"), shapeIcon("cursor-arrow.png"));
    addShape(Qt::UpArrowCursor, tr("Up Arrow"), shapeIcon("cursor-uparrow.png"));
    addShape(Qt::CrossCursor, tr("Cross"), shapeIcon("cursor-cross.png"));
    addShape(Qt::WaitCursor, tr("Wait"), shapeIcon("cursor-wait.png"));
    addShape(Qt::IBeamCursor, tr("IBeam"), shapeIcon("cursor-ibeam.png"));
    addShape(Qt::SizeVerCursor, tr("Size Vertical"), shapeIcon("cursor-sizev.png"));
    addShape(Qt::SizeHorCursor, tr("Size Horizontal"), shapeIcon("cursor-sizeh.png"));
    addShape(Qt::SizeFDiagCursor, tr("Size Backslash"), shapeIcon("cursor-sizef.png"));
    addShape(Qt::SizeBDiagCursor, tr("Size Slash"), shapeIcon("cursor-sizeb.png"));
    addShape(Qt::SizeAllCursor, tr("Size All"), shapeIcon("cursor-sizeall.png"));
    addShape(Qt::BlankCursor, tr("Blank"), QIcon());
    addShape(Qt::SplitVCursor, tr("Split Vertical"), shapeIcon("cursor-vsplit.png"));
    addShape(Qt::SplitHCursor, tr("Split Horizontal"), shapeIcon("cursor-hsplit.png"));
    addShape(Qt::PointingHandCursor, tr("Pointing Hand"), shapeIcon("cursor-hand.png"));
    addShape(Qt::ForbiddenCursor, tr("Forbidden"), shapeIcon("cursor-forbidden.png"));
    addShape(Qt::OpenHandCursor, tr("Open Hand"), shapeIcon("cursor-openhand.png"));
    addShape(Qt::ClosedHandCursor, tr("Closed Hand"), shapeIcon("cursor-closedhand.png"));
    addShape(Qt::WhatsThisCursor, tr("What's This"), shapeIcon("cursor-whatsthis.png"));
    addShape(Qt::BusyCursor, tr("Busy"), shapeIcon("cursor-busy.png"));
}

QtCursorDatabase* QtCursorDatabase::shared()
{
    static QtCursorDatabase database;
    return &database;
}

void QtCursorDatabase::clear()
{
    // All four go together, since addShape derives the next value from the length of cursorNames_.
    cursorNames_.clear();
    cursorIcons_.clear();
    valueToCursorShape_.clear();
    cursorShapeToValue_.clear();
}

void QtCursorDatabase::addShape(Qt::CursorShape shape, const QString& name, const QIcon& icon)
{
    if (cursorShapeToValue_.contains(shape)) {
        return;
    }
    const int value = cursorNames_.size();
    cursorNames_.append(name);
    cursorIcons_.insert(value, icon);
    valueToCursorShape_.insert(value, shape);
    cursorShapeToValue_.insert(shape, value);
}

QStringList QtCursorDatabase::cursorShapeNames() const
{
    return cursorNames_;
}

QMap<int, QIcon> QtCursorDatabase::cursorShapeIcons() const
{
    return cursorIcons_;
}

QString QtCursorDatabase::cursorToShapeName(const QCursor& cursor) const
{
    const int value = cursorToValue(cursor);
    // A shape outside the table, such as a bitmap cursor, gives -1, which is no index into the
    // list.
    return value == -1 ? QString() : cursorNames_.at(value);
}

QIcon QtCursorDatabase::cursorToShapeIcon(const QCursor& cursor) const
{
    // No test for -1 is needed: it is never a key, so the map returns an empty icon.
    return cursorIcons_.value(cursorToValue(cursor));
}

int QtCursorDatabase::cursorToValue(const QCursor& cursor) const
{
    return cursorShapeToValue_.value(cursor.shape(), -1);
}

QCursor QtCursorDatabase::valueToCursor(int value) const
{
    const auto it = valueToCursorShape_.constFind(value);
    return it == valueToCursorShape_.cend() ? QCursor() : QCursor(*it);
}
