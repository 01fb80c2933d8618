#include "sensors/HiveNames.h"

#include "unicode/Uppercase.h"
#include "unicode/Utf8.h"

namespace corvatine {

namespace {

/// A name's characters as the registry compares them, one at a time: each UTF-8 character
/// uppercased, and each byte that is no UTF-8 standing for itself, apart from any character.
class FoldedCharacters {
public:
    explicit FoldedCharacters(std::string_view name) : name_(name) {}

    /// The next one; kEnd after the last.
    char32_t Next() {
        if (pos_ == name_.size()) {
            return kEnd;
        }
        const auto byte = static_cast<unsigned char>(name_[pos_]);
        if (byte < 0x80) {
            ++pos_;
            return SimpleUppercase(byte);
        }
        const Utf8Sequence sequence = DecodeUtf8(name_, pos_);
        if (sequence.length == 0) {
            ++pos_;
            return kStrayByte + byte;
        }
        pos_ += sequence.length;
        return SimpleUppercase(sequence.codePoint);
    }

    static constexpr char32_t kStrayByte = 0x110000;
    static constexpr char32_t kEnd = kStrayByte + 0x100;

private:
    std::string_view name_;
    std::size_t pos_ = 0;
};

} // namespace

bool EqualsAsRegistryNames(std::string_view a, std::string_view b) {
    FoldedCharacters left(a);
    FoldedCharacters right(b);
    while (true) {
        const char32_t next = left.Next();
        if (next != right.Next()) {
            return false;
        }
        if (next == FoldedCharacters::kEnd) {
            return true;
        }
    }
}

std::string FoldedPath(std::string_view path) {
    std::string folded;
    folded.reserve(path.size() * 4);
    FoldedCharacters characters(path);
    for (char32_t next = characters.Next(); next != FoldedCharacters::kEnd;
         next = characters.Next()) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            folded += static_cast<char>((next >> shift) & 0xFF);
        }
    }
    return folded;
}

std::size_t FoldedNameHash::operator()(std::string_view name) const {
    // FNV-1a over the folded characters.
    std::size_t hash = 14695981039346656037ull;
    FoldedCharacters characters(name);
    for (char32_t next = characters.Next(); next != FoldedCharacters::kEnd;
         next = characters.Next()) {
        hash = (hash ^ next) * 1099511628211ull;
    }
    return hash;
}

bool FoldedNameEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsAsRegistryNames(a, b);
}

} // namespace corvatine
