#pragma once

#include "preview/media/decoded_video_frame.h"

#include <QSize>
#include <QThread>
#include <QVideoFrame>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace Ple::Preview {

// The worker that turns the frames of one video into ARGB32 images off the GUI thread. The GUI
// thread pushes frames and pops converted ones; the two queues have locks of their own, and no
// thread ever holds both. Standard mutexes guard them (Qt's wait condition releases its mutex
// inside Qt, where a thread checker cannot follow it).
class VideoDecodeThread : public QThread {
    Q_OBJECT

public:
    static constexpr int MaxInputFrames = 10;
    static constexpr int MaxOutputFrames = 20;

    explicit VideoDecodeThread(QObject* parent);
    ~VideoDecodeThread() override;

    // Queues a frame for conversion, dropping the oldest waiting ones beyond the bound; invalid
    // frames are ignored.
    void pushFrame(const QVideoFrame& frame);
    // Removes and returns up to maxCount converted frames, oldest first; all of them for 0 or less.
    std::vector<DecodedVideoFrame> popFrames(int maxCount);
    // The size of the first converted frame; invalid until then.
    QSize frameSize() const;
    // Empties both queues; the frame size and the first-frame report stay.
    void clearQueues();
    // Asks the worker to end and waits for it; returns promptly even while the worker waits.
    void stop();

Q_SIGNALS:
    // Emitted from the worker once, when the first frame has been converted.
    void firstFrameDecoded();

protected:
    void run() override;

private:
    bool takeInput(QVideoFrame* frame);
    void storeOutput(DecodedVideoFrame frame);

    mutable std::mutex inputMutex_;
    std::condition_variable inputReady_;
    std::deque<QVideoFrame> input_;
    std::atomic<bool> stopRequested_{false};

    mutable std::mutex outputMutex_;
    std::deque<DecodedVideoFrame> output_;
    QSize frameSize_;
    std::atomic<bool> firstFrameSeen_{false};
};

} // namespace Ple::Preview
