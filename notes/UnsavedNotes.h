#pragma once
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "notes/NoteList.h"

// The safety net of the note list: while the list holds entries that were
// not saved, they are kept in a recovery file of this run, so a crash, a
// kill or a lost session costs nothing. A later run offers them back.

namespace velkaro {

// The recovery file's bytes: a header line with the length and a hash of
// the rest, then the entries as in a note file (each followed by CR LF, the
// bytes as they are).
std::string RecoveryFileText(const std::vector<std::string>& entries);

// The entries of a recovery file. Throws CommandError RecoveryRefused naming
// `name` when the bytes are not a whole recovery file (no header, cut short,
// altered) or break the bounds of a note file.
std::vector<std::string> ParseRecoveryFile(std::string_view bytes, const std::string& name);

// Keeps this run's recovery file in `folder` and finds those that earlier
// runs left there.
//
// Every change of the list it watches (Attach), or one reported with
// Changed(), has the list written by a worker thread, at most once a second
// while changes keep coming (the first change after a quiet second at
// once). Each write replaces the file whole (a temporary file renamed over
// it once on disk), so an end at any moment leaves the previous copy or the
// new one. When the list
// is empty or equals what was last saved or loaded (Saved()), the file is
// removed instead: it exists exactly while there is something to lose.
//
// A folder that cannot be written never stops the program: the first
// failure is reported with one line on standard error, later ones silently.
//
// Lives on the GUI thread.
class UnsavedNotes final : public QObject, NoteListWatcher {
public:
    // Looks at the folder: makes it if needed, locks this run's file name
    // and lists the files that runs which have ended left there.
    UnsavedNotes(const QString& folder, Clock& clock, QObject* parent = nullptr);
    ~UnsavedNotes() override;

    // The standard per-user place: the application's data folder.
    static QString DefaultFolder();

    // The list whose entries are kept; every change of its entries from now
    // on counts as Changed(). Null detaches. The list must outlive the
    // attachment.
    void Attach(NoteList* list);
    // The list changed.
    void Changed();
    // These entries were saved to or loaded from a file.
    void Saved(const std::vector<std::string>& entries);
    // Brings the file up to date now and waits until it is on disk (or the
    // write failed).
    void Flush();

    // Recovery files of earlier runs, newest first.
    bool HasEarlier() const { return !earlier_.isEmpty(); }
    QStringList earlier() const { return earlier_; }
    // The entries of the newest one. Throws CommandError when it cannot be
    // read or is refused; it is then left in place.
    std::vector<std::string> LoadEarlier() const;
    // Those entries are now in the list: this run's file takes them over at
    // once, and the earlier file is removed.
    void EarlierRestored();

    // This run's file (it exists only while something is unsaved).
    QString file() const { return file_; }
    // Writes and removals done so far (for tests and benchmarks).
    int64_t operations() const { return operations_.load(); }
    // The folder could not be used or a write failed.
    bool failed() const { return failed_.load(); }

    // The shortest time between two writes.
    static constexpr int64_t kIntervalNs = 1'000'000'000;

private:
    struct Job {
        bool remove = false;
        std::string bytes;
    };
    void WriteNow();
    void Submit(Job job);
    void Work();
    void Fail(const QString& what);
    void Changed(const NoteListChange&) override { Changed(); }

    QString folder_;
    QString file_;
    Clock& clock_;
    std::unique_ptr<QLockFile> lock_;
    QStringList earlier_;
    NoteList* list_ = nullptr;
    std::optional<std::string> savedBody_;  // the note-file text last saved or loaded
    QTimer timer_;
    int64_t lastWriteNs_ = 0;
    bool everWritten_ = false;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::optional<Job> pending_;
    bool busy_ = false;
    bool quit_ = false;
    std::atomic<int64_t> operations_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> reported_{false};
    std::thread worker_;
};

}  // namespace velkaro
