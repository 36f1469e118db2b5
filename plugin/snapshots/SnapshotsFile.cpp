#include "SnapshotsFile.h"
#include "SnapshotsXml.h"

#include <juce_events/juce_events.h>

#include <kx/core/Native.h>
#include <kx/core/ProductInfo.h>
#include <kx/core/SafeXml.h>

#include <cerrno>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace
{
    /** The home folder when it is one: HOME set to nothing would put the file at the root
        of the file system.
    */
    juce::File getUsableHome()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        if (home.getFullPathName().isEmpty() || ! home.isDirectory())
            return {};

        return home;
    }

    using kx::native::quoted;
    using kx::native::reasonFor;

    juce::String reasonFor (int error)
    {
        return reasonFor (kx::native::describeError (error));
    }

    /** Why the folder cannot be made: a file in its place or in a parent's, or the
        system's reason.
    */
    juce::Result describeFolderFailure (const juce::File& folder, const juce::Result& systemResult)
    {
        for (auto level = folder; level.getParentDirectory() != level; level = level.getParentDirectory())
        {
            if (level.isDirectory())
                break;

            if (level.exists() || level.isSymbolicLink())
            {
                const auto what = kx::native::describeNonFile (level);
                return juce::Result::fail ("The snapshot folder cannot be made: " + quoted (level)
                                           + " is " + (what.isEmpty() ? juce::String ("a file") : what)
                                           + ", where a folder should be.");
            }
        }

        return juce::Result::fail ("The snapshot folder " + quoted (folder) + " cannot be made ("
                                   + reasonFor (systemResult.getErrorMessage()) + ").");
    }

    /** Creates the folder and any missing parents. Another process may be creating the
        same folders at the same moment (two instances storing their first snapshot):
        JUCE then reports its own mkdir's failure although the folder is there, so try
        again, once per level that could have been raced.
    */
    juce::Result createFolder (const juce::File& folder)
    {
        auto result = juce::Result::ok();

        for (int attempt = 0; attempt < 4; ++attempt)
            if ((result = folder.createDirectory()).wasOk())
                return result;

        return folder.isDirectory() ? juce::Result::ok() : describeFolderFailure (folder, result);
    }

    const juce::String limitText ("64 MiB");

    juce::Result busyResult()
    {
        return juce::Result::fail ("Another program (another copy of " + juce::String (kx::product::name)
                                   + ", perhaps) is using the snapshot file. Try again in a moment.");
    }

    //==============================================================================
    /** The lock whose wait last ran out, and when: until tryOnceAfterGivingUpMs later,
        operations on it try once instead of waiting again. A lock that is had is
        forgotten.
    */
    struct GivingUp
    {
        juce::CriticalSection lock;
        juce::File lockFile;
        double time = 0.0;
    };

    GivingUp& givingUp()
    {
        static GivingUp instance;
        return instance;
    }

    bool gaveUpLatelyOn (const juce::File& lockFile, double now)
    {
        auto& g = givingUp();
        const juce::ScopedLock sl (g.lock);
        return g.lockFile == lockFile && now - g.time < SnapshotsFile::tryOnceAfterGivingUpMs;
    }

    void noteGivingUp (const juce::File& lockFile, bool gaveUp)
    {
        auto& g = givingUp();
        const juce::ScopedLock sl (g.lock);

        if (gaveUp)
        {
            g.lockFile = lockFile;
            g.time = juce::Time::getMillisecondCounterHiRes();
        }
        else if (g.lockFile == lockFile)
        {
            g.lockFile = juce::File();
        }
    }

    /** The errors of a lock that cannot be had for want of write access. */
    bool isForWantOfWriteAccess (int error) noexcept
    {
        return error == EACCES || error == EPERM || error == EROFS;
    }
}

//==============================================================================
SnapshotsFile::SnapshotsFile (Waiting waiting)
    : waitDeadline (juce::Time::getMillisecondCounterHiRes() + (waiting == Waiting::never ? 0 : getLockTimeoutMs()))
{
    locate();
}

SnapshotsFile::~SnapshotsFile() = default;

