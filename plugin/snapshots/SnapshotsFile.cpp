#include "SnapshotsFile.h"
#include "SnapshotsXml.h"

#include <juce_events/juce_events.h>

#include <kx/core/Native.h>
#include <kx/core/ProductInfo.h>
#include <kx/core/SafeXml.h>

#include <cerrno>
#include <unordered_map>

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

    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFullPathName() + "\"";
    }

    /** The system's reason for an error, as part of a sentence: "permission denied". */
    juce::String reasonFor (const juce::String& systemText)
    {
        if (systemText.isEmpty())
            return "an unknown error";

        return systemText.substring (0, 1).toLowerCase() + systemText.substring (1);
    }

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
                return juce::Result::fail ("The snapshot folder cannot be made: " + quoted (level)
                                           + " is a file, where a folder should be.");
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
}

//==============================================================================
SnapshotsFile::SnapshotsFile()
{
    locate();
}

SnapshotsFile::~SnapshotsFile() = default;

void SnapshotsFile::locate()
{
    kind = Kind::none;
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

    switch (info.kind)
    {
        case PlaceKind::missing:      readError = info.error; kind = Kind::missing; return;
        case PlaceKind::failed:       readError = info.isLink ? readError : info.error; kind = Kind::unusable; return;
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

juce::Result SnapshotsFile::lock (kx::InterProcessFileLock::Mode mode)
{
    if (fileLock == nullptr)
        fileLock = std::make_unique<kx::InterProcessFileLock> (place.getSiblingFile ("snapshots.lock"));

    switch (fileLock->enter (mode, getLockTimeoutMs()))
    {
        case kx::InterProcessFileLock::Outcome::entered:
            return juce::Result::ok();

        case kx::InterProcessFileLock::Outcome::busy:
            return juce::Result::fail ("Another program (another copy of " + juce::String (kx::product::name)
                                       + ", perhaps) is using the snapshot file. Try again in a moment.");

        case kx::InterProcessFileLock::Outcome::failed:
            break;
    }

    return juce::Result::fail ("The snapshot folder " + quoted (place.getParentDirectory()) + " cannot be used ("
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

    return readTarget();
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

        case State::unusable:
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

    // Found again under the lock: another process may have changed it meanwhile.
    locate();
    auto state = read();

    if (state == State::corrupt)
    {
        // Moving it aside is a change: under the exclusive lock, after reading it again,
        // since the shared lock is let go first and another process may have mended it.
        if (const auto locked = lock (kx::InterProcessFileLock::Mode::exclusive); locked.failed())
            return locked;

        locate();
        state = read();

        if (state == State::corrupt)
            state = moveAside() ? State::absent : State::corrupt;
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

    // Found again under the lock: another process may have changed it meanwhile.
    locate();

    if (kind == Kind::none)
        return juce::Result::fail ("There is no home folder to keep the snapshot file in.");

    auto state = read();

    if (state == State::corrupt)
    {
        if (! moveAside())
            return describe (State::corrupt);

        // The new file takes the old one's place: the place itself, or where a link leads.
        state = State::absent;
    }

    if (state != State::absent && state != State::valid)
        return describe (state);

    newDocument = (state == State::absent);

    if (newDocument)
        document = std::make_unique<juce::XmlElement> (SnapshotsXml::rootTag);

    return juce::Result::ok();
}

juce::Result SnapshotsFile::write()
{
    jassert (document != nullptr && fileLock != nullptr && fileLock->isHeld()
              && fileLock->getMode() == kx::InterProcessFileLock::Mode::exclusive);   // openForChange() first

    if (document == nullptr || fileLock == nullptr || ! fileLock->isHeld()
         || fileLock->getMode() != kx::InterProcessFileLock::Mode::exclusive)
        return juce::Result::fail ("The snapshot file was not opened for a change.");

    return writeDocument (*document, target);
}

/** Renames what is at the file's place (the file a link leads to, when it is one) to
    the first free "snapshots.xml.bak-<n>" beside it.
*/
bool SnapshotsFile::moveAside() const
{
    const auto source = (kind == Kind::regular) ? target : place;

    for (int n = 1; n < 100000; ++n)
    {
        const auto backup = source.getSiblingFile (place.getFileName() + ".bak-" + juce::String (n));

        if (backup.exists() || backup.isSymbolicLink())
            continue;

        int error = 0;

        if (kx::native::renameWithoutReplacing (source, backup, error))
            return true;

        if (error != EEXIST)
            return false;
    }

    return false;
}

/** Writes a temporary file beside the target and renames it over the target, as
    XmlElement::writeTo (File) does, but also makes sure every byte reached the disk:
    JUCE's file stream does not report a short write (a full disk, a size limit), and
    the target would be replaced by a cut-off document. A document that the reader would
    refuse for its size is not written at all.
*/
juce::Result SnapshotsFile::writeDocument (const juce::XmlElement& root, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    juce::MemoryOutputStream text;
    root.writeTo (text, format);

    if ((juce::int64) text.getDataSize() > kx::SafeXml::maxBytes)
        return juce::Result::fail ("The snapshot file would grow past " + limitText + ", the most "
                                   + kx::product::name + " reads. Delete snapshots you no longer need to make room.");

    const auto cannotWrite = [&file] (const juce::String& reason)
    {
        return juce::Result::fail ("The snapshot file cannot be written in " + quoted (file.getParentDirectory())
                                   + " (" + reasonFor (reason) + ").");
    };

    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return cannotWrite (out.getStatus().getErrorMessage());

        const auto written = out.write (text.getData(), text.getDataSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return cannotWrite (out.getStatus().getErrorMessage());
    }

    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return cannotWrite ("the disk is full");

    if (! temporary.overwriteTargetFileWithTemporary())
        return cannotWrite ("the file could not be replaced");

    return juce::Result::ok();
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
