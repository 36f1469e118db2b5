#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kx
{

/*  The library's configuration file: one small XML document per product,
    ~/.veltmor/kx analyser/kx analyser.kxconfig, whose root "KX_ANALYSER" holds one child
    element per facility with that facility's settings as attributes. Children are found
    by tag ignoring case; attribute names are matched exactly.

    Nothing is cached: every read goes to the disk. Reading needs no lock, since every
    write replaces the whole file at once; changes go through changeConfig, which
    serialises its load-change-write cycle against every other one, in this process and
    in every other process of the user's.

    The file is read through kx::SafeXml::readFile: only a regular file (or a link to
    one) of at most maxConfigFileBytes, whose text the guard accepts. Anything else
    there (a file that cannot be read, is too large or does not parse, a folder, a pipe,
    a device) reads as the empty root, and is never overwritten: before a change is
    written it is renamed to the first free "<file name>.bak-<n>" beside it, and when
    that fails nothing is written.
*/

//==============================================================================
/** The largest configuration file that is read: the library's settings take a few
    hundred bytes.
*/
constexpr juce::int64 maxConfigFileBytes = 1024 * 1024;

//==============================================================================
/** The maker's folder, ~/.veltmor, as a full path. Creates nothing. Any thread. */
juce::String getConfigFolder();

/** The configuration file. Creates it, with the folders it needs, as an empty file when
    it does not exist yet (failures are not reported). Any thread.
*/
juce::File getConfigFile();

/** The configuration, freshly read: never null. A file that is empty or refused (see
    above) gives an empty "KX_ANALYSER" element; a root of another tag is renamed
    "KX_ANALYSER" with its attributes and children kept. The tree is the caller's
    private copy. Reads the disk; any thread.
*/
std::unique_ptr<juce::XmlElement> loadConfig();

//==============================================================================
/** What tells one state of the configuration file on disk from another, without
    reading it: the file's identity (a write replaces it by a new file), size and times.
*/
struct ConfigFileStamp
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedNs = 0, changedNs = 0;

    /** True when the file was changed so shortly before the stamp was taken that a
        further change might leave all of the above as they are (file systems keep
        times in coarse ticks): it must be read again however the next stamp looks.
    */
    bool isRecent = false;

    /** True when both describe the same state of the file; isRecent is not compared. */
    bool isSameFileAs (const ConfigFileStamp& other) const noexcept;
};

/** A stamp of the configuration file as it is now (following a link); creates nothing.
    A single stat of the file; any thread.
*/
ConfigFileStamp stampConfigFile();

/** The first child of root whose tag equals tag ignoring case, or null. Cheap. */
juce::XmlElement* findConfigElement (const juce::XmlElement& root, const juce::String& tag);

//==============================================================================
/** What changeConfig does when the file has no element for the facility. */
enum class MissingConfigElement
{
    skip,   /**< change and write nothing */
    create  /**< append an empty element with the facility's tag, then change it */
};

/** One load-change-write cycle: loads the configuration, finds the first child whose tag
    equals elementTag ignoring case, lets `change` alter it and writes the whole tree
    back (a complete new file replaces the old one at once).

    The cycle holds the user's lock on the configuration (a lock file beside it, taken by
    every thread and process that writes it), so concurrent writers never lose each
    other's changes. Waits for another writer for at most about a second on the message
    thread and a few seconds elsewhere; when that one does not let go, or the lock cannot
    be taken at all (something that is not a file stands at its place: it is never
    opened to wait on), nothing is written.

    Returns true when the file was written. outcome, if given, receives why it was not
    (in plain words, for the user to read), or a success when it was or when there was
    nothing to change. Reads and writes the disk; any thread, but `change` must not call
    back into the configuration.
*/
bool changeConfig (const juce::String& elementTag,
                   const std::function<void (juce::XmlElement&)>& change,
                   MissingConfigElement whenMissing,
                   juce::Result* outcome = nullptr);

} // namespace kx
