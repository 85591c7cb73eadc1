#pragma once

#include <QString>

#include <vector>

class QKeySequence;

namespace Ple {

// What a notice offers to do: each link of its rich text ("Download", "Update now", "Details...")
// becomes a button of the notice, in the pop-up and in the history, where keys reach it.
struct NoticeAction {
    // The link's target, which the notice's handler is given.
    QString key;
    // The link's text, plain.
    QString label;
};

struct NoticeParts {
    // The text without its links and the breaks and separators ("|") before them.
    QString text;
    std::vector<NoticeAction> actions;
};

// The notice's links as actions, taken out of its text.
NoticeParts splitActions(const QString& richText);
// The text with each link replaced by its own text: a notice without a handler offers nothing.
QString withoutLinks(const QString& richText);

// The key that opens the notification history, where every notice's actions are buttons.
QKeySequence historyKey();
// What a screen reader says of a notice: its plain text and, when it offers actions, their
// labels with the key that reaches them.
QString spokenNotice(const NoticeParts& parts);

} // namespace Ple
