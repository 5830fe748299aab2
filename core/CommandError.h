#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace velkaro {

// What went wrong in a command.
enum class CommandErrorKind {
    CannotOpen,        // file
    ReadFailed,
    CannotCreate,      // file
    WriteFailed,
    TooManyLines,      // file, limit (lines)
    FileTooLarge,      // file, limit (bytes)
    LineTooLong,       // file, limit (bytes)
    RecoveryRefused,   // file, refusal, limit where the refusal has one
    NotAnInteger,      // text
    IndexOutOfBounds,  // index
    CannotInsert,
};

// Why a recovery file of unsaved notes was refused.
enum class RecoveryRefusal {
    NotRecoveryFile,
    TooLarge,      // limit (bytes)
    Altered,       // cut short or changed after it was written
    ZeroByte,
    LineTooLong,   // limit (bytes)
    TooManyLines,  // limit (lines)
};

// A failure of a command: its kind and the facts the application needs to
// tell the user about it. It holds no text for the user, whose language is
// the application's business; what() is a plain description for logs and
// test output.
class CommandError : public std::runtime_error {
public:
    static CommandError CannotOpen(std::string file);
    static CommandError ReadFailed();
    static CommandError CannotCreate(std::string file);
    static CommandError WriteFailed();
    static CommandError TooManyLines(std::string file, size_t limit);
    static CommandError FileTooLarge(std::string file, size_t limit);
    static CommandError LineTooLong(std::string file, size_t limit);
    static CommandError RecoveryRefused(std::string file, RecoveryRefusal why, size_t limit = 0);
    static CommandError NotAnInteger(std::string text);
    static CommandError IndexOutOfBounds(int64_t index);
    static CommandError CannotInsert();

    CommandErrorKind kind() const { return facts_.kind; }
    // The file concerned, UTF-8 as the file name converts.
    const std::string& file() const { return facts_.file; }
    // The text that did not convert, its bytes as they were.
    const std::string& text() const { return facts_.text; }
    int64_t index() const { return facts_.index; }
    // The bound that was broken.
    size_t limit() const { return facts_.limit; }
    // Meaningful for RecoveryRefused only.
    RecoveryRefusal refusal() const { return facts_.refusal; }

    // Same kind and same facts.
    bool operator==(const CommandError& other) const { return facts_ == other.facts_; }

private:
    struct Facts {
        CommandErrorKind kind;
        std::string file{};
        std::string text{};
        int64_t index = 0;
        size_t limit = 0;
        RecoveryRefusal refusal = RecoveryRefusal::NotRecoveryFile;
        bool operator==(const Facts&) const = default;
    };
    explicit CommandError(Facts facts);

    Facts facts_;
};

}  // namespace velkaro
