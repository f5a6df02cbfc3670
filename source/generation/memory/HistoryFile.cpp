#include "generation/memory/HistoryFile.h"

#include "generation/ByteReader.h"
#include "generation/Similarity.h"
#include "storage/BoundedRead.h"
#include "storage/SafeFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkton::generation::historyfile
{
namespace
{
    constexpr char magic[8] = { 'X', 'K', 'Z', 'H', 'I', 'S', 'T', 0 };
    constexpr size_t checksumOffset = 12;
    constexpr size_t checkedOffset = 20;   // the checksum covers everything from here on

    void writeLE (uint8_t* bytes, uint64_t value, int numBytes) noexcept
    {
        for (int i = 0; i < numBytes; ++i)
            bytes[i] = static_cast<uint8_t> (value >> (8 * i));
    }

    // The 100,000 words of a full history, written as whole words where the machine is
    // little-endian like the file.
    void write64 (uint8_t* bytes, uint64_t value) noexcept
    {
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy (bytes, &value, sizeof (value));
        else
            writeLE (bytes, value, 8);
    }

    // FNV-1a over bytes 20 .. end - 1.
    uint64_t checksumOf (const uint8_t* bytes, size_t end) noexcept
    {
        uint64_t h = similarity::fnvBasis;

        for (size_t i = checkedOffset; i < end; ++i)
            h = similarity::fnvStep (h, bytes[i]);

        return h;
    }

    // The magic and a version above ours: a later plug-in's file, whatever else it holds.
    bool isNewerVersion (const uint8_t* bytes, size_t size) noexcept
    {
        ByteReader in (bytes, size);
        const auto* head = in.take (sizeof (magic));
        int32_t fileVersion = 0;

        return head != nullptr && std::memcmp (head, magic, sizeof (magic)) == 0 && in.read (fileVersion)
            && fileVersion > version;
    }

    // The first `size` bytes of a regular file, read without blocking: false for anything else, or
    // a shorter file.
    bool readHead (const juce::File& file, uint8_t* head, size_t size)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return false;

        struct stat st;
        const bool regular = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode);
        const bool read = regular && ::read (fd, head, size) == static_cast<ssize_t> (size);
        ::close (fd);
        return read;
    }

    // The first bytes of a regular file too large to read whole.
    bool startsAsNewerVersion (const juce::File& file)
    {
        uint8_t head[12] = {};
        return readHead (file, head, sizeof (head)) && isNewerVersion (head, sizeof (head));
    }

    // `text` becomes the text of the link at `path` when that is a link that leads nowhere (it
    // stays empty for anything else); false with `problem` set when such a link cannot be read.
    bool readLoopingLink (const std::string& path, std::string& text, juce::String& problem)
    {
        struct stat st;

        if (::lstat (path.c_str(), &st) != 0 || ! S_ISLNK (st.st_mode) || ::stat (path.c_str(), &st) == 0)
            return true;

        std::vector<char> buffer (PATH_MAX + 1);
        const ssize_t n = ::readlink (path.c_str(), buffer.data(), buffer.size() - 1);

        if (n <= 0)
        {
            problem = plinkton::storage::describeError (n < 0 ? errno : EINVAL);
            return false;
        }

        text.assign (buffer.data(), static_cast<size_t> (n));
        return true;
    }

    // Writes `text` into a new file `to` (never over anything there), then removes the link
    // `from`; answers 0 or the error, with nothing left at `to` on an error.
    int keepLinkText (const std::string& from, const std::string& to, const std::string& text)
    {
        const int fd = ::open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0)
            return errno;

        const ssize_t n = ::write (fd, text.data(), text.size());
        int error = n == static_cast<ssize_t> (text.size()) ? 0 : n < 0 ? errno : EIO;

        if (::close (fd) != 0 && error == 0)
            error = errno;

        if (error == 0 && ::unlink (from.c_str()) != 0)
            error = errno;

        if (error != 0)
            ::unlink (to.c_str());

        return error;
    }

    // Moves the entry `from` to `to`, never over anything there: renamed, or, with the text of a
    // link that leads nowhere, that text written to `to` and the link removed. Answers 0 or the
    // error (EEXIST when `to` is taken).
    int moveAside (const std::string& from, const std::string& to, const std::string& linkText)
    {
        if (! linkText.empty())
            return keepLinkText (from, to, linkText);

        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;

        const int error = errno;

        if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
            return error;

        // A file system without the no-replace rename: looked at first, then renamed.
        struct stat st;
        return ::lstat (to.c_str(), &st) == 0 ? EEXIST : ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    juce::String utcStamp()
    {
        const auto now = std::chrono::system_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (now.time_since_epoch()).count();
        const std::time_t seconds = static_cast<std::time_t> (ms / 1000);
        std::tm utc {};
        ::gmtime_r (&seconds, &utc);

        char text[40];
        std::snprintf (text, sizeof (text), "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int> (ms % 1000));
        return text;
    }

    // Whether `text` is a stamp as utcStamp writes it: "YYYYMMDDTHHMMSS.mmmZ".
    bool isStamp (const juce::String& text)
    {
        const juce::String shape = "ddddddddTdddddd.dddZ"; // d: a digit

        if (text.length() != shape.length())
            return false;

        for (int i = 0; i < shape.length(); ++i)
            if (shape[i] == 'd' ? ! juce::CharacterFunctions::isDigit (text[i]) : text[i] != shape[i])
                return false;

        return true;
    }

    using plinkton::storage::Outcome;

    Outcome outcomeOf (int error)
    {
        if (error == 0)
            return { Outcome::Status::written, {} };

        if (error == EEXIST)
            return { Outcome::Status::exists, {} };

        return { Outcome::Status::failed, plinkton::storage::describeError (error) };
    }

    bool isLink (const juce::File& file)
    {
        struct stat st;
        return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
    }

    // Whether the file found stays under its name while a copy of it is kept (see keepAside): a
    // file read whole that the name holds itself, or a history that a link leads to. A file of the
    // user's behind a link never has a history written over it.
    bool staysUnderItsName (const Found& found, Keep keep)
    {
        if (keep == Keep::move || ! found.readWhole)
            return false;

        return found.beginsAsHistory || ! isLink (found.subject);
    }

    // Another name for `source` at `kept`, never over anything there: a hard link, or where none
    // can be made (another file system, one without hard links, a file the rules let nobody but
    // its owner link) a copy. Either reaches the disk before the file at the name may be replaced.
    Outcome keepCopy (const juce::File& source, const juce::File& kept)
    {
        using plinkton::storage::Existing;
        using plinkton::storage::Sync;

        if (::linkat (AT_FDCWD, source.getFullPathName().toRawUTF8(), AT_FDCWD, kept.getFullPathName().toRawUTF8(), 0) == 0)
        {
            plinkton::storage::syncFile (kept);
            return outcomeOf (0);
        }

        if (errno == EEXIST)
            return outcomeOf (EEXIST);

        return plinkton::storage::copyFile (source, kept, Existing::keep, Sync::now);
    }

    // A kept file as pruning and keeping see it.
    struct KeptFile
    {
        juce::File file;
        struct stat st;
    };

    // Which files of a kept name count: only those that carry the mark (what may be removed), or, for
    // what holds the bytes already, those too that lie where the file system keeps no mark (where it
    // keeps one, a file without it is the user's, which they may remove as theirs).
    enum class Marked
    {
        only,
        orNot
    };

    // The regular files named as keepAside names the copies of `name` in `folder` that carry the
    // mark it gives them (or could carry none, Marked::orNot), newest first. Whatever else was moved
    // aside (a pipe, a link of the user's) is left out, and so is a file of the user's of such a
    // name. The stamps sort by time; a suffix "-k" only ever follows an equal stamp.
    std::vector<KeptFile> keptFilesIn (const juce::File& folder, const juce::String& name, Marked marked = Marked::only)
    {
        juce::StringArray names;
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString(), error))
            if (const auto entryName = juce::String (entry.path().filename().string()); isKeptName (entryName, name))
                names.add (entryName);

        names.sortNatural();
        std::vector<KeptFile> kept;

        for (int i = names.size(); --i >= 0;)
        {
            KeptFile file { folder.getChildFile (names[i]), {} };

            if (::lstat (file.file.getFullPathName().toRawUTF8(), &file.st) == 0 && S_ISREG (file.st.st_mode)
                && (plinkton::storage::carriesMark (file.file, keptFileMark)
                    || (marked == Marked::orNot && ! plinkton::storage::keepsMarks (file.file, keptFileMark))))
                kept.push_back (file);
        }

        return kept;
    }

    // Whether the kept file holds exactly `bytes`; one larger than any history is never read.
    bool holdsBytes (const KeptFile& kept, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& buffer)
    {
        using plinkton::storage::BoundedRead;

        if (static_cast<size_t> (kept.st.st_size) != bytes.size() || bytes.size() > maxFileBytes)
            return false;

        const auto read = plinkton::storage::readBounded (kept.file, maxFileBytes, buffer, plinkton::storage::Links::noFollow);
        return read.kind == BoundedRead::Kind::read && buffer == bytes;
    }

    bool isOneFile (const struct stat& a, uint64_t device, uint64_t inode)
    {
        return static_cast<uint64_t> (a.st_dev) == device && static_cast<uint64_t> (a.st_ino) == inode;
    }

    // Whether two kept files are one file, or hold the same bytes.
    bool isSameFile (const KeptFile& a, const KeptFile& b, std::vector<uint8_t>& bytesOfA, std::vector<uint8_t>& buffer)
    {
        if (isOneFile (a.st, static_cast<uint64_t> (b.st.st_dev), static_cast<uint64_t> (b.st.st_ino)))
            return true;

        if (a.st.st_size != b.st.st_size || static_cast<size_t> (a.st.st_size) > maxFileBytes)
            return false;

        using plinkton::storage::BoundedRead;
        const auto read = plinkton::storage::readBounded (a.file, maxFileBytes, bytesOfA, plinkton::storage::Links::noFollow);
        return read.kind == BoundedRead::Kind::read && holdsBytes (b, bytesOfA, buffer);
    }

    // A file kept of `name` in `folder` that is the file found (a hard link to it) or holds the
    // same bytes (a copy of it), or none. Marked, or where the file system keeps no mark unmarked:
    // there the copy a failed save kept is still there for the next, which keeps none of its own.
    juce::File keptAlready (const Found& found, const std::vector<uint8_t>& bytes, const juce::File& folder,
                            const juce::String& name)
    {
        std::vector<uint8_t> buffer;

        for (const auto& kept : keptFilesIn (folder, name, Marked::orNot))
            if (isOneFile (kept.st, found.identity.device, found.identity.inode) || holdsBytes (kept, bytes, buffer))
                return kept.file;

        return {};
    }

    // Removes all but the newest `keptDamagedFiles` distinct files kept of `name` in the folder,
    // each of its names as itself. A name of a file that stays (another hard link, a copy of the
    // same bytes) stays with it.
    void pruneKept (const juce::File& folder, const juce::String& name)
    {
        const auto kept = keptFilesIn (folder, name);
        std::vector<const KeptFile*> staying; // the newest name of each distinct file that stays
        std::vector<uint8_t> bytes, buffer;

        for (const auto& file : kept)
        {
            const bool sameAsStaying = std::any_of (staying.begin(), staying.end(),
                                                    [&] (const KeptFile* newer)
                                                    { return isSameFile (*newer, file, bytes, buffer); });

            if (sameAsStaying)
                continue;

            if (staying.size() < static_cast<size_t> (keptDamagedFiles))
                staying.push_back (&file);
            else
                ::unlink (file.file.getFullPathName().toRawUTF8());
        }
    }

    //==============================================================================================
    // The steps of inspect.

    // Nothing known yet of the name `file`, whose bytes are looked for at `actual`.
    void startLooking (Found& found, const juce::File& file, const juce::File& actual)
    {
        found.kind = Found::Kind::absent;
        found.why = {};
        found.actual = actual;
        found.subject = file;
        found.checksum = found.salt = found.lifetimeCount = 0;
        found.entries.clear();
        found.fileSize = found.usedSize = 0;
        found.readWhole = found.beginsAsHistory = false;
    }

    void markDamaged (Found& found, const juce::String& why)
    {
        found.kind = Found::Kind::damaged;
        found.why = why;
        found.entries.clear();
        found.salt = found.lifetimeCount = found.checksum = 0;
    }

    // What a read that brought no bytes (anything but Kind::read) tells of the name.
    void takeUnread (const plinkton::storage::BoundedRead& read, Found& found)
    {
        using Kind = plinkton::storage::BoundedRead::Kind;

        switch (read.kind)
        {
            // A link where links are not followed is left as it is, like nothing at all.
            case Kind::absent:
            case Kind::link:
            case Kind::read: return;

            case Kind::folder: found.kind = Found::Kind::folder; return;

            case Kind::special: return markDamaged (found, "not a regular file");

            case Kind::tooLarge:
                found.fileSize = static_cast<size_t> (read.size);

                if (startsAsNewerVersion (found.actual))
                    found.kind = Found::Kind::newerVersion;
                else
                    markDamaged (found, "larger than " + juce::String (static_cast<int> (maxFileBytes)) + " bytes");

                return;

            case Kind::failed: return markDamaged (found, "could not be read (" + read.problem + ")");
        }
    }

    // The fields of a header that is there whole.
    struct Header
    {
        int32_t version = 0;
        uint64_t checksum = 0, salt = 0, lifetimeCount = 0;
        int32_t count = 0;
    };

    Header readHeader (ByteReader& in)
    {
        Header header;
        in.seek (sizeof (magic));
        in.read (header.version);
        in.read (header.checksum);
        in.read (header.salt);
        in.read (header.lifetimeCount);
        in.read (header.count);
        return header;
    }

    // What makes a whole header of a file of `size` bytes no usable history of at most `capacity`
    // entries; empty when nothing does.
    juce::String damageIn (const Header& header, size_t size, size_t capacity)
    {
        if (header.version != version)
            return "unknown version";

        // A count this high could not number the prints still to come without reaching the numbers
        // that are no print's (and, further on, wrapping round to 0 and giving the numbers already
        // given again): no real history gets there.
        if (header.lifetimeCount > largestCount)
            return "a print count that cannot grow";

        // A count out of range, or one the file has no room for, is damage: nothing past the data
        // may be read.
        if (header.count < 0 || static_cast<size_t> (header.count) > capacity
            || (size - headerSize) / entrySize < static_cast<size_t> (header.count))
            return "entry count " + juce::String (header.count) + " does not fit";

        return {};
    }

    // Whether the checksum covers the whole file (valid), or all but bytes after the last entry
    // (recovered); false for anything else. One checksum covers the whole body, so only bytes after
    // the last entry that it does not cover can be told apart from the rest.
    bool takeChecksum (const uint8_t* bytes, size_t size, const Header& header, Found& found)
    {
        const size_t used = headerSize + entrySize * static_cast<size_t> (header.count);

        if (checksumOf (bytes, size) == header.checksum)
        {
            found.kind = Found::Kind::valid;
            found.usedSize = size;
            return true;
        }

        if (used < size && checksumOf (bytes, used) == header.checksum)
        {
            found.kind = Found::Kind::recovered;
            found.usedSize = used;
            return true;
        }

        return false;
    }

    // The bytes of a regular file read whole: what they hold, or why they are no usable history.
    void takeBytes (const std::vector<uint8_t>& buffer, size_t capacity, Found& found)
    {
        const auto* bytes = buffer.data();
        const size_t size = buffer.size();
        found.fileSize = size;
        found.readWhole = true;
        found.beginsAsHistory = size >= sizeof (magic) && std::memcmp (bytes, magic, sizeof (magic)) == 0;

        if (size == 0)
        {
            found.kind = Found::Kind::empty;
            return;
        }

        if (isNewerVersion (bytes, size))
        {
            found.kind = Found::Kind::newerVersion;
            return;
        }

        if (size < headerSize)
            return markDamaged (found, "shorter than its header");

        if (! found.beginsAsHistory)
            return markDamaged (found, "not a print history");

        ByteReader in (bytes, size);
        const auto header = readHeader (in);

        if (const auto damage = damageIn (header, size, capacity); damage.isNotEmpty())
            return markDamaged (found, damage);

        if (! takeChecksum (bytes, size, header, found))
            return markDamaged (found, "checksum mismatch");

        found.checksum = header.checksum;
        found.salt = header.salt;
        found.lifetimeCount = header.lifetimeCount;
        found.entries.resize (static_cast<size_t> (header.count));

        // The count was checked to fit, so every entry is there.
        for (auto& entry : found.entries)
        {
            in.read (entry.exact);
            in.read (entry.shape);
        }
    }

    // inspect, for the name `file` whose bytes are at `actual`.
    void inspectAt (const juce::File& file, const juce::File& actual, size_t capacity, Found& found, std::vector<uint8_t>& buffer,
                    plinkton::storage::Links links)
    {
        startLooking (found, file, actual);
        const auto read = plinkton::storage::readBounded (actual, maxFileBytes, buffer, links);
        found.identity = read.identity;

        if (read.kind == plinkton::storage::BoundedRead::Kind::read)
            takeBytes (buffer, capacity, found);
        else
            takeUnread (read, found);
    }
} // namespace

