/*
 * Draws a progress line that overwrites itself on standard error. Progress counts frames and
 * limits how often it redraws, while progressLine only builds the text from the numbers it is
 * given.
 */
#include "app/cli/Progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velumo::cli {

bool standardErrorIsTerminal() {
#if defined(_WIN32)
    return ::_isatty(2) != 0;
#else
    return ::isatty(2) != 0;
#endif
}

// Expects done between 0 and total, or the bar's lengths go wrong. With 50 of 200 frames after 10
// seconds and width 30, 7.5 rounds to 8 '#' and 22 '-', the rate is 5.0 fps and 150 / 5 gives
// "0:30 left".
std::string progressLine(long long done, long long total, double seconds, int width) {
    const double fraction = total > 0 ? static_cast<double>(done) / total : 1.0;
    const int filled = static_cast<int>(fraction * width + 0.5);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(width - filled), '-') + "]";
    char text[96];
    const double fps = seconds > 0 ? done / seconds : 0.0;
    // Until a frame is done there is no rate to divide by, so only the count is shown.
    if (done > 0 && fps > 0) {
        const long long left = static_cast<long long>((total - done) / fps + 0.5);
        std::snprintf(text, sizeof text, " %lld/%lld  %.1f fps  %lld:%02lld left", done, total, fps,
                      left / 60, left % 60);
    } else {
        std::snprintf(text, sizeof text, " %lld/%lld", done, total);
    }
    return line + text;
}

Progress::Progress(long long total, bool enabled)
    : total_(total),
      enabled_(enabled),
      start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {}

void Progress::frameDone() {
    ++done_;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // A redraw costs a system call; ten a second is smooth enough.
    if (done_ < total_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Erasing to the end of the line removes leftovers of a longer previous one.
    std::fprintf(stderr, "\r%s\x1b[K", progressLine(done_, total_, seconds, 30).c_str());
    std::fflush(stderr);
}

void Progress::end() {
    if (!enabled_) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
}

}  // namespace velumo::cli
