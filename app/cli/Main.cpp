// velumo: the headless host and command-line renderer of the Velumo plug-ins.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/cli/CliError.h"
#include "app/cli/Commands.h"

namespace {

// Kept by hand beside kCommands: a command added to that table does not appear here by itself.
constexpr const char *kUsage = R"(usage: velumo COMMAND [arguments]

Commands:
  demo                          render the built-in example to velumo-demo.mp4
  params VARIANT [--json]       list the controls of theatre, tableau or drape
  presets                       list the built-in presets (render --preset NAME)
  render VARIANT [options] -o OUT
                                render frames to images or video
  export VARIANT [options] -o OUT.####.obj
                                write the cloth mesh of each frame

`velumo COMMAND --help` describes each command; `velumo --version` prints the version.
)";

// `run` receives the words after the command name, and its result becomes the exit status.
struct Command {
    const char *name;
    int (*run)(std::span<const std::string>);
};

// main searches this table in order, so a new command needs an entry here to be reachable.
constexpr Command kCommands[] = {
    {"demo", velumo::cli::demoCommand},
    {"params", velumo::cli::paramsCommand},
    {"presets", velumo::cli::presetsCommand},
    {"render", velumo::cli::renderCommand},
    {"export", velumo::cli::exportCommand},
};

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "help" || words[0] == "--help" || words[0] == "-h") {
        // Help that was asked for goes to stdout with status 0. A call without any words is a
        // usage error: the same text goes to stderr, with status 2.
        std::fputs(kUsage, words.empty() ? stderr : stdout);
        return words.empty() ? 2 : 0;
    }
    if (words[0] == "--version") {
        std::printf("velumo %s\n", VELUMO_VERSION);
        return 0;
    }
    for (const Command &command : kCommands) {
        // Only the first word is compared, so `velumo render --help` reaches renderCommand with
        // --help as its argument.
        if (words[0] != command.name) continue;
        try {
            // The span points into `words`, which outlives the call, and is empty when nothing
            // follows the name.
            return command.run(std::span(words).subspan(1));
        } catch (const velumo::cli::CliError &error) {
            std::fprintf(stderr, "velumo: error: %s\n", error.what());
            return static_cast<int>(error.status());
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "velumo: error: %s\n", velumo::cli::kOutOfMemoryMessage);
            return static_cast<int>(velumo::cli::ExitStatus::Memory);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "velumo: internal error: %s\n", error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "velumo: unknown command %s\n%s", words[0].c_str(), kUsage);
    return 2;
}
