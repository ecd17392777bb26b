<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Accessible</name>
    <message>
        <source>LED display</source>
        <translation>LED-Anzeige</translation>
    </message>
    <message>
        <source>a click switches the mini size</source>
        <translation>ein Klick schaltet auf die Minigröße um</translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation>Equalizer</translation>
    </message>
    <message>
        <source>Song</source>
        <translation>Lied</translation>
    </message>
    <message>
        <source>Elapsed time</source>
        <translation>Vergangene Zeit</translation>
    </message>
    <message>
        <source>Total time</source>
        <translation>Gesamtzeit</translation>
    </message>
    <message>
        <source>Volume or pitch</source>
        <translation>Lautstärke oder Tonhöhe</translation>
    </message>
    <message>
        <source>Time of day</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Volume level</source>
        <translation>Lautstärkepegel</translation>
    </message>
    <message>
        <source>Pitch below zero</source>
        <translation>Tonhöhe unter null</translation>
    </message>
    <message>
        <source>Pitch at zero</source>
        <translation>Tonhöhe bei null</translation>
    </message>
    <message>
        <source>Pitch above zero</source>
        <translation>Tonhöhe über null</translation>
    </message>
    <message>
        <source>Song position</source>
        <translation>Position im Lied</translation>
    </message>
    <message>
        <source>Reset pitch</source>
        <translation>Tonhöhe zurücksetzen</translation>
    </message>
    <message>
        <source>sets the pitch back to 0</source>
        <translation>setzt die Tonhöhe auf 0 zurück</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>moves the selected song up</source>
        <translation>schiebt das gewählte Lied nach oben</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>moves the selected song down</source>
        <translation>schiebt das gewählte Lied nach unten</translation>
    </message>
    <message>
        <source>Playlist</source>
        <translation>Wiedergabeliste</translation>
    </message>
    <message>
        <source>Spectrum analyser</source>
        <translation>Spektrumanalysator</translation>
    </message>
    <message>
        <source>Left VU meter</source>
        <translation>Linkes VU-Meter</translation>
    </message>
    <message>
        <source>Right VU meter</source>
        <translation>Rechtes VU-Meter</translation>
    </message>
    <message>
        <source>Peak level</source>
        <translation>Spitzenpegel</translation>
    </message>
    <message>
        <source>Oscilloscope</source>
        <translation>Oszilloskop</translation>
    </message>
    <message>
        <source>FFT points</source>
        <translation>FFT-Punkte</translation>
    </message>
    <message>
        <source>the frequency that keeps its place when X Scale zooms</source>
        <translation>die Frequenz, die beim Zoomen mit X Scale an ihrem Platz bleibt</translation>
    </message>
    <message>
        <source>vertical zoom</source>
        <translation>vertikaler Zoom</translation>
    </message>
    <message>
        <source>horizontal zoom</source>
        <translation>horizontaler Zoom</translation>
    </message>
    <message>
        <source>Decay </source>
        <translation>Abfall </translation>
    </message>
    <message>
        <source>how fast the bars fall</source>
        <translation>wie schnell die Balken fallen</translation>
    </message>
    <message>
        <source>peak marker thickness</source>
        <translation>Dicke der Spitzenmarken</translation>
    </message>
    <message>
        <source>Pick </source>
        <translation>Spitze </translation>
    </message>
    <message>
        <source>how long a peak marker holds</source>
        <translation>wie lange eine Spitzenmarke stehen bleibt</translation>
    </message>
    <message>
        <source>how fast a peak marker falls</source>
        <translation>wie schnell eine Spitzenmarke fällt</translation>
    </message>
    <message>
        <source>Equalizer bypass</source>
        <translation>Equalizer umgehen</translation>
    </message>
    <message>
        <source>output buffer</source>
        <translation>Ausgabepuffer</translation>
    </message>
    <message>
        <source>Auto MIX </source>
        <translation>Auto MIX </translation>
    </message>
    <message>
        <source>mix time</source>
        <translation>Überblendzeit</translation>
    </message>
    <message>
        <source>restores the analyser&apos;s defaults; lit at the defaults</source>
        <translation>stellt die Vorgaben des Analysators wieder her; leuchtet bei den Vorgaben</translation>
    </message>
    <message>
        <source>Equalizer </source>
        <translation>Equalizer </translation>
    </message>
    <message>
        <source>gain in dB</source>
        <translation>Verstärkung in dB</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Level </source>
        <translation>Pegel </translation>
    </message>
    <message>
        <source>Pre-amp </source>
        <translation>Vorverstärkung </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>option %1 needs a value</source>
        <translation>Option %1 braucht einen Wert</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>unbekannte Option %1</translation>
    </message>
    <message>
        <source>Copyright (C) 2026 The Corvane developers
