<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>asking…</source>
        <translation>wird abgefragt …</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Released under the MIT License.</source>
        <translation>Veröffentlicht unter der MIT-Lizenz.</translation>
    </message>
    <message>
        <source>Runs on:</source>
        <translation>Läuft mit:</translation>
    </message>
    <message>
        <source>Ghostscript %1</source>
        <translation>Ghostscript %1</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message>
        <source>%1: not compressed: %2</source>
        <translation>%1: nicht komprimiert: %2</translation>
    </message>
    <message>
        <source>%1 saved</source>
        <translation>%1 gespart</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1, without %2</source>
        <translation>%1, ohne %2</translation>
    </message>
    <message>
        <source>%1: %2 -&gt; %3 (%4), saved as %5</source>
        <translation>%1: %2 -&gt; %3 (%4), gespeichert als %5</translation>
    </message>
    <message>
        <source>[%1/%2] Compressing %3</source>
        <translation>[%1/%2] Wird komprimiert: %3</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>--output-dir: %1 is not a folder.</source>
        <translation>--output-dir: %1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>No temporary folder: %1</source>
        <translation>Kein temporärer Ordner: %1</translation>
    </message>
    <message>
        <source>--password-file: no password was typed.</source>
        <translation>--password-file: Es wurde kein Passwort eingegeben.</translation>
    </message>
</context>
<context>
    <name>ButtonTitles</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>ByteCountFormatter</name>
    <message>
        <source>1 byte</source>
        <translation>1 Byte</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>kB</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>GB</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>TB</translation>
    </message>
    <message>
        <source>PB</source>
        <translation>PB</translation>
    </message>
    <message>
        <source>EB</source>
        <translation>EB</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>a number and its unit</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1%</source>
        <comment>a percentage</comment>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>CandidateJudging</name>
    <message>
        <source>parts of the document could not be written</source>
        <translation>Teile des Dokuments konnten nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Ghostscript could not draw a page</source>
        <translation>Ghostscript konnte eine Seite nicht zeichnen</translation>
    </message>
</context>
<context>
    <name>CommandLineOptions</name>
    <message>
        <source>[FILE…]</source>
        <translation>[DATEI…]</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Compress the FILEs without a window.</source>
        <translation>Die DATEIEN ohne Fenster komprimieren.</translation>
    </message>
    <message>
        <source>The quality: %1 (default: automatic).</source>
        <translation>Die Qualität: %1 (Vorgabe: automatic).</translation>
    </message>
    <message>
        <source>QUALITY</source>
        <translation>QUALITÄT</translation>
    </message>
    <message>
        <source>Scale pages to PERCENT of their size (%1 to %2, default %3); without --quality, uses ebook.</source>
        <translation>Seiten auf PROZENT ihrer Größe skalieren (%1 bis %2, Vorgabe %3); ohne --quality wird ebook verwendet.</translation>
    </message>
    <message>
        <source>PERCENT</source>
        <translation>PROZENT</translation>
    </message>
    <message>
        <source>Compress each FILE to at most SIZE (10MB, 800kB, 2.5M): image quality and resolution are lowered as far as that needs; no copy is kept when none fits.</source>
        <translation>Jede DATEI auf höchstens GRÖSSE komprimieren (10MB, 800kB, 2.5M): Bildqualität und Auflösung werden so weit wie nötig gesenkt; passt keine Kopie, wird keine behalten.</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>GRÖSSE</translation>
    </message>
    <message>
        <source>Save the copies in DIR instead of next to each FILE.</source>
        <translation>Die Kopien in ORDNER statt neben jeder DATEI speichern.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>ORDNER</translation>
    </message>
    <message>
        <source>Compress up to N files at once (default: one per processor, fewer while large documents run). Results are printed in the order of the FILEs.</source>
        <translation>Bis zu N Dateien gleichzeitig komprimieren (Vorgabe: eine pro Prozessor, weniger, solange große Dokumente laufen). Die Ergebnisse werden in der Reihenfolge der DATEIEN ausgegeben.</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message>
        <source>PDF documents: paths or file:// URIs.</source>
        <translation>PDF-Dokumente: Pfade oder file://-URIs.</translation>
    </message>
    <message>
        <source>Unknown quality &quot;%1&quot;: use one of %2.</source>
        <translation>Unbekannte Qualität &quot;%1&quot;: Möglich sind %2.</translation>
    </message>
    <message>
        <source>--max-size takes a size with its unit, such as 10MB, 800kB or 2.5M, not &quot;%1&quot;.</source>
        <translation>--max-size erwartet eine Größe mit Einheit, etwa 10MB, 800kB oder 2.5M, nicht &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--max-size applies to automatic, not %1.</source>
        <translation>--max-size gilt für automatic, nicht für %1.</translation>
    </message>
    <message>
        <source>--max-size keeps each page&apos;s size: it does not mix with --scale.</source>
        <translation>--max-size behält die Größe jeder Seite bei und lässt sich nicht mit --scale kombinieren.</translation>
    </message>
    <message>
        <source>--scale applies to ebook, screen and printer, not automatic.</source>
        <translation>--scale gilt für ebook, screen und printer, nicht für automatic.</translation>
    </message>
    <message>
        <source>--scale takes a percentage from %1 to %2, not &quot;%3&quot;.</source>
        <translation>--scale erwartet einen Prozentwert von %1 bis %2, nicht &quot;%3&quot;.</translation>
    </message>
    <message>
        <source>--%1 needs --compress.</source>
        <translation>--%1 erfordert --compress.</translation>
    </message>
    <message>
        <source>--compress opens no window: window options do not apply.</source>
        <translation>--compress öffnet kein Fenster: Fensteroptionen gelten nicht.</translation>
    </message>
    <message>
        <source>--compress needs at least one FILE.</source>
        <translation>--compress erfordert mindestens eine DATEI.</translation>
    </message>
    <message>
        <source>--output-dir needs a folder.</source>
        <translation>--output-dir erfordert einen Ordner.</translation>
    </message>
    <message>
        <source>--jobs takes how many files to compress at once, a whole number from 1, not &quot;%1&quot;.</source>
        <translation>--jobs erwartet die Anzahl gleichzeitig zu komprimierender Dateien, eine ganze Zahl ab 1, nicht &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Usage: %1 [options] %2
