<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>asking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Released under the MIT License.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Runs on:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message>
        <source>%1: not compressed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, without %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 -&gt; %3 (%4), saved as %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[%1/%2] Compressing %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>--output-dir: %1 is not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No temporary folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ButtonTitles</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ByteCountFormatter</name>
    <message>
        <source>1 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CandidateJudging</name>
    <message>
        <source>parts of the document could not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript could not draw a page</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLineOptions</name>
    <message>
        <source>[FILE…]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Makes PDF documents smaller. Without --compress, opens the window with the FILEs.
With --compress, compresses each FILE without a window and saves the result as a
new file &quot;Brimlow-&lt;name&gt;&quot; (or &quot;Brimlow-&lt;n&gt;-&lt;name&gt;&quot; when that is taken): no file
is ever replaced. Exit status: 0 when every file was compressed, 1 when one was
not (or Ghostscript is missing), 2 for a wrong option.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compress the FILEs without a window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The quality: %1 (default: automatic).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QUALITY</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scale pages to PERCENT of their size (%1 to %2, default %3); without --quality, uses ebook.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PERCENT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compress each FILE to at most SIZE (10MB, 800kB, 2.5M): image quality and resolution are lowered as far as that needs; no copy is kept when none fits.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save the copies in DIR instead of next to each FILE.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DIR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compress up to N files at once (default: one per processor, fewer while large documents run). Results are printed in the order of the FILEs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF documents: paths or file:// URIs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown quality &quot;%1&quot;: use one of %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-size takes a size with its unit, such as 10MB, 800kB or 2.5M, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-size applies to automatic, not %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--max-size keeps each page&apos;s size: it does not mix with --scale.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--scale applies to ebook, screen and printer, not automatic.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--scale takes a percentage from %1 to %2, not &quot;%3&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 needs --compress.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--compress opens no window: window options do not apply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--compress needs at least one FILE.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--output-dir needs a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--jobs takes how many files to compress at once, a whole number from 1, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: %1 [options] %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2
Try &quot;%1 --help&quot;.
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CompressionController</name>
    <message>
        <source>Reading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Optimising</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rewriting with Ghostscript</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking pages: %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fitting the size limit: step %1 of at most %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The compression was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fitting the size limit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Automatic quality</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfigureDialog</name>
    <message>
        <source>Configure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Quality:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocumentParts</name>
    <message>
        <source>its form fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its signature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its attachments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its scripts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its tags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its tagged-document mark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its page labels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its layers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its links</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its named destinations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its restrictions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its %1 conformance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>The file is damaged and cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is protected by a password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a PDF document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript failed on this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript did not finish this file in 1 minute.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript did not finish this file in %1 minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No smaller copy was faithful: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript&apos;s result was not faithful (garbled or blank pages, or lost bookmarks or links).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A smaller copy would lose %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This document is signed; a smaller copy would lose its signature.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing could make this file smaller: it is already compact.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This filter makes the file larger; the Automatic filter can make it smaller.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No faithful copy fits the size limit. The smallest faithful copy is %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FaithfulnessCheck</name>
    <message>
        <source>the copy cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the copy has a different number of pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it would lose %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the text of page %1 differs (“%2” is missing)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>page %1 looks different</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>page %1 is too complex to check</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Ghostscript</name>
    <message>
        <source>Ghostscript is missing: install the ghostscript package.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF documents are made smaller with Ghostscript&apos;s ps2pdfwr, which is not on this system. Install it with &quot;sudo apt install ghostscript&quot; (or your system&apos;s package manager), then start Brimlow PDF Compressor again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GhostscriptRunner</name>
    <message>
        <source>Ghostscript could not open its files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ghostscript could not open its output</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <source>waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compressing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not compressed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 → %2 (−%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit in %1 with %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Without %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, without %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pages scaled to %1 % (%2 × %3 mm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compressed to %1, %2 smaller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, with %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, without %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LosslessPass</name>
    <message>
        <source>other applications&apos; private data</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Brimlow PDF Compressor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop PDF documents here to compress them; each is compressed in turn.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop your files here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The first page of the document on screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every document of this run, with its quality and its result.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How documents are compressed. Choosing a quality compresses the selected document again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Balanced (ebook)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smallest (screen)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High quality (printer)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page size…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit a size…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the selected document beside its compressed copy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saves the compressed copy in a folder you choose, never replacing a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saves the compressed copy next to the original as Brimlow-name.pdf, never replacing a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;top Compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Configure…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Hide History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Shift+H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brimlow PDF Compressor &amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send &amp;Feedback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Product Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brimlow &amp;Home Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brimlow on Social &amp;Media</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Brimlow PDF Compressor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only PDF files can be compressed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” was not taken: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not reduce file size using this filter. Please try another filter.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not reduce file size.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is compressed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not compressed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF documents (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, pages at %2 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit in %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>as “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” will be compressed again %2 after this file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to fit in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from Queue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file manager could show %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreviewPanel</name>
    <message>
        <source>This page cannot be shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no document to show.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item is not a file on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file no longer exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item is a folder, not a PDF document.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a readable PDF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This document cannot be shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document has no pages.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The original and its compressed copy side by side, or one of them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both, side by side</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compressed copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compressed copy: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No compressed copy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResultDrag</name>
    <message>
        <source>Drag the compressed copy to a folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ResultPanel</name>
    <message>
        <source>Original Size : -- --</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After Size : -- --</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compression progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please Wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stops compressing this file (Escape); the next file in the queue starts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the maker&apos;s products page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original Size : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After Size : %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size reduced by </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compressing %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RunFolder</name>
    <message>
        <source>every folder made was removed at once</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SaveActions</name>
    <message>
        <source>Saved 1 copy in %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1 copies in %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1 copies next to their sources, in %2 folders.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved as %1. No file manager could show it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no compressed copy to save.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SaveAsDialog</name>
    <message>
        <source>Save As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unkown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save path cann&apos;t empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the whole path, starting with “/”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1” already exists in %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SaveFailure</name>
    <message>
        <source>Cann&apos;t save compress pdf</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SavedCopy</name>
    <message>
        <source>the compressed copy cannot be read (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingInfo</name>
    <message>
        <source>The application&apos;s information file %1 is missing or unreadable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 has no text &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 gives &quot;%2&quot; the value &quot;%3&quot;, which is not a plain name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 changed while starting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings resource %1 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings resource %1 is unreadable.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SizeLimitDialog</name>
    <message>
        <source>Fit a Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At most:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The most the compressed copy may weigh, in megabytes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The smallest faithful copy within the limit is kept; images lose resolution and quality only as far as it needs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type the limit in megabytes, such as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The limit must be more than 0 MB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The limit can be at most %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The limit must be at least %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit a size:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SizeSearch</name>
    <message>
        <source>images at %1 ppi, JPEG quality %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SourceFile</name>
    <message>
        <source>The file name is not valid UTF-8; rename the file to compress it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The address holds an encoded slash (%2F), which no file name can hold.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a local file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No such file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name does not end in .pdf.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WriteFailure</name>
    <message>
        <source>There is not enough space to write the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is not enough space in the folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be written: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 cannot be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 cannot be written: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>No data folder is known for this user (set HOME or XDG_DATA_HOME).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot start: %2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program cannot start.

%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
