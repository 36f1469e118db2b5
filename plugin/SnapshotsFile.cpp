#include "SnapshotsFile.h"

#include <kx/ProductInfo.h>
#include <kx/SafeXml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
    const juce::String rootTag ("SNAPSHOTS");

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

    /** Creates the folder and any missing parents. Another process may be creating the
        same folders at the same moment (two instances storing their first snapshot):
        JUCE then reports its own mkdir's failure although the folder is there, so try
        again, once per level that could have been raced.
    */
    bool createFolder (const juce::File& folder)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
            if (folder.createDirectory().wasOk())
                return true;

        return folder.isDirectory();
    }

    /** Reads a regular file of at most kx::SafeXml::maxBytes whole; false for anything
        else. Opened without blocking, so a pipe put in the file's place cannot hang us.
    */
    bool readRegularFile (const juce::File& file, juce::MemoryBlock& bytes)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);

        if (fd < 0)
            return false;

        bool ok = false;
        struct stat info {};

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= kx::SafeXml::maxBytes)
        {
            // Room for one byte more than allowed, to notice a file that grew since fstat.
            const auto limit = (size_t) kx::SafeXml::maxBytes + 1;
            bytes.setSize (juce::jmin (limit, (size_t) info.st_size + 1));
            size_t total = 0;

            for (;;)
            {
                if (total == bytes.getSize())
                {
                    if (total == limit)
                        break;

                    bytes.setSize (juce::jmin (limit, total * 2));
                }

                const auto n = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                {
                    ok = (n == 0);
                    bytes.setSize (total);
                    break;
                }

                total += (size_t) n;
            }
        }

        ::close (fd);
        return ok;
    }

    /** Renames without replacing anything already at the destination. */
    bool renameWithoutReplacing (const juce::File& source, const juce::File& destination)
    {
        return ::syscall (SYS_renameat2, AT_FDCWD, source.getFullPathName().toRawUTF8(),
                          AT_FDCWD, destination.getFullPathName().toRawUTF8(), 1 /* RENAME_NOREPLACE */) == 0;
    }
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

    struct stat info {};

    if (::lstat (place.getFullPathName().toRawUTF8(), &info) != 0)
    {
        kind = (errno == ENOENT || errno == ENOTDIR) ? Kind::missing : Kind::unusable;
        return;
    }

    if (S_ISLNK (info.st_mode))
    {
        char resolved[PATH_MAX];

        if (::realpath (place.getFullPathName().toRawUTF8(), resolved) == nullptr
             || ::stat (resolved, &info) != 0
             || ! S_ISREG (info.st_mode))
        {
            kind = Kind::unusable;
            return;
        }

        target = juce::File (juce::String::fromUTF8 (resolved));
        kind = Kind::regular;
        return;
    }

    kind = S_ISREG (info.st_mode) ? Kind::regular : Kind::other;
}

//==============================================================================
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

    if (! readRegularFile (target, bytes))
        return State::corrupt;

    auto root = kx::SafeXml::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

    if (root == nullptr || root->getTagName() != rootTag)
        return State::corrupt;

    document = std::move (root);
    return State::valid;
}

SnapshotsFile::State SnapshotsFile::keepCorruptFileAside()
{
    if (! lock())
        return State::corrupt;

    // Another process may have replaced or moved it since it was read.
    locate();
    const auto state = read();

    if (state != State::corrupt)
        return state;

    return moveAside() ? State::absent : State::corrupt;
}

bool SnapshotsFile::openForChange()
{
    if (kind == Kind::none || kind == Kind::unusable)
        return false;

    if (! createFolder (place.getParentDirectory()) || ! lock())
        return false;

    // Found again under the lock: another process may have changed it meanwhile.
    locate();

    if (kind == Kind::none)
        return false;

    auto state = read();

    if (state == State::corrupt)
    {
        if (! moveAside())
            return false;

        // The new file takes the old one's place: the place itself, or where a link leads.
        state = State::absent;
    }

    if (state == State::unusable)
        return false;

    newDocument = (state == State::absent);

    if (newDocument)
        document = std::make_unique<juce::XmlElement> (rootTag);

    return true;
}

bool SnapshotsFile::write()
{
    jassert (document != nullptr && fileLock != nullptr && fileLock->isHeld());   // openForChange() first

    if (document == nullptr || fileLock == nullptr || ! fileLock->isHeld())
        return false;

    return writeDocument (*document, target);
}

bool SnapshotsFile::lock()
{
    if (fileLock == nullptr)
        fileLock = std::make_unique<SnapshotsFileLock> (place.getSiblingFile ("snapshots.lock"));

    return fileLock->tryEnter (lockTimeoutMs);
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

        if (renameWithoutReplacing (source, backup))
            return true;

        if (errno != EEXIST)
            return false;
    }

    return false;
}

/** Writes a temporary file beside the target and renames it over the target, as
    XmlElement::writeTo (File) does, but also makes sure every byte reached the disk:
    JUCE's file stream does not report a short write (a full disk, a size limit), and
    the target would be replaced by a cut-off document.
*/
bool SnapshotsFile::writeDocument (const juce::XmlElement& root, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    juce::MemoryOutputStream text;
    root.writeTo (text, format);

    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

//==============================================================================
juce::XmlElement* SnapshotsFile::findElement (const juce::XmlElement& root, const juce::String& name)
{
    for (auto* child : root.getChildIterator())
        if (child->getStringAttribute ("name") == name)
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

        const auto entry = wanted.find (child->getStringAttribute ("name"));

        if (entry == wanted.end())
            continue;

        for (auto index : entry->second)
            found[index] = child;

        wanted.erase (entry);
    }

    return found;
}
