#pragma once

#include <functional>

class QWidget;

namespace QtExt {

// Whether Tab stops on the widget, by Qt's own rule: it takes the focus by Tab (only by Tab and
// click where the platform's setting has Tab reach text controls alone), hands it to no focus
// proxy, is no window, and is shown and enabled in its window.
bool isTabStop(const QWidget& widget);

// The first Tab stop after the widget (before it, going back) in the focus chain, in the widget's
// window and taken by accept where one is given; null when the chain comes round without one.
QWidget* nextTabStop(const QWidget& from, bool next, const std::function<bool(const QWidget&)>& accept = {});

} // namespace QtExt
