/*
 * Swaps spdlog's process-wide default logger for one that writes into stream_, and puts the
 * previous logger back on destruction.
 */
#include "gl/testing/log_capture.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace gl::testing {

LogCapture::LogCapture()
    : previous_(spdlog::default_logger())
{
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(stream_)));
}

LogCapture::~LogCapture()
{
    spdlog::set_default_logger(previous_);
}

} // namespace gl::testing
