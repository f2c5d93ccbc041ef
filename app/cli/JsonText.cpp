/*
 * Turns JSON text into an nlohmann-json tree and writes a tree back in a fixed layout. The
 * library's parser reports values, member names and brackets as events to Builder, which grows the
 * tree through a stack of open containers and ends the parse by returning false. A failure is kept
 * as a token number or byte offset and becomes a line and column only afterwards. Writing is a
 * recursive walk that appends to one string.
 */
#include "app/cli/JsonText.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace velumo::cli {

namespace {

constexpr size_t kMaxDepth = 64;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the `index`-th token that starts a value or a member name begins, in text that is valid
// JSON up to there: the parser reports a refused value by its place in that sequence.
size_t offsetOfToken(std::string_view text, size_t index) {
    // The parser skips a UTF-8 byte order mark, so it must not count as a token; offsets still
    // include its three bytes.
    size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    size_t seen = 0;
    auto separates = [](char c) {
        return isBlank(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
    };
    // In {"a": [1, 2]} the tokens are { as 0, "a" as 1, [ as 2, then 1 and 2 as 3 and 4. Closing
    // brackets, commas and colons go uncounted, matching the events on which Builder raises
    // tokens_.
    while (at < text.size()) {
        const char c = text[at];
        if (isBlank(c) || c == ',' || c == ':' || c == ']' || c == '}') {
            ++at;
            continue;
        }
        if (seen++ == index) return at;
        if (c == '"') {
            // A backslash takes the next character with it, so \" does not end the string.
            for (++at; at < text.size() && text[at] != '"'; ++at)
                if (text[at] == '\\') ++at;
            ++at;
        } else if (c == '[' || c == '{') {
            ++at;
        } else {
            while (at < text.size() && !separates(text[at])) ++at;
        }
    }
    return text.size();
}

// Builds the document from the parser's events, refusing what the parser itself would accept
// but a preset must not hold.
class Builder {
  public:
    Json root;
    std::optional<std::pair<size_t, std::string>> refused;  // token index, why
    std::optional<std::pair<size_t, std::string>> syntax;   // byte offset, why

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(Json::number_integer_t value) { return add(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(value); }
    bool string(Json::string_t &value) { return add(std::move(value)); }
    bool binary(Json::binary_t &) { return refuse("binary data"); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t &name) {
        ++tokens_;
        // Without this check place() would find the existing slot and overwrite the first value.
        if (open_.back()->contains(name)) return refuse("member \"" + name + "\" given twice");
        // The name waits here until place() stores its value. A nested object may then reuse key_,
        // because its own slot already exists.
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string &, const Json::exception &error) {
        // The parser counts the bytes it has read: the place is the byte it stopped at.
        syntax.emplace(position > 0 ? position - 1 : 0, withoutPlace(error.what()));
        return false;
    }

  private:
    // The parser's own text without its "[json.exception.parse_error.101] parse error at line 1,
    // column 5: ": the place is given in our own form.
    static std::string withoutPlace(std::string_view text) {
        // Number range errors carry the bracketed tag but no "parse error at" part, so the two are
        // cut separately.
        if (const size_t tag = text.find("] "); text.starts_with("[") && tag != text.npos)
            text.remove_prefix(tag + 2);
        if (text.starts_with("parse error")) {
            const size_t column = text.find("column ");
            const size_t colon = column == text.npos ? column : text.find(": ", column);
            if (colon != text.npos) text.remove_prefix(colon + 2);
        }
        return std::string(text);
    }

    bool refuse(std::string why) {
        // The refused token is already counted, so its index is one less. In {"a":1,"a":2} the
        // second name makes tokens_ 4, giving index 3 and byte offset 7.
        refused.emplace(tokens_ > 0 ? tokens_ - 1 : 0, std::move(why));
        return false;
    }

    // Stores the value as the root, at the end of the open array or under key_ in the open object.
    // The returned address is what open() pushes, so that later values land inside the new
    // container.
    Json *place(Json &&value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json &parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json &slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool add(Json &&value) {
        ++tokens_;
        place(std::move(value));
        return true;
    }

    // Nothing is added to a container while one of its children is open, so the pointers stay.
    bool open(Json &&container) {
        ++tokens_;
        // The new container is not on the stack yet: the outermost one and 64 levels inside it are
        // accepted, and the 66th open container is refused.
        if (open_.size() >= kMaxDepth + 1) return refuse("nested too deeply");
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Json *> open_;
    std::string key_;
    size_t tokens_ = 0;
};

JsonParseError errorAt(std::string_view text, size_t offset, std::string message) {
    JsonParseError error{1, 1, std::move(message)};
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++error.line;
            error.column = 1;
        } else {
            ++error.column;
        }
    }
    return error;
}

void writeNumber(std::string &out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // "-0" would read back as the integer 0.
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    char buffer[32];
    // Without a precision, to_chars gives the fewest digits that read back exactly, at most 24
    // characters for a double. 50.0 becomes 50.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

void writeString(std::string &out, const std::string &text) {
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isFlat(const Json &value) {
    if (!value.is_array()) return false;
    for (const Json &item : value)
        if (item.is_structured()) return false;
    return true;
}

// `indent` is the level of the line the value starts on; the caller has already written that
// line's blanks. Children go one level deeper, and the closing bracket returns to `indent`.
void writeValue(std::string &out, const Json &value, int indent) {
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    if (value.is_number_float()) {
        writeNumber(out, value.get<double>());
    } else if (value.is_string()) {
        writeString(out, value.get_ref<const std::string &>());
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        const bool flat = isFlat(value);
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (!first) out += flat ? ", " : ",";
            first = false;
            if (!flat) newline(indent + 1);
            writeValue(out, item, indent + 1);
        }
        if (!flat) newline(indent);
        out += ']';
    } else if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto &[name, item] : value.items()) {
            if (!first) out += ',';
            first = false;
            newline(indent + 1);
            writeString(out, name);
            out += ": ";
            writeValue(out, item, indent + 1);
        }
        newline(indent);
        out += '}';
    } else {
        out += value.dump();  // null, true, false and integers
    }
}

}  // namespace

std::variant<Json, JsonParseError> parseJson(std::string_view text) {
    Builder builder;
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.root);
    // A handler that returns false stops the parser without a parse_error call, so a refusal and a
    // syntax error are not both set.
    if (builder.refused)
        return errorAt(text, offsetOfToken(text, builder.refused->first), builder.refused->second);
    if (builder.syntax) return errorAt(text, builder.syntax->first, builder.syntax->second);
    return errorAt(text, text.size(), "not JSON");
}

std::string writeJson(const Json &value) {
    std::string out;
    writeValue(out, value, 0);
    out += '\n';
    return out;
}

// The pointer refers into `object`, so it must not be kept across changes to it. A member holding
// null still gives a non-null pointer, unlike an absent one.
const Json *jsonMember(const Json &object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(std::string(name));
    return found == object.end() ? nullptr : &*found;
}

const char *jsonKindName(const Json &value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "true or false";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a number";
    }
}

}  // namespace velumo::cli
