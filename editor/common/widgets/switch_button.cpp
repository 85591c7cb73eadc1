/*
 * Steps through a fixed list of icons, wrapping at the end, and reports each step to an optional
 * callback.
 */
#include "common/widgets/switch_button.h"

namespace Ple {

SwitchButton::SwitchButton(QWidget* parent, const QIcon* icons, const int* values, int count, unsigned initialIndex)
    : QPushButton(parent)
{
    // A negative count reserves nothing and skips the loop, leaving a button without entries.
    entries_.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        entries_.emplace_back(icons[i], values[i]);
    }
    // With 3 entries an initial index of 7 becomes 2; the empty case is split off because size() -
    // 1 would wrap.
    currentIndex_ = entries_.empty() ? 0 : std::min<unsigned>(initialIndex, static_cast<unsigned>(entries_.size() - 1));
    showCurrentIcon();
    setMouseTracking(true);
    connect(this, &QPushButton::clicked, this, &SwitchButton::onClicked);
}

SwitchButton::~SwitchButton() = default;

void SwitchButton::showCurrentIcon()
{
    if (!entries_.empty()) {
        setIcon(entries_[currentIndex_].first);
    }
}

void SwitchButton::onClicked(bool)
{
    if (entries_.empty()) {
        return;
    }
    currentIndex_ = (currentIndex_ + 1) % static_cast<unsigned>(entries_.size());
    showCurrentIcon();
    // The callback gets the index, not the entry's value, after the new icon is set.
    if (switchCallback_) {
        switchCallback_(static_cast<int>(currentIndex_));
    }
}

} // namespace Ple

#include "moc_switch_button.cpp"
