/*
 * Writes a JsonValue tree as indented text. writeJson starts a recursive walk at level 0, and
 * writeValue picks the form by the alternative the value holds, appending to one shared string.
 * Objects put each member on its own line, while an array is first checked by isFlat to choose
 * between one line and one item per line.
 */
#include <charconv>
#include <string>

#include "app/cli/Json.h"

namespace velumo::cli {

namespace {

void writeString(std::string &out, const std::string &s) {
    out += '"';
    // The bytes must be unsigned: as signed chars, those of UTF-8 sequences could be negative and
    // would pass the control character test below.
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
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

// Arrays of plain values stay on one line ([50, 50]), everything else is indented.
bool isFlat(const JsonValue &value) {
    const JsonArray *array = value.asArray();
    if (!array) return false;
    // Even an empty container inside the array makes it not flat, so [[]] takes three lines.
    for (const auto &item : *array)
        if (item.asArray() || item.asObject()) return false;
    return true;
}

// Starts at the current position and writes no newline after the value, so a member's value can
// follow its name. With {"a": [1, 2]} at level 0, the member line gets two blanks, the array stays
// on that line, and the closing brace has none.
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

std::string writeJson(const JsonValue &value) {
    std::string out;
    writeValue(out, value, 0);
    out += '\n';
    return out;
}

}  // namespace velumo::cli
