#pragma once

#include <QObject>
#include <QSizePolicy>

// Carries the size policy enumerator in a meta-object property, where the enumeration lists
// read it; never instantiated.
class QtMetaEnumWrapper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSizePolicy::Policy policy READ policy)

public:
    QSizePolicy::Policy policy() const { return QSizePolicy::Ignored; }

private:
    explicit QtMetaEnumWrapper(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
};
