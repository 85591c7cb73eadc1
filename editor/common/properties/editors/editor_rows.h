#pragma once

#include <QString>

#include <limits>
#include <utility>
#include <vector>

class QtProperty;

namespace Ple {

class PropertyBrowserObject;

// The largest finite float: the bound of a number row without limits.
inline constexpr float MaxFloat = std::numeric_limits<float>::max();
// The decimals of the number rows over model values.
inline constexpr int Decimals = 6;

// The limits of a number row; a vector row gives them to each component.
struct Range {
    float minimum = -MaxFloat;
    float maximum = MaxFloat;
};
inline constexpr Range FromZero{0.0f, MaxFloat};

// Whether a number row offers the switch between a value of its own and an input connector.
enum class LinkIcon : bool { Without, With };

// A description or notice of the object editors, translated in their shared context.
QString objectEditorText(const char* text);

// The description of a row, shown as its tool tip: a text of the object editors, translated in
// their shared context, or a text translated already; none when empty. Implicit, so that a row
// call takes the text itself.
class RowDescription {
public:
    RowDescription() = default;
    RowDescription(const char* text)
        : text_(objectEditorText(text))
    {
    }
    RowDescription(QString text)
        : text_(std::move(text))
    {
    }

    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }

private:
    QString text_;
};

// Deletes the rows (each with what it holds) and empties the list.
void deleteRows(PropertyBrowserObject& object, std::vector<QtProperty*>& rows);

} // namespace Ple
