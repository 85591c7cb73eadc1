#pragma once

#include <string>
#include <unordered_set>

namespace Plm::GPU33 {

// The names in use in one GLSL scope.
class NameScope {
public:
    explicit NameScope(std::string prefix = {});

    // A name not used in the scope yet, now recorded: prefix + name, or when that is taken,
    // prefix + name + a suffix a, b, ..., y, A, ..., Y, ba, bb, ... (base 50).
    std::string uniqueName(const std::string& name);
    // Forgets every recorded name; the prefix stays.
    void clear();

private:
    std::string prefix_;
    std::unordered_set<std::string> names_;
};

} // namespace Plm::GPU33
