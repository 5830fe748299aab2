/*
 * Turns the facts of a failed command into an exception whose what() text is built once, at
 * construction. Each factory fills in the facts its kind needs and leaves the rest at their
 * defaults, then the private constructor passes them through Describe for the wording and keeps
 * them for the accessors. A refused recovery file takes a second step, where RefusalDescription
 * supplies the end of the sentence.
 */
#include "core/CommandError.h"

#include <utility>

namespace velkaro {

namespace {

// Gives only the tail of the message; limit is read for TooLarge, LineTooLong and TooManyLines and
// ignored for the other reasons.
std::string RefusalDescription(RecoveryRefusal why, size_t limit) {
    switch (why) {
        case RecoveryRefusal::NotRecoveryFile:
            return "not a recovery file";
        case RecoveryRefusal::TooLarge:
            return "larger than " + std::to_string(limit) + " bytes";
        case RecoveryRefusal::Altered:
            return "cut short or altered";
        case RecoveryRefusal::ZeroByte:
            return "holds a zero byte";
        case RecoveryRefusal::LineTooLong:
            return "a line longer than " + std::to_string(limit) + " bytes";
        case RecoveryRefusal::TooManyLines:
            return "more than " + std::to_string(limit) + " lines";
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return "refused";
}

// The wording of the conversion failure is relied upon by the fuzz target
// that compares the parse rule with its reference.
std::string Describe(CommandErrorKind kind, const std::string& file, const std::string& text,
                     int64_t index, size_t limit, RecoveryRefusal why) {
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // without wording.
    switch (kind) {
        case CommandErrorKind::CannotOpen:
            return "Cannot open file " + file;
        case CommandErrorKind::ReadFailed:
            return "Stream read error";
        case CommandErrorKind::CannotCreate:
            return "Cannot create file " + file;
        case CommandErrorKind::WriteFailed:
            return "Stream write error";
        case CommandErrorKind::TooManyLines:
            return file + ": more than " + std::to_string(limit) + " lines";
        case CommandErrorKind::FileTooLarge:
            return file + ": larger than " + std::to_string(limit) + " bytes";
        case CommandErrorKind::LineTooLong:
            return file + ": a line longer than " + std::to_string(limit) + " bytes";
        case CommandErrorKind::RecoveryRefused:
            // With file "a.rec", TooLarge and limit 4096 this gives "recovery file a.rec refused:
            // larger than 4096 bytes".
            return "recovery file " + file + " refused: " + RefusalDescription(why, limit);
        case CommandErrorKind::NotAnInteger:
            // The text goes in unescaped: "12x" yields '12x' is not a valid integer value, and an
            // empty text leaves just the two quotes.
            return "'" + text + "' is not a valid integer value";
        case CommandErrorKind::IndexOutOfBounds:
            return "List index out of bounds (" + std::to_string(index) + ")";
        case CommandErrorKind::CannotInsert:
            return "Unable to insert a line";
    }
    return "command failed";
}

}  // namespace

// The base class is initialised before facts_, so Describe reads the strings before std::move
// empties them.
CommandError::CommandError(Facts facts)
    : std::runtime_error(Describe(facts.kind, facts.file, facts.text, facts.index, facts.limit,
                                  facts.refusal)),
      facts_(std::move(facts)) {}

CommandError CommandError::CannotOpen(std::string file) {
    return CommandError({.kind = CommandErrorKind::CannotOpen, .file = std::move(file)});
}
CommandError CommandError::ReadFailed() { return CommandError({.kind = CommandErrorKind::ReadFailed}); }
CommandError CommandError::CannotCreate(std::string file) {
    return CommandError({.kind = CommandErrorKind::CannotCreate, .file = std::move(file)});
}
CommandError CommandError::WriteFailed() { return CommandError({.kind = CommandErrorKind::WriteFailed}); }
CommandError CommandError::TooManyLines(std::string file, size_t limit) {
    return CommandError({.kind = CommandErrorKind::TooManyLines, .file = std::move(file), .limit = limit});
}
CommandError CommandError::FileTooLarge(std::string file, size_t limit) {
    return CommandError({.kind = CommandErrorKind::FileTooLarge, .file = std::move(file), .limit = limit});
}
CommandError CommandError::LineTooLong(std::string file, size_t limit) {
    return CommandError({.kind = CommandErrorKind::LineTooLong, .file = std::move(file), .limit = limit});
}
CommandError CommandError::RecoveryRefused(std::string file, RecoveryRefusal why, size_t limit) {
    // Designated initialisers must follow the declaration order of Facts, hence limit before
    // refusal although the parameters come the other way round. A reason that quotes a bound needs
    // limit passed, or the default prints as 0.
    return CommandError({.kind = CommandErrorKind::RecoveryRefused,
                         .file = std::move(file),
                         .limit = limit,
                         .refusal = why});
}
CommandError CommandError::NotAnInteger(std::string text) {
    return CommandError({.kind = CommandErrorKind::NotAnInteger, .text = std::move(text)});
}
// The index is signed, so a negative position is reported as it was, such as (-1).
CommandError CommandError::IndexOutOfBounds(int64_t index) {
    return CommandError({.kind = CommandErrorKind::IndexOutOfBounds, .index = index});
}
CommandError CommandError::CannotInsert() { return CommandError({.kind = CommandErrorKind::CannotInsert}); }

}  // namespace velkaro