License GPL-3.0-or-later: GNU GPL version 3 or later &lt;https://www.gnu.org/licenses/gpl.html&gt;.
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law.
</source>
        <translation>Copyright (C) 2026 Die Corvane-Entwickler
Lizenz GPL-3.0-or-later: GNU GPL Version 3 oder neuer &lt;https://www.gnu.org/licenses/gpl.html&gt;.
Dies ist freie Software: Sie dürfen sie ändern und weitergeben.
Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.
</translation>
    </message>
    <message>
        <source>refused %1: %2</source>
        <translation>abgelehnt %1: %2</translation>
    </message>
    <message>
        <source>Usage: corvane [FILE...]
       corvane --help | --version
Appends each song (MP3, WAV, FLAC, Ogg, Opus) and playlist file (M3L, M3U, M3U8, PLS)
to the playlist, in order; files it refuses are named on standard error.
With a player already running, hands the files to it.

  -h, --help     print this help and exit
      --version  print the version and exit
      --         every argument after it is a file
Qt&apos;s own options (-platform, -display, -style, ...) are passed to Qt.
</source>
        <translation>Aufruf: corvane [DATEI...]
        corvane --help | --version
Hängt jedes Lied (MP3, WAV, FLAC, Ogg, Opus) und jede Wiedergabeliste (M3L, M3U, M3U8, PLS)
der Reihe nach an die Wiedergabeliste an; abgelehnte Dateien werden auf der Standardfehlerausgabe genannt.
Läuft schon ein Player, bekommt er die Dateien.

  -h, --help     diese Hilfe zeigen und beenden
      --version  die Version zeigen und beenden
      --         jedes Argument danach ist eine Datei
Qts eigene Optionen (-platform, -display, -style, ...) gehen an Qt.
</translation>
    </message>
    <message>
        <source>usage: corvane-mix [--settings FILE] [--mix-time MS] [--pitch V] [--next-at SECONDS]... [--skip-silence] [--level MODE] [--preamp DB] -o OUT.wav INPUT...
       corvane-mix --probe INPUT...
</source>
        <translation>Aufruf: corvane-mix [--settings DATEI] [--mix-time MS] [--pitch V] [--next-at SEKUNDEN]... [--skip-silence] [--level MODUS] [--preamp DB] -o AUS.wav EINGABE...
        corvane-mix --probe EINGABE...
</translation>
    </message>
    <message>
        <source>Renders the player&apos;s auto-mix of the songs (MP3, WAV, FLAC, Ogg, Opus) and playlist files
(M3L, M3U, M3U8, PLS) into OUT.wav, 16-bit stereo at 44,100 Hz, and prints the track list.

      --settings FILE     the equalizer, volume and mix time of a TP.inf (never written)
      --mix-time MS       the overlap: 280, 1000, 2500 or 3500
      --pitch V           play at speed 1 + V/100, V from -20 to 20
      --next-at SECONDS   press Next at this time of the mix; may be repeated
      --skip-silence      start songs at their first sound, overlap from the last
      --level MODE        level loudness to -18 LUFS: song, album or off (default)
      --preamp DB         added to the levelling gain, -20 to 20
  -o OUT.wav              the output file
      --probe             print each input&apos;s length in ms, or &quot;rejected&quot;
  -h, --help              print this help and exit
      --version           print the version and exit
      --                  every argument after it is an input

Exit status: 0 done, 1 nothing could be rendered or written, 2 a usage error.
</source>
        <translation>Berechnet den Auto-Mix des Players aus den Liedern (MP3, WAV, FLAC, Ogg, Opus) und Wiedergabelisten
