// The frei0r entry points of one filter module. Compiled once per variant, with
// VELUMO_FREI0R_VARIANT naming the PluginKind and VELUMO_FREI0R_NAME the file's stem.
#include <dlfcn.h>

// The header declares the entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include "frei0r/FilterInstance.h"
#include "frei0r/HostTime.h"

namespace velumo::frei0r {
namespace {

// The enum is passed to hosts through a plain cast in f0r_get_param_info, so its numbers must
// equal frei0r's own; a mismatch stops the build here instead of giving hosts the wrong type.
static_assert(static_cast<int>(Frei0rType::Bool) == F0R_PARAM_BOOL);
static_assert(static_cast<int>(Frei0rType::Double) == F0R_PARAM_DOUBLE);
static_assert(static_cast<int>(Frei0rType::Color) == F0R_PARAM_COLOR);
static_assert(static_cast<int>(Frei0rType::Position) == F0R_PARAM_POSITION);
static_assert(static_cast<int>(Frei0rType::String) == F0R_PARAM_STRING);

constexpr PluginKind kKind = PluginKind::VELUMO_FREI0R_VARIANT;
constexpr const char *kFileName = VELUMO_FREI0R_NAME;

// Shared by the entry points through filterModule: the flag makes the opening run once, and an
// empty optional afterwards means it failed.
std::once_flag opened;
std::optional<FilterModule> module;

// The effect module this filter drives: in the folder "velumo" beside this file, where
// `cmake --install` puts it, or beside this file, as the build tree has it.
std::filesystem::path pluginPath() {
    // dladdr on a function of this module gives the path of this shared object rather than that of
    // the host program. If it fails, the folder stays empty and both candidates become relative to
    // the working directory.
    Dl_info info{};
    std::filesystem::path folder;
    if (dladdr(reinterpret_cast<void *>(&pluginPath), &info) != 0 && info.dli_fname)
        folder = std::filesystem::path(info.dli_fname).parent_path();
    const std::string file(pluginFileName(kKind));
    // With an error_code, exists answers false instead of throwing when a folder cannot be read,
    // and the second place is taken. That second path is returned untested, so a missing file is
    // left for openFilterModule to deal with.
    std::error_code error;
    if (std::filesystem::exists(folder / "velumo" / file, error)) return folder / "velumo" / file;
    return folder / file;
}

// Opens the module on the first call from whichever entry point comes first, while other threads
// wait in call_once. The exception is caught inside the lambda, so the flag counts as done even
// after a failure: the message is printed once, later calls return null and the opening is not
// tried again.
const FilterModule *filterModule() {
    std::call_once(opened, [] {
        try {
            module = openFilterModule(kKind, pluginPath(), kFileName);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s: %s\n", kFileName, error.what());
        }
    });
    return module ? &*module : nullptr;
}

FilterInstance *instanceOf(f0r_instance_t instance) {
    return static_cast<FilterInstance *>(instance);
}

// Both tables are indexed by the number of kKind, so their order must follow PluginKind.
const char *kDisplayNames[] = {"Velumo Theatre", "Velumo Tableau", "Velumo Drape"};
const char *kExplanations[] = {
    "A stage curtain of two cloth halves that opens and closes in folds over the picture",
    "A cloth sheet that gathers towards its middle or its sides over the picture",
    "A cloth drape held by corners, tied points or solid edges, waving in the wind",
};

}  // namespace
}  // namespace velumo::frei0r

using namespace velumo::frei0r;