void encode (uint64_t salt, uint64_t lifetimeCount, const std::deque<Entry>& entries, std::vector<uint8_t>& file)
{
    file.resize (headerSize + entrySize * entries.size());
    auto* bytes = file.data();

    std::memcpy (bytes, magic, sizeof (magic));
    writeLE (bytes + 8, static_cast<uint32_t> (version), 4);
    writeLE (bytes + 20, salt, 8);
    writeLE (bytes + 28, lifetimeCount, 8);
    writeLE (bytes + 36, static_cast<uint32_t> (entries.size()), 4);

    auto* entryBytes = bytes + headerSize;

    for (const auto& entry : entries)
    {
        write64 (entryBytes, entry.exact);
        write64 (entryBytes + 8, entry.shape);
        entryBytes += entrySize;
    }

    writeLE (bytes + checksumOffset, checksumOf (bytes, file.size()), 8);
}

void inspect (const juce::File& file, size_t capacity, Found& found, std::vector<uint8_t>& buffer, plinkton::storage::Links links)
{
    const auto actual = links == plinkton::storage::Links::follow ? plinkton::storage::resolvedTarget (file) : file;
    inspectAt (file, actual, capacity, found, buffer, links);
}

void inspect (const juce::File& file, const juce::File& target, size_t capacity, Found& found, std::vector<uint8_t>& buffer)
{
    inspectAt (file, target, capacity, found, buffer, plinkton::storage::Links::follow);
}

