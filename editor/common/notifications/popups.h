#pragma once

#include "common/notifications/popup_listener.h"

#include <map>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace notifier {

namespace popups {
class Item;
}

// Shows each message as a pop-up over the parent widget and raises its alert. Pop-ups stack
// downwards from the parent's top edge, oldest first, and slide up to close the gaps that closed
// ones leave.
class Popups : public Listener {
    Q_OBJECT

public:
    struct LevelStyle {
        QString styleSheet;
        // Lifetime in milliseconds; the default timeout when empty.
        std::optional<int> timeout;
        // What screen readers call its pop-ups ("Error").
        QString name;
    };

    // The parent widget owns the pop-ups object; it may be null (then nothing is placed).
    explicit Popups(QWidget* parent);

    void setLevelStyle(int level, QString styleSheet, std::optional<int> timeout, QString name = {});
    // The level's style, or the default style when the level has none.
    LevelStyle levelStyle(int level) const;
    // The lifetime of the next pop-up only.
    void setNextTimeout(int ms);
    void setDefaultTimeout(int ms);

    void notify(int level, const QString& text, QObject* context, std::function<void(QString)> onLinkActivated) override;
    void notify(int level, const QString& text) override;

    // The shown pop-ups, oldest first.
    const std::vector<popups::Item*>& items() const { return items_; }

    // One restacking step: every pop-up not locked moves at most 15 px toward its place.
    void restackPopups();
    // Restacks at once and then every 15 ms until nothing moves.
    void startRestacking();

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The newest pop-up starts to fade out.
    void notificationClosing();

private:
    int defaultTimeout_ = 4000;
    bool hasNextTimeout_ = false;
    int nextTimeout_ = 0;
    LevelStyle defaultStyle_;
    QWidget* parent_;
    std::map<int, LevelStyle> levelStyles_;
    std::vector<popups::Item*> items_;
    QTimer* restackTimer_;
};

} // namespace notifier