</source>
        <translation>Aufruf: %1 [Optionen] %2
</translation>
    </message>
    <message>
        <source>%1: %2
Try &quot;%1 --help&quot;.
</source>
        <translation>%1: %2
Versuchen Sie &quot;%1 --help&quot;.
</translation>
    </message>
    <message>
        <source>Makes PDF documents smaller. Without --compress, opens the window with the FILEs.
With --compress, compresses each FILE without a window and saves the result as a
new file &quot;Brimlow-&lt;name&gt;&quot; (or &quot;Brimlow-&lt;n&gt;-&lt;name&gt;&quot; when that is taken): no file
is ever replaced. Exit status: 0 when every file was compressed, 1 when one was
not (or Ghostscript is missing), 2 for a wrong option or a password file that
cannot be read.</source>
        <translation>Verkleinert PDF-Dokumente. Ohne --compress wird das Fenster mit den DATEIEN
geöffnet. Mit --compress wird jede DATEI ohne Fenster komprimiert und als neue
Datei &quot;Brimlow-&lt;name&gt;&quot; gespeichert (oder &quot;Brimlow-&lt;n&gt;-&lt;name&gt;&quot;, falls vergeben):
Keine Datei wird je ersetzt. Rückgabewert: 0, wenn jede Datei komprimiert wurde,
1, wenn eine scheiterte (oder Ghostscript fehlt), 2 bei falscher Option oder
unlesbarer Passwortdatei.</translation>
    </message>
    <message>
        <source>Open the FILEs that need a password with the first line of PATH (- reads it from standard input). Without it, the password of each such FILE is asked on the terminal.</source>
        <translation>Die DATEIEN, die ein Passwort brauchen, mit der ersten Zeile von PFAD öffnen (- liest sie von der Standardeingabe). Ohne diese Option wird das Passwort jeder solchen DATEI am Terminal abgefragt.</translation>
    </message>
    <message>
        <source>PATH</source>
        <translation>PFAD</translation>
    </message>
    <message>
        <source>--password-file needs a file, or - for standard input.</source>
        <translation>--password-file braucht eine Datei oder - für die Standardeingabe.</translation>
    </message>
