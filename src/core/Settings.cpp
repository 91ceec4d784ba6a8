/*
 * Keeps the per-user settings in whichever juce::PropertiesFile getUserSettings() returns: the
 * attached holder's user settings, or an in-memory file that is never saved. A settings file is
 * first read through SafeXml. Files it refuses are reported by readValuesInto or moved aside by
 * setAsideUnreadableFile, and stored values holding XML are parsed back through SafeXml too.
 * Several setters write only when the value changes and send a GlobalNotifier message so other
 * code can follow. Library paths are swapped for tokens inside stored paths by case-insensitive
 * text replacement, which can be suspended for project paths.
 */
#include "Settings.h"
#include "GlobalNotifier.h"
#include "SafeXml.h"
#include "Vocabulary.h"
#include "core/ChildFile.h"

namespace
{
// Set by attachPropertiesHolder. While it is null, every accessor works on the in-memory file in
// getUserSettings, saveNow returns false and getPerfReportFile returns empty.
juce::ApplicationProperties* propertiesHolder = nullptr;
// While true, the project path encode and expand functions return their input unchanged; audio
// paths ignore it.
std::atomic<bool> projectTokensSuspended { false };

juce::CriticalSection overrideLock;
juce::String audioLibraryOverride;

const char* const keySetVersion = "SetVersion";
const char* const keyProjectLibrary = "ProjectLibraryPath2";
const char* const keyAudioLibrary = "AudioFileLibraryPath";
const char* const keyDeviceEnablement = "TargetDeviceEnablement";
const char* const keyFixedDrive = "FixedDrive#";
const char* const keyFixedDriveListDefined = "FixedDriveListDefined";
const char* const keyAudioSettings = "AudioSettings";
const char* const keyWindowPos = "listWindowPos";

juce::PropertiesFile& settings() { return Settings::getUserSettings(); }

juce::File myMusicVortane()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Vortane");
}

// The defaults are only worked out when no value is stored: finding the music folder reads
// the XDG configuration, and library paths are asked for once per track during scans.
juce::String storedOr (const char* key, juce::File (*fallback)())
{
    // A key that is present wins even when its value is empty, so an empty stored path comes back
    // empty rather than as the default.
    auto& s = settings();
    if (s.containsKey (key))
        return s.getValue (key);
    return fallback().getFullPathName();
}

// Replaces every occurrence of `what`, ignoring case.
juce::String
replaceIgnoringCase (const juce::String& text, const juce::String& what, const juce::String& with)
{
    if (what.isEmpty())
        return text;
    // Example: text "C:/Music/ProjectLib/a.prj", what "c:/music/projectlib", with "{$ProjectLib}".
    // The match at 0 appends the token, start becomes 19, nothing else matches, and "/a.prj" is
    // appended.
    juce::String result;
    // The search resumes after each replaced occurrence, so text inserted from `with` is never
    // searched again.
    int start = 0;
    for (int index; (index = text.indexOfIgnoreCase (start, what)) >= 0;
         start = index + what.length())
        result << text.substring (start, index) << with;
    return result + text.substring (start);
}

// True when an element below holds text followed by an element. The framework writes such a
// tree on one line (as the properties file stores an XML value) through a null line end and
// crashes; none of our values holds mixed content.
bool holdsMixedContent (const juce::XmlElement& element)
{
    // textSeen stays set once any direct child is text, so a later element sibling counts as mixed
    // even with more text between them; text only or elements only is not mixed.
    bool textSeen = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            textSeen = true;
        else if (textSeen || holdsMixedContent (*child)) // as deep as SafeXml lets a file nest
            return true;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> readPropertiesDocument (const juce::File& file,
                                                          juce::String& problem)
{
    // SafeXml refuses missing, special, oversized, too deeply nested or entity-declaring files
    // before the tag and content checks run, and its reason stays in problem.
    auto xml = SafeXml::parseFile (file, Settings::maxSettingsFileSize, &problem);
    if (xml == nullptr)
        return nullptr;
    if (! xml->hasTagName ("PROPERTIES"))
        problem = file.getFullPathName() + " is not a settings file";
    else if (holdsMixedContent (*xml))
        problem = file.getFullPathName() + " holds a value of mixed text and elements";
    else
        return xml;
    return nullptr;
}

// Compared as text, and an absent key reads as empty, so storing an empty text under an absent key
// writes nothing.
void setStringIfChanged (const char* key, const juce::String& value)
{
    if (settings().getValue (key) != value)
        settings().setValue (key, value);
}
} // namespace

