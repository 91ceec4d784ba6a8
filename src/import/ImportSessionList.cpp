/*
 * Keeps the list of past import sessions, loaded from and saved to an XML file, and shapes it into
 * a tree for picking one. The tree has a "Today" group headed by a proposed new session, a "Last 7
 * days" group, and year, month and day groups. loadSessions sorts newest first, and buildTree
 * relies on that order to open a new year, month or day group only when a date changes.
 * createDefaultSessionName proposes a date-based name not yet in use; buildTree calls it when no
 * name has been proposed.
 */
#include "ImportSessionList.h"
#include "core/SafeXml.h"
#include "core/Vocabulary.h"
#include "library/LibraryPaths.h"

namespace
{
constexpr const char* rootTag = "ns0:sessiontree";
constexpr const char* itemsTag = "ns0:items";
constexpr const char* itemTag = "ns0:item";
constexpr const char* namespaceUrl = "http://www.vortaneaudio.com/sessiontree/1.0";

// Compares local calendar days, ignoring the time of day.
bool sameDay (juce::Time a, juce::Time b)
{
    return a.getYear() == b.getYear() && a.getMonth() == b.getMonth()
           && a.getDayOfMonth() == b.getDayOfMonth();
}
} // namespace

ImportSessionList::Node* ImportSessionList::Node::addGroup (const juce::String& text,
                                                            juce::Time when)
{
    auto* group = children.add (new Node());
    group->caption = text;
    group->date = when;
    return group;
}

juce::File ImportSessionList::getDefaultFile()
{
    auto library = LibraryPaths::getProjectLibraryFolder();
    return library == juce::File() ? juce::File() : library.getChildFile ("sessions.xml");
}

void ImportSessionList::loadSessions (const juce::File& file)
{
    // The list is cleared first, so a missing or unreadable file leaves it empty.
    sessions.clear();
    if (! file.existsAsFile())
        return;
    // Outside input: read bounded, without following any entity to another file.
    auto xml = SafeXml::parseFile (file);
    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return;

    for (auto* items : xml->getChildWithTagNameIterator (itemsTag))
        for (auto* item : items->getChildWithTagNameIterator (itemTag))
            sessions.add ({ juce::Time::fromISO8601 (item->getStringAttribute ("date")),
                            item->getStringAttribute ("name") });

    // Newest first; stable_sort keeps the file's order among equal dates.
    std::stable_sort (sessions.begin(), sessions.end(), [] (const auto& a, const auto& b) {
        return a.date > b.date;
    });
}

bool ImportSessionList::saveSession (const juce::String& name, const juce::File& file)
{
    const auto now = juce::Time::getCurrentTime();
    bool found = false;
    // With duplicate names only the first is renewed; the list is not re-sorted, so a renewed
    // session keeps its place until the next load.
    for (auto& s : sessions)
        if (s.name == name)
        {
            s.date = now;
            found = true;
            break;
        }
    if (! found)
        sessions.add ({ now, name });

    // With no file the in-memory list still changes, but false is returned.
    if (file == juce::File())
        return false;
    juce::XmlElement root (rootTag);
    root.setAttribute ("xmlns:ns0", namespaceUrl);
    root.createNewChildElement ("ns0:version")->addTextElement ("1");
    auto* items = root.createNewChildElement (itemsTag);
    for (auto& s : sessions)
    {
        auto* item = items->createNewChildElement (itemTag);
        item->setAttribute ("date", s.date.toISO8601 (true));
        item->setAttribute ("name", s.name);
    }
    juce::XmlElement::TextFormat format;
    format.customEncoding = "utf-8";
    format.lineWrapLength = 120;
    // A failure to create the folder shows only as the result of writeTo.
    file.getParentDirectory().createDirectory();
    return root.writeTo (file, format);
}