</context>
<context>
    <name>CompressionController</name>
    <message>
        <source>Reading</source>
        <translation>Wird gelesen</translation>
    </message>
    <message>
        <source>Optimising</source>
        <translation>Wird optimiert</translation>
    </message>
    <message>
        <source>Rewriting with Ghostscript</source>
        <translation>Ghostscript schreibt neu</translation>
    </message>
    <message>
        <source>Checking pages: %1 of %2</source>
        <translation>Seitenprüfung: %1 von %2</translation>
    </message>
    <message>
        <source>Checking pages</source>
        <translation>Seitenprüfung</translation>
    </message>
    <message>
        <source>Fitting the size limit: step %1 of at most %2</source>
        <translation>Größenbegrenzung: Schritt %1 von höchstens %2</translation>
    </message>
    <message>
        <source>The compression was stopped.</source>
        <translation>Die Komprimierung wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Fitting the size limit</source>
        <translation>Größenbegrenzung</translation>
    </message>
    <message>
        <source>Waiting for the password</source>
        <translation>Wartet auf das Passwort</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Automatic quality</source>
        <translation>automatische Qualität</translation>
    </message>
</context>
<context>
    <name>ConfigureDialog</name>
    <message>
        <source>Configure</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Image Quality:</source>
        <translation>Bildqualität:</translation>
    </message>
</context>
<context>
    <name>DocumentParts</name>
    <message>
        <source>its form fields</source>
        <translation>ihre Formularfelder</translation>
    </message>
    <message>
        <source>its signature</source>
        <translation>ihre Signatur</translation>
    </message>
    <message>
        <source>its attachments</source>
        <translation>ihre Anhänge</translation>
    </message>
    <message>
        <source>its scripts</source>
        <translation>ihre Skripte</translation>
    </message>
    <message>
        <source>its tags</source>
        <translation>ihre Tags</translation>
    </message>
    <message>
        <source>its language</source>
        <translation>ihre Sprachangabe</translation>
    </message>
    <message>
        <source>its tagged-document mark</source>
        <translation>ihre Kennzeichnung als getaggtes Dokument</translation>
    </message>
    <message>
        <source>its page labels</source>
        <translation>ihre Seitenbeschriftungen</translation>
    </message>
    <message>
        <source>its layers</source>
        <translation>ihre Ebenen</translation>
    </message>
    <message>
        <source>its bookmarks</source>
        <translation>ihre Lesezeichen</translation>
    </message>
    <message>
        <source>its links</source>
        <translation>ihre Links</translation>
    </message>
    <message>
        <source>its named destinations</source>
        <translation>ihre benannten Ziele</translation>
    </message>
    <message>
        <source>its restrictions</source>
        <translation>ihre Einschränkungen</translation>
    </message>
    <message>
        <source>its %1 conformance</source>
        <translation>ihre %1-Konformität</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>The file is damaged and cannot be read.</source>
        <translation>Die Datei ist beschädigt und kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file is protected by a password.</source>
        <translation>Die Datei ist durch ein Passwort geschützt.</translation>
    </message>
    <message>
        <source>The password is wrong.</source>
        <translation>Das Passwort ist falsch.</translation>
    </message>
    <message>
        <source>The file is not a PDF document.</source>
        <translation>Die Datei ist kein PDF-Dokument.</translation>
    </message>
    <message>
        <source>Ghostscript failed on this file.</source>
        <translation>Ghostscript ist an dieser Datei gescheitert.</translation>
    </message>
    <message>
        <source>Ghostscript did not finish this file in 1 minute.</source>
        <translation>Ghostscript ist mit dieser Datei nicht innerhalb einer Minute fertig geworden.</translation>
    </message>
    <message>
        <source>Ghostscript did not finish this file in %1 minutes.</source>
        <translation>Ghostscript ist mit dieser Datei nicht innerhalb von %1 Minuten fertig geworden.</translation>
    </message>
    <message>
        <source>No smaller copy was faithful: %1.</source>
        <translation>Keine kleinere Kopie war originalgetreu: %1.</translation>
    </message>
    <message>
        <source>Ghostscript&apos;s result was not faithful (garbled or blank pages, or lost bookmarks or links).</source>
        <translation>Das Ergebnis von Ghostscript war nicht originalgetreu (verstümmelte oder leere Seiten oder verlorene Lesezeichen oder Links).</translation>
    </message>
    <message>
        <source>A smaller copy would lose %1.</source>
        <translation>Eine kleinere Kopie würde %1 verlieren.</translation>
    </message>
    <message>
        <source>This document is signed; a smaller copy would lose its signature.</source>
        <translation>Dieses Dokument ist signiert; eine kleinere Kopie würde die Signatur verlieren.</translation>
    </message>
    <message>
        <source>Nothing could make this file smaller: it is already compact.</source>
        <translation>Diese Datei ist bereits kompakt und lässt sich nicht weiter verkleinern.</translation>
    </message>
    <message>
        <source>This filter makes the file larger; the Automatic filter can make it smaller.</source>
        <translation>Dieser Filter macht die Datei größer; der Filter „Automatisch“ kann sie verkleinern.</translation>
    </message>
    <message>
        <source>No faithful copy fits the size limit. The smallest faithful copy is %1.</source>
        <translation>Keine originalgetreue Kopie passt in die Größengrenze. Die kleinste originalgetreue Kopie ist %1 groß.</translation>
    </message>