bool isHistoryPlace (const juce::File& file)
{
    struct stat st;

    // Looked at first, so that a pipe is never opened.
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return errno == ENOENT;

    uint8_t head[sizeof (magic)] = {};
    return S_ISREG (st.st_mode)
           && (st.st_size == 0 || (readHead (file, head, sizeof (head)) && std::memcmp (head, magic, sizeof (magic)) == 0));
}

juce::File keepAside (const Found& found, const std::vector<uint8_t>& bytes, Keep keep, juce::String& problem)
{
    const auto folder = found.subject.getParentDirectory();
    const auto name = found.subject.getFileName();
    const auto stamp = utcStamp();
    const auto from = found.subject.getFullPathName().toStdString();
    std::string linkText;

    // A link that leads nowhere (one in a loop) would, renamed aside, go on leading where its text
    // says, which may well be the new history: its text is kept in a file instead.
    if (! readLoopingLink (from, linkText, problem))
        return {};

    const bool copy = linkText.empty() && staysUnderItsName (found, keep);

    if (copy)
        if (const auto kept = keptAlready (found, bytes, folder, name); kept != juce::File())
            return kept;

    for (int k = 1; k <= 99; ++k)
    {
        const auto kept = folder.getChildFile (name + ".damaged-" + stamp + (k > 1 ? "-" + juce::String (k) : juce::String()));
        const auto outcome = copy ? keepCopy (found.actual, kept)
                                  : outcomeOf (moveAside (from, kept.getFullPathName().toStdString(), linkText));

        if (outcome.ok())
        {
            plinkton::storage::putMark (kept, keptFileMark);
            pruneKept (folder, name);
            return kept;
        }

        // Never over another kept file: a name that is taken moves on to the next suffix.
        if (outcome.status != Outcome::Status::exists)
        {
            problem = outcome.problem;
            return {};
        }
    }

    problem = "no free name to keep it under";
    return {};
}

bool isKeptName (const juce::String& name, const juce::String& of)
{
    const auto prefix = of + ".damaged-";

    if (of.isEmpty() || ! name.startsWith (prefix))
        return false;

    const auto rest = name.substring (prefix.length());
    const auto stamp = rest.upToFirstOccurrenceOf ("-", false, false);
    const auto suffix = rest.fromFirstOccurrenceOf ("-", false, false);

    if (! isStamp (stamp))
        return false;

    if (stamp.length() == rest.length())
        return true;

    // "-2" to "-99", as keepAside counts.
    return suffix.containsOnly ("0123456789") && suffix.length() <= 2 && suffix[0] != '0' && suffix.getIntValue() >= 2;
}
} // namespace plinkton::generation::historyfile
