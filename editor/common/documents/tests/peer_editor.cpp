// Stands in for another editor acting on a project's files, in a process of its own: it reads one
// command a line from its standard input, acts, and answers "done" (or "failed: " and why) on its
// standard output, so that a test can place each act within its own editor's write.
//
//   rename <from> <to>      makeFolders <folder>      remove <file>      removeAll <folder>
//
// The words of a line are separated by tabs.
#include "utils/testing/test_files.h"

#include <exception>
#include <iostream>
#include <sstream>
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
