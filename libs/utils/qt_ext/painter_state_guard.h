#pragma once

#include <QPainter>

namespace QtExt {

// Saves the painter's state for the scope and restores it however the scope ends.
class PainterStateGuard {
public:
    explicit PainterStateGuard(QPainter* painter)
        : painter_(painter)
    {
        painter_->save();
    }
    ~PainterStateGuard() { painter_->restore(); }

    PainterStateGuard(const PainterStateGuard&) = delete;
    PainterStateGuard& operator=(const PainterStateGuard&) = delete;

private:
    QPainter* painter_;
};

} // namespace QtExt
