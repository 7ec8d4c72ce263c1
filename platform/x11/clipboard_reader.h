#pragma once

// Another X11 program's clipboard text, read over a connection of its own so
// that a program that answers slowly, endlessly or not at all never holds up
// this one: each read is bounded in time and in size, and runs in the event
// loop while nothing waits for it.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::x11 {

class ClipboardReader : public QObject {
public:
    enum class Outcome {
        Text,     // `text` is the owner's text, line breaks as it gave them
        NoText,   // no owner, or one that has no text to give
        NoAnswer, // the owner did not answer in time, or sent too much
        Own,      // this program owns the clipboard: ask Qt, which has it
    };
    struct Answer {
        Outcome outcome = Outcome::NoText;
        QString text;
    };

    // The longest silence of an owner within a read, the longest read, and
    // the most it may send: several times the longest text the program is
    // meant for, in UTF-16 units and in bytes.
    static constexpr int kSilenceMs = 1000;
    static constexpr int kReadMs = 3000;
    static constexpr qsizetype kMaxUnits = 100'000'000;
    static constexpr qsizetype kMaxBytes = 400'000'000;

    // The reader for the display Qt runs on, made at the first call; nullptr
    // when the program does not run on X11 or the X server lacks XFixes.
    static ClipboardReader* Instance();

    ~ClipboardReader() override;
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    // How many times the clipboard has changed hands so far.
    std::uint64_t Changes() const;

    // Called with every answer of a read that did not end at once, from the
    // event loop (or from within Wait); the text is the listener's to copy,
    // and is let go of after the call.
    void SetListener(std::function<void(const Answer&)> listener);

    // Starts a read of the clipboard unless one is under way. The answer
    // when it is known without asking anyone: no owner, this program, an
    // owner that left an earlier request unanswered (it is not asked again
    // until it answers something). Otherwise nothing: the listener hears it.
    std::optional<Answer> Request();

    // The answer to a read started now or under way, waiting for it within
    // the read's bounds with a busy cursor, without running the event loop.
    Answer Wait();

private:
    class Connection;
    explicit ClipboardReader(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace platform::x11
