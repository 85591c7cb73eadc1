#pragma once

#include <QCoreApplication>
#include <QIcon>
#include <QMap>
#include <QStringList>

class QCursor;

// The cursor shapes a cursor property can take, with display names and icons. A shape's value
// is its position in the table; shapes not in the table have the value -1.
class QtCursorDatabase {
    Q_DECLARE_TR_FUNCTIONS(QtCursorDatabase)

public:
    QtCursorDatabase();

    // The process-wide table, built on first use (thread-safe) and read only afterwards.
    static QtCursorDatabase* shared();

    void clear();

    QStringList cursorShapeNames() const;
    QMap<int, QIcon> cursorShapeIcons() const;
    // An empty name or icon for a shape that is not in the table.
    QString cursorToShapeName(const QCursor& cursor) const;
    QIcon cursorToShapeIcon(const QCursor& cursor) const;
    int cursorToValue(const QCursor& cursor) const;
    // The arrow for a value that is not in the table.
    QCursor valueToCursor(int value) const;

private:
    // A shape already in the table is not added again.
    void addShape(Qt::CursorShape shape, const QString& name, const QIcon& icon);

    QStringList cursorNames_;
    QMap<int, QIcon> cursorIcons_;
    QMap<int, Qt::CursorShape> valueToCursorShape_;
    QMap<Qt::CursorShape, int> cursorShapeToValue_;
};
