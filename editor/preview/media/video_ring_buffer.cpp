/*
 * Streams frames through a fixed set of slots that go from Free to Uploading to Ready and back to
 * Free. uploadFrame copies the pixels into a slot's buffer, starts the transfer to its texture and
 * leaves a fence; pollUploads turns the slot Ready once that fence has signalled; acquireTexture
 * picks among the Ready slots and frees those it has passed. A frame therefore cannot be picked
 * before a pollUploads call has seen its upload finish, and with no slot Free a new frame is
 * refused, not queued.
 */
#include "preview/media/video_ring_buffer.h"

#include "preview/media/scoped_profile_timer.h"

#include <QOpenGLFunctions_3_3_Core>

#include <algorithm>
#include <cstring>

namespace Ple::Preview {

VideoRingBuffer::VideoRingBuffer(QOpenGLFunctions_3_3_Core* gl, const QSize& frameSize, int slotCount)
    : gl_(gl)
    , frameSize_(frameSize)
    , bytesPerSlot_(frameSize.isEmpty() ? 0 : frameSize.height() * frameSize.width() * 4)
    , slots_(static_cast<size_t>(std::max(slotCount, 0)))
{
    // With no function table or an empty size the slots get no GL objects, and uploadFrame then
    // refuses every frame.
    if (!gl_ || bytesPerSlot_ == 0) {
        return;
    }
    for (Slot& slot : slots_) {
        gl_->glGenTextures(1, &slot.texture);
        gl_->glBindTexture(GL_TEXTURE_2D, slot.texture);
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frameSize_.width(), frameSize_.height(), 0, GL_BGRA,
                          GL_UNSIGNED_BYTE, nullptr);
        // Only level 0 exists, while the default minifying filter needs mipmaps: without this the
        // texture would be incomplete.
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_->glGenBuffers(1, &slot.buffer);
        gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slot.buffer);
        gl_->glBufferData(GL_PIXEL_UNPACK_BUFFER, bytesPerSlot_, nullptr, GL_STREAM_DRAW);
    }
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

VideoRingBuffer::~VideoRingBuffer()
{
    release();
}

bool VideoRingBuffer::uploadFrame(const void* pixels, int byteCount, qint64 timestampUs)
{
    const ScopedProfileTimer timer("3.ringbuf.uploadFrame");
    // The size must match exactly, since the copy below reads a full slot: a 1920 × 1080 frame
    // takes 1920 × 1080 × 4 = 8294400 bytes, with no padding between rows.
    if (!gl_ || !pixels || bytesPerSlot_ == 0 || byteCount != bytesPerSlot_) {
        return false;
    }
    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == SlotState::Free; });
    if (free == slots_.end()) {
        return false;
    }
    Slot& slot = *free;
    gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slot.buffer);
    // Orphaned and mapped with invalidation, so the driver never waits for the previous upload.
    gl_->glBufferData(GL_PIXEL_UNPACK_BUFFER, bytesPerSlot_, nullptr, GL_STREAM_DRAW);
    void* mapped = gl_->glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, bytesPerSlot_,
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!mapped) {
        gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return false;
    }
    std::memcpy(mapped, pixels, static_cast<size_t>(bytesPerSlot_));
    gl_->glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    gl_->glBindTexture(GL_TEXTURE_2D, slot.texture);
    // While an unpack buffer is bound, the null pointer means offset 0 in it, so the pixels come
    // from the copy just made.
    gl_->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frameSize_.width(), frameSize_.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
    gl_->glBindTexture(GL_TEXTURE_2D, 0);
    // Left bound, the buffer would make later texture uploads take their pixel pointers for
    // offsets into it.
    gl_->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    // Set after the transfer, so its signal means the texture has the whole frame.
    slot.fence = gl_->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.timestampUs = timestampUs;
    slot.state = SlotState::Uploading;
    newestUploadedUs_ = std::max(newestUploadedUs_, timestampUs);
    return true;
}

void VideoRingBuffer::pollUploads()
{
    const ScopedProfileTimer timer("3.ringbuf.pollUploads");
    if (!gl_) {
        return;
    }
    for (Slot& slot : slots_) {
        if (slot.state != SlotState::Uploading || !slot.fence) {
            continue;
        }
        // A timeout of 0 only asks for the state. The flush bit makes sure the fence reaches the
        // GPU, or it might never signal.
        const GLenum result = gl_->glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED) {
            gl_->glDeleteSync(slot.fence);
            slot.fence = nullptr;
            slot.state = SlotState::Ready;
        }
    }
}

GLuint VideoRingBuffer::acquireTexture(qint64 playbackUs)
{
    const ScopedProfileTimer timer("3.ringbuf.acquireTexture");
    Slot* notAfter = nullptr;
    Slot* earliest = nullptr;
    for (Slot& slot : slots_) {
        if (slot.state != SlotState::Ready) {
            continue;
        }
        // With frames at 0, 40000 and 80000 ready, a playback time of 50000 picks 40000, frees 0
        // and keeps 80000. With only 80000 ready, that one is shown early.
        if (slot.timestampUs <= playbackUs && (!notAfter || slot.timestampUs > notAfter->timestampUs)) {
            notAfter = &slot;
        }
        if (!earliest || slot.timestampUs < earliest->timestampUs) {
            earliest = &slot;
        }
    }
    Slot* chosen = notAfter ? notAfter : earliest;
    if (!chosen) {
        return currentTexture_;
    }
    // The chosen slot stays Ready, so uploadFrame cannot overwrite the texture being drawn and the
    // next call can return it again.
    for (Slot& slot : slots_) {
        if (slot.state == SlotState::Ready && slot.timestampUs < chosen->timestampUs) {
            slot.state = SlotState::Free;
        }
    }
    currentTexture_ = chosen->texture;
    return currentTexture_;
}

int VideoRingBuffer::readyCount() const
{
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.state == SlotState::Ready; }));
}

qint64 VideoRingBuffer::newestReadyTimestamp() const
{
    qint64 newest = -1;
    for (const Slot& slot : slots_) {
        if (slot.state == SlotState::Ready) {
            newest = std::max(newest, slot.timestampUs);
        }
    }
    return newest;
}

void VideoRingBuffer::reset()
{
    for (Slot& slot : slots_) {
        if (slot.fence && gl_) {
            gl_->glDeleteSync(slot.fence);
        }
        slot.fence = nullptr;
        slot.state = SlotState::Free;
        slot.timestampUs = -1;
    }
    // Back to -1, because the maximum kept by uploadFrame would otherwise hide the smaller
    // timestamps that follow a jump back.
    newestUploadedUs_ = -1;
}

void VideoRingBuffer::release()
{
    if (!gl_) {
        return;
    }
    for (Slot& slot : slots_) {
        if (slot.fence) {
            gl_->glDeleteSync(slot.fence);
            slot.fence = nullptr;
        }
        if (slot.texture) {
            gl_->glDeleteTextures(1, &slot.texture);
            slot.texture = 0;
        }
        if (slot.buffer) {
            gl_->glDeleteBuffers(1, &slot.buffer);
            slot.buffer = 0;
        }
        slot.state = SlotState::Free;
    }
    // The texture returned last is gone with the others; nothing may draw it any more.
    currentTexture_ = 0;
    // The null table marks the released state, which the other methods check before they touch GL.
    gl_ = nullptr;
}

} // namespace Ple::Preview
