#pragma once

// A text held whole, edited as a text box's document is, with the answers to
// the counting model's questions worked out the long way from the text
// itself. It is also the source the model under test reads its lines from.

#include "count/report.h"
#include "model/text_model.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reference {

inline bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text with every line break as LF, which code page 932 holds.
class Text : public model::LineSource {
public:
    const std::u16string& Plain() const { return text_; }

    // What a document does with an edit: a line break inserted as U+2029 or
    // LF is one line break.
    void Replace(std::size_t position, std::size_t removed, std::u16string_view text) {
        std::u16string inserted(text);
        for (char16_t& c : inserted) {
            if (model::IsLineBreak(c)) {
                c = u'\n';
            }
        }
        text_.replace(position, removed, inserted);
    }

    std::size_t Lines() const override {
        return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), u'\n')) + 1;
    }

    std::u16string_view Line(std::size_t line) const override {
        std::size_t start = 0;
        for (; line > 0; --line) {
            start = text_.find(u'\n', start) + 1;
        }
        const std::size_t end = text_.find(u'\n', start);
        return std::u16string_view(text_).substr(
            start, (end == std::u16string::npos ? text_.size() : end) - start);
    }

    // [from, to) with its line breaks as CR LF.
    std::u16string CrLf(std::size_t from, std::size_t to) const {
        std::u16string out;
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] == u'\n') {
                out += u'\r';
            }
            out += text_[i];
        }
        return out;
    }

    count::Counts Length(std::size_t from, std::size_t to) const {
        return count::Measure(CrLf(from, to));
    }

    std::size_t LineOf(std::size_t position) const {
        std::size_t line = 0;
        for (std::size_t i = 0; i < position; ++i) {
            line += text_[i] == u'\n' ? 1 : 0;
        }
        return line;
    }

    // Character by character: the first whose count takes the running count
    // beyond the limit.
    std::optional<std::size_t> LimitStart(std::int64_t limit, count::Unit unit) const {
        std::int64_t running = 0;
        for (std::size_t i = 0; i < text_.size();) {
            const std::size_t units =
                IsHigh(text_[i]) && i + 1 < text_.size() && IsLow(text_[i + 1]) ? 2 : 1;
            running += count::Measure(CrLf(i, i + units)).In(unit);
            if (running > limit) {
                return i;
            }
            i += units;
        }
        return std::nullopt;
    }

    std::optional<std::size_t> NextUnheld(std::size_t position) const {
        const std::size_t found = platform::Cp932FindUnheld(text_, position);
        return found < text_.size() ? std::optional<std::size_t>(found) : std::nullopt;
    }

    std::optional<std::size_t> NextConverterDependent(std::size_t position) const {
        for (std::size_t i = position; i < text_.size(); ++i) {
            if (platform::IsConverterDependent(text_[i])) {
                return i;
            }
        }
        return std::nullopt;
    }

private:
    std::u16string text_;
};

// A text handed over in the pieces its cuts make: each cut an offset into
// it, in order; a cut repeated gives an empty piece.
class Pieces : public model::TextPieces {
public:
    Pieces(std::u16string_view text, std::vector<std::size_t> cuts)
        : text_(text), cuts_(std::move(cuts)) {
        cuts_.push_back(text_.size());
    }
    bool Next(std::u16string_view& piece) override {
        if (next_ == cuts_.size()) {
            return false;
        }
        const std::size_t end = std::min(cuts_[next_], text_.size());
        piece = text_.substr(std::min(from_, end), end - std::min(from_, end));
        from_ = end;
        ++next_;
        return true;
    }

private:
    std::u16string_view text_;
    std::vector<std::size_t> cuts_;
    std::size_t next_ = 0;
    std::size_t from_ = 0;
};

} // namespace reference
