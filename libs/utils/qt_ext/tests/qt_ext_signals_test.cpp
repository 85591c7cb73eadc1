/*
 * Checks that QT_CHECKED_CONNECT makes a valid string-based connection and ends the process when
 * Qt refuses one.
 */
#include "qt_ext/qt_ext_signals.h"

#include <QTimer>

#include <gtest/gtest.h>

TEST(CheckedConnect, ConnectsExistingSignalsAndSlots)
{
    QTimer sender;
    QTimer receiver;
    receiver.setInterval(5);
    QT_CHECKED_CONNECT(&sender, SIGNAL(objectNameChanged(QString)), &receiver, SLOT(stop()), Qt::DirectConnection);
    receiver.start();
    // The direct connection runs stop() inside this call, so no event loop is needed.
    sender.setObjectName("changed");
    EXPECT_FALSE(receiver.isActive());
}

TEST(CheckedConnectDeathTest, RefusedConnectionEndsTheProgram)
{
    // This style runs the test program afresh for each death check instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto connectMissing = [] {
        QTimer sender;
        QTimer receiver;
        QT_CHECKED_CONNECT(&sender, SIGNAL(noSuchSignal()), &receiver, SLOT(stop()), Qt::AutoConnection);
    };
    EXPECT_DEATH(connectMissing(), "QT_CHECKED_CONNECT.*CHECKED_CONNECT failed.*qt_ext_signals");
    const auto connectIncompatible = [] {
        QTimer sender;
        QTimer receiver;
        // Refused because timeout() carries no argument for start(int).
        QT_CHECKED_CONNECT(&sender, SIGNAL(timeout()), &receiver, SLOT(start(int)), Qt::AutoConnection);
    };
    EXPECT_DEATH(connectIncompatible(), "CHECKED_CONNECT failed");
}
