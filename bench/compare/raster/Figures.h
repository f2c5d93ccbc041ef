// The figures of a comparison, printed as "name: value" lines at the end, ratios first.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace compare {

class Figures {
  public:
    void add(const std::string &name, double value) { lines_.emplace_back(name, value); }
    void print() const {
        for (bool ratios : {true, false})
            for (const auto &[name, value] : lines_)
                if ((name.find("ratio") != std::string::npos) == ratios)
                    std::printf("%s: %.4f\n", name.c_str(), value);
    }

  private:
    std::vector<std::pair<std::string, double>> lines_;
};

}  // namespace compare
