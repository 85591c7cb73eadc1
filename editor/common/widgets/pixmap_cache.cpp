#include "common/widgets/pixmap_cache.h"

#include <QString>

namespace Ple {

PixmapCache& PixmapCache::instance()
{
    static PixmapCache cache;
    return cache;
}

QPixmap PixmapCache::get(const char* path)
{
    QByteArray key(path);
    const auto it = pixmaps_.find(key);
    if (it != pixmaps_.end()) {
        return it->second;
    }
    // Only the program's resources: a path on disk is never opened here.
    QPixmap pixmap = key.startsWith(":/") ? QPixmap(QString::fromUtf8(key)) : QPixmap();
    pixmaps_.emplace(std::move(key), pixmap);
    return pixmap;
}

} // namespace Ple
