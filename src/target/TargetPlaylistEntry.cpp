/*
 * Copies an entry into another playlist, pointing it at its new owner, and tells stereo entries
 * apart by a ".wav" ending.
 */
#include "TargetPlaylistEntry.h"

// Every field but the owner is copied, so a cloned entry belongs to the playlist that holds it.
TargetPlaylistEntry::TargetPlaylistEntry (TargetPlaylist& ownerPlaylist,
                                          const TargetPlaylistEntry& other)
    : owner (&ownerPlaylist), resolvedFile (other.resolvedFile), startMode (other.startMode),
      waitTime (other.waitTime), durationSeconds (other.durationSeconds), name (other.name),
      location (other.location)
{}

bool TargetPlaylistEntry::isStereoEntry() const
{
    return name.endsWith (".wav") || location.endsWith (".wav");
}