void SnapshotsFile::locate()
{
    kind = Kind::none;
    isLink = false;
    place = target = juce::File();

    const auto home = getUsableHome();

    if (home == juce::File())
        return;

    place = home.getChildFile (".veltmor")
                .getChildFile ("." + juce::String (kx::product::name).toLowerCase())
                .getChildFile ("snapshots.xml");
    target = place;

    const auto info = kx::native::inspectPath (place);
    using PlaceKind = kx::native::PathInfo::Kind;
    isLink = info.isLink;
    readError = info.error;

    switch (info.kind)
    {
        case PlaceKind::missing:      kind = Kind::missing; return;
        case PlaceKind::failed:       kind = Kind::unusable; return;
        case PlaceKind::regularFile:  kind = Kind::regular; break;
        case PlaceKind::other:        kind = info.isLink ? Kind::unusable : Kind::other; break;
    }

    target = info.resolved;
}

//==============================================================================
int SnapshotsFile::getLockTimeoutMs()
{
    return juce::MessageManager::existsAndIsCurrentThread() ? messageThreadLockTimeoutMs
                                                            : otherThreadLockTimeoutMs;
}

/** Beside the file that is read and written: where a link leads, not where it stands. */
juce::File SnapshotsFile::getLockFile() const
{
    return target.getSiblingFile ("snapshots.lock");
}

juce::Result SnapshotsFile::lock (kx::InterProcessFileLock::Mode mode)
{
    busy = false;

    // A link changed while this waited may lead to another file with another lock: the
    // lock is had only once it is the one beside the file found under it.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (const auto usable = checkBeforeLocking(); usable.failed())
            return usable;

        const auto lockFile = getLockFile();

        if (fileLock == nullptr || fileLock->getFile() != lockFile)
            fileLock = std::make_unique<kx::InterProcessFileLock> (lockFile);

        if (const auto entered = enterLock (mode); entered.failed())
            return entered;

        // Found again under the lock: another process may have changed it meanwhile.
        locate();

        if (getLockFile() == lockFile)
            return juce::Result::ok();
    }

    fileLock.reset();
    busy = true;
    return busyResult();
}

/** Where a link leads may be another program's folder: nothing is made there, the lock
    file included, before what it leads to is known to be a snapshot file. That takes a
    read without the lock, which the caller reads again under it; a lock file that is
    there already is opened without making anything, and spares it.
*/
juce::Result SnapshotsFile::checkBeforeLocking()
{
    if (kind == Kind::none)
        return juce::Result::fail ("There is no home folder to keep the snapshot file in.");

    if (kind == Kind::unusable)
        return describe (State::unusable);

    if (! isLink)
        return juce::Result::ok();

    const auto lockPlace = kx::native::inspectPath (getLockFile());

    if (lockPlace.kind == kx::native::PathInfo::Kind::regularFile && ! lockPlace.isLink)
        return juce::Result::ok();

    const auto state = read();
    document.reset();
    return state == State::valid ? juce::Result::ok() : describe (state);
}

juce::Result SnapshotsFile::enterLock (kx::InterProcessFileLock::Mode mode)
{
    const auto& lockFile = fileLock->getFile();
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto waitMs = gaveUpLatelyOn (lockFile, now) ? 0 : juce::jmax (0, (int) std::ceil (waitDeadline - now));

    switch (fileLock->enter (mode, waitMs))
    {
        case kx::InterProcessFileLock::Outcome::entered:
            noteGivingUp (lockFile, false);
            return juce::Result::ok();

        case kx::InterProcessFileLock::Outcome::busy:
            if (waitMs > 0)
                noteGivingUp (lockFile, true);

            busy = true;
            return busyResult();

        case kx::InterProcessFileLock::Outcome::failed:
            break;
    }

    const auto error = fileLock->getErrorCode();
    const auto what = kx::native::describeNonFile (lockFile);

    // Reading needs no write access: where the lock cannot be made or opened for that
    // want, nobody can change the file either.
    if (mode == kx::InterProcessFileLock::Mode::shared && what.isEmpty() && isForWantOfWriteAccess (error))
        return juce::Result::ok();

    if (what.isNotEmpty())
        return juce::Result::fail ("The snapshot lock file " + quoted (lockFile) + " is " + what
                                   + ", where a file should be.");

    if (lockFile.existsAsFile())
        return juce::Result::fail ("The snapshot lock file " + quoted (lockFile) + " cannot be opened ("
                                   + reasonFor (fileLock->getErrorText()) + ").");

    return juce::Result::fail ("The snapshot folder " + quoted (lockFile.getParentDirectory()) + " cannot be used ("
                               + reasonFor (fileLock->getErrorText()) + ").");
}

