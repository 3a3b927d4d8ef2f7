#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace boids::test {

/// The calls that recording movables, obstacles and applications saw, in the order they
/// came, e.g. "a.prepare", "messages", "o1.move", "a.draw", "b.free".
class TCallLog {
public:
    void Add(std::string entry) { Entries.push_back(std::move(entry)); }
    void Clear() noexcept { Entries.clear(); }

    /// Position of the first entry equal to `entry`, or -1.
    [[nodiscard]] int IndexOf(const std::string& entry) const {
        const auto it = std::find(Entries.begin(), Entries.end(), entry);
        return it == Entries.end() ? -1 : static_cast<int>(it - Entries.begin());
    }
    [[nodiscard]] bool Contains(const std::string& entry) const { return IndexOf(entry) >= 0; }
    [[nodiscard]] int CountOf(const std::string& entry) const {
        return static_cast<int>(std::count(Entries.begin(), Entries.end(), entry));
    }
    /// The entries from position `from` on.
    [[nodiscard]] std::vector<std::string> From(int from) const {
        return {Entries.begin() + from, Entries.end()};
    }

    std::vector<std::string> Entries;
};

}  // namespace boids::test
