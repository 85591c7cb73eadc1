#pragma once

#include <QWidget>

class QToolBar;

namespace Ple {

// One row with two tool bars: a stretching one on the left and one at the right end.
class DoubleToolBar : public QWidget {
public:
    DoubleToolBar();

    QToolBar* leftToolBar() const { return leftToolBar_; }
    QToolBar* rightToolBar() const { return rightToolBar_; }

private:
    QToolBar* leftToolBar_;
    QToolBar* rightToolBar_;
};

} // namespace Ple
