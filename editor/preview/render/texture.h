#pragma once

#include "utils/io/file_io.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <QMetaObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QImage;
class QOpenGLContext;
class QOpenGLTexture;
class QSurface;

namespace QtExt {
class OffscreenContext;
}

namespace Ple::Preview {

// One GL texture of the preview, shared through std::shared_ptr: an image file, or the frames of
// an image sequence. Uploads happen in the preview's offscreen context, which shares its objects
// with the view and is left current. A missing or unreadable file, or anything but a regular
// file, shows a red and white checkerboard until the file loads. Once the offscreen context is
// destroyed the texture is gone and every operation does nothing.
class Texture {
public:
    static constexpr int PlaceholderSize = 64;
    static constexpr int PlaceholderCell = 16;

    // Told the file and the reason when it cannot be shown (missing, not a regular file, not a
    // picture, or a picture too large), once per version of the file; a missing file is a version
    // of its own.
    using RefusalHandler = std::function<void(const boost::filesystem::path& path, const QString& reason)>;

    // A texture of the image file, loaded at once.
    Texture(boost::filesystem::path path, QtExt::OffscreenContext* context, RefusalHandler onRefused = {});
    // A texture for sequence frames; the checkerboard until the first frame.
    explicit Texture(QtExt::OffscreenContext* context);
    ~Texture();

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Loads the file again when it changed since the last load: its last-write time (to the
    // nanosecond) or its size differ. A file that cannot be opened shows the checkerboard and is
    // tried again at the next call; a picture too large for the preview, or one that fails to
    // decode, is not read again until it changes. Each is told to the refusal handler once per
    // version of the file. Whether the texture shows another picture now.
    bool reload();
    // Shows the checkerboard (nothing to do when it already does).
    void setPlaceholder();
    // Shows a sequence frame, written into the present storage when its size is the last
    // frame's. Shown as it is, not flipped.
    void setImage(const QImage& image);
    // Binds the texture to the unit, which stays the active one.
    void bind(unsigned unit);

    const boost::filesystem::path& path() const { return path_; }
    bool isPlaceholder() const { return placeholder_; }
    // The size of the last frame of setImage; invalid after a file load.
    QSize frameSize() const { return frameSize_; }
    // The GL texture name; 0 once the offscreen context is gone.
    unsigned textureId() const;

    // The checkerboard: 16-pixel cells, opaque red at the top left, white at half opacity beside.
    static QImage checkerImage();

private:
    // Tells the handler why the file's version is not shown, unless that version was told.
    void tell(const boost::optional<utils::FileStamp>& version, const QString& reason);
    // Replaces the storage with the image: one level, linear filters.
    void upload(const QImage& image);
    // Deletes the GL texture in a context that shares it, restoring the context current before.
    void dropGlTexture();

    QtExt::OffscreenContext* context_;
    QOpenGLContext* glContext_;
    QSurface* surface_;
    QMetaObject::Connection destroyedConnection_;
    std::unique_ptr<QOpenGLTexture> glTexture_;
    boost::filesystem::path path_;
    // The stamp of the file loaded; none while the file's image is not shown.
    boost::optional<utils::FileStamp> loadedStamp_;
    // The stamp of the file last refused for its size or its content.
    boost::optional<utils::FileStamp> refusedStamp_;
    // The version of the file last told to the refusal handler: its stamp, none while missing.
    boost::optional<boost::optional<utils::FileStamp>> toldVersion_;
    RefusalHandler onRefused_;
    bool placeholder_ = false;
    QSize frameSize_;
};

} // namespace Ple::Preview
