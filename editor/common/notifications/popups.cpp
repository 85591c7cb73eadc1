/*
 * Turns each message into a popups::Item placed under the last one and keeps the stack closed up.
 * notify() picks the style and lifetime, and the item's signals drive the rest: readyToClose
 * starts the fade-out, finished drops the item from items_, and finished and lockedChanged restart
 * the restacking, as a resize of the parent does. items_ keeps the order of arrival, which
 * placement and the closing signal depend on.
 */
#include "common/notifications/popups.h"

#include "common/notifications/popup_item.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace notifier {

namespace {

constexpr int RestackStepPx = 15;
constexpr int RestackIntervalMs = 15;

} // namespace

Popups::Popups(QWidget* parent)
    : Listener(parent)
    , parent_(parent)
{
    if (parent_) {
        parent_->installEventFilter(this);
    }
    defaultTimeout_ = 4000;
    defaultStyle_ = {
        QStringLiteral("QLabel { border-radius: 2px; padding: 5; background-color: #FFFFFF; color: #000000; }"),
        std::nullopt, tr("Notification")};
    restackTimer_ = new QTimer(this);
    connect(restackTimer_, &QTimer::timeout, this, &Popups::restackPopups);
}

void Popups::setLevelStyle(int level, QString styleSheet, std::optional<int> timeout, QString name)
{
    levelStyles_[level] = LevelStyle{std::move(styleSheet), timeout,
                                     name.isEmpty() ? defaultStyle_.name : std::move(name)};
}

Popups::LevelStyle Popups::levelStyle(int level) const
{
    const auto it = levelStyles_.find(level);
    return it != levelStyles_.end() ? it->second : defaultStyle_;
}

void Popups::setNextTimeout(int ms)
{
    nextTimeout_ = ms;
    hasNextTimeout_ = true;
}

void Popups::setDefaultTimeout(int ms)
{
    defaultTimeout_ = ms;
}

void Popups::notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated)
{
    const LevelStyle style = levelStyle(level);
    int lifetime = defaultTimeout_;
    // A one-shot lifetime wins over the level's, which wins over the default; it is spent here, so
    // the following message gets none of it.
    if (hasNextTimeout_) {
        lifetime = nextTimeout_;
        hasNextTimeout_ = false;
    } else if (style.timeout) {
        lifetime = *style.timeout;
    }

    auto* item = new popups::Item(parent_, style.styleSheet, text, lifetime, context, std::move(onLinkActivated),
                                  style.name);
    const int y = items_.empty() ? 0 : items_.back()->y() + items_.back()->height();
    item->placePopup(y);
    item->showAndTell();

    connect(item, &popups::Item::readyToClose, this, [this, item] {
        item->startClosing();
        if (!items_.empty() && items_.back() == item) {
            Q_EMIT notificationClosing();
        }
    });
    connect(item, &popups::Item::finished, this, [this, item] {
        const auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end()) {
            return;
        }
        // The item is still emitting its signal, so its deletion waits for the event loop; it
        // leaves items_ before the restacking walks them.
        item->deleteLater();
        items_.erase(it);
        startRestacking();
    });
    connect(item, &popups::Item::lockedChanged, this, &Popups::startRestacking);

    items_.push_back(item);
}

void Popups::notify(int level, const QString& text)
{
    notify(level, text, nullptr, {});
}

void Popups::restackPopups()
{
    int target = 0;
    bool moved = false;
    // Placing a pop-up may lock or unlock it (the pointer), which restarts restacking: walk a copy.
    const std::vector<popups::Item*> items = items_;
    for (popups::Item* item : items) {
        const int y = item->y();
        if (item->isLocked() || y == target) {
            // A pop-up that stays is placed again too, as the parent's width may have changed; the
            // next target counts from where it really is.
            item->placePopup(y);
            target = y + item->height();
            continue;
        }
        int next = target;
        // From y 40 to target 0 the steps are 25, 10 and 0: the last is shorter than 15 px and
        // lands exactly.
        if (std::abs(y - target) >= RestackStepPx) {
            next = y < target ? y + RestackStepPx : y - RestackStepPx;
        }
        item->placePopup(next);
        target = next + item->height();
        moved = true;
    }
    if (items_.empty() || !moved) {
        restackTimer_->stop();
    }
}

void Popups::startRestacking()
{
    restackTimer_->start(RestackIntervalMs);
    restackPopups();
}

bool Popups::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent_ && event->type() == QEvent::Resize) {
        startRestacking();
    }
    // The resize is only watched, so the parent still handles it.
    return false;
}

} // namespace notifier

#include "moc_popups.cpp"