</context>
<context>
    <name>FaithfulnessCheck</name>
    <message>
        <source>the copy cannot be read</source>
        <translation>Die Kopie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the copy has a different number of pages</source>
        <translation>Die Kopie hat eine andere Seitenzahl</translation>
    </message>
    <message>
        <source>it would lose %1</source>
        <translation>Die Kopie würde %1 verlieren</translation>
    </message>
    <message>
        <source>the text of page %1 differs (“%2” is missing)</source>
        <translation>Der Text von Seite %1 weicht ab („%2“ fehlt)</translation>
    </message>
    <message>
        <source>page %1 looks different</source>
        <translation>Seite %1 sieht anders aus</translation>
    </message>
    <message>
        <source>page %1 is too complex to check</source>
        <translation>Seite %1 ist zu komplex für eine Prüfung</translation>
    </message>
</context>
<context>
    <name>Ghostscript</name>
    <message>
        <source>Ghostscript is missing: install the ghostscript package.</source>
        <translation>Ghostscript fehlt: Installieren Sie das Paket ghostscript.</translation>
    </message>
    <message>
        <source>PDF documents are made smaller with Ghostscript&apos;s ps2pdfwr, which is not on this system. Install it with &quot;sudo apt install ghostscript&quot; (or your system&apos;s package manager), then start Brimlow PDF Compressor again.</source>
        <translation>PDF-Dokumente werden mit ps2pdfwr von Ghostscript verkleinert, das auf diesem System fehlt. Installieren Sie es mit „sudo apt install ghostscript“ (oder mit der Paketverwaltung Ihres Systems) und starten Sie Brimlow PDF Compressor dann neu.</translation>
    </message>
