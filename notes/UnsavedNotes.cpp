/*
 * A change of the watched list starts a timer on the GUI thread; when it fires, WriteNow turns the
 * list into bytes and passes them through Submit to the worker thread, which alone writes or
 * removes this run's file. mutex_ guards the single job slot pending_ and the flags busy_ and
 * quit_, and done_ lets Flush wait for the disk. For files of ended runs, LoadEarlier reads the
 * newest and ParseRecoveryFile checks it against its header. EarlierRestored must come only once
 * those entries are in the list, since it deletes their file.
 */
#include "notes/UnsavedNotes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cinttypes>
#include <cstdio>

#include "core/CommandError.h"
#include "notes/TextFiles.h"
#include "core/FileIO.h"

namespace velkaro {

namespace {

constexpr std::string_view kHeaderStart = "Velkaro unsaved notes 1 ";

// FNV-1a: enough to tell a file cut short or altered from a whole one.
uint64_t Hash(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    // Read as unsigned char, so that a byte above 127 hashes alike whether plain char is signed or
    // not.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Header(std::string_view body) {
    char line[96];
    std::snprintf(line, sizeof line, "%zu %016" PRIx64 "\r\n", body.size(), Hash(body));
    return std::string(kHeaderStart) + line;
}

std::string WithHeader(std::string_view body) { return Header(body) + std::string(body); }

constexpr char kFilePrefix[] = "unsaved-";
constexpr char kFileSuffix[] = ".txt";

QString LockName(const QString& file) {
    // sizeof counts the closing zero, hence the - 1: four characters come off, and unsaved-X.txt
    // gets the lock unsaved-X.lock.
    return file.left(file.size() - static_cast<qsizetype>(sizeof kFileSuffix - 1)) +
           QStringLiteral(".lock");
}

}  // namespace

std::string RecoveryFileText(const std::vector<std::string>& entries) {
    return WithHeader(NoteFileText(entries));
}

std::vector<std::string> ParseRecoveryFile(std::string_view bytes, const std::string& name) {
    const size_t eol = bytes.find("\r\n");
    if (eol == std::string_view::npos || bytes.substr(0, kHeaderStart.size()) != kHeaderStart)
        throw CommandError::RecoveryRefused(name, RecoveryRefusal::NotRecoveryFile);
    const std::string_view body = bytes.substr(eol + 2);
    if (body.size() > kMaxNoteFileBytes)
        throw CommandError::RecoveryRefused(name, RecoveryRefusal::TooLarge, kMaxNoteFileBytes);
    // The header is built anew from the body found and must match byte for byte, so a wrong
    // length, a wrong hash or missing bytes all end here.
    if (bytes.substr(0, eol + 2) != Header(body))
        throw CommandError::RecoveryRefused(name, RecoveryRefusal::Altered);
    NoteTextReader reader(kMaxNoteLineBytes);
    reader.Feed(body);
    // In a note file a zero byte ends the text; here that would silently drop the entries after
    // it, so the file is refused.
    if (reader.Ended()) throw CommandError::RecoveryRefused(name, RecoveryRefusal::ZeroByte);
    if (reader.LineTooLong())
        throw CommandError::RecoveryRefused(name, RecoveryRefusal::LineTooLong, kMaxNoteLineBytes);
    std::vector<std::string> lines = reader.Finish();
    if (lines.size() > kMaxNoteLines)
        throw CommandError::RecoveryRefused(name, RecoveryRefusal::TooManyLines, kMaxNoteLines);
    return lines;
}

UnsavedNotes::UnsavedNotes(const QString& folder, Clock& clock, QObject* parent)
    : QObject(parent), folder_(folder), clock_(clock) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { WriteNow(); });
    // Started before the early return below, so the destructor has a thread to join in every case.
    // It sleeps until the first Submit, by which time file_ and lock_ are set.
    worker_ = std::thread([this] { Work(); });

    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    file_ = QDir(folder_).filePath(QStringLiteral("%1%2-%3%4")
                                       .arg(QLatin1String(kFilePrefix), stamp)
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QLatin1String(kFileSuffix)));
    if (!QDir().mkpath(folder_)) {
        Fail(QStringLiteral("cannot make the folder"));
        return;
    }
    lock_ = std::make_unique<QLockFile>(LockName(file_));
    if (!lock_->tryLock(0)) {
        Fail(QStringLiteral("cannot lock ") + LockName(file_));
        // Without lock_ the worker writes nothing and counts each job as failed.
        lock_.reset();
    }
    // Files of runs that have ended: no live process holds their lock (a
    // lock whose process is gone counts as free).
    const QFileInfoList found =
        QDir(folder_).entryInfoList({QStringLiteral("unsaved-*.txt")}, QDir::Files, QDir::Time);
    for (const QFileInfo& info : found) {
        const QString path = info.absoluteFilePath();
        if (path == QFileInfo(file_).absoluteFilePath()) continue;
        QLockFile other(LockName(path));
        if (!other.tryLock(0)) continue;  // another instance is running
        other.unlock();
        earlier_ << path;
    }
}