extern "C" {

__attribute__((visibility("default"))) int f0r_init(void) {
    return filterModule() ? 1 : 0;
}

__attribute__((visibility("default"))) void f0r_deinit(void) {
    // The parameter list stays: hosts ask for parameter names again after a deinit and init.
}

// Fills in the name, type and version even when the module failed to open; the parameter count is
// then 0, so a host has no parameters to ask for.
__attribute__((visibility("default"))) void f0r_get_plugin_info(f0r_plugin_info_t *info) {
    const FilterModule *m = filterModule();
    const int kind = static_cast<int>(kKind);
    info->name = kDisplayNames[kind];
    info->author = "Velumo";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = VELUMO_VERSION_MAJOR;
    info->minor_version = VELUMO_VERSION_MINOR;
    info->num_params = m ? static_cast<int>(m->params.size()) : 0;
    info->explanation = kExplanations[kind];
}

// The name and explanation handed out point into the strings of the module's list, so that list
// must not change while a host may still read them. A bad index or a failed module gives empty
// strings and a valid type instead of leaving the struct unset.
__attribute__((visibility("default"))) void f0r_get_param_info(f0r_param_info_t *info, int index) {
    const FilterModule *m = filterModule();
    if (!m || index < 0 || static_cast<std::size_t>(index) >= m->params.size()) {
        info->name = "";
        info->type = F0R_PARAM_DOUBLE;
        info->explanation = "";
        return;
    }
    const Frei0rParam &p = m->params[static_cast<std::size_t>(index)];
    info->name = p.name.c_str();
    info->type = static_cast<int>(p.type);
    info->explanation = p.explanation.c_str();
}

__attribute__((visibility("default"))) f0r_instance_t f0r_construct(unsigned int width,
                                                                    unsigned int height) {
    const FilterModule *m = filterModule();
    // A null instance tells the host that construction failed. The upper bound also ensures that
    // both sizes fit an int before the casts below.
    if (!m || width == 0 || height == 0 || width > 32768 || height > 32768) return nullptr;
    // The caller is C code or built by another compiler, so an exception must not leave an entry
    // point; here it becomes a message and a null instance.
    try {
        return new FilterInstance(*m, static_cast<int>(width), static_cast<int>(height));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", kFileName, error.what());
        return nullptr;
    }
}

__attribute__((visibility("default"))) void f0r_destruct(f0r_instance_t instance) {
    // Deleting null does nothing, so the result of a failed f0r_construct may be passed here.
    delete instanceOf(instance);
}

__attribute__((visibility("default"))) void f0r_set_param_value(f0r_instance_t instance,
                                                                f0r_param_t param, int index) {
    const FilterModule *m = filterModule();
    if (!instance || !param || !m || index < 0 ||
        static_cast<std::size_t>(index) >= m->params.size())
        return;
    // Starting from the current value keeps the fields that this parameter's type does not use.
    Frei0rValue value = instanceOf(instance)->get(index);
    switch (m->params[static_cast<std::size_t>(index)].type) {
        case Frei0rType::Bool:
        case Frei0rType::Double:
            // In frei0r a boolean also travels as a double, which is why both types read the same
            // way.
            value.number = *static_cast<const double *>(param);
            break;
        case Frei0rType::Color: {
            const auto *color = static_cast<const f0r_param_color_t *>(param);
            value.rgb[0] = color->r;
            value.rgb[1] = color->g;
            value.rgb[2] = color->b;
            break;
        }
        case Frei0rType::Position: {
            const auto *position = static_cast<const f0r_param_position_t *>(param);
            value.x = position->x;
            value.y = position->y;
            break;
        }
        case Frei0rType::String: {
            // For strings the host passes the address of its char pointer, hence the extra
            // dereference. A null pointer becomes empty text because std::string cannot be built
            // from null.
            const char *text = *static_cast<const f0r_param_string *>(param);
            value.text = text ? text : "";
            break;
        }
    }
    try {
        instanceOf(instance)->set(index, value);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", kFileName, error.what());
    }
}

__attribute__((visibility("default"))) void f0r_get_param_value(f0r_instance_t instance,
                                                                f0r_param_t param, int index) {
    const FilterModule *m = filterModule();
    if (!instance || !param || !m || index < 0 ||
        static_cast<std::size_t>(index) >= m->params.size())
        return;
    // Strings are handed out from the module's own copy, which stays until the next set.
    thread_local Frei0rValue held;
    // The copy belongs to the calling thread, and the next f0r_get_param_value there overwrites
    // it, whichever instance or parameter it asks for. A host that needs the string longer must
    // copy it first.
    held = instanceOf(instance)->get(index);
    switch (m->params[static_cast<std::size_t>(index)].type) {
        case Frei0rType::Bool:
        case Frei0rType::Double:
            *static_cast<double *>(param) = held.number;
            break;
        case Frei0rType::Color:
            *static_cast<f0r_param_color_t *>(param) = {held.rgb[0], held.rgb[1], held.rgb[2]};
            break;
        case Frei0rType::Position:
            *static_cast<f0r_param_position_t *>(param) = {held.x, held.y};
            break;
        case Frei0rType::String:
            *static_cast<f0r_param_string *>(param) = held.text.data();
            break;
    }
}

// Must not be inlined: the return address read below has to lie in the code of the host that made
// the call.
__attribute__((visibility("default"), noinline)) void f0r_update(f0r_instance_t instance,
                                                                 double time,
                                                                 const uint32_t *inframe,
                                                                 uint32_t *outframe) {
    const void *caller = __builtin_return_address(0);
    if (!instance || !outframe) return;
    try {
        // hostSeconds looks up which library the caller's address lies in: from libavfilter a time
        // of 2000 becomes 2 seconds, from elsewhere it passes unchanged. f0r_update returns
        // nothing, so a failed frame is reported on stderr alone.
        instanceOf(instance)->update(hostSeconds(time, caller), inframe, outframe);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", kFileName, error.what());
    }
}

}  // extern "C"