</context>
<context>
    <name>GhostscriptRunner</name>
    <message>
        <source>Ghostscript could not open its files</source>
        <translation>Ghostscript konnte seine Dateien nicht öffnen</translation>
    </message>
    <message>
        <source>Ghostscript could not open its output</source>
        <translation>Ghostscript konnte seine Ausgabedatei nicht öffnen</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>compressing</source>
        <translation>wird komprimiert</translation>
    </message>
    <message>
        <source>not compressed</source>
        <translation>nicht komprimiert</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>%1 → %2 (−%3)</source>
        <translation>%1 → %2 (−%3)</translation>
    </message>
    <message>
        <source>fit %1</source>
        <translation>max. %1</translation>
    </message>
    <message>
        <source>Fit in %1 with %2</source>
        <translation>Auf %1 begrenzt: %2</translation>
    </message>
    <message>
        <source>Without %1</source>
        <translation>Ohne %1</translation>
    </message>
    <message>
        <source>%1, without %2</source>
        <translation>%1, ohne %2</translation>
    </message>
    <message>
        <source>Pages scaled to %1 % (%2 × %3 mm)</source>
        <translation>Seiten auf %1 % skaliert (%2 × %3 mm)</translation>
    </message>
    <message>
        <source>compressed to %1, %2 smaller</source>
        <translation>komprimiert auf %1, %2 kleiner</translation>
    </message>
    <message>
        <source>, with %1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>, without %1</source>
        <translation>, ohne %1</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>LosslessPass</name>
    <message>
        <source>other applications&apos; private data</source>
        <translation>private Daten anderer Anwendungen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Brimlow PDF Compressor</source>
        <translation>Brimlow PDF Compressor</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>Ablagebereich</translation>
    </message>
    <message>
        <source>Drop PDF documents here to compress them; each is compressed in turn.</source>
        <translation>Legen Sie PDF-Dokumente hier ab, um sie zu komprimieren; sie werden nacheinander komprimiert.</translation>
    </message>
    <message>
        <source>Drop your files here</source>
        <translation>Dateien hier ablegen</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>The first page of the document on screen.</source>
        <translation>Die erste Seite des angezeigten Dokuments.</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Every document of this run, with its quality and its result.</source>
        <translation>Alle Dokumente dieser Sitzung mit ihrer Qualität und ihrem Ergebnis.</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>How documents are compressed. Choosing a quality compresses the selected document again.</source>
        <translation>Wie Dokumente komprimiert werden. Die Wahl einer Qualität komprimiert das ausgewählte Dokument erneut.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Balanced (ebook)</source>
        <translation>Ausgewogen (ebook)</translation>
    </message>
    <message>
        <source>Smallest (screen)</source>
        <translation>Am kleinsten (screen)</translation>
    </message>
    <message>
        <source>High quality (printer)</source>
        <translation>Hohe Qualität (printer)</translation>
    </message>
    <message>
        <source>Page size…</source>
        <translation>Seitengröße …</translation>
    </message>
    <message>
        <source>Fit a size…</source>
        <translation>Größe begrenzen …</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Shows the selected document beside its compressed copy.</source>
        <translation>Zeigt das ausgewählte Dokument neben seiner komprimierten Kopie.</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Saves the compressed copy in a folder you choose, never replacing a file.</source>
        <translation>Speichert die komprimierte Kopie in einem Ordner Ihrer Wahl, ohne je eine Datei zu ersetzen.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Saves the compressed copy next to the original as Brimlow-name.pdf, never replacing a file.</source>
        <translation>Speichert die komprimierte Kopie als Brimlow-name.pdf neben dem Original, ohne je eine Datei zu ersetzen.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>&amp;Öffnen …</translation>
    </message>
    <message>
        <source>Save &amp;All</source>
        <translation>&amp;Alle speichern</translation>
    </message>
    <message>
        <source>S&amp;top Compression</source>
        <translation>&amp;Komprimierung abbrechen</translation>
    </message>
    <message>
        <source>&amp;Configure…</source>
        <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Show History</source>
        <translation>&amp;Verlauf anzeigen</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>&amp;Hide History</source>
        <translation>Verlauf &amp;ausblenden</translation>
    </message>
    <message>
        <source>Ctrl+Shift+H</source>
        <translation>Ctrl+Shift+H</translation>
    </message>
    <message>
        <source>Brimlow PDF Compressor &amp;Help</source>
        <translation>&amp;Hilfe zu Brimlow PDF Compressor</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>&amp;Support</translation>
    </message>
    <message>
        <source>Send &amp;Feedback</source>
        <translation>&amp;Rückmeldung senden</translation>
    </message>
    <message>
        <source>&amp;Product Page</source>
        <translation>&amp;Produktseite</translation>
    </message>
    <message>
        <source>Brimlow &amp;Home Page</source>
        <translation>Brimlow-&amp;Webseite</translation>
    </message>
    <message>
        <source>Brimlow on Social &amp;Media</source>
        <translation>Brimlow in sozialen &amp;Medien</translation>
    </message>
    <message>
        <source>&amp;About Brimlow PDF Compressor</source>
        <translation>Ü&amp;ber Brimlow PDF Compressor</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Only PDF files can be compressed.</source>
        <translation>Nur PDF-Dateien können komprimiert werden.</translation>
    </message>
    <message>
        <source>“%1” was not taken: %2</source>
        <translation>„%1“ wurde nicht übernommen: %2</translation>
    </message>
    <message>
        <source>Could not reduce file size using this filter. Please try another filter.</source>
        <translation>Dieser Filter verkleinert die Datei nicht. Versuchen Sie einen anderen Filter.</translation>
    </message>
    <message>
        <source>Could not reduce file size.</source>
        <translation>Die Datei ließ sich nicht verkleinern.</translation>
    </message>
    <message>
        <source>%1 is compressed</source>
        <translation>%1 ist komprimiert</translation>
    </message>
    <message>
        <source>%1 was not compressed</source>
        <translation>%1 wurde nicht komprimiert</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>PDF documents (%1)</source>
        <translation>PDF-Dokumente (%1)</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>%1, pages at %2 %</source>
        <translation>%1, Seiten auf %2 %</translation>
    </message>
    <message>
        <source>Fit in %1…</source>
        <translation>Auf %1 begrenzen …</translation>
    </message>
    <message>
        <source>as “%1”</source>
        <translation>als „%1“</translation>
    </message>
    <message>
        <source>“%1” will be compressed again %2 after this file.</source>
        <translation>„%1“ wird nach dieser Datei erneut %2 komprimiert.</translation>
    </message>
    <message>
        <source>Compress</source>
        <translation>Komprimieren</translation>
    </message>
    <message>
        <source>to fit in %1</source>
        <translation>auf höchstens %1</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Im Ordner anzeigen</translation>
    </message>
    <message>
        <source>Remove from Queue</source>
        <translation>Aus der Warteschlange entfernen</translation>
    </message>
    <message>
        <source>No file manager could show %1.</source>
        <translation>Kein Dateimanager konnte %1 anzeigen.</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Öffnen …</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>The password that opens the document.</source>
        <translation>Das Passwort, das das Dokument öffnet.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The password that opens “%1”.</source>
        <translation>Das Passwort, das „%1“ öffnet.</translation>
    </message>
    <message>
        <source>“%1” is protected. Enter its password to compress it.</source>
        <translation>„%1“ ist geschützt. Geben Sie das Passwort ein, um die Datei zu komprimieren.</translation>
    </message>
    <message>
        <source>Wrong password — try again.</source>
        <translation>Falsches Passwort – bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Password needed:</source>
        <translation>Passwort erforderlich:</translation>
    </message>