(M3L, M3U, M3U8, PLS) in AUS.wav, 16 Bit Stereo mit 44.100 Hz, und gibt die Titelliste aus.

      --settings DATEI    Equalizer, Lautstärke und Mix-Zeit einer TP.inf (wird nie geschrieben)
      --mix-time MS       die Überblendung: 280, 1000, 2500 oder 3500
      --pitch V           mit Tempo 1 + V/100 abspielen, V von -20 bis 20
      --next-at SEKUNDEN  zu dieser Zeit des Mixes Next drücken; darf wiederholt werden
      --skip-silence      Lieder beim ersten Ton beginnen, ab dem letzten überblenden
      --level MODUS       Lautheit auf -18 LUFS angleichen: song, album oder off (Vorgabe)
      --preamp DB         zur Angleichung addiert, -20 bis 20
  -o AUS.wav              die Ausgabedatei
      --probe             die Länge jeder Eingabe in ms ausgeben, oder &quot;rejected&quot;
  -h, --help              diese Hilfe zeigen und beenden
      --version           die Version zeigen und beenden
      --                  jedes Argument danach ist eine Eingabe

Rückgabewert: 0 fertig, 1 nichts konnte berechnet oder geschrieben werden, 2 ein Aufruffehler.
</translation>
    </message>
    <message>
        <source>unknown option %1 with --probe</source>
        <translation>unbekannte Option %1 mit --probe</translation>
    </message>
    <message>
        <source>--probe needs an input</source>
        <translation>--probe braucht eine Eingabe</translation>
    </message>
    <message>
        <source>--mix-time must be 280, 1000, 2500 or 3500</source>
        <translation>--mix-time muss 280, 1000, 2500 oder 3500 sein</translation>
    </message>
    <message>
        <source>--pitch must be a whole number</source>
        <translation>--pitch muss eine ganze Zahl sein</translation>
    </message>
    <message>
        <source>--next-at must be a number of seconds, 0 or more</source>
        <translation>--next-at muss eine Zahl von Sekunden sein, 0 oder mehr</translation>
    </message>
    <message>
        <source>--next-at %1 is beyond the end of any mix</source>
        <translation>--next-at %1 liegt hinter dem Ende jedes Mixes</translation>
    </message>
    <message>
        <source>--level must be song, album or off</source>
        <translation>--level muss song, album oder off sein</translation>
    </message>
    <message>
        <source>--preamp must be a number of dB from -20 to 20</source>
        <translation>--preamp muss eine Zahl in dB von -20 bis 20 sein</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 braucht einen Wert</translation>
    </message>
    <message>
        <source>no output file (-o OUT.wav)</source>
        <translation>keine Ausgabedatei (-o AUS.wav)</translation>
    </message>
    <message>
        <source>-o - is not supported: the WAV must go to a file</source>
        <translation>-o - geht nicht: die WAV muss in eine Datei</translation>
    </message>
    <message>
        <source>no input files</source>
        <translation>keine Eingabedateien</translation>
    </message>
    <message>
        <source>refused %1: the playlist holds 200 songs</source>
        <translation>abgelehnt %1: die Wiedergabeliste fasst 200 Lieder</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>the player did not stop after the last song</source>
        <translation>der Player hielt nach dem letzten Lied nicht an</translation>
    </message>
    <message>
        <source>%1 holds more than a WAV can (4 GiB), written as RF64</source>
        <translation>%1 enthält mehr, als eine WAV fassen kann (4 GiB), als RF64 geschrieben</translation>
    </message>
    <message>
        <source>cannot read settings file %1: %2</source>
        <translation>Einstellungsdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the output %1 is also an input (%2)</source>
        <translation>die Ausgabe %1 ist auch eine Eingabe (%2)</translation>
    </message>
    <message>
        <source>--pitch must be a whole number from %1 to %2</source>
        <translation>--pitch muss eine ganze Zahl von %1 bis %2 sein</translation>
    </message>
    <message>
        <source>no input accepted</source>
        <translation>keine Eingabe angenommen</translation>
    </message>
    <message>
        <source>--next-at %1 is beyond the end of the mix (at most %2 s)</source>
        <translation>--next-at %1 liegt hinter dem Ende des Mixes (höchstens %2 s)</translation>
    </message>
    <message>
        <source>the playlist holds 200 songs; the rest was left out</source>
        <translation>die Wiedergabeliste fasst 200 Lieder; der Rest wurde ausgelassen</translation>
    </message>
