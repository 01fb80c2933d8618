#include "sensors/JsonTree.h"

#include "unicode/Utf8.h"

namespace corvatine {

namespace {

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        SkipBlanks();
        if (pos_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool Take(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    bool Value(JsonValue& value, std::size_t depth) {
        SkipBlanks();
        if (pos_ >= text_.size()) {
            return false;
        }
        const char c = text_[pos_];
        if (c == '{' || c == '[') {
            if (depth >= kMaxJsonDepth) {
                return false;
            }
            ++pos_;
            return c == '{' ? Object(value, depth + 1) : Array(value, depth + 1);
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            return String(value.text);
        }
        if (Word("true") || Word("false")) {
            value.type = JsonValue::Type::Boolean;
            value.text = c == 't' ? "true" : "false";
            return true;
        }
        if (Word("null")) {
            value.type = JsonValue::Type::Null;
            return true;
        }
        return Number(value);
    }

    bool Object(JsonValue& value, std::size_t depth) {
        value.type = JsonValue::Type::Object;
        if (Take('}')) {
            return true;
        }
        do {
            SkipBlanks();
            std::string name;
            if (!String(name) || !Take(':')) {
                return false;
            }
            value.members.push_back({std::move(name), JsonValue{}});
            if (!Value(value.members.back().value, depth)) {
                return false;
            }
        } while (Take(','));
        return Take('}');
    }

    bool Array(JsonValue& value, std::size_t depth) {
        value.type = JsonValue::Type::Array;
        if (Take(']')) {
            return true;
        }
        do {
            value.items.emplace_back();
            if (!Value(value.items.back(), depth)) {
                return false;
            }
        } while (Take(','));
        return Take(']');
    }

    bool Digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            ++pos_;
        }
        return pos_ > start;
    }

    bool Number(JsonValue& value) {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') {
            ++pos_;
        }
        if (!Digits()) {
            return false;
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!Digits()) {
                return false;
            }
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
                ++pos_;
            }
            if (!Digits()) {
                return false;
            }
        }
        value.type = JsonValue::Type::Number;
        value.text = text_.substr(start, pos_ - start);
        return true;
    }

    std::optional<char32_t> Hex4() {
        if (pos_ + 4 > text_.size()) {
            return std::nullopt;
        }
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return unit;
    }

    bool Escape(std::string& out) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const char c = text_[pos_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::optional<char32_t> unit = Hex4();
        if (!unit) {
            return false;
        }
        char32_t codePoint = *unit;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            std::optional<char32_t> low;
            if (text_.substr(pos_, 2) == "\\u") {
                pos_ += 2;
                low = Hex4();
            }
            codePoint = low && *low >= 0xDC00 && *low <= 0xDFFF
                            ? 0x10000 + ((codePoint - 0xD800) << 10) + (*low - 0xDC00)
                            : 0xFFFD;
        } else if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        AppendUtf8(out, codePoint);
        return true;
    }

    bool String(std::string& out) {
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            return false;
        }
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (!Escape(out)) {
                    return false;
                }
            } else {
                out += c;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
    for (const JsonMember& member : members) {
        if (member.name == name) {
            return &member.value;
        }
    }
    return nullptr;
}

std::optional<std::string_view> JsonValue::Text(std::string_view name) const {
    const JsonValue* member = Member(name);
    if (member == nullptr || (member->type != Type::String && member->type != Type::Number)) {
        return std::nullopt;
    }
    return member->text;
}

std::optional<JsonValue> ParseJson(std::string_view text) { return JsonReader(text).Document(); }

} // namespace corvatine