SnapshotsFile::State SnapshotsFile::read()
{
    document.reset();

    switch (kind)
    {
        case Kind::none:
        case Kind::missing:     return State::absent;
        case Kind::unusable:    return State::unusable;
        case Kind::other:       return State::corrupt;
        case Kind::regular:     break;
    }

    const auto state = readTarget();

    // What a link leads to may be anyone's: only a snapshot file is the store's to change.
    return (state == State::corrupt && isLink) ? State::foreign : state;
}

SnapshotsFile::State SnapshotsFile::readTarget()
{
    juce::MemoryBlock bytes;

    switch (kx::native::readRegularFile (target, kx::SafeXml::maxBytes, kx::native::Links::refuse, bytes, readError))
    {
        case kx::native::ReadOutcome::read:        break;
        case kx::native::ReadOutcome::notAFile:    return State::corrupt;
        case kx::native::ReadOutcome::tooLarge:    return State::tooLarge;
        case kx::native::ReadOutcome::missing:
        case kx::native::ReadOutcome::failed:      return State::unreadable;
    }

    auto root = kx::SafeXml::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

    if (root == nullptr || root->getTagName() != SnapshotsXml::rootTag)
        return State::corrupt;

    document = std::move (root);
    return State::valid;
}

juce::Result SnapshotsFile::describe (State state) const
{
    switch (state)
    {
        case State::absent:
        case State::valid:
            return juce::Result::ok();

        case State::corrupt:
            return juce::Result::fail ("The snapshot file " + quoted (target) + " cannot be read and could not be put aside.");

        case State::foreign:
            return juce::Result::fail ("The snapshot file " + quoted (place) + " is a link to " + quoted (target)
                                       + ", which is not a snapshot file. Both are left as they are.");

        case State::keptAside:
            return juce::Result::fail ("The snapshot file " + quoted (place) + " could not be read, so it was kept as "
                                       + quoted (keptAside) + ". New snapshots are stored in a new file.");

        case State::unusable:
            if (place.isSymbolicLink() && readError == ELOOP)
                return juce::Result::fail ("The snapshot file " + quoted (place) + " is a link that leads round in a loop,"
                                           " so it cannot be used.");

            if (place.isSymbolicLink())
                return juce::Result::fail ("The snapshot file " + quoted (place) + " is a link that leads to no file.");

            return juce::Result::fail ("The snapshot file " + quoted (place) + " cannot be reached ("
                                       + reasonFor (readError) + ").");

        case State::tooLarge:
            return juce::Result::fail ("The snapshot file " + quoted (target) + " is larger than " + limitText
                                       + ", the most " + kx::product::name + " reads, so its snapshots cannot be used."
                                       " The file is left as it is.");

        case State::unreadable:
            return juce::Result::fail ("The snapshot file " + quoted (target) + " cannot be read ("
                                       + reasonFor (readError) + ").");
    }

    return juce::Result::ok();
}

juce::Result SnapshotsFile::openForReading()
{
    document.reset();

    // Nothing there (or nowhere to look): nothing to read, and nothing is created.
    if (kind == Kind::none || kind == Kind::missing)
        return juce::Result::ok();

    if (kind == Kind::unusable)
        return describe (State::unusable);

    if (const auto locked = lock (kx::InterProcessFileLock::Mode::shared); locked.failed())
        return locked;

    auto state = read();

    if (state == State::corrupt)
    {
        // Moving it aside is a change: under the exclusive lock, after reading it again,
        // since the shared lock is let go first and another process may have mended it.
        if (const auto locked = lock (kx::InterProcessFileLock::Mode::exclusive); locked.failed())
            return locked;

        state = read();

        if (state == State::corrupt && moveAside())
            state = State::keptAside;
    }

    return describe (state);
}

