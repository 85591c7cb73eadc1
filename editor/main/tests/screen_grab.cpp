// Test helper: saves the X screen as a PNG once something has been drawn on it.
// Usage: screen_grab <out.png>; exit code 0 when saved, 1 when the screen stayed blank.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    for (int attempt = 0; attempt < 500; ++attempt) {
        const QImage image = screen->grabWindow(0).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 16) {
            for (int x = 0; x < image.width(); x += 16) {
                colours.insert(image.pixel(x, y));
            }
        }
        // A drawn window shows text and frames in many colours; an empty screen shows one.
        if (colours.size() > 6) {
            return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        }
        QCoreApplication::processEvents();
    }
    return 1;
}
