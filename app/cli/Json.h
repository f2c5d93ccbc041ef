// A small JSON document model with a strict reader and a pretty writer, enough for presets and
// the control listing. Objects keep the order of their members.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velumo::cli {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

class JsonValue {
  public:
    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : value_(value) {}
    JsonValue(double value) : value_(value) {}
    JsonValue(int value) : value_(static_cast<double>(value)) {}
    JsonValue(long value) : value_(static_cast<double>(value)) {}
    JsonValue(long long value) : value_(static_cast<double>(value)) {}
    JsonValue(std::string value) : value_(std::move(value)) {}
    JsonValue(std::string_view value) : value_(std::string(value)) {}
    JsonValue(const char *value) : value_(std::string(value)) {}
    JsonValue(JsonArray value) : value_(std::move(value)) {}
    JsonValue(JsonObject value) : value_(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const bool *asBool() const { return std::get_if<bool>(&value_); }
    const double *asNumber() const { return std::get_if<double>(&value_); }
    const std::string *asString() const { return std::get_if<std::string>(&value_); }
    const JsonArray *asArray() const { return std::get_if<JsonArray>(&value_); }
    const JsonObject *asObject() const { return std::get_if<JsonObject>(&value_); }
    JsonObject *asObject() { return std::get_if<JsonObject>(&value_); }

    // The member of an object by exact key; null when absent or not an object.
    const JsonValue *member(std::string_view key) const;
    // "null", "true", "a number", ...: for messages.
    const char *kindName() const;

  private:
    std::variant<std::monostate, bool, double, std::string, JsonArray, JsonObject> value_;
};

struct JsonParseError {
    int line = 0, column = 0;
    std::string message;
};

// Reads one JSON text (RFC 8259; no comments, no trailing commas) or says where it stops being
// JSON. Nesting deeper than 64 levels is refused, so hostile input cannot exhaust the stack.
std::variant<JsonValue, JsonParseError> parseJson(std::string_view text);

// Indented with two blanks; numbers in the shortest form that reads back to the same double.
std::string writeJson(const JsonValue &value);

}  // namespace velumo::cli
