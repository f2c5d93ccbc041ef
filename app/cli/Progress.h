// The progress line on standard error: frame, frames per second and time left. Drawn only when
// standard error is a terminal, so logs and pipes never see it.
#pragma once

#include <chrono>
#include <string>

namespace velumo::cli {

bool standardErrorIsTerminal();

class Progress {
  public:
    Progress(long long total, bool enabled);
    void frameDone();
    void end();  // clears the line

  private:
    long long total_, done_ = 0;
    bool enabled_;
    std::chrono::steady_clock::time_point start_, lastDrawn_;
};

// "[######----]  12/125  23.4 fps  0:04 left", width characters of bar.
std::string progressLine(long long done, long long total, double seconds, int width);

}  // namespace velumo::cli
