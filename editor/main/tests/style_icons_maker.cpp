// Draws the marks of the style sheet's check boxes and radio buttons into PNG files; the box, its
// border and its fill come from the style sheet. Run by hand after a change of the marks:
//   style_icons_maker editor/main/resources/icons
// Each mark is written at 1x and, as <name>@2x.png, at 2x.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

// The inner sides of the indicators in the style sheet (their outer sides less the border): 13
// pixels for a check box, 14 for a radio button.
constexpr int CheckSide = 11;
constexpr int RadioSide = 12;
// The marks on the checked fill, and dimmed on the disabled one.
const QColor MarkColour(0xFF, 0xFF, 0xFF);
const QColor DisabledMarkColour(0xB4, 0xBC, 0xC3);

using Draw = std::function<void(QPainter& painter, const QColor& colour)>;

void tick(QPainter& painter, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(2.0, 5.8);
    path.lineTo(4.6, 8.4);
    path.lineTo(9.2, 2.8);
    painter.setPen(QPen(colour, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void dash(QPainter& painter, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(2.0, 4.5, 7.0, 2.0), 0.8, 0.8);
}

void dot(QPainter& painter, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(RadioSide / 2.0, RadioSide / 2.0), 2.8, 2.8);
}

bool write(const QString& folder, const QString& name, int side, const Draw& draw, const QColor& colour)
{
    for (const int scale : {1, 2}) {
        QImage image(side * scale, side * scale, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            draw(painter, colour);
        }
        const QString file = folder + "/" + name + (scale == 1 ? QString() : QStringLiteral("@2x")) + ".png";
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: style_icons_maker <folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    struct Mark {
        const char* name;
        int side;
        Draw draw;
    };
    const Mark marks[] = {{"checkbox_checked", CheckSide, tick},
                          {"checkbox_indeterminate", CheckSide, dash},
                          {"radio_checked", RadioSide, dot}};
    for (const Mark& mark : marks) {
        if (!write(folder, mark.name, mark.side, mark.draw, MarkColour)
            || !write(folder, QString(mark.name) + "_disabled", mark.side, mark.draw, DisabledMarkColour)) {
            return 1;
        }
    }
    return 0;
}
