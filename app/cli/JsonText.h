// JSON for presets and the control listing, through nlohmann-json: `ordered_json` keeps the
// members in the order they were read or added, so what is saved reads in the controls' order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace velumo::cli {

using Json = nlohmann::ordered_json;

struct JsonParseError {
    int line = 0, column = 0;  // of the first character of the token where the text goes wrong
    std::string message;
};

// One JSON text (RFC 8259; no comments, no trailing commas), or where it stops being JSON.
// Nesting deeper than 64 levels, numbers out of a double's range and a member name given twice
// are refused as well, so hostile input cannot exhaust the stack or leave a choice unclear.
std::variant<Json, JsonParseError> parseJson(std::string_view text);

// Indented with two blanks, arrays of plain values on one line ([50, 50]), numbers in the
// shortest form that reads back to the same value.
std::string writeJson(const Json &value);

// The member of an object by exact name; null when absent or not an object.
const Json *jsonMember(const Json &object, std::string_view name);

// "null", "true or false", "a number", ...: for messages.
const char *jsonKindName(const Json &value);

}  // namespace velumo::cli
