#pragma once

#include <QString>

// Who may see a product saved to the service. The description keeps it as its "tempSave" flag
// (Y public, N private, T temporarily saved, also for a visibility not known); the item list
// names it in words; the save options' stored default is its number.
enum class Publication {
    Unknown = 0, // none chosen or known: saved as temporarily saved
    Public = 1,
    Private = 2,
    Temporary = 3,
};

// The visibility a stored number names (1 … 3); Unknown for any other.
Publication PublicationFromNumber(qint64 number);
// The description's "tempSave" flag and back (Unknown for a flag it does not know).
char TempSaveFlag(Publication publication);
Publication PublicationFromTempSave(const QString &flag);
