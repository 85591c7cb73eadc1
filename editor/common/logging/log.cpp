#include "common/logging/log.h"
#include "common/logging/log_worker.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace Ple {

namespace {

constexpr const char* LoggerId = "g3log";

spdlog::level::level_enum toSpd(LogLevel level)
{
    switch (level) {
    case LogLevel::DEBUG: return spdlog::level::debug;
    case LogLevel::INFO: return spdlog::level::info;
    case LogLevel::WARNING: return spdlog::level::warn;
    case LogLevel::FATAL: return spdlog::level::critical;
    }
    return spdlog::level::info;
}

const char* levelName(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn:
    case spdlog::level::err: return "WARNING";
    default: return "FATAL";
    }
}

// %* : the level as the editor names it.
class LevelFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const char* name = levelName(msg.level);
        dest.append(name, name + std::char_traits<char>::length(name));
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// A file sink that flushes after every FlushEvery messages.
class CountingFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CountingFileSink(const std::string& fileName)
    {
        file_.open(fileName, false);
    }

    // Flushes unless another thread is writing (it may be the one that crashed).
    void tryFlush()
    {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock()) {
            file_.flush();
        }
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        file_.write(formatted);
        if (++count_ % LogWorker::FlushEvery == 0) {
            file_.flush();
        }
    }
    void flush_() override { file_.flush(); }

private:
    spdlog::details::file_helper file_;
    long count_ = 0;
};

} // namespace

LogLine::LogLine(LogLevel level, const char* file, int line, const char* function)
    : level_(level)
    , file_(file)
    , line_(line)
    , function_(function)
{
}

LogLine::~LogLine()
{
    const std::string text = text_.str();
    if (auto logger = spdlog::get(LoggerId)) {
        logger->log(spdlog::source_loc{file_, line_, function_}, toSpd(level_), "{}", text);
        if (level_ == LogLevel::FATAL) {
            logger->flush();
        }
    } else {
        std::cerr << levelName(toSpd(level_)) << " [" << file_ << "->" << function_ << ":" << line_ << "]\t" << text << std::endl;
    }
    if (level_ == LogLevel::FATAL) {
        std::abort();
    }
}

void flushLog()
{
    if (auto logger = spdlog::get(LoggerId)) {
        // Queued behind the messages logged so far, as the asynchronous logger writes in order.
        logger->flush();
    }
}

std::string LogWorker::logFileName(const std::string& prefix, std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return prefix + "." + LoggerId + "." + stamp + ".log";
}

LogWorker::LogWorker(const std::string& prefix, const boost::filesystem::path& directory)
{
    const std::string fileName = (directory / logFileName(prefix, std::time(nullptr))).string();
    std::shared_ptr<spdlog::sinks::sink> sink;
    std::string failure;
    try {
        sink = std::make_shared<CountingFileSink>(fileName);
        fileName_ = fileName;
    } catch (const spdlog::spdlog_ex& e) {
        // A folder that cannot be written must not stop the editor.
        failure = e.what();
        sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    }
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<LevelFlag>('*').set_pattern("%Y/%m/%d %H:%M:%S %f\t%*\t[%s->%!:%#]\t%v");
    sink->set_formatter(std::move(formatter));
    // Each slot of the queue is allocated and cleared up front at start-up; a full queue makes
    // the caller wait (nothing is dropped), and the file is flushed every 100 messages anyway.
    spdlog::init_thread_pool(1024, 1);
    logger_ = std::make_shared<spdlog::async_logger>(LoggerId, sink, spdlog::thread_pool(), spdlog::async_overflow_policy::block);
    logger_->set_level(spdlog::level::debug);
    spdlog::register_logger(logger_);
    if (!failure.empty()) {
        LOG(WARNING) << "No log file: " << failure << ". Logging to standard error.";
    }
}

LogWorker::~LogWorker()
{
    logger_->flush();
    spdlog::drop(LoggerId);
    logger_.reset();
    // Joins the worker thread after it has written what is pending.
    spdlog::shutdown();
}

void LogWorker::flushNow()
{
    if (auto logger = spdlog::get(LoggerId)) {
        // Called at crash time: the logger's own flush would queue behind pending messages
        // and could wait on a dead worker, so the file is flushed directly.
        for (const auto& sink : logger->sinks()) {
            if (auto* file = dynamic_cast<CountingFileSink*>(sink.get())) {
                file->tryFlush();
            }
        }
    }
}

} // namespace Ple
