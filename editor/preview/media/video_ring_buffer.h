#pragma once

#include <QSize>
#include <QtGlobal>

#include <vector>

class QOpenGLFunctions_3_3_Core;

// OpenGL's own type names, declared as its headers declare them, so that this header pulls in
// no GL header (where GLEW is used, it must come before them).
typedef unsigned int GLuint;
typedef struct __GLsync* GLsync;

namespace Ple::Preview {

// Moves decoded video frames into OpenGL textures without stalling the GUI thread and picks the
// texture for the preview clock. Each slot has a texture, a pixel-unpack buffer and the fence of
// its pending upload. Every call needs the context of the function table current; after
// release the buffer holds no GL object and refuses everything.
class VideoRingBuffer {
public:
    enum class SlotState { Free = 0, Uploading = 1, Ready = 2 };

    // Creates every GL object: slotCount textures of frameSize (RGBA8) and as many buffers.
    VideoRingBuffer(QOpenGLFunctions_3_3_Core* gl, const QSize& frameSize, int slotCount);
    ~VideoRingBuffer();

    VideoRingBuffer(const VideoRingBuffer&) = delete;
    VideoRingBuffer& operator=(const VideoRingBuffer&) = delete;

    // Queues a BGRA frame of exactly width × height × 4 bytes for upload into the first free slot;
    // false when the frame is refused (null pixels, another size, no free slot, mapping failed).
    bool uploadFrame(const void* pixels, int byteCount, qint64 timestampUs);
    // Marks the uploads whose fences have signalled as ready; never blocks.
    void pollUploads();
    // The texture to draw at the playback time: the newest ready frame not after it, else the
    // oldest ready one; ready frames older than the chosen one are freed. With nothing ready,
    // the texture returned last (0 before the first).
    GLuint acquireTexture(qint64 playbackUs);

    int readyCount() const;
    // The largest timestamp uploaded since construction or the last reset; -1 when none.
    qint64 newestUploadedUs() const { return newestUploadedUs_; }
    // The largest timestamp among the ready frames; -1 when none is ready.
    qint64 newestReadyTimestamp() const;
    QSize frameSize() const { return frameSize_; }

    // Forgets every frame; the GL objects and the texture returned last stay.
    void reset();
    // Deletes every GL object; a second call does nothing.
    void release();

private:
    struct Slot {
        GLuint texture = 0;
        GLuint buffer = 0;
        qint64 timestampUs = -1;
        GLsync fence = nullptr;
        SlotState state = SlotState::Free;
    };

    QOpenGLFunctions_3_3_Core* gl_;
    QSize frameSize_;
    int bytesPerSlot_;
    std::vector<Slot> slots_;
    GLuint currentTexture_ = 0;
    qint64 newestUploadedUs_ = -1;
};

} // namespace Ple::Preview
