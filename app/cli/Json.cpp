/*
 * Reads JSON text into a JsonValue tree and writes such a tree back as indented text. Reader is a
 * recursive descent parser around one cursor, at_: parseValue looks at a single character and
 * picks the method for that kind, and arrays and objects call it again for what they hold. A parse
 * method that fails has the fault stored in error_ and returns false, which its callers pass
 * straight up to document. Writing recurses the same way through writeValue, which appends to one
 * string.
 */
#include "app/cli/Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velumo::cli {

// Searches in document order, so of two members with the same name the first is found. The result
// points into this value and lasts no longer than its object. A value that is not an object gives
// nullptr as well.
const JsonValue *JsonValue::member(std::string_view key) const {
    if (const JsonObject *object = asObject())
        for (const auto &[name, value] : *object)
            if (name == key) return &value;
    return nullptr;
}

const char *JsonValue::kindName() const {
    // The numbers follow the order of the alternatives in value_, so a change to that order must
    // be made here too.
    switch (value_.index()) {
        case 0:
            return "null";
        case 1:
            return "true or false";
        case 2:
            return "a number";
        case 3:
            return "a string";
        case 4:
            return "an array";
        default:
            return "an object";
    }
}

namespace {

// Bounds the recursion, and with it the stack a document can use. The outermost value has depth 0,
// so 65 nested empty arrays parse and 66 do not.
constexpr int kMaxDepth = 64;

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::variant<JsonValue, JsonParseError> document() {
        JsonValue value;
        if (!parseValue(value, 0)) return error_;
        skipBlanks();
        if (at_ != text_.size()) return fail("unexpected text after the end of the document");
        return value;
    }

  private:
    JsonParseError fail(std::string message) {
        if (error_.message.empty()) {
            error_.line = 1;
            error_.column = 1;
            for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
                if (text_[i] == '\n') {
                    ++error_.line;
                    error_.column = 1;
                } else {
                    ++error_.column;
                }
            }
            error_.message = std::move(message);
        }
        return error_;
    }

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Moves the cursor only on a full match, so a caller can try one word after another. It does
    // not look at what follows: in "truex" the word matches, and the x is refused by whoever reads
    // next.
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // Skips the blanks before a value but leaves those after it to the caller.
    bool parseValue(JsonValue &out, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply"), false;
        skipBlanks();
        if (at_ >= text_.size()) return fail("unexpected end of the document"), false;
        char c = text_[at_];
        if (c == '{') return parseObject(out, depth);
        if (c == '[') return parseArray(out, depth);
        if (c == '"') {
            std::string s;
            if (!parseString(s)) return false;
            out = JsonValue(std::move(s));
            return true;
        }
        if (literal("true")) return out = JsonValue(true), true;
        if (literal("false")) return out = JsonValue(false), true;
        if (literal("null")) return out = JsonValue(), true;
        if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(out);
        return fail("expected a value"), false;
    }

    // Checks the JSON grammar by hand and leaves only the conversion to from_chars, which would by
    // itself take forms JSON forbids, such as "1." or "inf".
    bool parseNumber(JsonValue &out) {
        size_t start = at_;
        auto digits = [&] {
            size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > from;
        };
        if (text_[at_] == '-') ++at_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is then
        // refused as unexpected text.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return fail("malformed number"), false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits()) return fail("malformed number"), false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return fail("malformed number"), false;
        }
        double value = 0;
        auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        if (ec != std::errc() || !std::isfinite(value)) {
            // Goes back so that the error points at the start of the number; 1e999 ends up here.
            at_ = start;
            return fail("number out of range"), false;
        }
        out = JsonValue(value);
        return true;
    }

    // Expects a code point up to 0x10FFFF that is no surrogate, which parseString sees to. 0x20AC
    // takes the three-byte branch and becomes E2 82 AC.
    static void appendUtf8(std::string &s, uint32_t code) {
        if (code < 0x80) {
            s += static_cast<char>(code);
        } else if (code < 0x800) {
            s += static_cast<char>(0xC0 | (code >> 6));
            s += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            s += static_cast<char>(0xE0 | (code >> 12));
            s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (code >> 18));
            s += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads exactly four digits in either case. After a false return the cursor may stand past the
    // bad digit and code is half built, so callers must fail at once.
    bool hex4(uint32_t &code) {
        if (at_ + 4 > text_.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= uint32_t(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= uint32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= uint32_t(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // The cursor must be on the opening quote. Characters are appended, so out has to be empty on
    // entry.
    bool parseString(std::string &out) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return fail("unterminated string"), false;
            char c = text_[at_++];
            if (c == '"') return true;
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed
            // and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in a string"), false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return fail("unterminated string"), false;
            char e = text_[at_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t code = 0;
                    if (!hex4(code)) return fail("malformed \\u escape"), false;
                    if (code >= 0xD800 && code < 0xDC00) {
                        uint32_t low = 0;
                        if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000)
                            return fail("unpaired surrogate in \\u escape"), false;
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200
                        // = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code < 0xE000) {
                        return fail("unpaired surrogate in \\u escape"), false;
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    return fail("unknown escape in a string"), false;
            }
        }
    }

    bool parseArray(JsonValue &out, int depth) {
        ++at_;
        JsonArray items;
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            out = JsonValue(std::move(items));
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!parseValue(item, depth + 1)) return false;
            items.push_back(std::move(item));
            skipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                // After a comma the loop demands another value, so a trailing comma as in [1,]
                // fails in parseValue.
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                out = JsonValue(std::move(items));
                return true;
            }
            return fail("expected ',' or ']' in an array"), false;
        }
    }

    bool parseObject(JsonValue &out, int depth) {
        ++at_;
        JsonObject members;
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            out = JsonValue(std::move(members));
            return true;
        }
        for (;;) {
            skipBlanks();
            if (at_ >= text_.size() || text_[at_] != '"')
                return fail("expected a member name"), false;
            std::string key;
            if (!parseString(key)) return false;
            skipBlanks();
            if (at_ >= text_.size() || text_[at_] != ':')
                return fail("expected ':' after a member name"), false;
            ++at_;
            JsonValue value;
            if (!parseValue(value, depth + 1)) return false;
            // Members keep their order, and a repeated name is kept as a further entry, not
            // merged.
            members.emplace_back(std::move(key), std::move(value));
            skipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                out = JsonValue(std::move(members));
                return true;
            }
            return fail("expected ',' or '}' in an object"), false;
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    // An empty message means no fault so far, so every text passed to fail must be non-empty.
    JsonParseError error_;
};

