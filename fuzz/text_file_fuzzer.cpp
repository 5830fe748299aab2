// Text note files. For any bytes B, with T the bytes before the first zero
// byte (all of B when there is none):
// - the lines read from B, saved, give T with every line break (CR LF, CR
//   alone, LF alone) made CR LF and a CR LF added when T does not end with a
//   break; reading those bytes gives the same lines again;
// - reading B in pieces of any size gives the same lines, and counts T's
//   bytes as text;
// - a reader with a bound on the line length says so exactly when a line is
//   longer, and keeps the start of every line;
// - the real loader and saver, through files, do the same.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/CommandError.h"
#include "fuzz/FuzzSupport.h"
#include "notes/TextFiles.h"

namespace {

using namespace velkaro;
using Lines = std::vector<std::string>;

std::string NormalizedText(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
    return out;
}

// A folder of this process for the file round trip.
const std::string& WorkFolder() {
    // In memory where the system offers it: the fuzzer writes files all the
    // time.
    static const QTemporaryDir dir(
        (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/velkaro-fuzz.XXXXXX"));
    static const std::string folder = [] {
        if (!dir.isValid()) std::abort();
        return dir.path().toStdString();
    }();
    return folder;
}

void CheckFiles(std::string_view bytes, const Lines& lines) {
    const QString in = QString::fromStdString(WorkFolder() + "/in.txt");
    const QString out = QString::fromStdString(WorkFolder() + "/out.txt");
    {
        QFile f(in);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                   static_cast<qint64>(bytes.size()));
    }
    bool longLine = false;
    for (const std::string& l : lines) longLine = longLine || l.size() > kMaxNoteLineBytes;
    const size_t textBytes = bytes.substr(0, bytes.find('\0')).size();
    try {
        FUZZ_CHECK(LoadNoteFile(in) == lines);
        FUZZ_CHECK(!longLine && textBytes <= kMaxNoteFileBytes);
    } catch (const CommandError&) {
        FUZZ_CHECK(longLine || textBytes > kMaxNoteFileBytes);
        return;
    }
    FUZZ_CHECK(SaveNoteFile(out, lines) == WriteResult::Ok);
    QFile f(out);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    FUZZ_CHECK(std::string_view(saved.constData(), static_cast<size_t>(saved.size())) ==
               NormalizedText(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const size_t textBytes = zero == std::string_view::npos ? size : zero;

    const Lines lines = SplitNoteText(bytes);
    const std::string saved = NoteFileText(lines);
    FUZZ_CHECK(saved == NormalizedText(bytes));
    FUZZ_CHECK(SplitNoteText(saved) == lines);

    // In pieces: their sizes come from the input itself.
    {
        NoteTextReader reader(std::string::npos);
        size_t pos = 0, counted = 0, k = 0;
        while (pos < size) {
            const size_t piece = std::min<size_t>(size - pos, 1 + data[k++ % size] % 7);
            counted += reader.Feed(bytes.substr(pos, piece));
            pos += piece;
        }
        FUZZ_CHECK(counted == textBytes);
        FUZZ_CHECK(reader.Ended() == (zero != std::string_view::npos));
        FUZZ_CHECK(reader.Finish() == lines);
    }

    // With a bound on the line length.
    {
        const size_t bound = 1 + (size ? data[0] % 16 : 0);
        NoteTextReader reader(bound);
        reader.Feed(bytes);
        bool longer = false;
        for (const std::string& l : lines) longer = longer || l.size() > bound;
        FUZZ_CHECK(reader.LineTooLong() == longer);
        const Lines cut = reader.Finish();
        FUZZ_CHECK(cut.size() == lines.size());
        for (size_t i = 0; i < cut.size() && i < lines.size(); ++i)
            FUZZ_CHECK(cut[i] == lines[i].substr(0, bound));
    }

    CheckFiles(bytes, lines);
    return 0;
}