</context>
<context>
    <name>PasswordFile</name>
    <message>
        <source>standard input</source>
        <translation>Standardeingabe</translation>
    </message>
    <message>
        <source>--password-file: cannot read %1: %2.</source>
        <translation>--password-file: %1 kann nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>--password-file: the first line of %1 is too long for a password.</source>
        <translation>--password-file: Die erste Zeile von %1 ist für ein Passwort zu lang.</translation>
    </message>
    <message>
        <source>--password-file: the first line of %1 holds no password.</source>
        <translation>--password-file: Die erste Zeile von %1 enthält kein Passwort.</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>Password for %1: </source>
        <translation>Passwort für %1: </translation>
    </message>
    <message>
        <source>Password for the protected files: </source>
        <translation>Passwort für die geschützten Dateien: </translation>
    </message>
</context>
<context>
    <name>PreviewPanel</name>
    <message>
        <source>This page cannot be shown.</source>
        <translation>Diese Seite kann nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>There is no document to show.</source>
        <translation>Es gibt kein Dokument zum Anzeigen.</translation>
    </message>
    <message>
        <source>The item is not a file on this computer.</source>
        <translation>Das Element ist keine Datei auf diesem Rechner.</translation>
    </message>
    <message>
        <source>The file no longer exists.</source>
        <translation>Die Datei existiert nicht mehr.</translation>
    </message>
    <message>
        <source>The item is a folder, not a PDF document.</source>
        <translation>Das Element ist ein Ordner, kein PDF-Dokument.</translation>
    </message>
    <message>
        <source>The file is not a readable PDF.</source>
        <translation>Die Datei ist kein lesbares PDF.</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Die Datei kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Die Datei ist leer.</translation>
    </message>
    <message>
        <source>This document cannot be shown.</source>
        <translation>Dieses Dokument kann nicht angezeigt werden.</translation>
    </message>
    <message>
        <source>The document has no pages.</source>
        <translation>Das Dokument hat keine Seiten.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Anzeigen:</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>The original and its compressed copy side by side, or one of them.</source>
        <translation>Das Original und seine komprimierte Kopie nebeneinander oder nur eines von beiden.</translation>
    </message>
    <message>
        <source>Both, side by side</source>
        <translation>Beide nebeneinander</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Compressed copy</source>
        <translation>Komprimierte Kopie</translation>
    </message>
    <message>
        <source>Preview: %1</source>
        <translation>Vorschau: %1</translation>
    </message>
    <message>
        <source>Original: %1</source>
        <translation>Original: %1</translation>
    </message>
    <message>
        <source>Compressed copy: %1</source>
        <translation>Komprimierte Kopie: %1</translation>
    </message>
    <message>
        <source>No compressed copy</source>
        <translation>Keine komprimierte Kopie</translation>
    </message>
</context>
<context>
    <name>ResultDrag</name>
    <message>
        <source>Drag the compressed copy to a folder</source>
        <translation>Ziehen Sie die komprimierte Kopie in einen Ordner</translation>
    </message>