bool ImportSessionList::isSessionNameInUse (const juce::String& name) const
{
    // The match is exact and case-sensitive.
    for (auto& s : sessions)
        if (s.name == name)
            return true;

    // The name becomes a folder below the audio destination and matches library folders of
    // the same name: a name already used there would mix two nights' recordings.
    if (name.isEmpty() || ! (LibraryPaths::toSafeFileName (name) == name))
        return false;
    // A plain name is also checked as a folder in each of the 20 library sections, for four models
    // times five project types; a name that is not plain is checked only against the list.
    for (int model :
         { DeviceModel::Orvex, DeviceModel::Zentrix, DeviceModel::QuenB, DeviceModel::QuenA })
        for (int type : { ProjectType::MultitrackSong,
                          ProjectType::MultitrackPlaylist,
                          ProjectType::Playlist,
                          ProjectType::StereoSong,
                          ProjectType::StereoPlaylist })
        {
            auto folder = LibraryPaths::getSectionFolder (model, type);
            if (folder != juce::File() && folder.getChildFile (name).exists())
                return true;
        }
    return false;
}

juce::String ImportSessionList::createDefaultSessionName (juce::Time now)
{
    // The month is zero-based, so month index 2 becomes "03" and day 5 becomes "05", giving year,
    // month and day as eight digits.
    const auto base = juce::String (now.getYear())
                      + juce::String (now.getMonth() + 1).paddedLeft ('0', 2)
                      + juce::String (now.getDayOfMonth()).paddedLeft ('0', 2);
    auto candidate = base;
    // While the name is taken, the counter gives base(1), base(2) and so on.
    for (int counter = 1; isSessionNameInUse (candidate); ++counter)
        candidate = base + "(" + juce::String (counter) + ")";
    // Kept so that buildTree shows this name at the head of "Today".
    newSession = std::make_unique<ImportSession> (ImportSession { now, candidate });
    return candidate;
}

std::unique_ptr<ImportSessionList::Node> ImportSessionList::buildTree (juce::Time now)
{
    if (newSession == nullptr)
        createDefaultSessionName (now);

    auto root = std::make_unique<Node>();
    auto* today = root->addGroup ("Today", now);
    auto* newItem = today->children.add (new Node());
    newItem->caption = newSession->name;
    newItem->date = newSession->date;
    newItem->sessionIndex = newSessionIndex;
    newItem->isDefault = true;
    auto* lastWeek = root->addGroup ("Last 7 days", now);

    // The groups for now exist even when no session falls on this day; they let today's sessions
    // join them without opening a duplicate group.
    auto* year = root->addGroup (juce::String (now.getYear()), now);
    auto* month = year->addGroup (juce::Time::getMonthName (now.getMonth(), false), now);
    auto* day = month->addGroup (juce::String (now.getDayOfMonth()), now);
    const auto weekAgo = now - juce::RelativeTime::days (7);

    auto addItem = [this] (Node* group, int index) {
        auto* item = group->children.add (new Node());
        item->caption = sessions.getReference (index).name;
        item->date = sessions.getReference (index).date;
        item->sessionIndex = index;
    };

    for (int i = 0; i < sessions.size(); ++i)
    {
        const auto d = sessions.getReference (i).date;
        // A session can appear in "Today", in "Last 7 days" and in its own day group.
        if (sameDay (d, now))
            addItem (today, i);
        if (d >= weekAgo)
            addItem (lastWeek, i);

        // Because the dates fall, each change of year, month or day opens a new group after the
        // earlier ones; a new year or month also opens its month and day.
        if (d.getYear() != year->date.getYear())
        {
            year = root->addGroup (juce::String (d.getYear()), d);
            month = year->addGroup (juce::Time::getMonthName (d.getMonth(), false), d);
            day = month->addGroup (juce::String (d.getDayOfMonth()), d);
        }
        else if (d.getMonth() != month->date.getMonth())
        {
            month = year->addGroup (juce::Time::getMonthName (d.getMonth(), false), d);
            day = month->addGroup (juce::String (d.getDayOfMonth()), d);
        }
        else if (d.getDayOfMonth() != day->date.getDayOfMonth())
            day = month->addGroup (juce::String (d.getDayOfMonth()), d);
        addItem (day, i);
    }
    return root;
}
