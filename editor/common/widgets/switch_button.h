#pragma once

#include <QIcon>
#include <QPushButton>

#include <functional>
#include <utility>
#include <vector>

namespace Ple {

// A push button that cycles through its icons, one step per click.
class SwitchButton : public QPushButton {
    Q_OBJECT

public:
    // count icons with their values; the initial index is clamped to the entries.
    SwitchButton(QWidget* parent, const QIcon* icons, const int* values, int count, unsigned initialIndex);
    ~SwitchButton() override;

    // Called with the new index after each click.
    void setSwitchCallback(std::function<void(int)> callback) { switchCallback_ = std::move(callback); }
    unsigned currentIndex() const { return currentIndex_; }

public Q_SLOTS:
    // Steps to the next entry; a button without entries ignores clicks.
    void onClicked(bool checked);

private:
    void showCurrentIcon();

    std::vector<std::pair<QIcon, int>> entries_;
    unsigned currentIndex_ = 0;
    std::function<void(int)> switchCallback_;
};

} // namespace Ple