juce::Result SnapshotsFile::openForChange()
{
    document.reset();
    newDocument = false;

    if (kind == Kind::none)
        return juce::Result::fail ("There is no home folder to keep the snapshot file in.");

    if (kind == Kind::unusable)
        return describe (State::unusable);

    if (const auto made = createFolder (place.getParentDirectory()); made.failed())
        return made;

    if (const auto locked = lock (kx::InterProcessFileLock::Mode::exclusive); locked.failed())
        return locked;

    if (kind == Kind::none)
        return juce::Result::fail ("There is no home folder to keep the snapshot file in.");

    auto state = read();

    if (state == State::corrupt)
    {
        if (! moveAside())
            return describe (State::corrupt);

        // The new file takes the old one's place.
        state = State::absent;
    }

    if (state != State::absent && state != State::valid)
        return describe (state);

    newDocument = (state == State::absent);

    if (newDocument)
        document = std::make_unique<juce::XmlElement> (SnapshotsXml::rootTag);

    return juce::Result::ok();
}

juce::Result SnapshotsFile::write (bool changeGrowsTheDocument)
{
    jassert (document != nullptr && fileLock != nullptr && fileLock->isHeld()
              && fileLock->getMode() == kx::InterProcessFileLock::Mode::exclusive);   // openForChange() first

    if (document == nullptr || fileLock == nullptr || ! fileLock->isHeld()
         || fileLock->getMode() != kx::InterProcessFileLock::Mode::exclusive)
        return juce::Result::fail ("The snapshot file was not opened for a change.");

    removeLeftoverTemporaryFiles();
    return writeDocument (*document, changeGrowsTheDocument);
}

/** Temporary files are written only under the exclusive lock, which this holds: one that
    is there now was left by a writer that died before it could put it in place or
    remove it. Only regular files of the writers' own names go; one that cannot go is
    left, and the write goes on.
*/
void SnapshotsFile::removeLeftoverTemporaryFiles() const
{
    const auto folder = target.getParentDirectory();
    const auto targetName = target.getFileName();

    for (auto& name : kx::native::listFolder (folder))
    {
        if (isTemporaryFileName (targetName, name))
        {
            int error = 0;
            kx::native::removeRegularFile (folder.getChildFile (name), error);
        }
    }
}

/** Renames what is at the file's own place, never what a link there leads to, to the
    first free "snapshots.xml.bak-<n>" beside it.
*/
bool SnapshotsFile::moveAside()
{
    jassert (! isLink);

    if (isLink)
        return false;

    for (int n = 1; n < 100000; ++n)
    {
        const auto backup = place.getSiblingFile (place.getFileName() + ".bak-" + juce::String (n));

        if (backup.exists() || backup.isSymbolicLink())
            continue;

        int error = 0;

        if (kx::native::renameWithoutReplacing (place, backup, error))
        {
            keptAside = backup;
            return true;
        }

        if (error != EEXIST)
            return false;
    }

    return false;
}

/** Writes a temporary file beside the target and renames it over the target, as
    XmlElement::writeTo (File) does, but under a name of its own (getTemporaryFileName),
    and makes sure every byte reached the disk and says why not (JUCE's file stream takes
    a short write on a full disk for a success, and then has no reason to give). A
    document is written in the usual layout unless that would take it past what the
    reader accepts: then without line breaks and indents, so that a change that makes it
    smaller is never refused for its size. One that does not fit even so is not written
    at all.
*/
juce::Result SnapshotsFile::writeDocument (const juce::XmlElement& root, bool changeGrowsTheDocument) const
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    juce::MemoryOutputStream text;
    root.writeTo (text, format);

    if ((juce::int64) text.getDataSize() > kx::SafeXml::maxBytes)
    {
        text.reset();
        root.writeTo (text, format.singleLine());
    }

    if ((juce::int64) text.getDataSize() > kx::SafeXml::maxBytes)
    {
        // Deleting snapshots makes room only when the change is what makes it too large.
        if (changeGrowsTheDocument)
            return juce::Result::fail ("The snapshot file would grow past " + limitText + ", the most "
                                       + kx::product::name + " reads. Delete snapshots you no longer need to make room.");

        return juce::Result::fail ("The snapshot file " + quoted (target) + " cannot be written back within " + limitText
                                   + ", the most " + kx::product::name + " reads. The file is left as it is.");
    }

    const auto cannotWrite = [this] (int error)
    {
        return juce::Result::fail ("The snapshot file cannot be written in " + quoted (target.getParentDirectory())
                                   + " (" + reasonFor (error) + ").");
    };

    const auto randomBits = (juce::uint64) juce::Random().nextInt64();
    const auto temporary = target.getSiblingFile (getTemporaryFileName (target.getFileName(), randomBits));
    int error = 0;

    if (! kx::native::writeNewFile (temporary, text.getData(), text.getDataSize(), error))
        return cannotWrite (error);

    if (! kx::native::replaceWithRename (temporary, target, error))
    {
        int ignored = 0;
        kx::native::removeRegularFile (temporary, ignored);
        return cannotWrite (error);
    }

    return juce::Result::ok();
}

