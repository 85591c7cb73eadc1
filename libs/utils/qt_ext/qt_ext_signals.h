#pragma once

#include <QObject>

// Connects by SIGNAL()/SLOT() texts. A connection that Qt refuses is a programming error.
inline void QT_CHECKED_CONNECT(const QObject* sender, const char* signal, const QObject* receiver, const char* method, Qt::ConnectionType type = Qt::AutoConnection)
{
    if (!QObject::connect(sender, signal, receiver, method, type)) {
        qt_assert_x(Q_FUNC_INFO, "CHECKED_CONNECT failed", __FILE__, __LINE__);
    }
}