void writeString(std::string &out, const std::string &s) {
    out += '"';
    // Unsigned, so that bytes from 0x80 up pass the control test below and go out unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void writeNumber(std::string &out, double value) {
    char buffer[32];
    // Gives the shortest text that reads back as the same double, so 50.0 is written as 50 and 0.1
    // as 0.1. At most 24 characters are needed for that, so the buffer is large enough.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// Arrays of plain values stay on one line ([50, 50]), everything else is indented.
bool isFlat(const JsonValue &value) {
    const JsonArray *array = value.asArray();
    if (!array) return false;
    // An empty array or object inside counts as well, so [[]] is spread over several lines.
    for (const auto &item : *array)
        if (item.asArray() || item.asObject()) return false;
    return true;
}

// indent is the level of the line the value starts on. The caller has already written that line's
// leading blanks, so only later lines are indented here, by two blanks a level.
void writeValue(std::string &out, const JsonValue &value, int indent) {
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    if (value.isNull()) {
        out += "null";
    } else if (const bool *b = value.asBool()) {
        out += *b ? "true" : "false";
    } else if (const double *d = value.asNumber()) {
        writeNumber(out, *d);
    } else if (const std::string *s = value.asString()) {
        writeString(out, *s);
    } else if (const JsonArray *array = value.asArray()) {
        if (array->empty()) {
            out += "[]";
            return;
        }
        const bool flat = isFlat(value);
        out += '[';
        for (size_t i = 0; i < array->size(); ++i) {
            // A line break follows the comma in the indented form, so a blank there would trail at
            // the end of the line.
            if (i) out += flat ? ", " : ",";
            if (!flat) newline(indent + 1);
            writeValue(out, (*array)[i], indent + 1);
        }
        if (!flat) newline(indent);
        out += ']';
    } else if (const JsonObject *object = value.asObject()) {
        if (object->empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (size_t i = 0; i < object->size(); ++i) {
            if (i) out += ',';
            newline(indent + 1);
            writeString(out, (*object)[i].first);
            out += ": ";
            writeValue(out, (*object)[i].second, indent + 1);
        }
        newline(indent);
        out += '}';
    }
}

}  // namespace

// The text is needed only during the call, since the values hold strings of their own.
std::variant<JsonValue, JsonParseError> parseJson(std::string_view text) {
    return Reader(text).document();
}

std::string writeJson(const JsonValue &value) {
    std::string out;
    writeValue(out, value, 0);
    out += '\n';
    return out;
}

}  // namespace velumo::cli