namespace Settings
{
// Key case matters and values are kept as XML; a change is saved three seconds later unless
// saveNow saves it first.
juce::PropertiesFile::Options getStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = PLEXA2_PRODUCT_NAME;
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Preferences";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Differs from the current options only in applicationName, so the former file is looked for with
// the same folder and suffix rules.
juce::PropertiesFile::Options getLegacyStorageOptions()
{
    auto options = getStorageOptions();
    options.applicationName = "vortane audio Plexa";
    return options;
}

juce::Result readValuesInto (juce::PropertiesFile& target, const juce::File& settingsFile)
{
    // A dangling symbolic link does not exist but is not treated as missing: it goes on to the
    // read and fails there.
    if (! settingsFile.exists() && ! settingsFile.isSymbolicLink())
        return juce::Result::ok();

    juce::String problem;
    auto xml = readPropertiesDocument (settingsFile, problem);
    if (xml == nullptr)
        return juce::Result::fail (problem);

    // As the properties file reads its own: a value is the "val" attribute, or its first child
    // element written on one line.
    auto& values = target.getAllProperties();
    // Values go straight into the property set, which marks nothing changed and starts no save.
    // Entries without a name are skipped, and a repeated name keeps its last value.
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
    {
        auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        // A text first child means a plain value, so the val attribute is used; only an element
        // child is turned back into one-line XML text.
        auto* child = e->getFirstChildElement();
        values.set (name,
                    child != nullptr && ! child->isTextElement() ? child->toString (
                        juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                                 : e->getStringAttribute ("val"));
    }
    return juce::Result::ok();
}

juce::File setAsideUnreadableFile (const juce::File& settingsFile)
{
    // Missing files and anything that is not a regular file, such as a directory, stay where they
    // are.
    if (! settingsFile.existsAsFile())
        return {};
    // What cannot be read safely is kept aside as well: the properties file reads the file
    // again with the framework's own parser, which recurses per element, follows entities and
    // waits on a pipe.
    juce::String problem;
    if (readPropertiesDocument (settingsFile, problem) != nullptr)
        return {};
    // The name gets a .unreadable suffix, and getNonexistentSibling picks a numbered variant when
    // that name is taken, so an earlier set-aside file is never overwritten.
    auto aside = childFileNamed (settingsFile.getParentDirectory(),
                                 settingsFile.getFileName() + ".unreadable")
                     .getNonexistentSibling (false);
    return settingsFile.moveFileTo (aside) ? aside : juce::File();
}

void attachPropertiesHolder (juce::ApplicationProperties* holder) { propertiesHolder = holder; }

juce::ApplicationProperties* getPropertiesHolder() { return propertiesHolder; }

juce::PropertiesFile& getUserSettings()
{
    if (propertiesHolder != nullptr)
        return *propertiesHolder->getUserSettings();

    // Nobody attached a settings file (a tool or test using the engine directly): the defaults
    // are served from memory and nothing is ever written.
    static juce::PropertiesFile inMemory (juce::File(), [] {
        // Built once on first use. With an empty File and a negative save delay, its values live
        // only in memory.
        auto options = getStorageOptions();
        options.millisecondsBeforeSaving = -1;
        return options;
    }());
    return inMemory;
}

bool saveNow() { return propertiesHolder != nullptr && propertiesHolder->saveIfNeeded(); }

int getSetVersion() { return settings().getIntValue (keySetVersion, 0); }

// A file without a SetVersion key reads as version 0, so it needs the upgrade.
bool isLibraryUpgradeNeeded() { return getSetVersion() < currentSetVersion; }

void markSettingsCurrent() { settings().setValue (keySetVersion, currentSetVersion); }

juce::File getDefaultProjectLibraryPath() { return myMusicVortane().getChildFile ("ProjectLib"); }

juce::File getDefaultAudioLibraryPath() { return myMusicVortane().getChildFile ("AudioLib"); }

juce::String getProjectLibraryPath()
{
    return storedOr (keyProjectLibrary, getDefaultProjectLibraryPath);
}

bool setProjectLibraryPath (const juce::String& path)
{
    // Compared with the stored value, not the default. Storing the default path when none is
    // stored still writes it, notifies and returns true.
    if (path.isEmpty() || settings().getValue (keyProjectLibrary) == path)
        return false;
    settings().setValue (keyProjectLibrary, path);
    GlobalNotifier::sendSettingsPathChanged();
    return true;
}

bool isProjectLibraryPathValid()
{
    auto stored = settings().getValue (keyProjectLibrary);
    // Only a stored absolute path to an existing directory counts; the default path is never
    // checked here.
    return stored.isNotEmpty() && juce::File::isAbsolutePath (stored)
           && juce::File (stored).isDirectory();
}

juce::String getAudioLibraryPath()
{
    return storedOr (keyAudioLibrary, getDefaultAudioLibraryPath);
}

bool setAudioLibraryPath (const juce::String& path)
{
    if (path.isEmpty() || settings().getValue (keyAudioLibrary) == path)
        return false;
    settings().setValue (keyAudioLibrary, path);
    GlobalNotifier::sendSettingsPathChanged();
    return true;
}

juce::String getEffectiveAudioLibraryPath()
{
    {
        const juce::ScopedLock sl (overrideLock);
        if (audioLibraryOverride.isNotEmpty())
            return audioLibraryOverride;
    }
    return getAudioLibraryPath();
}

void setAudioLibraryOverride (const juce::String& path)
{
    const juce::ScopedLock sl (overrideLock);
    audioLibraryOverride = path;
}

bool isDeviceEnabled (int model)
{
    // There is one boolean key per model, named by appending the model number: model 3 is kept
    // under TargetDeviceEnablement3. A model never set reads as disabled.
    return settings().getBoolValue (keyDeviceEnablement + juce::String (model), false);
}

void setDeviceEnabled (bool enabled, int model)
{
    auto key = keyDeviceEnablement + juce::String (model);
    if (settings().getBoolValue (key, false) == enabled)
        return;
    settings().setValue (key, enabled);
    GlobalNotifier::sendEnabledDeviceListChanged();
}

bool isFixedDrive (const juce::String& driveRoot)
{
    return settings().getBoolValue (keyFixedDrive + driveRoot, false);
}

void setFixedDrive (const juce::String& driveRoot, bool isFixed)
{
    auto key = keyFixedDrive + driveRoot;
    // Until a list is defined the value is written even when it equals the false default, so each
    // drive set this way gets an explicit entry.
    if (! isFixedDriveListDefined() || settings().getBoolValue (key, false) != isFixed)
        settings().setValue (key, isFixed);
    // The list counts as defined after any call, and the notification goes out on every call,
    // whether or not anything changed.
    settings().setValue (keyFixedDriveListDefined, true);
    GlobalNotifier::sendFixedHardDriveListChanged();
}

bool isFixedDriveListDefined() { return settings().getBoolValue (keyFixedDriveListDefined, false); }

std::unique_ptr<juce::XmlElement> getAudioSettingsXml()
{
    // The stored text came from the settings file: read it as outside input.
    auto text = settings().getValue (keyAudioSettings);
    // An empty or absent value gives nullptr without parsing. A value SafeXml refuses also gives
    // nullptr, and the reason is dropped.
    return text.isEmpty() ? nullptr : SafeXml::parseText (text);
}

void setAudioSettingsXml (const juce::XmlElement* state)
{
    settings().setValue (keyAudioSettings, state);
}

juce::String getWindowPosition() { return settings().getValue (keyWindowPos); }

void setWindowPosition (const juce::String& state) { setStringIfChanged (keyWindowPos, state); }

bool getHideAutoPlaylistWarningMessage()
{
    return settings().getBoolValue ("HideAutoPlaylistWarningMessage", false);
}

void setHideAutoPlaylistWarningMessage()
{
    settings().setValue ("HideAutoPlaylistWarningMessage", true);
}

juce::String getImportPanelSelectedSource()
{
    return settings().getValue ("ImportPanelSelectedSource");
}

void setImportPanelSelectedSource (const juce::String& source)
{
    setStringIfChanged ("ImportPanelSelectedSource", source);
}

juce::String getInSituPanelSelectedTargetLocation()
{
    return settings().getValue ("InSituPanelSelectedTargetLocation");
}

void setInSituPanelSelectedTargetLocation (const juce::String& location)
{
    setStringIfChanged ("InSituPanelSelectedTargetLocation", location);
}

juce::String getExportPanelSelectedTargetLocation()
{
    return settings().getValue ("ExportPanelSelectedTargetLocation");
}

void setExportPanelSelectedTargetLocation (const juce::String& location)
{
    setStringIfChanged ("ExportPanelSelectedTargetLocation", location);
}

int getExportPanelSelectedDeviceType()
{
    return settings().getIntValue ("ExportPanelSelectedDeviceType", DeviceModel::None);
}

void setExportPanelSelectedDeviceType (int model)
{
    if (getExportPanelSelectedDeviceType() != model)
        settings().setValue ("ExportPanelSelectedDeviceType", model);
}

std::unique_ptr<juce::XmlElement> getHomePanelExplorerOpenness()
{
    // Outside input like every stored value: parsed with the limits of SafeXml.
    auto text = settings().getValue ("HomePanelExplorerOpenness");
    return text.isEmpty() ? nullptr : SafeXml::parseText (text);
}

void setHomePanelExplorerOpenness (const juce::XmlElement* state)
{
    // A null state stores an empty text, which the getter reads back as nullptr.
    setStringIfChanged ("HomePanelExplorerOpenness",
                        state != nullptr ? state->toString (
                            juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                         : juce::String());
}

double getHomePanelSplitterPosition()
{
    const auto stored = settings().getDoubleValue ("HomePanelSplitterPosition", 0.5);
    // A stored value outside 0.1 to 0.9, or an unparsable one that reads as 0, falls back to the
    // middle rather than to the nearer bound: 0.95 gives 0.5.
    return stored >= 0.1 && stored <= 0.9 ? stored : 0.5;
}

void setHomePanelSplitterPosition (double proportion)
{
    // Clamped to the range the getter accepts and rounded to three decimals, so 0.66666 is stored
    // as 0.667 and 1.2 as 0.9.
    setStringIfChanged ("HomePanelSplitterPosition",
                        juce::String (juce::jlimit (0.1, 0.9, proportion), 3));
}

bool getImportSplitAtMarkers() { return settings().getBoolValue ("ImportSplitAtMarkers", false); }

void setImportSplitAtMarkers (bool split) { settings().setValue ("ImportSplitAtMarkers", split); }

int getImportFileSplitSize() { return settings().getIntValue ("ImportFileSplitSize", 1); }

void setImportFileSplitSize (int sizeCode)
{
    settings().setValue ("ImportFileSplitSize", sizeCode);
}

bool getVerifyAfterCopying() { return settings().getBoolValue ("VerifyAfterCopying", true); }

void setVerifyAfterCopying (bool verify) { settings().setValue ("VerifyAfterCopying", verify); }

bool getDitherWhenReducingResolution()
{
    return settings().getBoolValue ("DitherWhenReducingResolution", false);
}

void setDitherWhenReducingResolution (bool dither)
{
    settings().setValue ("DitherWhenReducingResolution", dither);
}

juce::String getHomePageUrl()
{
    return settings().getValue ("HomePageUrl", "https://www.vortaneaudio.com/");
}

juce::String getDownloadsPageUrl()
{
    return settings().getValue ("DownloadsPageUrl", "https://www.vortaneaudio.com/downloads");
}

juce::String getForumPageUrl()
{
    return settings().getValue ("ForumPageUrl", "https://www.vortaneaudio.com/forum");
}

juce::String getPerfReportFile()
{
    if (propertiesHolder == nullptr)
        return {};
    return settings().getValue ("PerfReportFile");
}

void resetSettings()
{
    // Only these keys are removed; device enablement, the per-drive fixed entries, window and
    // panel state stay. Without SetVersion, isLibraryUpgradeNeeded is true again.
    for (auto* key : { "SetVersion",
                       "TargetDeviceConfiguration",
                       "AudioFileLibraryPath",
                       "ProjectLibraryPath2",
                       "ImportFileSplitSize",
                       "ImportSplitAtMarkers",
                       "FixedDriveListDefined",
                       "AudioSettings",
                       "ShowOnlyTakes" })
        settings().removeValue (key);
}

juce::String encodeProjectPath (const juce::String& path)
{
    // While suspended, encoding keeps full paths and expanding leaves token text as it is.
    if (projectTokensSuspended)
        return path;
    // The library path is looked up on each call, so tokens follow the path stored at that moment;
    // a path outside the library comes back unchanged.
    return replaceIgnoringCase (path, getProjectLibraryPath(), projectLibToken);
}

juce::String expandProjectPathText (const juce::String& path)
{
    if (projectTokensSuspended)
        return path;
    return replaceIgnoringCase (path, projectLibToken, getProjectLibraryPath());
}

juce::String expandAudioPathText (const juce::String& path)
{
    // Audio tokens ignore the suspension flag and expand to the stored audio library path, not to
    // the override that getEffectiveAudioLibraryPath returns.
    return replaceIgnoringCase (path, audioLibToken, getAudioLibraryPath());
}

juce::File decodeProjectPath (const juce::String& path)
{
    return juce::File (expandProjectPathText (path));
}

juce::String encodeAudioPath (const juce::String& path)
{
    return replaceIgnoringCase (path, getAudioLibraryPath(), audioLibToken);
}

juce::File decodeAudioPath (const juce::String& path)
{
    return juce::File (expandAudioPathText (path));
}

void setProjectPathTokensSuspended (bool suspended) { projectTokensSuspended = suspended; }
} // namespace Settings
