// The German-to-English table behind tr and trColumn: every German interface
// text that has an English form, in a fixed order. The German side is the exact
// text the interface code passes to tr (case, blanks, typographic quotes and
// dashes, printf placeholders and "##" identifiers count); the English side keeps
// the same placeholders in the same order, the same "##" identifier and any
// leading or trailing blank. Counts read after a number ("Titel" is "tracks").
// "Spalte|..." rows are the column-header forms used by trColumn.
// Rows that name a web host (station directory, lyrics service, update server,
// relay) must match the texts the interface code shows, word for word.
#include "app/base/Translation.h"

namespace quor {

namespace {

using namespace std::string_view_literals;

// The number behind a row is a label, not its array index: two rows carry none, so the row
// labelled 150 stands at index 151 and the one labelled 284 at index 286. New rows can go anywhere
// as long as no earlier row has the same German text, because the first one wins; "Speichern
// fehlgeschlagen" occurs twice with the same English, so its order does not show. The same word
// may need two rows: "Titel" gives "tracks" after a number, "Spalte|Titel" gives "Title" over a
// column. In printf texts "%%" must stay doubled, and a changed placeholder type would no longer
// fit the caller's arguments.
constexpr TranslationRow kRows[] = {
    {"Einstellungen"sv, "Settings"},  // 0
    {"Darstellung"sv, "Look"},  // 1
    {"Audio"sv, "Audio"},  // 2
    {"Verhalten"sv, "Behaviour"},  // 3
    {"Kaffee"sv, "Coffee"},  // 4
    {"Modus"sv, "Mode"},  // 5
    {"Neon-Spektrum"sv, "Neon Spectrum"},  // 6
    {"Balken mit Spiegelung"sv, "Bars with reflection"},  // 7
    {"Quor"sv, "Quor"},  // 8
    {"Leuchtender Ring"sv, "Glowing Ring"},  // 9
    {"Welle"sv, "Wave"},  // 10
    {"Oszilloskop"sv, "Oscilloscope"},  // 11
    {"Horizont"sv, "Horizon"},  // 12
    {"Synthwave-Landschaft"sv, "Synthwave Landscape"},  // 13
    {"Tunnel"sv, "Tunnel"},  // 14
    {"Galaxie"sv, "Galaxy"},  // 15
    {"Sterne im Takt"sv, "Stars on the beat"},  // 16
    {"Nebel"sv, "Nebula"},  // 17
    {"Fließende Farben"sv, "Flowing Colours"},  // 18
    {"Strömung"sv, "Flow"},  // 19
    {"Partikel wie Tinte"sv, "Particles like ink"},  // 20
    {"Feuerwerk"sv, "Fireworks"},  // 21
    {"Explosionen im Takt"sv, "Explosions on the beat"},  // 22
    {"Attraktor"sv, "Attractor"},  // 23
    {"Chaos in 3D"sv, "Chaos in 3D"},  // 24
    {"Pulsar"sv, "Pulsar"},  // 25
    {"Partikel an Federn"sv, "Particles on springs"},  // 26
    {"Voxel-Flug"sv, "Voxel Flight"},  // 27
    {"Durch die Schlucht"sv, "Through the canyon"},  // 28
    {"Bloom"sv, "Bloom"},  // 29
    {"Nachleuchten"sv, "Afterglow"},  // 30
    {"Bass in der Mitte (gespiegelt)"sv, "Bass in the middle (mirrored)"},  // 31
    {"Farben"sv, "Colours"},  // 32
    {"Polarlicht"sv, "Aurora"},  // 33
    {"Sonnenuntergang"sv, "Sunset"},  // 34
    {"Glut"sv, "Embers"},  // 35
    {"Eis"sv, "Ice"},  // 36
    {"Matrix"sv, "Matrix"},  // 37
    {"Eigene Farben"sv, "Custom colours"},  // 38
    {"Tief"sv, "Low"},  // 39
    {"Mitte"sv, "Mid"},  // 40
    {"Hoch"sv, "High"},  // 41
    {"Farbwanderung"sv, "Colour drift"},  // 42
    {"Die Farben ziehen langsam durch die Palette."sv, "The colours slowly move through the palette."},  // 43
    {"Effekte"sv, "Effects"},  // 44
    {"Automatischer Wechsel"sv, "Automatic change"},  // 45
    {"Leuchten"sv, "Glow"},  // 46
    {"Sternenflug im Hintergrund"sv, "Star flight in the background"},  // 47
    {"Partikel-Dichte"sv, "Particle density"},  // 48
    {"Modi automatisch wechseln"sv, "Change modes automatically"},  // 49
    {"Alle"sv, "Every"},  // 50
    {"%d Sekunden"sv, "%d seconds"},  // 51
    {"Auf dem Beat wechseln"sv, "Change on the beat"},  // 52
    {"Quelle"sv, "Source"},  // 53
    {"System-Sound"sv, "System sound"},  // 54
    {"Demo-Signal"sv, "Demo signal"},  // 55
    {"Ein kleiner Loop zum Ausprobieren – ganz ohne laufende Musik."sv, "A small loop to try things out – no music needed."},  // 56
    {"Hört mit: "sv, "Listening to: "},  // 57
    {"Verbinde …"sv, "Connecting …"},  // 58
    {"Kein Ausgabegerät gefunden."sv, "No output device found."},  // 59
    {"Auf diesem System nicht verfügbar – bitte das Demo-Signal nutzen."sv, "Not available on this system – please use the demo signal."},  // 60
    {"Analyse"sv, "Analysis"},  // 61
    {"Empfindlichkeit"sv, "Sensitivity"},  // 62
    {"Glättung"sv, "Smoothing"},  // 63
    {"Hoch: weiche, ruhige Bewegungen. Niedrig: jede Note zuckt sofort."sv, "High: soft, calm movements. Low: every note twitches at once."},  // 64
    {"Frequenzbänder"sv, "Frequency bands"},  // 65
    {"Automatische Verstärkung"sv, "Automatic gain"},  // 66
    {"Leise und laute Musik füllen gleichermaßen den Bildschirm – egal, wie laut du hörst."sv, "Quiet and loud music fill the screen alike – however loud you listen."},  // 67
    {"Leistung"sv, "Performance"},  // 68
    {"Bildrate"sv, "Frame rate"},  // 69
    {"VSync (wie der Monitor)"sv, "VSync (like the monitor)"},  // 70
    {"Render-Auflösung"sv, "Render resolution"},  // 71
    {"Weniger Pixel = weniger GPU-Last. Die Leuchteffekte sehen auch bei 75 % fast gleich aus."sv, "Fewer pixels = less GPU load. The glow effects look almost the same at 75 %."},  // 72
    {"Sparmodus im Hintergrund"sv, "Power saving in the background"},  // 73
    {"Ohne Fokus – etwa während du spielst – läuft Quorvant mit 30 FPS, bei Stille mit 15 FPS."sv, "Without focus – say, while you play a game – Quorvant runs at 30 FPS, in silence at 15 FPS."},  // 74
    {"Fenster"sv, "Window"},  // 75
    {"Immer im Vordergrund"sv, "Always on top"},  // 76
    {"Rahmenlos"sv, "Borderless"},  // 77
    {"FPS/BPM anzeigen"sv, "Show FPS/BPM"},  // 78
    {"Vollbild"sv, "Full screen"},  // 79
    {"Vollbild beenden"sv, "Exit full screen"},  // 80
    {"Sprache"sv, "Language"},  // 81
    {"Automatisch"sv, "Automatic"},  // 82
    {"Tastenkürzel"sv, "Keyboard shortcuts"},  // 83
    {"Leertaste"sv, "Space"},  // 84
    {"Nächster Modus"sv, "Next mode"},  // 85
    {"Nächste Palette"sv, "Next palette"},  // 86
    {"Screenshot"sv, "Screenshot"},  // 87
    {"Gebaut an langen Abenden. Ich freue mich immer über einen Kaffee."sv, "Built on long evenings. A coffee always makes me happy."},  // 88
    {"Anderer Betrag"sv, "Other amount"},  // 89
    {"Den Betrag wählst du bei PayPal."sv, "You choose the amount at PayPal."},  // 90
    {"Die Knöpfe öffnen PayPal."sv, "The buttons open PayPal."},  // 91
    {"Einen Kaffee ausgeben"sv, "Buy me a coffee"},  // 92
    {"Gefällt dir Quorvant? Gebaut an langen Abenden – ich freue mich über einen Kaffee."sv, "Enjoying Quorvant? Built on long evenings – a coffee makes me happy."},  // 93
    {"Kaffee ausgeben"sv, "Buy a coffee"},  // 94
    {"Später"sv, "Later"},  // 95
    {"Nicht mehr fragen"sv, "Don't ask again"},  // 96
    {"Spiel Musik ab – Quorvant reagiert auf alles, was dein PC wiedergibt."sv, "Play some music – Quorvant reacts to everything your PC plays."},  // 97
    {"Kein Ausgabegerät gefunden. Quorvant verbindet sich automatisch, sobald eines da ist."sv, "No output device found. Quorvant connects automatically as soon as there is one."},  // 98
    {"System-Sound wird hier nicht unterstützt – in den Einstellungen das Demo-Signal wählen."sv, "System sound is not supported here – choose the demo signal in the settings."},  // 99
    {"Screenshot gespeichert: "sv, "Screenshot saved: "},  // 100
    {"Quorvant braucht eine Grafikkarte mit OpenGL 4.1. Bitte den Grafiktreiber aktualisieren."sv, "Quorvant needs a graphics card with OpenGL 4.1. Please update the graphics driver."},  // 101
    {"Die Shader konnten nicht erstellt werden. Details stehen in quorvant.log."sv, "The shaders could not be built. Details are in quorvant.log."},  // 102
    {"Musik"sv, "Music"},  // 103
    {"Playlist"sv, "Playlist"},  // 104
    {"Radio"sv, "Radio"},  // 105
    {"Musik-Bibliothek"sv, "Music library"},  // 106
    {"Musik-Bibliothek (M)"sv, "Music library (M)"},  // 107
    {"Schließen (M)"sv, "Close (M)"},  // 108
    {"Abspielen"sv, "Play"},  // 109
    {"Abspielen (K)"sv, "Play (K)"},  // 110
    {"Pause (K)"sv, "Pause (K)"},  // 111
    {"Abspielen / Pause"sv, "Play / Pause"},  // 112
    {"Zurück"sv, "Previous"},  // 113
    {"Weiter"sv, "Next"},  // 114
    {"Titel zurück / weiter"sv, "Previous / next track"},  // 115
    {"Lautstärke"sv, "Volume"},  // 116
    {"Stumm"sv, "Mute"},  // 117
    {"Ton an"sv, "Unmute"},  // 118
    {"Keine Musik geladen"sv, "No music loaded"},  // 119
    {"Dateien öffnen oder Radio wählen"sv, "Open files or choose a radio station"},  // 120
    {"Unbekannter Titel"sv, "Unknown title"},  // 121
    {"Puffern …"sv, "Buffering …"},  // 122
    {"Dateien"sv, "Files"},  // 123
    {"Ordner"sv, "Folder"},  // 124
    {"Zufällige Reihenfolge"sv, "Shuffle"},  // 125
    {"Wiederholen: aus"sv, "Repeat: off"},  // 126
    {"Wiederholen: alle"sv, "Repeat: all"},  // 127
    {"Wiederholen: Titel"sv, "Repeat: track"},  // 128
    {"Playlist leeren"sv, "Clear playlist"},  // 129
    {"Playlist leeren?"sv, "Clear playlist?"},  // 130
    {"Leeren"sv, "Clear"},  // 131
    {"Abbrechen"sv, "Cancel"},  // 132
    {"Entfernen"sv, "Remove"},  // 133
    {"Titel"sv, "tracks"},  // 134
    {"Titel hinzugefügt"sv, "tracks added"},  // 135
    {"Doppelklick spielt ab"sv, "Double-click to play"},  // 136
    {"%zu Titel entfernen"sv, "Remove %zu tracks"},  // 137
    {"Alle markieren"sv, "Select all"},  // 138
    {"%zu markiert · %s entfernt"sv, "%zu selected · %s removes"},  // 139
    {"Ziehe Musikdateien oder Ordner einfach ins Fenster – oder nutze „Dateien“ und „Ordner“. MP3, FLAC, WAV, OGG, Opus und M4A werden unterstützt."sv, "Just drag music files or folders into the window – or use “Files” and “Folder”. MP3, FLAC, WAV, OGG, Opus and M4A are supported."},  // 140
    {"Sender suchen …"sv, "Search stations …"},  // 141
    {"Suchen"sv, "Search"},  // 142
    {"Favoriten"sv, "Favourites"},  // 143
    {"Zu Favoriten"sv, "Add to favourites"},  // 144
    {"Aus Favoriten entfernen"sv, "Remove from favourites"},  // 145
    {"Beliebte Sender"sv, "Popular stations"},  // 146
    {"Suchergebnisse"sv, "Search results"},  // 147
    {"Suche läuft …"sv, "Searching …"},  // 148
    {"Senderliste nicht erreichbar."sv, "Station list not reachable."},  // 149
    {"Prüfe die Internetverbindung und suche dann noch einmal. Deine Favoriten spielen auch ohne die Senderliste."sv, "Check the internet connection, then search again. Your favourites play without the station list too."},
    {"Keine MP3-Sender gefunden."sv, "No MP3 stations found."},  // 150
    {"Eigene Stream-URL"sv, "Custom stream URL"},  // 151
    {"Nur MP3-Streams · Senderliste: radio-browser.info"sv, "Only MP3 streams · Station list: radio-browser.info"},  // 152
    {"Die Visualisierung folgt jetzt dem System-Sound."sv, "The visualization now follows the system sound."},  // 153
    {"Kein Dateidialog verfügbar – zieh die Dateien einfach ins Fenster."sv, "No file dialog available – just drag the files into the window."},  // 154
    {"Keine unterstützten Audiodateien gefunden (MP3, FLAC, WAV, OGG, Opus, M4A, AAC)"sv, "No supported audio files found (MP3, FLAC, WAV, OGG, Opus, M4A, AAC)"},  // 155
    {"Keine Audioausgabe verfügbar"sv, "No audio output available"},  // 156
    {"Datei kann nicht abgespielt werden"sv, "File cannot be played"},  // 157
    {"Wiedergabe konnte nicht gestartet werden"sv, "Playback could not be started"},  // 158
    {"Kein MP3-Stream erkannt"sv, "No MP3 stream detected"},  // 159
    {"Der Stream wurde beendet"sv, "The stream has ended"},  // 160
    {"Playlist enthält keinen abspielbaren Stream"sv, "Playlist contains no playable stream"},  // 161
    {"Radio wird auf diesem System nicht unterstützt"sv, "Radio is not supported on this system"},  // 162
    {"Portable Version – alle Daten liegen in:"sv, "Portable version – all data is stored in:"},  // 163
    {"Alle Visualisierungen"sv, "All visualizations"},  // 164
    {"Ansicht zurücksetzen"sv, "Reset view"},  // 165
    {"Apollonius-Höhlen"sv, "Apollonian caves"},  // 166
    {"Chaos-Spiel mit Partikeln"sv, "Chaos game with particles"},  // 167
    {"Endlose Fraktal-Gänge"sv, "Endless fractal corridors"},  // 168
    {"Fraktal-Flamme"sv, "Fractal Flame"},  // 169
    {"Fraktale"sv, "Fractals"},  // 170
    {"In der Playlist suchen …"sv, "Search the playlist …"},  // 171
    {"Koralle aus Kugeln"sv, "Coral of spheres"},  // 172
    {"Kosmos"sv, "Cosmos"},  // 173
    {"Landschaften"sv, "Landscapes"},  // 174
    {"Lebendes 3D-Fraktal"sv, "Living 3D fractal"},  // 175
    {"Mandelbulb"sv, "Mandelbulb"},  // 176
    {"Mathe & Abstrakt"sv, "Maths & Abstract"},  // 177
    {"Menger-Flug"sv, "Menger Flight"},  // 178
    {"Messwerte"sv, "Readings"},  // 179
    {"Modus / Kategorie"sv, "Mode / category"},  // 180
    {"Modus der Kategorie"sv, "Mode within the category"},  // 181
    {"Natur & Meer"sv, "Nature & Sea"},  // 182
    {"Partikel"sv, "Particles"},  // 183
    {"Pfeiltasten"sv, "Arrow keys"},  // 184
    {"Pfeiltasten: Modus/Kategorie  ·  1–9: Auswahl  ·  Ziehen: drehen  ·  Rad: zoomen  ·  R: zurück"sv, "Arrow keys: mode/category  ·  1–9: choose  ·  Drag: rotate  ·  Wheel: zoom  ·  R: reset"},  // 185
    {"Quaternion-Julia"sv, "Quaternion Julia"},  // 186
    {"Schließen (V)"sv, "Close (V)"},  // 187
    {"Schnitt durch ein 4D-Fraktal"sv, "Slice through a 4D fractal"},  // 188
    {"Sci-Fi & Retro"sv, "Sci-Fi & Retro"},  // 189
    {"Spektrum"sv, "Spectrum"},  // 190
    {"Spulen ±10 s"sv, "Seek ±10 s"},  // 191
    {"Titel einblenden"sv, "Show title"},  // 192
    {"Umschalt+Pfeile"sv, "Shift+arrows"},  // 193
    {"V: Visualisierungen   ·   S: Einstellungen   ·   M: Musik   ·   Ziehen/Mausrad: Ansicht   ·   F11: Vollbild"sv, "V: Visualizations   ·   S: Settings   ·   M: Music   ·   Drag/mouse wheel: view   ·   F11: Full screen"},  // 194
    {"V: Visualisierungen   ·   S: Einstellungen   ·   M: Musik   ·   Ziehen/Mausrad: Ansicht   ·   Ctrl+Cmd+F: Vollbild"sv, "V: Visualizations   ·   S: Settings   ·   M: Music   ·   Drag/mouse wheel: view   ·   Ctrl+Cmd+F: Full screen"},  // 195
    {"Visualisierungen"sv, "Visualizations"},  // 196
    {"So lange stehen Titel, Interpret und Cover bei jedem neuen Titel – vom eingebauten Player, vom Radio und auch von Spotify & Co. 0 = keine Einblendung."sv, "This is how long title, artist and cover stay up for every new track – from the built-in player, from the radio and from Spotify & Co. too. 0 = no overlay."},  // 197
    {"Aus"sv, "Off"},  // 198
    {"Beat-Effekte"sv, "Beat effects"},  // 199
    {"Auf dem Schlag: leichter Kamera-Stoß und Farbsäume wie bei einer Linse."sv, "On the beat: a slight camera kick and colour fringes like a lens."},  // 200
    {"Ein Stern schießt Strahlen"sv, "A star shoots rays"},  // 201
    {"Fließende Farbfelder"sv, "Flowing colour fields"},  // 202
    {"Gammablitz"sv, "Gamma Burst"},  // 203
    {"Glühwürmchen wie Stare"sv, "Fireflies like starlings"},  // 204
    {"Holografisches HUD"sv, "Holographic HUD"},  // 205
    {"Hopf-Faserung"sv, "Hopf Fibration"},  // 206
    {"Jarvis"sv, "Jarvis"},  // 207
    {"Leuchtende Vorhänge am Himmel"sv, "Glowing curtains in the sky"},  // 208
    {"Lichtbänder"sv, "Light Ribbons"},  // 209
    {"Meteorschauer im Takt"sv, "Meteor shower on the beat"},  // 210
    {"Ozean im Abendlicht"sv, "Ocean in the evening light"},  // 211
    {"Plasma"sv, "Plasma"},  // 212
    {"Schwarm"sv, "Swarm"},  // 213
    {"Schwarzes Loch mit Lichtablenkung"sv, "Black hole that bends light"},  // 214
    {"Seide, die sich erinnert"sv, "Silk that remembers"},  // 215
    {"Singularität"sv, "Singularity"},  // 216
    {"Sternschnuppen"sv, "Shooting Stars"},  // 217
    {"Strudel aus Licht"sv, "Whirlpool of light"},  // 218
    {"Verkettete Ringe aus 4D"sv, "Linked rings from 4D"},  // 219
    {"Wasser"sv, "Water"},  // 220
    {"Wirbel"sv, "Vortex"},  // 221
    {"Mäusekino"sv, "Hi-Fi Display"},  // 222
    {"Hi-Fi-Anzeige der 80er"sv, "80s hi-fi display"},  // 223
    {"Medusa"sv, "Medusa"},  // 224
    {"Leuchtende Quallen"sv, "Glowing jellyfish"},  // 225
    {"Fluid"sv, "Fluid"},  // 226
    {"Echte Strömungssimulation"sv, "Real flow simulation"},  // 227
    {"Metamorphose"sv, "Metamorphosis"},  // 228
    {"Eine Million Lichtpunkte formen Figuren"sv, "A million points of light form figures"},  // 229
    {"Bézier-Kurven"sv, "Bézier Curves"},  // 230
    {"Rauschkugel"sv, "Noise Sphere"},  // 231
    {"Ein Kraftfeld aus Rauschen formt die Kugel"sv, "A force field of noise shapes the sphere"},  // 232
    {"Mandelbox-Flug"sv, "Mandelbox Flight"},  // 233
    {"Der Bass faltet den Raum"sv, "The bass folds space"},  // 234
    {"Kymatik"sv, "Cymatics"},  // 235
    {"Schockwellen in glühender Flüssigkeit"sv, "Shock waves in glowing liquid"},  // 236
    {"Tanzende Kurven mit Nachbildern"sv, "Dancing curves with afterimages"},  // 237
    {"Cover zerfällt in Partikel"sv, "Cover dissolves into particles"},  // 238
    {"Bei jedem neuen Titel setzt sich das Cover aus Lichtpunkten zusammen und zerfällt in die Visualisierung. In Metamorphose und Rauschkugel formen die Partikel selbst das Bild."sv, "With every new track the cover assembles from points of light and dissolves into the visualization. In Metamorphosis and Noise Sphere the particles form the picture themselves."},  // 239
    {"Farben aus dem Cover"sv, "Colours from the cover"},  // 240
    {"Terrain"sv, "Terrain"},  // 241
    {"Flug durch eine Röhre aus Licht"sv, "Flight through a tube of light"},  // 242
    {"Regenteich"sv, "Rain Pond"},  // 243
    {"Lagerfeuer"sv, "Campfire"},  // 244
    {"Ein Feuer im nächtlichen Wald, das mit der Musik atmet"sv, "A fire in the forest at night that breathes with the music"},  // 245
    {"Lichtblüte"sv, "Light Blossom"},  // 246
    {"Blüte aus Licht – ein Aufbau schließt sie, der Drop reißt sie auf"sv, "A blossom of light – a build-up closes it, the drop tears it open"},  // 247
    {"Tropfen im Takt, das Cover schimmert vom Grund"sv, "Drops on the beat, the cover shimmers from the bottom"},  // 248
    {"Das Spektrum als wandernde Landschaft – mit dem Cover darauf"sv, "The spectrum as a moving landscape – with the cover on it"},  // 249
    {"Cover im Bild"sv, "Cover in the picture"},  // 250
    {"Das Cover liegt unscharf und dunkel hinter der Visualisierung und atmet mit dem Bass; in der Lichtorgel leuchtet es als LED-Bild auf der Tanzfläche. Regenteich, Terrain, Tunnel und Kaleidoskop bauen es immer ein."sv, "The cover lies blurred and dark behind the visualization and breathes with the bass; in the Light Organ it glows as an LED picture on the dance floor. Rain Pond, Terrain, Tunnel and Kaleidoscope always build it in."},  // 251
    {"Die Palette übernimmt die Leitfarben des Covers, solange der Titel läuft."sv, "The palette takes the cover's main colours while the track plays."},  // 252
    {"Radio-Cover online suchen"sv, "Search radio covers online"},  // 253
    {"Sucht zum Radiotitel das Cover über die iTunes-Suche (dabei gehen Interpret und Titel an Apple)."sv, "Looks up the cover for the radio title with the iTunes search (artist and title are sent to Apple)."},  // 254
    {"Sicherung fehlgeschlagen: "sv, "Backup failed: "},  // 255
    {"Datei kann nicht geschrieben werden."sv, "File cannot be written."},  // 256
    {"Datei kann nicht geschrieben werden (voll oder schreibgeschützt?)."sv, "File cannot be written (full or write-protected?)."},  // 257
    {"Die Datei ist gerade geöffnet (wird sie abgespielt?). Später noch einmal versuchen."sv, "The file is open right now (is it playing?). Try again later."},  // 258
    {"Das Cover ist zu groß (höchstens 8 MB)."sv, "The cover is too large (8 MB at most)."},  // 259
    {"Datei ist beschädigt (ID3-Tag unvollständig)."sv, "File is damaged (ID3 tag incomplete)."},  // 260
    {"Datei ist beschädigt (FLAC-Metadaten unvollständig)."sv, "File is damaged (FLAC metadata incomplete)."},  // 261
    {"Datei ist beschädigt (STREAMINFO fehlt)."sv, "File is damaged (STREAMINFO missing)."},  // 262
    {"In dieses Format kann Quorvant keine Tags schreiben (nur MP3 und FLAC)."sv, "Quorvant cannot write tags in this format (only MP3 and FLAC)."},  // 263
    {"Musikordner wird eingelesen …"sv, "Reading music folders …"},  // 264
    {"Bibliothek"sv, "Library"},  // 265
    {"Titel, Interpret, Album, Genre suchen …"sv, "Search title, artist, album, genre …"},  // 266
    {"Schließen (L)"sv, "Close (L)"},  // 267
    {"Alben"sv, "Albums"},  // 268
    {"Lese Musikordner ein …"sv, "Reading music folders …"},  // 269
    {"ausgewählt"sv, "selected"},  // 270
    {"Alle Titel"sv, "All tracks"},  // 271
    {"Interpreten"sv, "Artists"},  // 272
    {"Genres"sv, "Genres"},  // 273
    {"Verlauf"sv, "History"},  // 274
    {"Zuletzt hinzugefügt"sv, "Recently added"},  // 275
    {"Zuletzt gespielt"sv, "Recently played"},  // 276
    {"Meistgespielt"sv, "Most played"},  // 277
    {"Unvollständige Tags"sv, "Incomplete tags"},  // 278
    {"Wiedergabe"sv, "Playback"},  // 279
    {"Warteschlange"sv, "Queue"},  // 280
    {"Playlists"sv, "Playlists"},  // 281
    {"+ Neue Playlist"sv, "+ New playlist"},  // 282
    {"Musikordner"sv, "Music folders"},  // 283
    {"In „%s“ suchen …"sv, "Search “%s” …"},
    {"‹ Alle Alben"sv, "‹ All albums"},  // 284
    {"Zufällig"sv, "Shuffle"},  // 285
    {"Anhängen"sv, "Append"},  // 286
    {"Tags online ergänzen"sv, "Complete tags online"},  // 287
    {"Als Playlist speichern"sv, "Save as playlist"},  // 288
    {"Name"sv, "Name"},  // 289
    {"Speichern"sv, "Save"},  // 290
    {"Umbenennen"sv, "Rename"},  // 291
    {"Löschen"sv, "Delete"},  // 292
    {"Playlist „%s“ löschen?"sv, "Delete playlist “%s”?"},  // 293
    {"(unbekannt)"sv, "(unknown)"},  // 294
    {"(unbekanntes Album)"sv, "(unknown album)"},  // 295
    {"Keine Alben – füge unter „Musikordner“ deine Musik hinzu."sv, "No albums – add your music under “Music folders”."},  // 296
    {"Die Warteschlange ist leer. Doppelklick auf Titel in der Bibliothek spielt sie ab."sv, "The queue is empty. Double-click tracks in the library to play them."},  // 297
    {"Diese Playlist ist leer. Ziehe Titel aus der Bibliothek auf ihren Namen links."sv, "This playlist is empty. Drag tracks from the library onto its name on the left."},  // 298
    {"Wähle links ein Genre."sv, "Choose a genre on the left."},  // 299
    {"Alle Titel haben vollständige Tags."sv, "All tracks have complete tags."},  // 300
    {"Noch keine Musik in der Bibliothek. Füge unter „Musikordner“ deine Musikordner hinzu."sv, "No music in the library yet. Add your music folders under “Music folders”."},  // 301
    {"Keine Treffer."sv, "No matches."},  // 302
    {"Interpret"sv, "Artist"},  // 303
    {"Album"sv, "Album"},  // 304
    {"Jahr"sv, "Year"},  // 305
    {"Genre"sv, "Genre"},  // 306
    {"Dauer"sv, "Duration"},  // 307
    {"Gespielt"sv, "Plays"},  // 308
    {"Als Nächstes spielen"sv, "Play next"},  // 309
    {"Zur Warteschlange"sv, "Add to queue"},  // 310
    {"Zur Playlist"sv, "Add to playlist"},  // 311
    {"Noch keine Playlist – links anlegen"sv, "No playlist yet – create one on the left"},  // 312
    {"Tags bearbeiten …"sv, "Edit tags …"},  // 313
    {"Aus Warteschlange entfernen"sv, "Remove from queue"},  // 314
    {"Aus Playlist entfernen"sv, "Remove from playlist"},  // 315
    {"Ordner hinzufügen"sv, "Add folder"},  // 316
    {"Jetzt neu einlesen"sv, "Rescan now"},  // 317
    {"Noch keine Ordner."sv, "No folders yet."},  // 318
    {"Aus der Bibliothek nehmen (Dateien bleiben)"sv, "Remove from the library (files stay)"},  // 319
    {"Vor jeder Tag-Änderung sichert Quorvant die bisherigen Tags (Kontextmenü: „Vorherige Tags wiederherstellen“):"sv, "Before every tag change Quorvant backs up the previous tags (context menu: “Restore previous tags”):"},  // 320
    {"Cover"sv, "Cover"},  // 321
    {"Online nichts Passendes gefunden."sv, "Nothing suitable found online."},  // 322
    {"Tags bearbeiten"sv, "Edit tags"},  // 323
    {"Titel – leere Felder bleiben, wie sie sind"sv, "tracks – empty fields stay as they are"},  // 324
    {"(verschieden)"sv, "(mixed)"},  // 325
    {"= gleich"sv, "= same"},  // 326
    {"Cover vorhanden"sv, "Cover present"},  // 327
    {"ohne Cover"sv, "without cover"},  // 328
    {"Aktuelles Cover"sv, "Current cover"},  // 329
    {"Kein Cover"sv, "No cover"},  // 330
    {"Cover entfernen"sv, "Remove cover"},  // 331
    {"Online-Cover"sv, "Online cover"},  // 332
    {"übernehmen"sv, "use"},  // 333
    {"Lade Cover …"sv, "Loading cover …"},  // 334
    {"Online vervollständigen (MusicBrainz, iTunes)"sv, "Complete online (MusicBrainz, iTunes)"},  // 335
    {"Online suchen"sv, "Search online"},  // 336
    {"Suche bei MusicBrainz und iTunes …"sv, "Searching MusicBrainz and iTunes …"},  // 337
    {"Vorschlag wählen – angehakte Felder werden übernommen"sv, "Choose a suggestion – ticked fields are taken over"},  // 338
    {"Alles vom Vorschlag übernehmen"sv, "Take everything from the suggestion"},  // 339
    {"Speichere …"sv, "Saving …"},  // 340
    {"Vor dem Schreiben werden die bisherigen Tags gesichert."sv, "The previous tags are backed up before writing."},  // 341
    {"Vorherige Tags wiederherstellen"sv, "Restore previous tags"},  // 342
    {"Keine Sicherung der Tags gefunden."sv, "No backup of the tags found."},  // 343
    {"Tags wiederhergestellt: "sv, "Tags restored: "},  // 344
    {"Die Sicherung ist nicht lesbar."sv, "The backup cannot be read."},  // 345
    {"Die Musik in der Datei hat sich seit der Sicherung geändert – die Tags passen nicht mehr dazu."sv, "The music in the file has changed since the backup – the tags no longer fit it."},  // 346
    {"Datei ist beschädigt (Tags unvollständig)."sv, "File is damaged (tags incomplete)."},  // 347
    {"wartet"sv, "waiting"},  // 348
    {"suche …"sv, "searching …"},  // 349
    {"Vorschlag"sv, "suggestion"},  // 350
    {"schon vollständig"sv, "already complete"},  // 351
    {"nichts gefunden"sv, "nothing found"},  // 352
    {"Schreibe …"sv, "Writing …"},  // 353
    {"durchsucht (MusicBrainz erlaubt eine Anfrage pro Sekunde)"sv, "searched (MusicBrainz allows one request per second)"},  // 354
    {"Fertig – nur leere Felder werden ergänzt, Vorhandenes bleibt."sv, "Done – only empty fields are filled in, existing values stay."},  // 355
    {"Ergänzt"sv, "Completed"},  // 356
    {"Status"sv, "Status"},  // 357
    {"Ausgewählte speichern"sv, "Save selected"},  // 358
    {"schreibe …"sv, "writing …"},  // 359
    {"gespeichert ✓"sv, "saved ✓"},  // 360
    {"Schließen"sv, "Close"},  // 361
    {"Albuminterpret"sv, "Album artist"},  // 362
    {"Track"sv, "Track"},  // 363
    {"von"sv, "of"},  // 364
    {"Disc"sv, "Disc"},  // 365
    {"Spalte|Titel"sv, "Title"},  // 366
    {"Sender importiert"sv, "stations imported"},  // 367
    {"Senderliste gespeichert"sv, "Station list saved"},  // 368
    {"Speichern fehlgeschlagen"sv, "Saving failed"},  // 369
    {"Sender"sv, "stations"},  // 370
    {"Zuletzt gehört"sv, "Recently heard"},  // 371
    {"Sender suchen"sv, "Search stations"},  // 372
    {"Sender verwalten …"sv, "Manage stations …"},  // 373
    {"Sender hinzufügen"sv, "Add station"},  // 374
    {"Importieren …"sv, "Import …"},  // 375
    {"Exportieren …"sv, "Export …"},  // 376
    {"Prüfe …"sv, "Checking …"},  // 377
    {"Erreichbarkeit prüfen"sv, "Check reachability"},  // 378
    {"Alle Gruppen"sv, "All groups"},  // 379
    {"Eigene Reihenfolge"sv, "Custom order"},  // 380
    {"Meistgehört"sv, "Most played"},  // 381
    {"Noch keine Favoriten. Suche Sender unter „Sender suchen“ und markiere sie mit dem Stern – oder importiere eine M3U/PLS-Liste."sv, "No favourites yet. Find stations under “Search stations” and mark them with the star – or import an M3U/PLS list."},  // 382
    {"Verlauf leeren"sv, "Clear history"},  // 383
    {"Noch keine Sender gehört."sv, "No stations played yet."},  // 384
    {"Sendername"sv, "Station name"},  // 385
    {"Genre, z. B. jazz"sv, "Genre, e.g. jazz"},  // 386
    {"Jede Bitrate"sv, "Any bitrate"},  // 387
    {"Beliebt"sv, "Popular"},  // 388
    {"Bitrate"sv, "Bitrate"},  // 389
    {"Gruppe"sv, "Group"},  // 390
    {"Land · Bitrate"sv, "Country · bitrate"},  // 391
    {"Gehört"sv, "Plays"},  // 392
    {"Nicht erreichbar"sv, "Not reachable"},  // 393
    {"Bearbeiten …"sv, "Edit …"},  // 394
    {"Ohne Gruppe"sv, "No group"},  // 395
    {"Neue Gruppe"sv, "New group"},  // 396
    {"Stream-Adresse kopieren"sv, "Copy stream address"},  // 397
    {"Sender bearbeiten"sv, "Edit station"},  // 398
    {"Stream-URL"sv, "Stream URL"},  // 399
    {"z. B. jazz, news"sv, "e.g. jazz, news"},  // 400
    {"Die Adresse muss mit http:// oder https:// beginnen."sv, "The address must begin with http:// or https://."},  // 401
    {"Diesen Sender gibt es schon in den Favoriten."sv, "This station is already in the favourites."},  // 402
    {"Nur MP3-Streams. Adressen von .m3u/.pls-Listen gehen auch – Quorvant holt sich den Stream daraus."sv, "MP3 streams only. Addresses of .m3u/.pls lists work too – Quorvant takes the stream from them."},  // 403
    {"Probehören"sv, "Preview"},  // 404
    {"Alle Länder"sv, "All countries"},  // 405
    {"Deutschland"sv, "Germany"},  // 406
    {"Österreich"sv, "Austria"},  // 407
    {"Schweiz"sv, "Switzerland"},  // 408
    {"Niederlande"sv, "Netherlands"},  // 409
    {"Belgien"sv, "Belgium"},  // 410
    {"Frankreich"sv, "France"},  // 411
    {"Großbritannien"sv, "United Kingdom"},  // 412
    {"Irland"sv, "Ireland"},  // 413
    {"USA"sv, "USA"},  // 414
    {"Kanada"sv, "Canada"},  // 415
    {"Italien"sv, "Italy"},  // 416
    {"Spanien"sv, "Spain"},  // 417
    {"Polen"sv, "Poland"},  // 418
    {"Tschechien"sv, "Czechia"},  // 419
    {"Dänemark"sv, "Denmark"},  // 420
    {"Schweden"sv, "Sweden"},  // 421
    {"Norwegen"sv, "Norway"},  // 422
    {"Finnland"sv, "Finland"},  // 423
    {"Griechenland"sv, "Greece"},  // 424
    {"Spalte|Sender"sv, "Station"},  // 425
    {"Tippen zum Suchen …"sv, "Type to search …"},  // 426
    {"„%s“ verwenden"sv, "Use “%s”"},  // 427
    {"Alle Stilrichtungen"sv, "All styles"},  // 428
    {"Info"sv, "About"},  // 429
    {"Version %s"sv, "Version %s"},  // 430
    {"Version"sv, "Version"},  // 431
    {"Quorvant liest diese Ordner samt Unterordnern ein (MP3, FLAC, WAV, OGG, Opus, M4A und AAC) und schaut alle 10 Minuten nach neuen oder gelöschten Dateien."sv, "Quorvant reads these folders including their subfolders (MP3, FLAC, WAV, OGG, Opus, M4A and AAC) and checks every 10 minutes for new or deleted files."},  // 432
    {"Änderungsprotokoll"sv, "Changelog"},  // 433
    {"Kein Änderungsprotokoll vorhanden."sv, "No changelog available."},  // 434
    {"In Arbeit"sv, "In progress"},  // 435
    {"installiert"sv, "installed"},  // 436
    {"Neu"sv, "New"},  // 437
    {"Geändert"sv, "Changed"},  // 438
    {"Behoben"sv, "Fixed"},  // 439
    {"Entfernt"sv, "Removed"},  // 440
    {"Credits"sv, "Credits"},  // 441
    {"Idee, Gestaltung und Entwicklung: die Quorvant-Entwickler"sv, "Idea, design and development: the Quorvant developers"},  // 442
    {"Verwendete Software"sv, "Software used"},  // 443
    {"Online-Dienste"sv, "Online services"},  // 444
    {"Oberfläche · MIT, © Omar Cornut"sv, "User interface · MIT, © Omar Cornut"},  // 445
    {"Fenster und Eingabe · zlib/libpng, © Marcus Geelnard, Camilla Löwy"sv, "Window and input · zlib/libpng, © Marcus Geelnard, Camilla Löwy"},  // 446
    {"OpenGL-Loader · CC0 / Apache 2.0"sv, "OpenGL loader · CC0 / Apache 2.0"},  // 447
    {"Wiedergabe von OGG Vorbis, Opus, AAC und ALAC, Video-Export · LGPL 2.1 / GPL 2, dynamisch gelinkt"sv, "Playback of OGG Vorbis, Opus, AAC and ALAC, video export · LGPL 2.1 / GPL 2, dynamically linked"},  // 448
    {"Wiedergabe von MP3 · LGPL 2.1, dynamisch gelinkt"sv, "MP3 playback · LGPL 2.1, dynamically linked"},  // 449
    {"Bilder laden und speichern · Public Domain / MIT, © Sean Barrett"sv, "Loading and saving images · Public Domain / MIT, © Sean Barrett"},  // 450
    {"Netzwerk · curl-Lizenz, © Daniel Stenberg und Mitwirkende"sv, "Network · curl licence, © Daniel Stenberg and contributors"},  // 451
    {"System-Sound unter Linux · LGPL 2.1, dynamisch gelinkt"sv, "System sound on Linux · LGPL 2.1, dynamically linked"},  // 452
    {"Schriften · Apache 2.0, © Google"sv, "Fonts · Apache 2.0, © Google"},  // 453
    {"Senderverzeichnis der Community"sv, "Community station directory"},  // 454
    {"Offene Musikdatenbank für die Tag-Vervollständigung"sv, "Open music database for tag completion"},  // 455
    {"Album-Cover zu MusicBrainz-Einträgen"sv, "Album covers for MusicBrainz entries"},  // 456
    {"Tags, Genres und Cover, auch für Radiotitel"sv, "Tags, genres and covers, radio titles too"},  // 457
    {"Vielen Dank an alle, die diese Projekte bauen und pflegen. Die vollständigen Lizenzhinweise stehen in THIRD_PARTY_NOTICES.txt im Programmordner."sv, "Many thanks to everyone who builds and maintains these projects. The full licence notices are in THIRD_PARTY_NOTICES.txt in the program folder."},  // 458
    {"Startbildschirm zeigen"sv, "Show start screen"},  // 459
    {"Album online ergänzen"sv, "Complete album online"},  // 460
    {"Lese Tags …"sv, "Reading tags …"},  // 461
    {"Suche bei MusicBrainz …"sv, "Searching MusicBrainz …"},  // 462
    {"Lade Titelliste …"sv, "Loading track list …"},  // 463
    {"Ausgabe wählen, Zuordnung prüfen, speichern."sv, "Choose a release, check the assignment, save."},  // 464
    {"Keine passende Veröffentlichung gefunden – Album oder Interpret anpassen."sv, "No matching release found – adjust album or artist."},  // 465
    {"MusicBrainz nicht erreichbar oder keine Daten."sv, "MusicBrainz not reachable or no data."},  // 466
    {"Gespeichert."sv, "Saved."},  // 467
    {"Datei"sv, "File"},  // 468
    {"Track der Veröffentlichung"sv, "Track of the release"},  // 469
    {"Änderungen"sv, "Changes"},  // 470
    {"keine Zuordnung"sv, "no match"},  // 471
    {"Album, Albuminterpret, Jahr sowie Track- und Disc-Nummern werden aus der gewählten Veröffentlichung vereinheitlicht; Titel, Interpret und Genre nur ergänzt, wenn sie fehlen. Vor jeder Änderung werden die bisherigen Tags gesichert."sv, "Album, album artist, year and track and disc numbers are unified from the chosen release; title, artist and genre are only filled in when they are missing. The previous tags are backed up before every change."},  // 472
    {"Cover aus dem Cover Art Archive einbetten (ersetzt vorhandene)"sv, "Embed cover from the Cover Art Archive (replaces existing ones)"},  // 473
    {"Entwicklung"sv, "Development"},  // 474
    {"Mikrofon mithören"sv, "Include the microphone"},  // 475
    {"Stereo: links und rechts getrennt"sv, "Stereo: left and right separately"},  // 476
    {"In den gespiegelten Modi (Neon-Spektrum, Quor, Tunnel, Horizont, Voxel-Flug, Jarvis, Welle, Mäusekino) zeigt die linke Seite den linken Kanal und die rechte den rechten."sv, "In the mirrored modes (Neon Spectrum, Quor, Tunnel, Horizon, Voxel Flight, Jarvis, Wave, Hi-Fi Display) the left side shows the left channel and the right side the right one."},  // 477
    {"Die Quelle liefert nur einen Kanal – beide Seiten zeigen dasselbe."sv, "The source delivers only one channel – both sides show the same."},  // 478
    {"Für Videokonferenzen: Zu dem, was du hörst, kommt deine eigene Stimme (das Eingabegerät) dazu."sv, "For video calls: your own voice (the input device) is added to what you hear."},  // 479
    {"Mikrofon: "sv, "Microphone: "},  // 480
    {"Kein Mikrofon gefunden – oder der Zugriff ist in den Datenschutz-Einstellungen gesperrt."sv, "No microphone found – or access is blocked in the privacy settings."},  // 481
    {"Eigene Darstellung"sv, "Separate display"},  // 482
    {"In die Musik mischen"sv, "Mix into the music"},  // 483
    {"Die Stimme bekommt in jedem Modus ein eigenes Element in ihrer eigenen Farbe – die Musik-Darstellung bleibt unverändert."sv, "The voice gets its own element in its own colour in every mode – the music display stays unchanged."},  // 484
    {"Stimme und Musik werden gemeinsam analysiert und bewegen dieselbe Darstellung."sv, "Voice and music are analysed together and move the same picture."},  // 485
    {"Updates"sv, "Updates"},  // 486
    {"Quorvant wurde auf Version %s aktualisiert."sv, "Quorvant was updated to version %s."},  // 487
    {"Neustart fehlgeschlagen – bitte Quorvant selbst neu starten."sv, "Restart failed – please restart Quorvant yourself."},  // 488
    {"… und mehr."sv, "… and more."},  // 489
    {"Quorvant %s ist da."sv, "Quorvant %s is here."},  // 490
    {"Lade Quorvant %s …"sv, "Downloading Quorvant %s …"},  // 491
    {"Quorvant %s ist installiert und startet nach einem Neustart."sv, "Quorvant %s is installed and starts after a restart."},  // 492
    {"Das Update hat nicht geklappt. Die bisherige Version bleibt erhalten."sv, "The update did not work. The previous version is kept."},  // 493
    {"Jetzt aktualisieren"sv, "Update now"},  // 494
    {"Herunterladen"sv, "Download"},  // 495
    {"Überspringen"sv, "Skip"},  // 496
    {"Diese Version nicht mehr anbieten"sv, "Don't offer this version again"},  // 497
    {"Jetzt neu starten"sv, "Restart now"},  // 498
    {"In diesem Lauf nicht verfügbar."sv, "Not available in this run."},  // 499
    {"Noch nicht gesucht."sv, "Not checked yet."},  // 500
    {"Suche nach Updates …"sv, "Checking for updates …"},  // 501
    {"Quorvant ist aktuell."sv, "Quorvant is up to date."},  // 502
    {"Version %s ist verfügbar."sv, "Version %s is available."},  // 503
    {"Quorvant kann sich hier nicht selbst ersetzen (kein Schreibrecht im Programmordner)."sv, "Quorvant cannot replace itself here (no write permission in the program folder)."},  // 504
    {"(übersprungen)"sv, "(skipped)"},  // 505
    {"Das Update hat nicht geklappt."sv, "The update did not work."},  // 506
    {"Die Suche hat nicht geklappt."sv, "The check did not work."},  // 507
    {"Nach Updates suchen"sv, "Check for updates"},  // 508
    {"Automatisch nach Updates suchen"sv, "Check for updates automatically"},  // 509
    {"Einmal am Tag fragt Quorvant bei {} nach einer neuen Version – ohne Daten über dich oder deine Musik. Installiert wird nur, wenn du es bestätigst."sv, "Once a day Quorvant asks {} for a new version – without any data about you or your music. Nothing is installed unless you confirm it."},  // 510
    {"Signaturprüfung der Updates · ISC, © Frank Denis"sv, "Update signature check · ISC, © Frank Denis"},  // 511
    {"Update-Pakete · BSD, © Meta Platforms, Inc."sv, "Update packages · BSD, © Meta Platforms, Inc."},  // 512
    {"Equalizer"sv, "Equalizer"},  // 513
    {"Equalizer einschalten"sv, "Enable equalizer"},  // 514
    {"Gilt für den eingebauten Player und das Radio. Gegen Übersteuern senkt Quorvant den Pegel automatisch um die stärkste Anhebung."sv, "Applies to the built-in player and the radio. To prevent clipping, Quorvant automatically lowers the level by the strongest boost."},  // 515
    {"Voreinstellung"sv, "Preset"},  // 516
    {"Eigene"sv, "Custom"},  // 517
    {"Neutral"sv, "Flat"},  // 518
    {"Mehr Bass"sv, "More bass"},  // 519
    {"Mehr Höhen"sv, "More treble"},  // 520
    {"Stimmen"sv, "Vocals"},  // 521
    {"Pop"sv, "Pop"},  // 522
    {"Rock"sv, "Rock"},  // 523
    {"Elektronisch"sv, "Electronic"},  // 524
    {"Jazz"sv, "Jazz"},  // 525
    {"Klassik"sv, "Classical"},  // 526
    {"Leise hören"sv, "Quiet listening"},  // 527
    {"Doppelklick auf einen Regler setzt ihn auf 0 dB zurück."sv, "Double-click a slider to reset it to 0 dB."},  // 528
    {"Lautstärke angleichen"sv, "Normalize volume"},  // 529
    {"Je Titel"sv, "Per track"},  // 530
    {"Je Album"sv, "Per album"},  // 531
    {"Titel eines Albums behalten ihre Lautstärke zueinander – leise Stücke bleiben leise. Ohne Album-Wert gilt der des Titels."sv, "Tracks of an album keep their volume relative to each other – quiet pieces stay quiet. Without an album value the track's value applies."},  // 532
    {"Alle Titel klingen etwa gleich laut. Genutzt werden ReplayGain-Werte aus den Tags; fehlen sie, misst Quorvant selbst."sv, "All tracks sound about equally loud. ReplayGain values from the tags are used; where they are missing, Quorvant measures itself."},  // 533
    {"Vorverstärkung"sv, "Preamp"},  // 534
    {"Fehlende Werte im Hintergrund messen"sv, "Measure missing values in the background"},  // 535
    {"Misst die Lautheit der Bibliothek nach EBU R128 – mit niedriger Priorität, Musik und Darstellung haben Vorrang."sv, "Measures the loudness of the library according to EBU R128 – at low priority, music and picture come first."},  // 536
    {"Wird gemessen … noch %d Titel"sv, "Measuring … %d tracks left"},  // 537
    {"Übergänge zwischen Titeln"sv, "Transitions between tracks"},  // 538
    {"Lückenlos"sv, "Gapless"},  // 539
    {"Überblenden"sv, "Crossfade"},  // 540
    {"Auto-DJ"sv, "Auto-DJ"},  // 541
    {"Ein Titel folgt ohne Pause auf den anderen – wichtig für Live-Alben und DJ-Mixe."sv, "One track follows the other without a pause – important for live albums and DJ mixes."},  // 542
    {"Der nächste Titel blendet ein, während der laufende ausblendet. Stille am Ende und Anfang wird übersprungen."sv, "The next track fades in while the current one fades out. Silence at the end and beginning is skipped."},  // 543
    {"Wie ein DJ: Quorvant erkennt den Takt und setzt den nächsten Titel auf einem Schlag ein, so dass beide im Gleichschritt laufen – bei ähnlichem Tempo."sv, "Like a DJ: Quorvant detects the beat and starts the next track on a beat, so that both run in step – at a similar tempo."},  // 544
    {"%.0f s"sv, "%.0f s"},  // 545
    {"Mit dem Übergang die Visualisierung wechseln"sv, "Change the visualization with the transition"},  // 546
    {"Songtexte"sv, "Lyrics"},  // 547
    {"Immer"sv, "Always"},  // 548
    {"Nur im Vollbild"sv, "Only in full screen"},  // 549
    {"Zeitgenaue Songtexte leuchten über der Visualisierung, gesungene Wörter füllen sich in den Farben des Covers – auch bei Spotify & Co. Taste Y schaltet sie ein und aus."sv, "Time-synced lyrics glow above the visualization, sung words fill up in the colours of the cover – with Spotify & Co. too. Key Y switches them on and off."},  // 550
    {"Online suchen (lrclib.net)"sv, "Search online (lrclib.net)"},  // 551
    {"Gesendet werden nur Interpret, Titel, Album und Länge. Eine .lrc-Datei neben der Musikdatei hat Vorrang."sv, "Only artist, title, album and length are sent. An .lrc file next to the music file takes precedence."},  // 552
    {"Songtext wird gesucht …"sv, "Searching for lyrics …"},  // 553
    {"Instrumental – kein Text"sv, "Instrumental – no lyrics"},  // 554
    {"Songtext zum laufenden Titel gefunden"sv, "Lyrics found for the current track"},  // 555
    {"Nur ungetakteter Text gefunden – er wird nicht eingeblendet"sv, "Only unsynced lyrics found – they are not shown"},  // 556
    {"Kein Songtext zum laufenden Titel"sv, "No lyrics for the current track"},  // 557
    {"Songtexte an"sv, "Lyrics on"},  // 558
    {"Songtexte aus"sv, "Lyrics off"},  // 559
    {"Zeitgenaue Songtexte"sv, "Time-synced lyrics"},  // 560
    {"Regie"sv, "Director"},  // 561
    {"Der Reihe nach"sv, "In order"},  // 562
    {"Quorvant hört zu: ruhige Stücke bekommen Polarlicht, Quallen oder Nebel, kraftvolle Tunnel, Feuerwerk oder Metamorphose. Gewechselt wird, wenn ein neuer Teil des Lieds beginnt, beim Drop oder spätestens nach der eingestellten Zeit – immer auf dem Schlag."sv, "Quorvant listens: calm pieces get Aurora, Jellyfish or Nebula, powerful ones Tunnel, Fireworks or Metamorphosis. It changes when a new part of the song begins, at the drop or at the latest after the set time – always on the beat."},  // 563
    {"Spätestens nach"sv, "At the latest after"},  // 564
    {"Schlaf-Timer"sv, "Sleep timer"},  // 565
    {"Aus##sleep"sv, "Off##sleep"},  // 566
    {"Noch %d:%02d – in der letzten Minute werden Ton und Bild langsam dunkel."sv, "%d:%02d left – during the last minute sound and picture fade out."},  // 567
    {"Taste Z stellt ihn schnell: 15, 30, 60, 90 Minuten, aus."sv, "Key Z sets it quickly: 15, 30, 60, 90 minutes, off."},  // 568
    {"Wecker"sv, "Alarm"},  // 569
    {"Wecker einschalten"sv, "Enable alarm"},  // 570
    {"Uhrzeit"sv, "Time"},  // 571
    {"Tage"sv, "Days"},  // 572
    {"Mo"sv, "Mon"},  // 573
    {"Di"sv, "Tue"},  // 574
    {"Mi"sv, "Wed"},  // 575
    {"Do"sv, "Thu"},  // 576
    {"Fr"sv, "Fri"},  // 577
    {"Sa"sv, "Sat"},  // 578
    {"So"sv, "Sun"},  // 579
    {"Playlist fortsetzen"sv, "Continue playlist"},  // 580
    {"Lauter werden über"sv, "Fade in over"},  // 581
    {"%d min"sv, "%d min"},  // 582
    {"Sonnenaufgang"sv, "Sunrise"},  // 583
    {"Die Visualisierung wechselt zum Horizont und wird mit der Musik langsam hell."sv, "The visualization switches to Horizon and slowly brightens with the music."},  // 584
    {"Nächster Wecker: %s, %02d:%02d Uhr"sv, "Next alarm: %s, %02d:%02d"},  // 585
    {"Quorvant muss dafür laufen (minimiert genügt). Aus dem Ruhezustand weckt Quorvant den PC eine Minute vor der Weckzeit über die Echtzeituhr (CLOCK_REALTIME_ALARM); einen ausgeschalteten PC nicht."sv, "Quorvant has to be running for this (minimized is enough). Quorvant wakes the PC from suspend one minute before the alarm through the real-time clock (CLOCK_REALTIME_ALARM); a PC that is switched off stays off."},  // 586
    {"Guten Morgen!"sv, "Good morning!"},  // 587
    {"Schlummern (9 min)"sv, "Snooze (9 min)"},  // 588
    {"Schlaf-Timer: %d Minuten"sv, "Sleep timer: %d minutes"},  // 589
    {"Schlaf-Timer aus"sv, "Sleep timer off"},  // 590
    {"15 s zurück (Umschalt+←)"sv, "15 s back (Shift+←)"},  // 591
    {"15 s vor (Umschalt+→)"sv, "15 s forward (Shift+→)"},  // 592
    {"Live"sv, "Live"},  // 593
    {"Zeitversetzt – Klick: zurück zu live"sv, "Time-shifted – click: back to live"},  // 594
    {"Song speichern (Musik/Quorvant-Mitschnitte)"sv, "Save song (Music/Quorvant-Mitschnitte)"},  // 595
    {"Noch nichts zum Speichern – der Titel läuft gerade erst."sv, "Nothing to save yet – the track has only just started."},  // 596
    {"Speichern fehlgeschlagen"sv, "Saving failed"},  // 597
    {"Gespeichert: "sv, "Saved: "},  // 598
    {" (Anfang fehlt – lief schon vor dem Einschalten)"sv, " (start missing – it was already playing when you tuned in)"},  // 599
    {" (bis jetzt – der Titel läuft noch)"sv, " (so far – the track is still playing)"},  // 600
    {"Spulen ±10 s (auch im Radio)"sv, "Seek ±10 s (radio too)"},  // 601
    {"Im Partymodus: mit „Als Nächstes“ und den Namen der Gäste"sv, "In party mode: with “Up next” and the names of the guests"},  // 602
    {"Eine Karte zeigt die nächsten drei Titel und wer sie gewünscht hat, darunter den QR-Code. Neue Wünsche erscheinen kurz oben in der Mitte."sv, "A card shows the next three tracks and who requested them, with the QR code below. New requests appear briefly at the top centre."},  // 603
    {"ALS NÄCHSTES"sv, "UP NEXT"},  // 604
    {"Noch nichts geplant – wünsch dir was!"sv, "Nothing planned yet – make a wish!"},  // 605
    {"Handy-Kamera auf den Code,"sv, "Point your phone camera at the code,"},  // 606
    {"Titel suchen, fertig."sv, "search for a track, done."},  // 607
    {"Wünsch dir was"sv, "Make a wish"},  // 608
    {"Neuer Wunsch: "sv, "New request: "},  // 609
    {"%s wünscht sich "sv, "%s requests "},  // 610
    {"als Nächstes"sv, "up next"},  // 611
    {"Platz %d in der Liste"sv, "No. %d in the queue"},  // 612
    {"gewünscht von %s"sv, "requested by %s"},  // 613
    {"Beliebig viele"sv, "Unlimited"},  // 614
    {"Wünsche je Gast"sv, "Requests per guest"},  // 615
    {"So viele Wünsche darf ein Handy zugleich offen haben – sobald einer läuft, ist wieder Platz. Beim ersten Wunsch fragt das Handy nach einem Namen; er steht dann neben dem Titel."sv, "This many requests a phone may have open at a time – as soon as one plays, there is room again. With the first request the phone asks for a name; it is then shown next to the track."},  // 616
    {"Karaoke"sv, "Karaoke"},  // 617
    {"Karaoke-Modus"sv, "Karaoke mode"},  // 618
    {"In der Bibliothek sind nur Titel mit mitlaufendem Songtext auswählbar, der Text ist immer zu sehen. Welche Titel einen haben, prüft Quorvant im Hintergrund (.lrc-Datei, sonst lrclib.net) – einmal, danach geht es sofort."sv, "In the library only tracks with time-synced lyrics can be chosen, and the lyrics are always visible. Quorvant checks in the background which tracks have them (.lrc file, else lrclib.net) – once, after that it is instant."},  // 619
    {"Nur Lieder mit Karaoke-Text wünschbar"sv, "Only songs with karaoke lyrics can be requested"},  // 620
    {"Die Suche auf dem Handy findet nur Titel mit mitlaufendem Songtext – für den Karaoke-Abend. Im Karaoke-Modus gilt das ohnehin."sv, "The search on the phone finds only tracks with time-synced lyrics – for the karaoke night. In karaoke mode this applies anyway."},  // 621
    {"Songtexte werden geprüft: %d von %d Titeln – %d mit Karaoke-Text"sv, "Checking lyrics: %d of %d tracks – %d with karaoke lyrics"},  // 622
    {"%d von %d Titeln haben einen Karaoke-Text"sv, "%d of %d tracks have karaoke lyrics"},  // 623
    {"Nur Titel mit mitlaufendem Songtext zeigen"sv, "Show only tracks with time-synced lyrics"},  // 624
    {"Karaoke: %d von %d Titeln geprüft"sv, "Karaoke: %d of %d tracks checked"},  // 625
    {"Karaoke: %d von %d Titeln haben Text"sv, "Karaoke: %d of %d tracks have lyrics"},  // 626
    {"Karaoke-Modus an: nur Titel mit mitlaufendem Text"sv, "Karaoke mode on: only tracks with time-synced lyrics"},  // 627
    {"Karaoke-Modus aus"sv, "Karaoke mode off"},  // 628
    {"Fernbedienung übers Handy"sv, "Phone remote control"},  // 629
    {"Fernbedienung einschalten"sv, "Enable remote control"},  // 630
    {"Ein kleiner Webserver im eigenen WLAN: Handy-Kamera auf den QR-Code richten – schon steuert das Handy Musik, Lautstärke und Visualisierung. Ohne App, ohne Konto, nichts verlässt dein Netz."sv, "A small web server in your own Wi-Fi: point the phone camera at the QR code – and the phone controls music, volume and visualization. No app, no account, nothing leaves your network."},  // 631
    {"Partymodus: Gäste dürfen Musik wünschen"sv, "Party mode: guests may request music"},  // 632
    {"Wer den QR-Code scannt, kann in deiner Bibliothek suchen und Titel in die Warteschlange stellen."sv, "Whoever scans the QR code can search your library and put tracks in the queue."},  // 633
    {"Mit der Handy-Kamera scannen oder im Browser öffnen:"sv, "Scan with the phone camera or open in the browser:"},  // 634
    {"Adresse kopieren"sv, "Copy address"},  // 635
    {"Verbunden: %d"sv, "Connected: %d"},  // 636
    {"Neuen Schlüssel erzeugen"sv, "Generate new key"},  // 637
    {"Fernsteuerung"sv, "Remote control"},  // 638
    {"Auch übers Internet erreichbar ({})"sv, "Also reachable over the internet ({})"},  // 639
    {"Das Handy braucht dann kein WLAN, und auch Gäste im Mobilfunknetz können steuern und wünschen. Alles ist Ende-zu-Ende-verschlüsselt – {} leitet nur weiter und kann nichts mitlesen."sv, "The phone then needs no Wi-Fi, and guests on mobile data can control and request too. Everything is end-to-end encrypted – {} only forwards and can read nothing."},  // 640
    {"Verbunden mit {}"sv, "Connected to {}"},  // 641
    {"Keine Verbindung zu {}:"sv, "No connection to {}:"},  // 642
    {"Verbinde mit {} …"sv, "Connecting to {} …"},  // 643
    {"QR-Code im Bild"sv, "QR code in the picture"},  // 644
    {"QR-Code dauerhaft über der Visualisierung zeigen"sv, "Always show the QR code above the visualization"},  // 645
    {"Bleibt auch stehen, wenn die Bedienelemente ausgeblendet sind – so können Gäste jederzeit scannen."sv, "Stays visible even when the controls are hidden – so guests can scan at any time."},  // 646
    {"Ecke"sv, "Corner"},  // 647
    {"Oben links"sv, "Top left"},  // 648
    {"Oben rechts"sv, "Top right"},  // 649
    {"Unten links"sv, "Bottom left"},  // 650
    {"Unten rechts"sv, "Bottom right"},  // 651
    {"Größe"sv, "Size"},  // 652
    {"Klein"sv, "Small"},  // 653
    {"Mittel"sv, "Medium"},  // 654
    {"Groß"sv, "Large"},  // 655
    {"Uhr"sv, "Clock"},  // 656
    {"Uhr an"sv, "Clock on"},  // 657
    {"Uhr aus"sv, "Clock off"},  // 658
    {"Oben Mitte"sv, "Top centre"},  // 659
    {"Unten Mitte"sv, "Bottom centre"},  // 660
    {"Sekunden anzeigen"sv, "Show seconds"},  // 661
    {"Zeigt die Uhrzeit über der Visualisierung. Taste U blendet sie ein und aus."sv, "Shows the time above the visualization. Key U shows and hides it."},  // 662
    {"Partymodus"sv, "Party mode"},  // 663
    {"Musik wünschen"sv, "Request music"},  // 664
    {"Gäste dürfen Titel überspringen"sv, "Guests may skip tracks"},  // 665
    {"Gäste dürfen die Lautstärke ändern"sv, "Guests may change the volume"},  // 666
    {"Gäste dürfen die Visualisierung wechseln"sv, "Guests may change the visualization"},  // 667
    {"Aus: Der Regler fehlt auf den Handys, ändern lässt es sich nur am PC."sv, "Off: the slider is missing on the phones, it can only be changed on the PC."},  // 668
    {"Aus: Weiter, Zurück und Spulen gehen nur noch am PC – Wünsche landen trotzdem in der Warteschlange. Gilt für alle Handys."sv, "Off: next, previous and seeking only work on the PC – requests still go into the queue. Applies to all phones."},  // 669
    {"Ein neuer Schlüssel sperrt alle bisherigen Handys aus."sv, "A new key locks out all phones paired so far."},  // 670
    {"Kein lokales Netz gefunden – ist der PC mit dem WLAN oder LAN verbunden?"sv, "No local network found – is the PC connected to the Wi-Fi or LAN?"},  // 671
    {"Handy und PC müssen im selben Netz sein. Linux fragt nicht nach einer Freigabe: Läuft auf dem PC eine Firewall (etwa ufw oder firewalld), muss sie den Port der Fernbedienung (TCP {}) durchlassen."sv, "Phone and PC must be on the same network. Linux asks for no permission: if a firewall runs on the PC (such as ufw or firewalld), it must let the remote's port (TCP {}) through."},  // 672
    {"Der Webserver ließ sich nicht starten (Port belegt?)."sv, "The web server could not be started (port in use?)."},  // 673
    {"QR-Code der Fernbedienung · MIT, © Project Nayuki"sv, "QR code of the remote control · MIT, © Project Nayuki"},  // 674
    {"Raumlicht"sv, "Room light"},  // 675
    {"LED-Streifen mit WLED und Philips-Hue-Lampen leuchten in den Farben der Visualisierung und im Takt – alles im eigenen Netz."sv, "LED strips with WLED and Philips Hue lamps light up in the colours of the visualization and on the beat – all within your own network."},  // 676
    {"WLED „%s“ gefunden: %d LEDs"sv, "WLED “%s” found: %d LEDs"},  // 677
    {"Unter dieser Adresse antwortet kein WLED."sv, "No WLED answers at this address."},  // 678
    {"Betriebsart"sv, "Operating mode"},  // 679
    {"Effekte von Quorvant"sv, "Quorvant effects"},  // 680
    {"Ambilight (Bildrand)"sv, "Ambilight (picture edge)"},  // 681
    {"WLEDs eigene Effekte"sv, "WLED's own effects"},  // 682
    {"Auto"sv, "Auto"},  // 683
    {"Folgt der Musik: ruhige Stellen atmen, beim Aufbau füllt sich der Streifen und glitzert immer mehr, der Drop schickt Wellen."sv, "Follows the music: calm passages breathe, during a build-up the strip fills and glitters more and more, the drop sends waves."},  // 684
    {"Bass am Ursprung, Höhen am anderen Ende – jede LED ein Frequenzbereich."sv, "Bass at the start, treble at the other end – every LED a frequency range."},  // 685
    {"Der ganze Streifen in den Farben, Helligkeit im Takt."sv, "The whole strip in the colours, brightness on the beat."},  // 686
    {"Jeder Schlag schickt eine Welle über den Streifen."sv, "Every beat sends a wave across the strip."},  // 687
    {"Pegel"sv, "Level"},  // 688
    {"Aussteuerungsanzeige mit fallendem Spitzenpunkt."sv, "Level meter with a falling peak dot."},  // 689
    {"Glitzer"sv, "Glitter"},  // 690
    {"Hi-Hats und Becken lassen einzelne LEDs aufblitzen."sv, "Hi-hats and cymbals make single LEDs flash."},  // 691
    {"Komet"sv, "Comet"},  // 692
    {"Jeder Schlag schickt einen Kometen mit Schweif los."sv, "Every beat sends off a comet with a tail."},  // 693
    {"Feuer"sv, "Fire"},  // 694
    {"Glut und Flammen, der Bass facht an – immer in Feuerfarben."sv, "Embers and flames, fanned by the bass – always in fire colours."},  // 695
    {"Atmen"sv, "Breathe"},  // 696
    {"Langsames Auf und Ab, im Tempo des Lieds."sv, "Slow rise and fall, at the tempo of the song."},  // 697
    {"Richtung"sv, "Direction"},  // 698
    {"vom Anfang"sv, "from the start"},  // 699
    {"vom Ende"sv, "from the end"},  // 700
    {"aus der Mitte"sv, "from the middle"},  // 701
    {"von beiden Enden"sv, "from both ends"},  // 702
    {"Tempo"sv, "Speed"},  // 703
    {"Weißer Blitz beim Drop"sv, "White flash at the drop"},  // 704
    {"Ein einzelner heller Blitz, wenn nach dem Aufbau der Einsatz kommt."sv, "A single bright flash when the drop comes after the build-up."},  // 705
    {"Der Streifen zeigt die Farben am Rand der Visualisierung – wie ein Ambilight hinter Fernseher oder Monitor."sv, "The strip shows the colours at the edge of the visualization – like an Ambilight behind a TV or monitor."},  // 706
    {"Anordnung"sv, "Layout"},  // 707
    {"Linie oben"sv, "Line at the top"},  // 708
    {"Linie unten"sv, "Line at the bottom"},  // 709
    {"Rahmen"sv, "Frame"},  // 710
    {"Beginnt rechts"sv, "Starts on the right"},  // 711
    {"LEDs links"sv, "LEDs left"},  // 712
    {"LEDs oben"sv, "LEDs top"},  // 713
    {"LEDs rechts"sv, "LEDs right"},  // 714
    {"LEDs unten"sv, "LEDs bottom"},  // 715
    {"Zusammen %d von %d LEDs"sv, "Together %d of %d LEDs"},  // 716
    {"Erste LED"sv, "First LED"},  // 717
    {"unten links"sv, "bottom left"},  // 718
    {"oben links"sv, "top left"},  // 719
    {"oben rechts"sv, "top right"},  // 720
    {"unten rechts"sv, "bottom right"},  // 721
    {"im Uhrzeigersinn"sv, "clockwise"},  // 722
    {"gegen den Uhrzeigersinn"sv, "counter-clockwise"},  // 723
    {"Von vorn auf den Bildschirm gesehen."sv, "Seen from the front of the screen."},  // 724
    {"Mehr Ruhe: das Licht gleitet langsam mit, statt jedem Schnitt sofort zu folgen."sv, "Calmer: the light glides along slowly instead of following every cut at once."},  // 725
    {"Im Takt heller"sv, "Brighter on the beat"},  // 726
    {"WLED hört jetzt Quorvant zu statt seinem Mikrofon – sauber, ohne Raumgeräusche. Schweigt Quorvant, nimmt WLED wieder sein Mikrofon."sv, "WLED now listens to Quorvant instead of its microphone – clean, without room noise. When Quorvant falls silent, WLED takes its microphone again."},  // 727
    {"Dieses WLED hat kein Audio-Modul (AudioReactive). Mit einer WLED-Firmware mit Audio geht es."sv, "This WLED has no audio module (AudioReactive). It works with a WLED firmware with audio."},  // 728
    {"WLED antwortet nicht."sv, "WLED does not answer."},  // 729
    {"Richte WLED ein …"sv, "Setting up WLED …"},  // 730
    {"Bei jedem Titel ein anderer Effekt"sv, "A different effect for every track"},  // 731
    {"In den Farben von Quorvant"sv, "In Quorvant's colours"},  // 732
    {"Sonst gelten die Farben, die in der WLED-App eingestellt sind."sv, "Otherwise the colours set in the WLED app apply."},  // 733
    {"wie die Visualisierung"sv, "like the visualization"},  // 734
    {"aus dem Cover"sv, "from the cover"},  // 735
    {"feste Farbe"sv, "fixed colour"},  // 736
    {"Bridge gefunden – jetzt den Knopf auf der Bridge drücken und „Koppeln“ wählen."sv, "Bridge found – now press the button on the bridge and choose “Pair”."},  // 737
    {"Gekoppelt."sv, "Paired."},  // 738
    {"Bitte zuerst den runden Knopf auf der Bridge drücken, dann innerhalb von 30 s „Koppeln“."sv, "Please press the round button on the bridge first, then “Pair” within 30 s."},  // 739
    {"Keine Antwort – stimmt die Adresse?"sv, "No answer – is the address right?"},  // 740
    {"Keine Hue-Bridge gefunden."sv, "No Hue bridge found."},  // 741
    {"Helligkeit"sv, "Brightness"},  // 742
    {"IP-Adresse, z. B. 192.168.178.50"sv, "IP address, e.g. 192.168.178.50"},  // 743
    {"Verbinden##wled"sv, "Connect##wled"},  // 744
    {"Suche …"sv, "Searching …"},  // 745
    {"Puls"sv, "Pulse"},  // 746
    {"Effekt"sv, "Effect"},  // 747
    {"Bridge-Adresse"sv, "Bridge address"},  // 748
    {"Suchen##hue"sv, "Search##hue"},  // 749
    {"Koppeln"sv, "Pair"},  // 750
    {"Kopple …"sv, "Pairing …"},  // 751
    {"Lampen laden"sv, "Load lamps"},  // 752
    {"Für den Video-Export wird ffmpeg gebraucht (z. B. „sudo apt install ffmpeg“ bzw. „brew install ffmpeg“)."sv, "The video export needs ffmpeg (e.g. “sudo apt install ffmpeg” or “brew install ffmpeg”)."},  // 753
    {"Die Datei lässt sich nicht für den Export dekodieren."sv, "The file cannot be decoded for the export."},  // 754
    {"Grafik für den Export nicht verfügbar."sv, "Graphics not available for the export."},  // 755
    {"Videodatei kann nicht angelegt werden"sv, "Video file cannot be created"},  // 756
    {"Export fehlgeschlagen"sv, "Export failed"},  // 757
    {"Abgebrochen"sv, "Cancelled"},  // 758
    {"Video wird erstellt …"sv, "Creating video …"},  // 759
    {"%.1f-fache Echtzeit"sv, "%.1f× real time"},  // 760
    {"Als Video exportieren"sv, "Export as video"},  // 761
    {"Quadrat"sv, "Square"},  // 762
    {"Hochformat"sv, "Portrait"},  // 763
    {"Querformat"sv, "Landscape"},  // 764
    {"Laufenden Titel exportieren"sv, "Export current track"},  // 765
    {"Die aktuelle Visualisierung mit Ton als MP4 (H.264/AAC) in Videos/Quorvant – zum Teilen auf Instagram, TikTok oder YouTube. Gerendert wird schneller als in Echtzeit."sv, "The current visualization with sound as MP4 (H.264/AAC) in Videos/Quorvant – for sharing on Instagram, TikTok or YouTube. Rendering is faster than real time."},  // 766
    {"Video-Export abgebrochen"sv, "Video export cancelled"},  // 767
    {"Video-Export: "sv, "Video export: "},  // 768
    {"Video gespeichert: "sv, "Video saved: "},  // 769
    {"Planetarium"sv, "Planetarium"},  // 770
    {"Sternbilder leuchten mit der Musik"sv, "Constellations glow with the music"},  // 771
    {"Lichtorgel 1975"sv, "Light Organ 1975"},  // 772
    {"Spiegelkugel, Lichtkegel und LED-Tanzfläche"sv, "Mirror ball, light beams and an LED dance floor"},  // 773
    {"Tintentropfen"sv, "Ink Drops"},  // 774
    {"Kicks schießen Farbe ins Wasser"sv, "Kicks shoot colour into the water"},  // 775
    {"Oszilloskop-Kunst"sv, "Oscilloscope Art"},  // 776
    {"Links ist X, rechts ist Y – Bilder aus Ton"sv, "Left is X, right is Y – pictures made of sound"},  // 777
    {"Ferrofluid"sv, "Ferrofluid"},  // 778
    {"Der Bass stellt die Stacheln auf"sv, "The bass raises the spikes"},  // 779
    {"Schleimpilz"sv, "Slime Mould"},  // 780
    {"Eine Million Zellen bauen leuchtende Netze"sv, "A million cells build glowing networks"},  // 781
    {"Turing-Muster"sv, "Turing Patterns"},  // 782
    {"Korallen und Fellmuster wachsen mit der Musik"sv, "Corals and fur patterns grow with the music"},  // 783
    {"Plasmakugel"sv, "Plasma Ball"},  // 784
    {"Blitze tasten im Takt nach dem Glas"sv, "Lightning feels for the glass on the beat"},  // 785
    {"Lavalampe"sv, "Lava Lamp"},  // 786
    {"Warmes Wachs steigt mit dem Bass"sv, "Warm wax rises with the bass"},  // 787
    {"Wolkenflug"sv, "Cloud Flight"},  // 788
    {"Durch die Wolken in den Sonnenaufgang"sv, "Through the clouds into the sunrise"},  // 789
    {"Cover-Kaleidoskop"sv, "Cover Kaleidoscope"},  // 790
    {"Das Cover im Spiegelkabinett"sv, "The cover in a hall of mirrors"},  // 791
    {"Sonnenblume"sv, "Sunflower"},  // 792
    {"Tausende Samen, jeder hört auf seinen Ton"sv, "Thousands of seeds, each listening to its own tone"},  // 793
    {"Bild"sv, "Picture"},  // 794
    {"Einblendungen"sv, "Overlays"},  // 795
    {"Klang"sv, "Sound"},  // 796
    {"Wecker & Co."sv, "Alarm & Co."},  // 797
    {"System"sv, "System"},  // 798
    {"Titel und Cover"sv, "Title and cover"},  // 799
    {"Der Karaoke-Modus ist an – solange zeigt Quorvant die Songtexte immer."sv, "Karaoke mode is on – while it is, Quorvant always shows the lyrics."},  // 800
    {"Im Karaoke-Modus bleiben die Songtexte an"sv, "In karaoke mode the lyrics stay on"},  // 801
    {"Musik gerade"sv, "Music right now"},  // 802
    {"Stille"sv, "Silence"},  // 803
    {"Ruhe"sv, "Calm"},  // 804
    {"Im Fluss"sv, "Flowing"},  // 805
    {"Aufbau"sv, "Build-up"},  // 806
    {"Drop"sv, "Drop"},  // 807
    {"Höhepunkt"sv, "Peak"},  // 808
    {"Ausklang"sv, "Outro"},  // 809
    {"Spannung"sv, "Tension"},  // 810
    {"ruhig"sv, "calm"},  // 811
    {"mittel"sv, "medium"},  // 812
    {"kraftvoll"sv, "powerful"},  // 813
    {"Stille – die Regie wartet, bis wieder Musik läuft."sv, "Silence – the director waits until music plays again."},  // 814
    {"Ein Aufbau läuft – die Regie hält den Modus und schneidet auf dem Drop."sv, "A build-up is running – the director holds the mode and cuts on the drop."},  // 815
    {"Stimmung %s · nächster Wechsel bei einem neuen Teil, beim Drop oder spätestens in %d s"sv, "Mood %s · next change at a new part, at the drop or at the latest in %d s"},  // 816
    {"Auflösung automatisch anpassen"sv, "Adjust resolution automatically"},  // 817
    {"Schafft die Grafikkarte einen aufwendigen Modus nicht flüssig, rendert Quorvant ihn kleiner – jeder Modus merkt sich seine Stufe, leichte bleiben scharf."sv, "If the graphics card cannot run a demanding mode smoothly, Quorvant renders it smaller – every mode remembers its level, light ones stay sharp."},  // 818
    {"Laufender Modus: %.1f ms pro Bild auf der Grafikkarte, %d %% Auflösung"sv, "Current mode: %.1f ms per frame on the graphics card, %d %% resolution"},  // 819
    // Texts that read the same in English; the row says they are meant so.
    {"Position"sv, "Position"},  // 820
    {"Digital"sv, "Digital"},  // 821
    {"Analog"sv, "Analog"},  // 822
    {"%s Hz: %+.1f dB"sv, "%s Hz: %+.1f dB"},  // 823
    {"PayPal: %d €"sv, "PayPal: %d €"},  // 824
};

}  // namespace

// Lookups go through this span before extraTranslationRows, so a row added here hides one there
// with the same German text, and a "{}" pattern added here is tried before the patterns there.
// Keys that differ by a single character are separate rows: "Sicherung fehlgeschlagen: " with its
// trailing blank is a prefix that tr finds here, while "Sicherung fehlgeschlagen: {}" among the
// extra rows is the pattern for the finished message. The view covers constant data and stays
// valid for the whole process, so callers may keep it and read it from several threads without a
// lock.
std::span<const TranslationRow> translationRows() { return kRows; }

}  // namespace quor
