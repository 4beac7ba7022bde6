// This program's own German-to-English rows beside the main table: messages
// of the export, the video encoder and the screenshot, and a changelog
// section title, which the main table does not hold. Same rules as there
// (the German side byte for byte as the code passes it to tr, placeholders
// kept); findTranslation consults these after the main table, whose rows win.
#include "app/Translation.h"

#include <iterator>

namespace quor {

namespace {

using namespace std::string_view_literals;

constexpr TranslationRow kExtraRows[] = {
    {"Screenshot konnte nicht gespeichert werden"sv, "The screenshot could not be saved"},
    {"nicht erreichbar"sv, "not reachable"},  // a music folder that is away
    {"Der Ordner fehlt gerade oder ist nicht lesbar. Seine Titel bleiben in der Bibliothek, bis er wieder da ist."sv,
     "The folder is missing or cannot be read at the moment. Its tracks stay in the library until it is back."},
    {"Die Bibliothek konnte nicht gespeichert werden (Datenträger voll oder schreibgeschützt?)."sv,
     "The library could not be saved (disk full or write-protected?)."},
    {"Noch einen Musikordner hinzufügen? Abbrechen, wenn alle gewählt sind."sv,
     "Add another music folder? Cancel when all are chosen."},
    {"Die Datei ist zu lang für den Export."sv, "The file is too long for the export."},
    {"FFmpeg nicht verfügbar"sv, "FFmpeg not available"},
    {"Kein H.264-Encoder"sv, "No H.264 encoder"},
    {"H.264-Encoder nimmt das Bildformat nicht an"sv, "The H.264 encoder does not accept the picture format"},
    {"Kein AAC-Encoder"sv, "No AAC encoder"},
    {"AAC-Encoder nimmt das Tonformat nicht an"sv, "The AAC encoder does not accept the sound format"},
    {"Zu wenig Speicher"sv, "Not enough memory"},
    {"Video kann nicht geschrieben werden"sv, "The video cannot be written"},
    {"Video konnte nicht abgeschlossen werden"sv, "The video could not be finished"},
    {"Verbessert"sv, "Improved"},  // a changelog section
    {"Die Datei wurde seit dem Lesen geändert – nichts geschrieben. Bitte noch einmal versuchen."sv,
     "The file changed since it was read – nothing was written. Please try again."},
    {"Besitzer oder Gruppe der Datei ließen sich nicht erhalten – nichts geändert."sv,
     "The file's owner or group could not be kept – nothing was changed."},
    {"Beschädigte Sicherungen übersprungen: "sv, "Damaged backups skipped: "},
};

}  // namespace

std::span<const TranslationRow> extraTranslationRows() { return kExtraRows; }

}  // namespace quor
