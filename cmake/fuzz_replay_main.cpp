// Replays fuzzer inputs (files, or every file of a folder) through LLVMFuzzerTestOneInput. Fails
// when there is nothing to replay: no argument, a path that is neither a file nor a folder, or no
// input at all, so that a wrong corpus path never passes as one empty input. An input that cannot be
// read whole (a read error, a folder entry that is not a regular file) fails the replay too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// False, with the reason on standard error, when the file cannot be read to its end.
bool replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        std::fprintf(stderr, "unreadable input %s: it cannot be opened\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    // A read error sets badbit; the end of the file sets only eofbit and failbit.
    if (in.bad() || !in.eof()) {
        std::fprintf(stderr, "unreadable input %s: reading it failed\n", file.c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "no inputs: name corpus folders or input files\n");
        return 2;
    }
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code error;
        // Only regular files are read: a FIFO in a corpus would wait for good.
        if (std::filesystem::is_directory(arg, error)) {
            int inFolder = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_directory(error)) {
                    continue;
                }
                if (!entry.is_regular_file(error)) {
                    std::fprintf(stderr, "unreadable input %s: not a regular file\n", entry.path().c_str());
                    return 3;
                }
                if (!replay(entry.path())) {
                    return 3;
                }
                ++inFolder;
            }
            if (inFolder == 0) {
                std::fprintf(stderr, "no inputs in the corpus folder %s\n", argv[i]);
                return 2;
            }
            count += inFolder;
        } else if (std::filesystem::is_regular_file(arg, error)) {
            if (!replay(arg)) {
                return 3;
            }
            ++count;
        } else {
            std::fprintf(stderr, "no inputs: %s is neither a corpus folder nor an input file\n", argv[i]);
            return 2;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