</context>
<context>
    <name>Desktop entry</name>
    <message>
        <source>Music Player</source>
        <translation>Musikspieler</translation>
    </message>
    <message>
        <source>Play a playlist without a gap, the songs overlapping on two decks</source>
        <translation>Eine Wiedergabeliste ohne Lücke abspielen, die Lieder überlappen sich auf zwei Decks</translation>
    </message>
</context>
<context>
    <name>File dialog</name>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>File filter</name>
    <message>
        <source>PlayList Files (M3L)</source>
        <translation>Wiedergabelisten (M3L)</translation>
    </message>
    <message>
        <source>Other PlayList Files (M3U / M3U8 / PLS)</source>
        <translation>Andere Wiedergabelisten (M3U / M3U8 / PLS)</translation>
    </message>
    <message>
        <source>MP3 and Wave Files (MP3 / WAV)</source>
        <translation>MP3- und Wave-Dateien (MP3 / WAV)</translation>
    </message>
    <message>
        <source>FLAC, Ogg and Opus Files (FLAC / OGG / OPUS)</source>
        <translation>FLAC-, Ogg- und Opus-Dateien (FLAC / OGG / OPUS)</translation>
    </message>
</context>
<context>
    <name>Manual page</name>
    <message>
        <source>music player that plays a playlist without a gap, on two alternating decks</source>
        <translation>Musikspieler, der eine Wiedergabeliste ohne Lücke auf zwei abwechselnden Decks abspielt</translation>
    </message>
    <message>
        <source>render Corvane&apos;s gapless mix of a playlist to a WAV file</source>
        <translation>die lückenlose Mischung einer Wiedergabeliste durch Corvane in eine WAV-Datei schreiben</translation>
    </message>
</context>
<context>
    <name>Message</name>
    <message>
        <source>The playlist could not be saved to %1: a relative name with a line end, or blanks or quotes at its ends, cannot be written: %2.</source>
        <translation>Die Wiedergabeliste konnte nicht in %1 gespeichert werden: Ein relativer Name mit einem Zeilenende oder mit Leerzeichen oder Anführungszeichen an seinen Enden lässt sich nicht schreiben: %2.</translation>
    </message>
    <message>
        <source>The playlist could not be saved to %1: %2.</source>
        <translation>Die Wiedergabeliste konnte nicht in %1 gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>The playlist %1 was not opened: %2.</source>
        <translation>Die Wiedergabeliste %1 wurde nicht geöffnet: %2.</translation>
    </message>
    <message>
        <source>The settings could not be saved to %1: %2.</source>
        <translation>Die Einstellungen konnten nicht in %1 gespeichert werden: %2.</translation>
    </message>
</context>
<context>
    <name>Metainfo</name>
    <message>
        <source>Play a playlist without a gap</source>
        <translation>Eine Wiedergabeliste ohne Lücke abspielen</translation>
    </message>
    <message>
        <source>Corvane is a music player made for one job: playing a playlist of songs without a gap. Two decks alternate: a chosen time before a song ends, the next one starts on the other deck, so that the two overlap. Next starts the following song at once while the old one fades out.</source>
        <translation>Corvane ist ein Musikspieler für eine Aufgabe: eine Wiedergabeliste ohne Lücke abzuspielen. Zwei Decks wechseln sich ab: eine wählbare Zeit vor dem Ende eines Liedes beginnt das nächste auf dem anderen Deck, sodass sich beide überlappen. Next startet das folgende Lied sofort, während das alte ausklingt.</translation>
    </message>
    <message>
        <source>MP3, WAV, FLAC, Ogg Vorbis and Opus songs; playlists of up to 200 of them, saved as M3L and opened from M3L, M3U and PLS files</source>
        <translation>Lieder in MP3, WAV, FLAC, Ogg Vorbis und Opus; Wiedergabelisten mit bis zu 200 davon, als M3L gespeichert und aus M3L-, M3U- und PLS-Dateien geöffnet</translation>
    </message>
    <message>
        <source>Overlap times of 0.28, 1.0, 2.5 and 3.5 seconds</source>
        <translation>Überlappungszeiten von 0,28, 1,0, 2,5 und 3,5 Sekunden</translation>
    </message>
    <message>
        <source>Pitch control, a 15-band graphic equalizer and a master volume wheel</source>
        <translation>Tonhöhenregler, ein grafischer 15-Band-Equalizer und ein Lautstärkerad</translation>
    </message>
    <message>
        <source>LED read-outs, and a spectrum analyser, VU meters or an oscilloscope</source>
        <translation>LED-Anzeigen und ein Spektrumanalysator, VU-Meter oder ein Oszilloskop</translation>
    </message>
    <message>
        <source>corvane-mix renders the same mix to a WAV file, faster than real time</source>
        <translation>corvane-mix schreibt dieselbe Mischung schneller als in Echtzeit in eine WAV-Datei</translation>
    </message>
    <message>
        <source>The first release: gapless playback of a playlist on two alternating decks, MP3, WAV, FLAC, Ogg Vorbis and Opus songs, M3L, M3U and PLS playlists, pitch, a 15-band equalizer, three displays, MPRIS, and corvane-mix to render the mix to a WAV file.</source>
        <translation>Die erste Ausgabe: lückenlose Wiedergabe einer Wiedergabeliste auf zwei abwechselnden Decks, Lieder in MP3, WAV, FLAC, Ogg Vorbis und Opus, Wiedergabelisten in M3L, M3U und PLS, Tonhöhe, ein 15-Band-Equalizer, drei Anzeigen, MPRIS und corvane-mix, um die Mischung in eine WAV-Datei zu schreiben.</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>Skip silence</source>
        <translation>Ohne Stille</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Song</source>
        <translation>Lied</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Pre-amp</source>
        <translation>Vorverst.</translation>
    </message>
