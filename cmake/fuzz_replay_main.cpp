// Replays fuzzer inputs (files, or every file of a folder) through LLVMFuzzerTestOneInput. Fails
// when there is nothing to replay: no argument, a path that is neither a file nor a folder, or no
// input at all, so that a wrong corpus path never passes as one empty input.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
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
                if (entry.is_regular_file()) {
                    replay(entry.path());
                    ++inFolder;
                }
            }
            if (inFolder == 0) {
                std::fprintf(stderr, "no inputs in the corpus folder %s\n", argv[i]);
                return 2;
            }
            count += inFolder;
        } else if (std::filesystem::is_regular_file(arg, error)) {
            replay(arg);
            ++count;
        } else {
            std::fprintf(stderr, "no inputs: %s is neither a corpus folder nor an input file\n", argv[i]);
            return 2;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return 0;
}
