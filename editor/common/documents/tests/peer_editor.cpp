// Stands in for another editor acting on a project's files, in a process of its own: it reads one
// command a line from its standard input, acts, and answers "done" (or "failed: " and why) on its
// standard output, so that a test can place each act within its own editor's write.
//
//   rename <from> <to>      makeFolders <folder>      remove <file>      removeAll <folder>
//   replace <file> <source>  (the file takes the source's bytes, put in place as an editor's save
//                             puts a new file)
//
// The words of a line are separated by tabs.
#include "utils/io/file_io.h"
#include "utils/testing/test_files.h"

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    for (std::string word; std::getline(stream, word, '\t');) {
        words.push_back(word);
    }
    return words;
}

void act(const std::vector<std::string>& words)
{
    const std::string& command = words.at(0);
    if (command == "rename") {
        TestFiles::rename(words.at(1), words.at(2));
    } else if (command == "makeFolders") {
        TestFiles::makeFolders(words.at(1));
    } else if (command == "remove") {
        TestFiles::remove(words.at(1));
    } else if (command == "removeAll") {
        TestFiles::removeAll(words.at(1));
    } else if (command == "replace") {
        std::string why;
        const boost::optional<std::vector<uint8_t>> bytes = utils::readWholeFile(words.at(2), &why);
        if (!bytes) {
            throw std::runtime_error("cannot read " + words.at(2) + ": " + why);
        }
        TestFiles::replaceFile(words.at(1), bytes->data(), bytes->size());
    } else {
        throw std::runtime_error("unknown command " + command);
    }
}

} // namespace

int main()
{
    for (std::string line; std::getline(std::cin, line);) {
        try {
            act(wordsOf(line));
            std::cout << "done" << std::endl;
        } catch (const std::exception& e) {
            std::cout << "failed: " << e.what() << std::endl;
        }
    }
    return 0;
}
