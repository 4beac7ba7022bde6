// This program's own German-to-English rows beside the main table: messages
// of the export, the video encoder, the screenshot, the network, the radio
// and the updater, a changelog section title and the Linux forms of two
// hints, which the main table does not hold. Rows with "{}" fields are the
// patterns of messages built in German (and logged so), which trMessage
// shows in English. Same rules as there
// (the German side byte for byte as the code passes it to tr, placeholders
// kept); findTranslation consults these after the main table, whose rows win.
#include "app/base/Translation.h"

#include <iterator>

namespace quor {

namespace {

using namespace std::string_view_literals;

// Row order decides for the rows with "{}", since trMessage takes the first pattern that matches.
// "{}: {}" fits almost any text with a colon and a blank, so it has to stay last: ahead of
// "Manifest nicht erreichbar: {}" it would split off "Manifest nicht erreichbar", which has no row
// of its own and would stay German. Matched parts are translated in turn, so "Keine
// Internetverbindung (curl-Fehler 6)" becomes "No internet connection (curl error 6)". A new
// pattern belongs above any wider one that would give a worse result. The "1|" and "1,n|" keys
// hold the plural German text the caller passes, not a singular.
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
    {"FFmpeg-Bibliothek {} lässt sich nicht laden"sv, "The FFmpeg library {} cannot be loaded"},
    {"In der FFmpeg-Bibliothek {} fehlt {}"sv, "The FFmpeg library {} lacks {}"},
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
    {"Erweiterte Attribute oder Zugriffsrechte (ACL) der Datei ließen sich nicht erhalten – nichts geändert."sv,
     "The file's extended attributes or access rights (ACL) could not be kept – nothing was changed."},
    {"Der Ordner ist schreibgeschützt, und die neuen Tags passen nicht an den Platz der alten – nichts geändert."sv,
     "The folder is write-protected and the new tags do not fit in the place of the old ones – nothing was changed."},
    {"Die Datei wurde zur selben Zeit von einem anderen Programm geändert – die Änderung fehlt. Bitte noch einmal "
     "versuchen."sv,
     "The file was changed at the same time by another program – the change is missing. Please try again."},
    {"Das ID3-Tag der Datei ist nicht lesbar – nichts geändert."sv, "The file's ID3 tag cannot be read – nothing was changed."},
    {"Beschädigte Sicherungen übersprungen: "sv, "Damaged backups skipped: "},
    // Network failures, built as "{} (curl-Fehler {})" from a base text.
    {"{} (curl-Fehler {})"sv, "{} (curl error {})"},
    {"Keine Internetverbindung"sv, "No internet connection"},
    {"Netzwerkbibliothek {} lässt sich nicht laden"sv, "The network library {} cannot be loaded"},
    {"Ungültige URL"sv, "Invalid URL"},
    {"Anfrage fehlgeschlagen"sv, "Request failed"},
    {"Server nicht erreichbar"sv, "Server not reachable"},
    {"Verbindung abgebrochen"sv, "Connection lost"},
    {"Verbindung fehlgeschlagen"sv, "Connection failed"},
    {"Antwort zu groß"sv, "Answer too large"},
    {"abgebrochen"sv, "cancelled"},
    // The radio stream and the station directory.
    {"Server antwortet mit {}"sv, "Server answers with {}"},
    {"Dieses Stream-Format ({}) wird nicht unterstützt – bitte einen MP3-Stream wählen"sv,
     "This stream format ({}) is not supported – please choose an MP3 stream"},
    {"Zu wenig Speicher für den Puffer"sv, "Not enough memory for the buffer"},
    {"Keine Verbindung zur Senderdatenbank"sv, "No connection to the station database"},
    // The tag backup in front of a writer's message.
    {"Sicherung fehlgeschlagen: {}"sv, "Backup failed: {}"},
    // The updater's failures.
    {"Server antwortet mit HTTP {}"sv, "Server answers with HTTP {}"},
    {"Manifest nicht erreichbar: {}"sv, "Manifest not reachable: {}"},
    {"Signatur nicht erreichbar: {}"sv, "Signature not reachable: {}"},
    {"Signatur des Manifests ist ungültig"sv, "The manifest's signature is invalid"},
    {"Manifest unbrauchbar: {}"sv, "Manifest unusable: {}"},
    {"Dateieintrag ist kein Objekt"sv, "file entry is no object"},
    {"unzulässiger Dateipfad"sv, "file path not allowed"},
    {"ungültige Prüfsumme"sv, "invalid checksum"},
    {"Datei ohne URL"sv, "file without URL"},
    {"ungültige Größe"sv, "invalid size"},
    {"patches ist keine Liste"sv, "patches is no list"},
    {"ungültiger Patch-Eintrag"sv, "invalid patch entry"},
    {"Manifest ist kein gültiges JSON"sv, "manifest is no valid JSON"},
    {"Manifest gehört nicht zu Quorvant"sv, "manifest does not belong to Quorvant"},
    {"unbekannte Manifest-Version"sv, "unknown manifest version"},
    {"Manifest ohne Version"sv, "manifest without version"},
    {"Manifest ohne Plattformen"sv, "manifest without platforms"},
    {"Plattform ohne Dateiliste"sv, "platform without file list"},
    {"keine Dateien für diese Plattform"sv, "no files for this platform"},
    {"Prüfsumme nach dem Patch stimmt nicht"sv, "checksum after the patch does not match"},
    {"Prüfsumme stimmt nicht"sv, "checksum does not match"},
    {"kann nicht schreiben: {}"sv, "cannot write: {}"},
    {"kann {} nicht ersetzen: {}"sv, "cannot replace {}: {}"},
    {"kann {} nicht ablegen"sv, "cannot put {} in place"},
    {"Kein gültiges Update-Paket"sv, "Not a valid update package"},
    {"Update-Datei zu groß"sv, "Update file too large"},
    {"Update-Paket beschädigt"sv, "Update package damaged"},
    {"Patch konnte nicht vorbereitet werden"sv, "The patch could not be prepared"},
    {"Update-Paket hat die falsche Größe"sv, "Update package has the wrong size"},
    {"Update-Paket unvollständig"sv, "Update package incomplete"},
    // The remote page while no relay is named, and the alarm hint where the
    // timer cannot wake the PC.
    {"Auch übers Internet erreichbar"sv, "Also reachable over the internet"},
    {"Dafür braucht Quorvant die Adresse eines Relays – eines kleinen Webdiensts, der zwischen Handy und PC "
     "vermittelt. Mit Quorvant kommt kein Relay-Dienst; die Adresse eines eigenen Relays gehört in die "
     "Umgebungsvariable QUORVANT_RELAY_URL."sv,
     "For this Quorvant needs the address of a relay – a small web service that passes messages between phone "
     "and PC. No relay service comes with Quorvant; the address of your own relay goes into the environment "
     "variable QUORVANT_RELAY_URL."},
    {"Kein Relay angegeben – der QR-Code zeigt die Adresse im lokalen Netz."sv,
     "No relay given – the QR code shows the address on the local network."},
    {"Quorvant muss dafür laufen (minimiert genügt). Aus dem Ruhezustand kann Quorvant den PC hier nicht wecken – "
     "dafür fehlt das Recht CAP_WAKE_ALARM. Der Wecker klingelt nur, solange der PC läuft."sv,
     "Quorvant has to be running for this (minimized is enough). Quorvant cannot wake the PC from suspend here – "
     "it lacks the CAP_WAKE_ALARM capability. The alarm rings only while the PC is running."},
    // The usage text of the command line: descriptions and value words.
    {"Demo-Signal statt System-Sound"sv, "Demo signal instead of the system sound"},
    {"Modus 0-%d: %d Visualisierungen in acht Kategorien;"sv, "Mode 0-%d: %d visualizations in eight categories;"},
    {"ihre Namen zeigt das Visualisierungs-Menü (Taste V oder --menu)"sv,
     "the visualizations menu shows their names (key V or --menu)"},
    {"Einstellungen öffnen (look|overlays|playback|audio|extras|light|remote|system|info|coffee)"sv,
     "Open the settings (look|overlays|playback|audio|extras|light|remote|system|info|coffee)"},
    {"Sprache erzwingen"sv, "Force the language"},
    {"--size BxH"sv, "--size WxH"},
    {"Fenstergröße, z. B. 1280x720"sv, "Window size, e.g. 1280x720"},
    {"Standard-Einstellungen, nichts speichern"sv, "Default settings, save nothing"},
    {"Nach N Frames beenden"sv, "Quit after N frames"},
    {"--screenshot DATEI"sv, "--screenshot FILE"},
    {"Mit --frames: letztes Bild als PNG speichern"sv, "With --frames: save the last picture as PNG"},
    {"Screenshot nur der Visualisierung, ohne Oberfläche"sv,
     "Screenshot of the visualization only, without the interface"},
    {"--play PFAD"sv, "--play PATH"},
    {"Datei oder Ordner abspielen (mehrfach möglich)"sv, "Play a file or folder (may be given more than once)"},
    {"Internetradio abspielen"sv, "Play internet radio"},
    {"--library ANSICHT"sv, "--library VIEW"},
    {"Musik öffnen: %s im Musik-Panel, sonst die große Bibliothek:"sv,
     "Open music: %s in the music panel, else the large library:"},
    {"Musikordner zur Bibliothek hinzufügen"sv, "Add a music folder to the library"},
    {"--edit-tags DATEI"sv, "--edit-tags FILE"},
    {"Tag-Editor für eine Datei öffnen"sv, "Open the tag editor for a file"},
    {"Album-Modus für die Dateien eines Ordners öffnen"sv, "Open the album mode for the files of a folder"},
    {"Visualisierungs-Menü öffnen"sv, "Open the visualizations menu"},
    {"Messwerte-Panel zeigen"sv, "Show the meters panel"},
    {"Uhr einblenden (mit Sekunden)"sv, "Show the clock (with seconds)"},
    {"Lage der Uhr 0-5: oben links/Mitte/rechts, unten links/Mitte/rechts"sv,
     "Clock position 0-5: top left/centre/right, bottom left/centre/right"},
    {"--cover BILD"sv, "--cover IMAGE"},
    {"Cover-Übergang mit einem Bild testen (JPEG/PNG)"sv, "Try the cover transition with a picture (JPEG/PNG)"},
    {"--export-video DATEI"sv, "--export-video FILE"},
    {"Titel als Video exportieren (Videos/Quorvant) und beenden;"sv,
     "Export the track as a video (Videos/Quorvant) and quit;"},
    {"mit --export-format square|portrait|landscape, --export-fps 30|60"sv,
     "with --export-format square|portrait|landscape, --export-fps 30|60"},
    {"Partikel-Dichte 0..1"sv, "Particle density 0..1"},
    {"Ansicht vorgeben: Drehung, Neigung (Bogenmaß), Zoom"sv, "Set the view: yaw, pitch (radians), zoom"},
    {"Startbildschirm auch mit --frames/--screenshot zeigen"sv,
     "Show the splash screen also with --frames/--screenshot"},
    {"Wie mit OpenGL 4.1 laufen (ohne Compute, wie auf dem Mac)"sv,
     "Run as with OpenGL 4.1 (without compute, as on the Mac)"},
    {"Simulierte Stimme: zeigt die Stimm-Ebene ohne Mikrofon"sv,
     "Simulated voice: shows the voice layer without a microphone"},
    {"Stereo aus (beide Seiten zeigen das Mono-Signal)"sv, "Stereo off (both sides show the mono signal)"},
    {"Karaoke-Modus einschalten"sv, "Switch karaoke mode on"},
    {"Automatischen Wechsel mit Regie einschalten"sv, "Switch on automatic changes with the director"},
    {"GPU-Zeit jedes Modus messen (mit --size), Tabelle ausgeben und beenden"sv,
     "Measure the GPU time of every mode (with --size), print a table and quit"},
    {"Frame-Budget der automatischen Auflösung vorgeben (langsame GPU nachstellen)"sv,
     "Set the frame budget of the automatic resolution (to mimic a slow GPU)"},
    {"Raumlicht mit diesem WLED, auch mit --fresh (--wled-mode N, --wled-effect N)"sv,
     "Room light with this WLED, also with --fresh (--wled-mode N, --wled-effect N)"},
    {"Minimiert starten (für den Autostart)"sv, "Start minimized (for autostart)"},
    {"Neustart nach einem Update (wartet auf die alte Instanz)"sv,
     "Restart after an update (waits for the old instance)"},
    // Why a command line was refused (the first line before the usage text).
    {"Unbekannte Option: {}"sv, "Unknown option: {}"},
    {"Wert fehlt für {}"sv, "Missing value for {}"},
    {"Ungültiger Wert für {}: „{}“ (erlaubt: {})"sv, "Invalid value for {}: “{}” (allowed: {})"},
    {"eine ganze Zahl ab 0"sv, "a whole number from 0"},
    {"BxH, z. B. 1280x720"sv, "WxH, e.g. 1280x720"},
    // Credits of libraries the program links.
    {"Wiedergabe von WAV und FLAC · LGPL 2.1, dynamisch gelinkt"sv,
     "WAV and FLAC playback · LGPL 2.1, dynamically linked"},
    {"Titel anderer Player über MPRIS · LGPL 2.1, dynamisch gelinkt"sv,
     "Titles of other players through MPRIS · LGPL 2.1, dynamically linked"},
    {"Ersatzschriften für weitere Schriftsysteme · MIT-artige Lizenz, © Keith Packard und Mitwirkende"sv,
     "Fallback fonts for more scripts · MIT-style licence, © Keith Packard and contributors"},
    {"Suche in allen Schriften, gleich ob groß oder klein geschrieben · LGPL 3 / GPL 2, dynamisch gelinkt"sv,
     "Search in every script, whatever the letter case · LGPL 3 / GPL 2, dynamically linked"},
    {"Gepackte ID3-Rahmen · zlib-Lizenz, © Jean-loup Gailly, Mark Adler"sv,
     "Compressed ID3 frames · zlib licence, © Jean-loup Gailly, Mark Adler"},
    {"Kein eingebettetes Cover – Bild aus dem Ordner"sv, "No embedded cover – picture from the folder"},
    // Counts of one (trCount): English says "1 track".
    {"1|Titel"sv, "track"},
    {"1|%zu Titel entfernen"sv, "Remove %zu track"},
    {"1|Wird gemessen … noch %d Titel"sv, "Measuring … %d track left"},
    {"1|Sender"sv, "station"},
    {"1|Alben"sv, "Album"},
    {"1|Sender importiert"sv, "station imported"},
    {"1|Titel hinzugefügt"sv, "track added"},
    {"1|%d Sekunden"sv, "%d second"},
    {"1|WLED „%s“ gefunden: %d LEDs"sv, "WLED “%s” found: %d LED"},
    // Two counts (trCounts), "1" or "n" for each: "1 of 5 tracks has".
    {"n,1|Zusammen %d von %d LEDs"sv, "Together %d of %d LED"},
    {"1,1|Zusammen %d von %d LEDs"sv, "Together %d of %d LED"},
    {"n,1|Karaoke: %d von %d Titeln geprüft"sv, "Karaoke: %d of %d track checked"},
    {"1,1|Karaoke: %d von %d Titeln geprüft"sv, "Karaoke: %d of %d track checked"},
    {"1,n|Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d of %d tracks has lyrics"},
    {"n,1|Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d of %d track has lyrics"},
    {"1,1|Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d of %d track has lyrics"},
    {"1,n|%d von %d Titeln haben einen Karaoke-Text"sv, "%d of %d tracks has karaoke lyrics"},
    {"n,1|%d von %d Titeln haben einen Karaoke-Text"sv, "%d of %d track has karaoke lyrics"},
    {"1,1|%d von %d Titeln haben einen Karaoke-Text"sv, "%d of %d track has karaoke lyrics"},
    {"n,1|Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text"sv,
     "Checking lyrics: %d of %d track – %d with karaoke lyrics"},
    {"1,1|Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text"sv,
     "Checking lyrics: %d of %d track – %d with karaoke lyrics"},
    // A file or item name in front of a message: each side in its own form.
    {"{}: {}"sv, "{}: {}"},
};

// The German forms of counts of one, keyed as above ("Titel" and "Sender"
// stay as they are in German); the English side of each row holds German.
constexpr TranslationRow kGermanCountRows[] = {
    {"1|Alben"sv, "Album"},
    {"1|%d Sekunden"sv, "%d Sekunde"},
    {"1|WLED „%s“ gefunden: %d LEDs"sv, "WLED „%s“ gefunden: %d LED"},
    {"n,1|Zusammen %d von %d LEDs"sv, "Zusammen %d von %d LED"},
    {"1,1|Zusammen %d von %d LEDs"sv, "Zusammen %d von %d LED"},
    {"n,1|Karaoke: %d von %d Titeln geprüft"sv, "Karaoke: %d von %d Titel geprüft"},
    {"1,1|Karaoke: %d von %d Titeln geprüft"sv, "Karaoke: %d von %d Titel geprüft"},
    {"1,n|Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d von %d Titeln hat Text"},
    {"n,1|Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d von %d Titel hat Text"},
    {"1,1|Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d von %d Titel hat Text"},
    {"1,n|%d von %d Titeln haben einen Karaoke-Text"sv, "%d von %d Titeln hat einen Karaoke-Text"},
    {"n,1|%d von %d Titeln haben einen Karaoke-Text"sv, "%d von %d Titel hat einen Karaoke-Text"},
    {"1,1|%d von %d Titeln haben einen Karaoke-Text"sv, "%d von %d Titel hat einen Karaoke-Text"},
    {"n,1|Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text"sv,
     "Songtexte werden geprüft: %d von %d Titel – %d mit Karaoke-Text"},
    {"1,1|Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text"sv,
     "Songtexte werden geprüft: %d von %d Titel – %d mit Karaoke-Text"},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count or end marker. It points
// at constant data that lives as long as the process, which lets tr hand out the English pointers
// without copying. A count key without a row here falls back to the plain text: trCounts for
// "Karaoke: %d von %d Titeln geprüft" with 1 and 5 finds no "1,n|" row and shows "1 of 5 tracks
// checked", which is already right, while "haben Text" has such a row because the verb changes to
// "has".
std::span<const TranslationRow> extraTranslationRows() { return kExtraRows; }
// Needed because tr returns its argument unchanged in German, which would leave "1 Alben". The
// keys repeat those of kExtraRows byte for byte, so a changed interface text has to be changed in
// both arrays and in the plural row of the main table. Only forms that differ in German have a
// row: trCount("Alben", 1) finds "1|Alben" and gives "Album", while "1|Titel" is absent and
// "Titel" stays. With two counts, 1 and 5 pick the "1,n|" row and give "1 von 5 Titeln hat einen
// Karaoke-Text".
std::span<const TranslationRow> germanCountRows() { return kGermanCountRows; }

}  // namespace quor