UnsavedNotes::~UnsavedNotes() {
    Attach(nullptr);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // falling asleep. A job still pending is carried out before the thread ends.
        quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

QString UnsavedNotes::DefaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("unsaved"));
}

void UnsavedNotes::Attach(NoteList* list) {
    if (list_) list_->RemoveWatcher(this);
    list_ = list;
    if (list_) list_->AddWatcher(this);
}

void UnsavedNotes::Changed() {
    if (timer_.isActive()) return;  // a write is already due
    const int64_t now = clock_.NowNs();
    // With the last write at 10.0 s, a change at 10.3 s waits 700 ms and one at 12 s does not
    // wait. Part milliseconds are rounded up below.
    const int64_t wait = everWritten_ ? lastWriteNs_ + kIntervalNs - now : 0;
    timer_.start(std::chrono::milliseconds(wait > 0 ? (wait + 999'999) / 1'000'000 : 0));
}

void UnsavedNotes::Saved(const std::vector<std::string>& entries) {
    savedBody_ = NoteFileText(entries);
    Changed();
}

void UnsavedNotes::WriteNow() {
    timer_.stop();
    if (!list_) return;
    lastWriteNs_ = clock_.NowNs();
    everWritten_ = true;
    // The list is copied into bytes here on the GUI thread, so the worker never reads it.
    const std::string body = NoteFileText(list_->All());
    // A list of one empty entry gives CR LF, not an empty body, and so is still kept.
    if (body.empty() || (savedBody_ && body == *savedBody_))
        Submit({true, {}});
    else
        Submit({false, WithHeader(body)});
}

void UnsavedNotes::Flush() {
    // With no timer running and a write already submitted, the newest state is on its way and only
    // the wait remains.
    if (timer_.isActive() || !everWritten_) WriteNow();
    std::unique_lock<std::mutex> lock(mutex_);
    // Both are tested because the worker empties pending_ before it writes; busy_ covers the time
    // until the disk work is over.
    done_.wait(lock, [this] { return !pending_ && !busy_; });
}

std::vector<std::string> UnsavedNotes::LoadEarlier() const {
    if (earlier_.isEmpty()) return {};
    const QString path = earlier_.front();
    const std::string name = path.toStdString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw CommandError::CannotOpen(name);
    // Header and the largest body the bounds allow.
    if (file.size() > static_cast<qint64>(kMaxNoteFileBytes + 128))
        throw CommandError::RecoveryRefused(name, RecoveryRefusal::TooLarge, kMaxNoteFileBytes);
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself, so a partial read shows only in error().
    if (file.error() != QFileDevice::NoError) throw CommandError::ReadFailed();
    return ParseRecoveryFile(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                             name);
}

void UnsavedNotes::EarlierRestored() {
    if (earlier_.isEmpty()) return;
    // Taken off the list even if the write fails; the file then stays on disk for a later run to
    // find.
    const QString path = earlier_.takeFirst();
    // This run's copy is on disk before the earlier one goes.
    WriteNow();
    Flush();
    if (!failed_.load()) {
        QFile::remove(path);
        QFile::remove(LockName(path));
    }
}

void UnsavedNotes::Submit(Job job) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        pending_ = std::move(job);  // a newer list makes an older write pointless
    }
    wake_.notify_all();
}

void UnsavedNotes::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_; });
        if (!pending_) return;  // quit with nothing left to do
        Job job = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        // Released during the disk work, so that Submit on the GUI thread does not wait for a slow
        // disk.
        lock.unlock();
        bool ok = true;
        if (!lock_) {
            ok = false;
        } else if (job.remove) {
            // A file that is already absent counts as removed.
            ok = !QFileInfo::exists(file_) || QFile::remove(file_);
        } else {
            ok = WriteFileSafely(file_, job.bytes) == WriteResult::Ok;
        }
        if (!ok) Fail(QStringLiteral("cannot write ") + file_);
        ++operations_;
        lock.lock();
        busy_ = false;
        done_.notify_all();
    }
}

void UnsavedNotes::Fail(const QString& what) {
    failed_ = true;
    // Both threads may come here; exchange returns the old value, so just one caller prints.
    // failed_ is not set back by later successes.
    if (reported_.exchange(true)) return;
    std::fprintf(stderr, "velkaro: unsaved notes are not kept in %s (%s); playing goes on\n",
                 qPrintable(folder_), qPrintable(what));
}

}  // namespace velkaro