</context>
<context>
    <name>ResultPanel</name>
    <message>
        <source>Original Size : -- --</source>
        <translation>Originalgröße: -- --</translation>
    </message>
    <message>
        <source>After Size : -- --</source>
        <translation>Neue Größe: -- --</translation>
    </message>
    <message>
        <source>Compression progress</source>
        <translation>Fortschritt der Komprimierung</translation>
    </message>
    <message>
        <source>Please Wait...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stops compressing this file (Escape); the next file in the queue starts.</source>
        <translation>Bricht die Komprimierung dieser Datei ab (Esc); die nächste Datei in der Warteschlange beginnt.</translation>
    </message>
    <message>
        <source>Opens the maker&apos;s products page.</source>
        <translation>Öffnet die Produktseite des Herstellers.</translation>
    </message>
    <message>
        <source>Original Size : %1</source>
        <translation>Originalgröße: %1</translation>
    </message>
    <message>
        <source>After Size : %1</source>
        <translation>Neue Größe: %1</translation>
    </message>
    <message>
        <source>More Tools</source>
        <translation>Weitere Werkzeuge</translation>
    </message>
    <message>
        <source>Size reduced by </source>
        <translation>Verkleinert um </translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Compressing %1</source>
        <translation>%1 wird komprimiert</translation>
    </message>
</context>
<context>
    <name>RunFolder</name>
    <message>
        <source>every folder made was removed at once</source>
        <translation>Jeder angelegte Ordner wurde sofort wieder entfernt</translation>
    </message>
</context>
<context>
    <name>SaveActions</name>
    <message>
        <source>Saved 1 copy in %1.</source>
        <translation>1 Kopie in %1 gespeichert.</translation>
    </message>
    <message>
        <source>Saved %1 copies in %2.</source>
        <translation>%1 Kopien in %2 gespeichert.</translation>
    </message>
    <message>
        <source>Saved %1 copies next to their sources, in %2 folders.</source>
        <translation>%1 Kopien neben ihren Originalen gespeichert, in %2 Ordnern.</translation>
    </message>
    <message>
        <source>Saved as %1.</source>
        <translation>Als %1 gespeichert.</translation>
    </message>
    <message>
        <source>Saved as %1. No file manager could show it.</source>
        <translation>Als %1 gespeichert. Kein Dateimanager konnte die Datei anzeigen.</translation>
    </message>
    <message>
        <source>Choose a Folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>There is no compressed copy to save.</source>
        <translation>Es gibt keine komprimierte Kopie zum Speichern.</translation>
    </message>
</context>
<context>
    <name>SaveAsDialog</name>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Save as path:</source>
        <translation>Speicherpfad:</translation>
    </message>
    <message>
        <source>Unkown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Save path cann&apos;t empty</source>
        <translation>Der Speicherpfad darf nicht leer sein</translation>
    </message>
    <message>
        <source>Type the whole path, starting with “/”.</source>
        <translation>Geben Sie den vollständigen Pfad ein, beginnend mit „/“.</translation>
    </message>
    <message>
        <source>“%1” already exists in %2.</source>
        <translation>„%1“ ist in %2 bereits vorhanden.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Der Ordner %1 existiert nicht.</translation>
    </message>
</context>
<context>
    <name>SaveFailure</name>
    <message>
        <source>Cann&apos;t save compress pdf</source>
        <translation>Komprimiertes PDF kann nicht gespeichert werden</translation>
    </message>
</context>
<context>
    <name>SavedCopy</name>
    <message>
        <source>the compressed copy cannot be read (%1)</source>
        <translation>Die komprimierte Kopie kann nicht gelesen werden (%1)</translation>
    </message>
</context>
<context>
    <name>SettingInfo</name>
    <message>
        <source>The application&apos;s information file %1 is missing or unreadable.</source>
        <translation>Die Informationsdatei %1 der Anwendung fehlt oder ist nicht lesbar.</translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 has no text &quot;%2&quot;.</source>
        <translation>Die Informationsdatei %1 der Anwendung enthält keinen Text „%2“.</translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 gives &quot;%2&quot; the value &quot;%3&quot;, which is not a plain name.</source>
        <translation>In der Informationsdatei %1 der Anwendung hat „%2“ den Wert „%3“, der kein einfacher Name ist.</translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 changed while starting.</source>
        <translation>Die Informationsdatei %1 der Anwendung hat sich während des Starts geändert.</translation>
    </message>
    <message>
        <source>The settings resource %1 is missing.</source>
        <translation>Die Einstellungsressource %1 fehlt.</translation>
    </message>
    <message>
        <source>The settings resource %1 is unreadable.</source>
        <translation>Die Einstellungsressource %1 ist nicht lesbar.</translation>
    </message>
