/*
 * Turns note files into entries and back. A load feeds the file in pieces to a NoteTextReader,
 * whose state carries an unfinished line from one Feed to the next, and checks the bounds after
 * each piece, so an oversized file is given up early. Finish must come last, as it hands over the
 * lines and closes the reader.
 */
#include "notes/TextFiles.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/CommandError.h"
#include "core/FileIO.h"

namespace velkaro {

size_t NoteTextReader::Feed(std::string_view s) {
    if (ended_) return 0;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // A CR LF may be split between two pieces: after "a\r" the line is already ended, and the
        // "\n" that opens the next piece is skipped here instead of adding an empty entry.
        if (afterCr_) {
            afterCr_ = false;
            if (s[i] == '\n') {
                ++i;
                continue;
            }
        }
        size_t j = i;
        while (j < n && s[j] != '\r' && s[j] != '\n' && s[j] != '\0') ++j;
        const size_t room = maxLine_ - std::min(maxLine_, line_.size());
        if (j - i > room) tooLong_ = true;
        line_.append(s.data() + i, std::min(j - i, room));
        // The piece ran out within a line; line_ keeps its beginning for the next Feed or for
        // Finish.
        if (j == n) break;
        if (s[j] == '\0') {
            // A line that had begun before the zero byte still counts.
            if (!line_.empty()) EndLine();
            ended_ = true;
            return j;
        }
        EndLine();
        afterCr_ = s[j] == '\r';
        i = j + 1;
    }
    return n;
}

void NoteTextReader::EndLine() {
    lines_.push_back(std::move(line_));
    // A moved-from string may hold anything, so it is emptied before the next line is gathered.
    line_.clear();
}

std::vector<std::string> NoteTextReader::Finish() {
    if (!ended_ && !line_.empty()) EndLine();
    ended_ = true;
    return std::move(lines_);
}

std::vector<std::string> SplitNoteText(std::string_view bytes) {
    NoteTextReader reader(std::string::npos);
    reader.Feed(bytes);
    return reader.Finish();
}

std::string NoteFileText(const std::vector<std::string>& entries) {
    size_t size = 0;
    for (const std::string& e : entries) size += e.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& e : entries) {
        text += e;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> LoadNoteFile(const QString& fileName) {
    const std::string name = fileName.toStdString();
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        throw CommandError::CannotOpen(name);

    NoteTextReader reader(kMaxNoteLineBytes);
    std::string buffer(size_t{64} << 10, '\0');
    size_t textBytes = 0;
    while (!reader.Ended()) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0) throw CommandError::ReadFailed();
        if (got == 0) break;
        // Only bytes before a zero byte count towards the bound, whatever follows it in the file.
        textBytes += reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
        if (textBytes > kMaxNoteFileBytes) throw CommandError::FileTooLarge(name, kMaxNoteFileBytes);
        if (reader.LineCount() > kMaxNoteLines) throw CommandError::TooManyLines(name, kMaxNoteLines);
        if (reader.LineTooLong()) throw CommandError::LineTooLong(name, kMaxNoteLineBytes);
    }
    std::vector<std::string> lines = reader.Finish();
    // Finish may have added a last line without a break, which the count in the loop did not
    // include.
    if (lines.size() > kMaxNoteLines) throw CommandError::TooManyLines(name, kMaxNoteLines);
    return lines;
}

WriteResult SaveNoteFile(const QString& fileName, const std::vector<std::string>& entries) {
    return WriteFileSafely(fileName, NoteFileText(entries));
}

}  // namespace velkaro