juce::int64 SnapshotsFile::getWrittenSize (const juce::XmlElement& element)
{
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    return (juce::int64) text.getDataSize();
}

//==============================================================================
namespace
{
    /** A file name's parts as juce::File splits it: all before the last dot, and the rest. */
    std::pair<juce::String, juce::String> splitExtension (const juce::String& fileName)
    {
        const auto dot = fileName.lastIndexOfChar ('.');
        return dot < 0 ? std::pair (fileName, juce::String())
                       : std::pair (fileName.substring (0, dot), fileName.substring (dot));
    }

    bool isLowerCaseHex (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
    }

    /** A number that juce::File::getNonexistentChildFile appends: 2 or more, in decimal. */
    bool isAppendedNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789") && text[0] != '0' && text != "1";
    }

    /** What juce::TemporaryFile puts after "_temp": a random number in 1 to 8 hex digits,
        then, when that name was taken, a number (after an underscore when the digits end
        in a digit).
    */
    bool isJuceTemporarySuffix (const juce::String& suffix)
    {
        for (int numDigits = 1; numDigits <= juce::jmin (8, suffix.length()); ++numDigits)
        {
            const auto random = suffix.substring (0, numDigits), rest = suffix.substring (numDigits);

            if (! isLowerCaseHex (random))
                return false;

            if (rest.isEmpty())
                return true;

            const auto endsInDigit = juce::CharacterFunctions::isDigit (random.getLastCharacter());

            if (endsInDigit ? (rest[0] == '_' && isAppendedNumber (rest.substring (1))) : isAppendedNumber (rest))
                return true;
        }

        return false;
    }

    const juce::String temporaryMark ("_temp"), writerMark ("-");
    constexpr int numRandomDigits = 16;
}

juce::String SnapshotsFile::getTemporaryFileName (const juce::String& targetName, juce::uint64 randomBits)
{
    const auto [stem, extension] = splitExtension (targetName);
    return stem + temporaryMark + writerMark
         + juce::String::toHexString ((juce::int64) randomBits).paddedLeft ('0', numRandomDigits) + extension;
}

bool SnapshotsFile::isTemporaryFileName (const juce::String& targetName, const juce::String& name)
{
    const auto [stem, extension] = splitExtension (targetName);
    const auto prefix = stem + temporaryMark;

    if (name.length() <= prefix.length() + extension.length() || ! name.startsWith (prefix) || ! name.endsWith (extension))
        return false;

    const auto suffix = name.substring (prefix.length(), name.length() - extension.length());

    if (suffix.startsWith (writerMark))
        return suffix.length() == writerMark.length() + numRandomDigits && isLowerCaseHex (suffix.substring (writerMark.length()));

    return isJuceTemporarySuffix (suffix);
}

//==============================================================================
juce::XmlElement* SnapshotsFile::findElement (const juce::XmlElement& root, const juce::String& name)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute (SnapshotsXml::nameAttribute) == name)
            return child;

    return nullptr;
}

std::vector<juce::XmlElement*> SnapshotsFile::findElements (const juce::XmlElement& root, const juce::StringArray& names)
{
    std::vector<juce::XmlElement*> found ((size_t) names.size(), nullptr);

    // Each wanted name's positions in the request; filled by the first element of that name.
    std::unordered_map<juce::String, std::vector<size_t>> wanted;

    for (int i = 0; i < names.size(); ++i)
        wanted[names[i]].push_back ((size_t) i);

    for (auto* child : root.getChildIterator())
    {
        if (wanted.empty())
            break;

        const auto entry = wanted.find (child->getStringAttribute (SnapshotsXml::nameAttribute));

        if (entry == wanted.end())
            continue;

        for (auto index : entry->second)
            found[index] = child;

        wanted.erase (entry);
    }

    return found;
}