</context>
<context>
    <name>Reason</name>
    <message>
        <source>larger than %1 MB</source>
        <translation>größer als %1 MB</translation>
    </message>
    <message>
        <source>a line too long for a path</source>
        <translation>eine Zeile, zu lang für einen Pfad</translation>
    </message>
    <message>
        <source>not text</source>
        <translation>kein Text</translation>
    </message>
    <message>
        <source>over 201 lines</source>
        <translation>über 201 Zeilen</translation>
    </message>
    <message>
        <source>over 201 songs</source>
        <translation>über 201 Lieder</translation>
    </message>
    <message>
        <source>no settings file</source>
        <translation>keine Einstellungsdatei</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>ein FIFO</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>a link to nothing</source>
        <translation>ein Verweis ins Leere</translation>
    </message>
    <message>
        <source>a link to %1</source>
        <translation>ein Verweis auf %1</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>leer</translation>
    </message>
    <message>
        <source>not audio</source>
        <translation>kein Audio</translation>
    </message>
    <message>
        <source>not a playlist</source>
        <translation>keine Wiedergabeliste</translation>
    </message>
</context>
<context>
    <name>Tooltip</name>
    <message>
        <source> Play </source>
        <translation> Abspielen </translation>
    </message>
    <message>
        <source> Pause </source>
        <translation> Pause </translation>
    </message>
    <message>
        <source> Stop </source>
        <translation> Stopp </translation>
    </message>
    <message>
        <source> Posição da Música </source>
        <translation> Position im Lied </translation>
    </message>
    <message>
        <source> Volume </source>
        <translation> Lautstärke </translation>
    </message>
    <message>
        <source> Pitch Adjust </source>
        <translation> Tonhöhe einstellen </translation>
    </message>
    <message>
        <source> Load a Song </source>
        <translation> Lied laden </translation>
    </message>
    <message>
        <source> Mix Next Song </source>
        <translation> Nächstes Lied einmischen </translation>
    </message>
    <message>
        <source> Show Controls </source>
        <translation> Regler zeigen </translation>
    </message>
    <message>
        <source> Show Playlist </source>
        <translation> Wiedergabeliste zeigen </translation>
    </message>
    <message>
        <source> Mix from the last sound to the first </source>
        <translation> Vom letzten Ton zum ersten mischen </translation>
    </message>
    <message>
        <source> Songs as loud as they are </source>
        <translation> Lieder so laut, wie sie sind </translation>
    </message>
    <message>
        <source> Each song to the same loudness </source>
        <translation> Jedes Lied auf dieselbe Lautheit </translation>
    </message>
    <message>
        <source> Each album as a whole </source>
        <translation> Jedes Album als Ganzes </translation>
    </message>
    <message>
        <source> Pre-amp of levelled songs, dB </source>
        <translation> Vorverstärkung angeglichener Lieder, dB </translation>
    </message>
</context>
</TS>
