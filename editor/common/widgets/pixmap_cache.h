#pragma once

#include <QByteArray>
#include <QPixmap>

#include <map>

namespace Ple {

// The editor's icons by resource path, each loaded once per run. GUI thread only.
class PixmapCache {
public:
    static PixmapCache& instance();

    // The pixmap of a complete resource path (":/editor/images/..."); a path that names no
    // image, or that is not a resource path, gives a null pixmap, kept like any other.
    QPixmap get(const char* path);

private:
    PixmapCache() = default;

    std::map<QByteArray, QPixmap> pixmaps_;
};

} // namespace Ple
