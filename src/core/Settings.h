#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Typed access to the per-user settings file.
    There is no settings object: every accessor asks the properties holder that the owner (the
    application, the command-line companion or a test) attached with attachPropertiesHolder().
    Threads: the message thread, and job threads reading library paths and device enablement;
    juce::PropertiesFile serialises access to its values. */
namespace Settings
{
inline constexpr int currentSetVersion = 5;

/** The storage options of the settings file. */
juce::PropertiesFile::Options getStorageOptions();
/** Options of the former program generation's settings file, read by the library upgrade. */
juce::PropertiesFile::Options getLegacyStorageOptions();

/** Larger settings files are not read. */
inline constexpr juce::int64 maxSettingsFileSize = 64 * 1024 * 1024;

/** If the settings file exists but cannot be read as a properties document (also when it is
    not a regular file, is too large, nests too deep or declares entities, see SafeXml), it is
    renamed beside itself (never overwritten) so the program starts with defaults. Returns the
    file it was moved to, or an empty File when nothing was moved. */
juce::File setAsideUnreadableFile (const juce::File& settingsFile);

/** Reads a settings file into memory through SafeXml and sets its values in `target` as the
    properties file would have read them, without marking anything changed. A missing file reads
    as no values; a file that is not a readable properties document fails with the reason and
    leaves `target` unchanged. Nothing is written anywhere. */
juce::Result readValuesInto (juce::PropertiesFile& target, const juce::File& settingsFile);

void attachPropertiesHolder (juce::ApplicationProperties* holder);
juce::ApplicationProperties* getPropertiesHolder();
juce::PropertiesFile& getUserSettings();
/** Saves pending changes now. */
bool saveNow();

int getSetVersion();
bool isLibraryUpgradeNeeded();
void markSettingsCurrent();

juce::File getDefaultProjectLibraryPath();
juce::File getDefaultAudioLibraryPath();

juce::String getProjectLibraryPath();
bool setProjectLibraryPath (const juce::String& path);
bool isProjectLibraryPathValid();

juce::String getAudioLibraryPath();
bool setAudioLibraryPath (const juce::String& path);
juce::String getEffectiveAudioLibraryPath();
void setAudioLibraryOverride (const juce::String& path);

bool isDeviceEnabled (int model);
void setDeviceEnabled (bool enabled, int model);

bool isFixedDrive (const juce::String& driveRoot);
void setFixedDrive (const juce::String& driveRoot, bool isFixed);
bool isFixedDriveListDefined();

std::unique_ptr<juce::XmlElement> getAudioSettingsXml();
void setAudioSettingsXml (const juce::XmlElement* state);

juce::String getWindowPosition();
void setWindowPosition (const juce::String& state);

bool getHideAutoPlaylistWarningMessage();
void setHideAutoPlaylistWarningMessage();

juce::String getImportPanelSelectedSource();
void setImportPanelSelectedSource (const juce::String& source);
juce::String getInSituPanelSelectedTargetLocation();
void setInSituPanelSelectedTargetLocation (const juce::String& location);
juce::String getExportPanelSelectedTargetLocation();
void setExportPanelSelectedTargetLocation (const juce::String& location);
int getExportPanelSelectedDeviceType();
void setExportPanelSelectedDeviceType (int model);

/** The Home panel's explorer: which rows are closed (the tree's openness state), and where the
    splitter between the explorer and the details stands (the explorer's share of the width). */
std::unique_ptr<juce::XmlElement> getHomePanelExplorerOpenness();
void setHomePanelExplorerOpenness (const juce::XmlElement* state);
double getHomePanelSplitterPosition();
void setHomePanelSplitterPosition (double proportion);

bool getImportSplitAtMarkers();
void setImportSplitAtMarkers (bool split);
int getImportFileSplitSize();
void setImportFileSplitSize (int sizeCode);

/** "Verify after copying": exported songs are read back from the disk and compared (on unless
    turned off). */
bool getVerifyAfterCopying();
void setVerifyAfterCopying (bool verify);
/** "Dither when reducing resolution": TPDF dither where a track loses bits (off unless set). */
bool getDitherWhenReducingResolution();
void setDitherWhenReducingResolution (bool dither);

/** The maker's web pages the Support panel opens. They are read from the settings file like any
    other value, so callers check them (WebBrowser::isOpenableWebAddress) before opening. */
juce::String getHomePageUrl();
juce::String getDownloadsPageUrl();
juce::String getForumPageUrl();

/** Location of the timing report, empty when the report is off. */
juce::String getPerfReportFile();

/** Removes the settings a fresh start must set again; other keys stay. */
void resetSettings();

juce::String encodeProjectPath (const juce::String& path);
juce::File decodeProjectPath (const juce::String& path);
juce::String encodeAudioPath (const juce::String& path);
juce::File decodeAudioPath (const juce::String& path);
void setProjectPathTokensSuspended (bool suspended);
/** The stored texts with their tokens expanded (no File made yet: stored paths are checked
    before they become files). */
juce::String expandProjectPathText (const juce::String& path);
juce::String expandAudioPathText (const juce::String& path);

inline constexpr const char* projectLibToken = "{$ProjectLib}";
inline constexpr const char* audioLibToken = "{$AudioLib}";
} // namespace Settings
