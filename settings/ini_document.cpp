#include "settings/ini_document.h"

namespace settings {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kNewLine = "\r\n";

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Bytes of the character at `i`: a lead byte only pairs with a byte that can
// follow it, so junk never swallows the next line break or a real ']'.
std::size_t CharLength(std::string_view s, std::size_t i) {
    if (IsLeadByte(Byte(s[i])) && i + 1 < s.size() && IsTrailByte(Byte(s[i + 1]))) {
        return 2;
    }
    return 1;
}

// Position of the first character equal to `c`, stepping over double-byte
// characters whole; npos when there is none.
std::size_t FindChar(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        if (s[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Space and tab are below every trail byte, so trimming bytes never splits a
// character.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool IsQuoted(std::string_view s) {
    return s.size() >= 2 && s.front() == '"' && s.back() == '"';
}

std::string_view Unquote(std::string_view s) {
    return IsQuoted(s) ? s.substr(1, s.size() - 2) : s;
}

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII letters match in either case; the bytes of a double-byte character
// must match exactly (its trail byte may look like a letter).
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = CharLength(a, i);
        if (length != CharLength(b, i)) {
            return false;
        }
        if (length == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
                return false;
            }
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::size_t BomLength(std::string_view ini) {
    return ini.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;  // end of the text, before the line break
    std::size_t next = 0; // start of the following line
};

// The line starting at `begin`; CR and LF are below every trail byte, so a
// line break is never part of a character.
Line LineAt(std::string_view ini, std::size_t begin) {
    Line line;
    line.begin = begin;
    const std::size_t brk = ini.find_first_of("\r\n", begin);
    if (brk == std::string_view::npos) {
        line.end = line.next = ini.size();
    } else {
        line.end = brk;
        line.next = brk + 1;
        if (ini[brk] == '\r' && brk + 1 < ini.size() && ini[brk + 1] == '\n') {
            ++line.next;
        }
    }
    return line;
}

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key value, trimmed and unquoted
    std::size_t valueAt = 0; // where the text after '=' and its blanks starts
};

Parsed Parse(std::string_view text) {
    Parsed parsed;
    const std::string_view trimmed = Trim(text);
    if (trimmed.empty()) {
        parsed.kind = Kind::Blank;
    } else if (trimmed.front() == ';') {
        parsed.kind = Kind::Comment;
    } else if (trimmed.front() == '[') {
        const std::string_view inner = trimmed.substr(1);
        parsed.kind = Kind::Section;
        parsed.name = Trim(inner.substr(0, FindChar(inner, ']')));
    } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
        // '=' is below every trail byte, so the first '=' byte is a real one.
        parsed.kind = Kind::Key;
        parsed.valueAt = text.find_first_not_of(" \t", eq + 1);
        if (parsed.valueAt == std::string_view::npos) {
            parsed.valueAt = text.size();
        }
        parsed.name = Trim(text.substr(0, eq));
        parsed.value = Unquote(Trim(text.substr(eq + 1)));
    } else {
        parsed.kind = Kind::Other;
    }
    return parsed;
}

bool NeedsQuotes(std::string_view value) {
    return Trim(value).size() != value.size() || IsQuoted(value);
}

bool KeyUsable(std::string_view key) {
    const std::string_view trimmed = Trim(key);
    return !HasLineBreakOrNul(key) && key.find('=') == std::string_view::npos && !trimmed.empty() &&
           trimmed.front() != ';' && trimmed.front() != '[';
}

// A section is written as '[' name ']'. A name ending in a lead byte that
// stands alone would take that ']' as its trail byte, and the section would
// never be found again.
bool EndsInLoneLeadByte(std::string_view s) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
        last = i;
    }
    return !s.empty() && last + 1 == s.size() && IsLeadByte(Byte(s.back()));
}

bool SectionUsable(std::string_view section) {
    return !HasLineBreakOrNul(section) && FindChar(section, ']') == std::string_view::npos &&
           !EndsInLoneLeadByte(Trim(section));
}

// What one pass over the file finds for a section and key.
struct Location {
    bool sectionFound = false;
    std::optional<Line> keyLine; // the key's line in the first section of that name
    Parsed key;                  // that line, parsed
    std::size_t insertAt = 0;    // where a new key (or a new section) goes
    bool needsBreak = false;     // whether a line break must come before it
};

Location Locate(std::string_view ini, std::string_view section, std::string_view key) {
    Location found;
    bool inSection = false;
    Line insertAfter; // the line a new key follows
    for (std::size_t pos = BomLength(ini); pos < ini.size();) {
        const Line line = LineAt(ini, pos);
        pos = line.next;
        const Parsed parsed = Parse(ini.substr(line.begin, line.end - line.begin));
        if (parsed.kind == Kind::Section) {
            if (inSection) {
                break; // a later section of the same name does not count
            }
            if (NamesEqual(parsed.name, section)) {
                inSection = found.sectionFound = true;
                insertAfter = line;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (parsed.kind == Kind::Key && NamesEqual(parsed.name, key)) {
            found.keyLine = line;
            found.key = parsed;
            return found;
        }
        // Trailing blank lines and comments stay with whatever follows them.
        if (parsed.kind == Kind::Key || parsed.kind == Kind::Other) {
            insertAfter = line;
        }
    }
    if (found.sectionFound) {
        found.insertAt = insertAfter.next;
        found.needsBreak = insertAfter.next == insertAfter.end;
    } else {
        found.insertAt = ini.size();
        found.needsBreak = ini.size() > BomLength(ini) && ini.back() != '\n' && ini.back() != '\r';
    }
    return found;
}

} // namespace

std::optional<std::string> FindValue(std::string_view ini, std::string_view section,
                                     std::string_view key) {
    if (!SectionUsable(section) || !KeyUsable(key)) {
        return std::nullopt;
    }
    const Location found = Locate(ini, Trim(section), Trim(key));
    if (!found.keyLine) {
        return std::nullopt;
    }
    return std::string(found.key.value);
}

std::string_view CutValue(std::string_view value, std::size_t maxBytes) {
    value = value.substr(0, value.find('\0'));
    std::size_t length = 0;
    while (length < value.size()) {
        const std::size_t next = length + CharLength(value, length);
        if (next > maxBytes) {
            break;
        }
        length = next;
    }
    return value.substr(0, length);
}

bool CanStore(std::string_view section, std::string_view key, std::string_view value) {
    return SectionUsable(section) && KeyUsable(key) && !HasLineBreakOrNul(value);
}

std::optional<std::string> StoreValue(std::string_view ini, std::string_view section,
                                      std::string_view key, std::string_view value) {
    if (!CanStore(section, key, value)) {
        return std::nullopt;
    }
    const std::string_view wantedSection = Trim(section);
    const std::string_view wantedKey = Trim(key);
    std::string stored;
    if (NeedsQuotes(value)) {
        stored.append("\"").append(value).append("\"");
    } else {
        stored.assign(value);
    }

    const Location found = Locate(ini, wantedSection, wantedKey);
    if (found.keyLine) {
        // The key and the spacing up to the old value stay as they were.
        std::string out(ini.substr(0, found.keyLine->begin + found.key.valueAt));
        out.append(stored);
        out.append(ini.substr(found.keyLine->end));
        return out;
    }

    std::string out(ini.substr(0, found.insertAt));
    if (found.needsBreak) {
        out.append(kNewLine);
    }
    if (!found.sectionFound) {
        out.append("[").append(wantedSection).append("]").append(kNewLine);
    }
    out.append(wantedKey).append("=").append(stored).append(kNewLine);
    out.append(ini.substr(found.insertAt));
    return out;
}

} // namespace settings