</context>
<context>
    <name>SizeLimitDialog</name>
    <message>
        <source>Fit a Size</source>
        <translation>Größe begrenzen</translation>
    </message>
    <message>
        <source>At most:</source>
        <translation>Höchstens:</translation>
    </message>
    <message>
        <source>Size limit</source>
        <translation>Größengrenze</translation>
    </message>
    <message>
        <source>The most the compressed copy may weigh, in megabytes.</source>
        <translation>Wie groß die komprimierte Kopie höchstens sein darf, in Megabyte.</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>The smallest faithful copy within the limit is kept; images lose resolution and quality only as far as it needs.</source>
        <translation>Die kleinste originalgetreue Kopie innerhalb der Grenze wird behalten; Bilder verlieren nur so viel Auflösung und Qualität wie nötig.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Type the limit in megabytes, such as %1.</source>
        <translation>Geben Sie die Grenze in Megabyte ein, etwa %1.</translation>
    </message>
    <message>
        <source>The limit must be more than 0 MB.</source>
        <translation>Die Grenze muss größer als 0 MB sein.</translation>
    </message>
    <message>
        <source>The limit can be at most %1.</source>
        <translation>Die Grenze darf höchstens %1 betragen.</translation>
    </message>
    <message>
        <source>The limit must be at least %1.</source>
        <translation>Die Grenze muss mindestens %1 betragen.</translation>
    </message>
    <message>
        <source>Fit a size:</source>
        <translation>Größe begrenzen:</translation>
    </message>
</context>
<context>
    <name>SizeSearch</name>
    <message>
        <source>images at %1 ppi, JPEG quality %2</source>
        <translation>Bilder mit %1 ppi, JPEG-Qualität %2</translation>
    </message>
</context>
<context>
    <name>SourceFile</name>
    <message>
        <source>The file name is not valid UTF-8; rename the file to compress it.</source>
        <translation>Der Dateiname ist kein gültiges UTF-8; benennen Sie die Datei um, um sie zu komprimieren.</translation>
    </message>
    <message>
        <source>The address holds an encoded slash (%2F), which no file name can hold.</source>
        <translation>Die Adresse enthält einen kodierten Schrägstrich (%2F), den kein Dateiname enthalten kann.</translation>
    </message>
    <message>
        <source>Not a local file.</source>
        <translation>Keine lokale Datei.</translation>
    </message>
    <message>
        <source>No such file.</source>
        <translation>Datei nicht vorhanden.</translation>
    </message>
    <message>
        <source>The name does not end in .pdf.</source>
        <translation>Der Name endet nicht auf .pdf.</translation>
    </message>
    <message>
        <source>Not a regular file.</source>
        <translation>Keine reguläre Datei.</translation>
    </message>
</context>
<context>
    <name>WriteFailure</name>
    <message>
        <source>There is not enough space to write the file.</source>
        <translation>Es ist nicht genug Speicherplatz vorhanden, um die Datei zu schreiben.</translation>
    </message>
    <message>
        <source>There is not enough space in the folder %1.</source>
        <translation>Im Ordner %1 ist nicht genug Speicherplatz vorhanden.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Die Datei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file could not be written: %1.</source>
        <translation>Die Datei konnte nicht geschrieben werden: %1.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written.</source>
        <translation>In den Ordner %1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written: %2.</source>
        <translation>In den Ordner %1 kann nicht geschrieben werden: %2.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>No data folder is known for this user (set HOME or XDG_DATA_HOME).</source>
        <translation>Für diesen Benutzer ist kein Datenordner bekannt (setzen Sie HOME oder XDG_DATA_HOME).</translation>
    </message>
    <message>
        <source>%1 cannot start: %2
</source>
        <translation>%1 kann nicht starten: %2
</translation>
    </message>
    <message>
        <source>The program cannot start.

%1</source>
        <translation>Das Programm kann nicht starten.

%1</translation>
    </message>
</context>
</TS>
