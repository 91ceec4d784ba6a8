#pragma once

#include "ImportSession.h"

/** The list of past import sessions kept in "sessions.xml" in the Project Library folder, the
    default name proposed for the next run, and the grouping of the sessions by date that the
    session selector shows.

    Threads: message thread (or the command-line companion's only thread); not locked. */
class ImportSessionList final
{
public:
    /** An entry of the grouped view: a group (caption, no session) or a session. */
    struct Node
    {
        juce::String caption;
        juce::Time date;
        /** The session shown, or -1 for a group; the new session is `newSessionIndex`. */
        int sessionIndex = -1;
        bool isDefault = false;
        juce::OwnedArray<Node> children;

        Node* addGroup (const juce::String& text, juce::Time when);
    };

    static constexpr int newSessionIndex = -2;

    ImportSessionList() = default;

    /** <Project Library>/sessions.xml. */
    static juce::File getDefaultFile();

    /** Replaces the list with the file's sessions, newest first. A missing, unreadable or
        foreign file gives an empty list. */
    void loadSessions (const juce::File& file);
    /** Records the name as used now (an existing record keeps its place) and rewrites the file.
        False when the file could not be written. */
    bool saveSession (const juce::String& name, const juce::File& file);

    /** True when a session of the list has exactly this name, or a file or folder of this name
        lies directly in any library content folder. */
    bool isSessionNameInUse (const juce::String& name) const;

    /** The first of yyyymmdd, yyyymmdd(1), yyyymmdd(2)... (local date of `now`) not in use; it
        becomes the new session record. */
    juce::String createDefaultSessionName (juce::Time now = juce::Time::getCurrentTime());

    /** True when the name is the one proposed by the last createDefaultSessionName. */
    bool isNewSession (const juce::String& name) const
    {
        return newSession != nullptr && newSession->name == name;
    }

    const juce::Array<ImportSession>& getSessions() const { return sessions; }
    const ImportSession* getNewSession() const { return newSession.get(); }

    /** The groups of the selector: "Today" (with the new session first), "Last 7 days", then
        year / month / day groups from `now` backwards, each session in every group it belongs
        to. */
    std::unique_ptr<Node> buildTree (juce::Time now = juce::Time::getCurrentTime());

private:
    juce::Array<ImportSession> sessions;
    std::unique_ptr<ImportSession> newSession;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportSessionList)
};
