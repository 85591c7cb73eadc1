/*
 * Keeps one GL texture showing an image file, a sequence frame or the checkerboard. File loads,
 * first frames and the checkerboard go through upload, which makes new storage; a further frame of
 * the same size overwrites the pixels in place. File stamps decide whether reload reads the file
 * again and whether the handler is told again. The context pointers are not owned, so the
 * destruction of the offscreen context drops the GL texture, and a null glTexture_ marks that end
 * for the other methods.
 */
#include "preview/render/texture.h"

#include "qt_ext/io/image_file.h"
#include "qt_ext/offscreen_context.h"
#include "utils/scope/scope_guard.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>

namespace Ple::Preview {

Texture::Texture(boost::filesystem::path path, QtExt::OffscreenContext* context, RefusalHandler onRefused)
    : context_(context)
    , glContext_(context->context())
    , surface_(context->surface())
    , glTexture_(std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D))
    , path_(std::move(path))
    , onRefused_(std::move(onRefused))
{
    reload();
    // The lambda holds a bare this, so the destructor must disconnect it before the object goes
    // away.
    destroyedConnection_ = QObject::connect(context_, &QObject::destroyed, context_, [this] { dropGlTexture(); });
}

Texture::Texture(QtExt::OffscreenContext* context)
    : context_(context)
    , glContext_(context->context())
    , surface_(context->surface())
    , glTexture_(std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D))
{
    setPlaceholder();
    destroyedConnection_ = QObject::connect(context_, &QObject::destroyed, context_, [this] { dropGlTexture(); });
}

Texture::~Texture()
{
    QObject::disconnect(destroyedConnection_);
    dropGlTexture();
}

void Texture::dropGlTexture()
{
    if (!glTexture_) {
        return;
    }
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    // A sharing context can delete the texture directly, which spares a context switch.
    if (previous && QOpenGLContext::areSharing(previous, glContext_)) {
        glTexture_.reset();
        return;
    }
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    // Runs after the reset below, so the deletion still has its context. When no context was
    // current before, none is left current.
    auto restore = utils::onScopeExit([&] {
        if (previous) {
            previous->makeCurrent(previousSurface);
        } else if (QOpenGLContext::currentContext() == glContext_) {
            glContext_->doneCurrent();
        }
    });
    glContext_->makeCurrent(surface_);
    glTexture_.reset();
}

QImage Texture::checkerImage()
{
    QImage image(PlaceholderSize, PlaceholderSize, QImage::Format_ARGB32);
    for (int y = 0; y < PlaceholderSize; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < PlaceholderSize; ++x) {
            // Cells alternate by the parity of column plus row: pixel (20, 0) gives 1 + 0, white;
            // pixel (20, 20) gives 1 + 1, red.
            const bool red = (x / PlaceholderCell + y / PlaceholderCell) % 2 == 0;
            row[x] = red ? qRgba(255, 0, 0, 255) : qRgba(255, 255, 255, 128);
        }
    }
    return image;
}

void Texture::upload(const QImage& image)
{
    context_->makeCurrent();
    // Allocated storage cannot change its size or format, so the old texture goes first. The GL
    // name may differ afterwards: read textureId again rather than keeping it.
    glTexture_->destroy();
    glTexture_->setData(image, QOpenGLTexture::DontGenerateMipMaps);
    glTexture_->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
}

void Texture::setPlaceholder()
{
    if (!glTexture_ || placeholder_) {
        return;
    }
    // OpenGL takes the first row as v = 0, so the image is flipped to put its top row at v = 1.
    upload(checkerImage().mirrored(false, true));
    // Without this, a file that comes back with the same stamp would count as loaded and the
    // checkerboard would stay.
    loadedStamp_.reset();
    placeholder_ = true;
}

bool Texture::reload()
{
    if (!glTexture_) {
        return false;
    }
    const bool wasPlaceholder = placeholder_;
    // Taken before the file is read: if the file changes during the read, the older stamp is kept
    // and the next call loads it again.
    const boost::optional<utils::FileStamp> stamp = utils::fileStamp(path_);
    if (!stamp) {
        setPlaceholder();
        tell(boost::none, QStringLiteral("the file is missing"));
        return !wasPlaceholder;
    }
    if ((loadedStamp_ && *loadedStamp_ == *stamp) || (refusedStamp_ && *refusedStamp_ == *stamp)) {
        return false;
    }
    const QtExt::ImageFileRead read = QtExt::readImageFile(path_);
    if (read.image.isNull()) {
        setPlaceholder();
        if (read.tooLarge || read.undecodable) {
            refusedStamp_ = stamp;
        }
        tell(stamp, read.error);
        return !wasPlaceholder;
    }
    refusedStamp_.reset();
    toldVersion_.reset();
    upload(read.image.mirrored(false, true));
    // No image has this invalid size, so the next frame gets storage of its own instead of being
    // written into the file's.
    frameSize_ = QSize();
    loadedStamp_ = stamp;
    placeholder_ = false;
    return true;
}

void Texture::tell(const boost::optional<utils::FileStamp>& version, const QString& reason)
{
    // The outer optional is empty while nothing has been told; an empty inner one stands for the
    // missing file, so that is told once too.
    if (toldVersion_ && *toldVersion_ == version) {
        return;
    }
    toldVersion_ = version;
    if (onRefused_) {
        onRefused_(path_, reason);
    }
}

void Texture::setImage(const QImage& image)
{
    if (!glTexture_ || image.isNull()) {
        return;
    }
    if (image.size() == frameSize_) {
        // Written as blue, green, red, alpha bytes: any other layout is converted first, so that
        // the upload never reads past the image.
        const QImage frame = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                                 ? image
                                 : image.convertToFormat(QImage::Format_ARGB32);
        context_->makeCurrent();
        // Unit 0 stays active, so the write below reaches this texture.
        glTexture_->bind(0, QOpenGLTexture::DontResetTextureUnit);
        glContext_->functions()->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), GL_BGRA,
                                                 GL_UNSIGNED_BYTE, frame.constBits());
    } else {
        upload(image);
        frameSize_ = image.size();
    }
    placeholder_ = false;
}

void Texture::bind(unsigned unit)
{
    if (glTexture_) {
        glTexture_->bind(unit, QOpenGLTexture::DontResetTextureUnit);
    }
}

unsigned Texture::textureId() const
{
    return glTexture_ ? glTexture_->textureId() : 0;
}

} // namespace Ple::Preview
