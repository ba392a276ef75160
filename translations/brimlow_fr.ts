<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>asking…</source>
        <translation>vérification…</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>introuvable</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>version inconnue</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Released under the MIT License.</source>
        <translation>Publié sous licence MIT.</translation>
    </message>
    <message>
        <source>Runs on:</source>
        <translation>Fonctionne avec&#xa0;:</translation>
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
        <translation>%1: non compressé&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1 saved</source>
        <translation>gain de %1</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1, without %2</source>
        <translation>%1, sans %2</translation>
    </message>
    <message>
        <source>%1: %2 -&gt; %3 (%4), saved as %5</source>
        <translation>%1: %2 -&gt; %3 (%4), enregistré sous %5</translation>
    </message>
    <message>
        <source>[%1/%2] Compressing %3</source>
        <translation>[%1/%2] Compression de %3</translation>
    </message>
</context>
<context>
    <name>BatchRun</name>
    <message>
        <source>--output-dir: %1 is not a folder.</source>
        <translation>--output-dir&#xa0;: %1 n’est pas un dossier.</translation>
    </message>
    <message>
        <source>No temporary folder: %1</source>
        <translation>Aucun dossier temporaire&#xa0;: %1</translation>
    </message>
    <message>
        <source>--password-file: no password was typed.</source>
        <translation>--password-file : aucun mot de passe n’a été saisi.</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>ByteCountFormatter</name>
    <message>
        <source>1 byte</source>
        <translation>1 octet</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 octets</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>ko</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>To</translation>
    </message>
    <message>
        <source>PB</source>
        <translation>Po</translation>
    </message>
    <message>
        <source>EB</source>
        <translation>Eo</translation>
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
        <translation>des parties du document n’ont pas pu être écrites</translation>
    </message>
    <message>
        <source>Ghostscript could not draw a page</source>
        <translation>Ghostscript n’a pas pu dessiner une page</translation>
    </message>
</context>
<context>
    <name>CommandLineOptions</name>
    <message>
        <source>[FILE…]</source>
        <translation>[FICHIER…]</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Afficher cette aide.</translation>
    </message>
    <message>
        <source>Compress the FILEs without a window.</source>
        <translation>Compresser les FICHIERS sans fenêtre.</translation>
    </message>
    <message>
        <source>The quality: %1 (default: automatic).</source>
        <translation>La qualité&#xa0;: %1 (par défaut&#xa0;: automatic).</translation>
    </message>
    <message>
        <source>QUALITY</source>
        <translation>QUALITÉ</translation>
    </message>
    <message>
        <source>Scale pages to PERCENT of their size (%1 to %2, default %3); without --quality, uses ebook.</source>
        <translation>Ramener les pages à POURCENT de leur taille (%1 à %2, par défaut %3)&#xa0;; sans --quality, utilise ebook.</translation>
    </message>
    <message>
        <source>PERCENT</source>
        <translation>POURCENT</translation>
    </message>
    <message>
        <source>Compress each FILE to at most SIZE (10MB, 800kB, 2.5M): image quality and resolution are lowered as far as that needs; no copy is kept when none fits.</source>
        <translation>Compresser chaque FICHIER à TAILLE au plus (10MB, 800kB, 2.5M)&#xa0;: la qualité et la résolution des images sont abaissées autant que nécessaire&#xa0;; aucune copie n’est gardée si aucune ne tient.</translation>
    </message>
    <message>
        <source>SIZE</source>
        <translation>TAILLE</translation>
    </message>
    <message>
        <source>Save the copies in DIR instead of next to each FILE.</source>
        <translation>Enregistrer les copies dans DOSSIER plutôt qu’à côté de chaque FICHIER.</translation>
    </message>
    <message>
        <source>DIR</source>
        <translation>DOSSIER</translation>
    </message>
    <message>
        <source>Compress up to N files at once (default: one per processor, fewer while large documents run). Results are printed in the order of the FILEs.</source>
        <translation>Compresser jusqu’à N fichiers à la fois (par défaut&#xa0;: un par processeur, moins pendant le traitement de gros documents). Les résultats sont affichés dans l’ordre des FICHIERS.</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>FICHIER</translation>
    </message>
    <message>
        <source>PDF documents: paths or file:// URIs.</source>
        <translation>Documents PDF&#xa0;: chemins ou URI file://.</translation>
    </message>
    <message>
        <source>Unknown quality &quot;%1&quot;: use one of %2.</source>
        <translation>Qualité «&#xa0;%1&#xa0;» inconnue&#xa0;: choisissez parmi %2.</translation>
    </message>
    <message>
        <source>--max-size takes a size with its unit, such as 10MB, 800kB or 2.5M, not &quot;%1&quot;.</source>
        <translation>--max-size attend une taille avec son unité, comme 10MB, 800kB ou 2.5M, et non «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>--max-size applies to automatic, not %1.</source>
        <translation>--max-size s’applique à automatic, pas à %1.</translation>
    </message>
    <message>
        <source>--max-size keeps each page&apos;s size: it does not mix with --scale.</source>
        <translation>--max-size conserve la taille de chaque page&#xa0;: il ne se combine pas avec --scale.</translation>
    </message>
    <message>
        <source>--scale applies to ebook, screen and printer, not automatic.</source>
        <translation>--scale s’applique à ebook, screen et printer, pas à automatic.</translation>
    </message>
    <message>
        <source>--scale takes a percentage from %1 to %2, not &quot;%3&quot;.</source>
        <translation>--scale attend un pourcentage de %1 à %2, et non «&#xa0;%3&#xa0;».</translation>
    </message>
    <message>
        <source>--%1 needs --compress.</source>
        <translation>--%1 nécessite --compress.</translation>
    </message>
    <message>
        <source>--compress opens no window: window options do not apply.</source>
        <translation>--compress n’ouvre aucune fenêtre&#xa0;: les options de fenêtre ne s’appliquent pas.</translation>
    </message>
    <message>
        <source>--compress needs at least one FILE.</source>
        <translation>--compress nécessite au moins un FICHIER.</translation>
    </message>
    <message>
        <source>--output-dir needs a folder.</source>
        <translation>--output-dir nécessite un dossier.</translation>
    </message>
    <message>
        <source>--jobs takes how many files to compress at once, a whole number from 1, not &quot;%1&quot;.</source>
        <translation>--jobs attend le nombre de fichiers à compresser à la fois, un entier à partir de 1, et non «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Usage: %1 [options] %2
</source>
        <translation>Utilisation&#xa0;: %1 [options] %2
</translation>
    </message>
    <message>
        <source>%1: %2
Try &quot;%1 --help&quot;.
</source>
        <translation>%1&#xa0;: %2
Essayez «&#xa0;%1 --help&#xa0;».
</translation>
    </message>
    <message>
        <source>Makes PDF documents smaller. Without --compress, opens the window with the FILEs.
With --compress, compresses each FILE without a window and saves the result as a
new file &quot;Brimlow-&lt;name&gt;&quot; (or &quot;Brimlow-&lt;n&gt;-&lt;name&gt;&quot; when that is taken): no file
is ever replaced. Exit status: 0 when every file was compressed, 1 when one was
not (or Ghostscript is missing), 2 for a wrong option or a password file that
cannot be read.</source>
        <translation>Réduit la taille des documents PDF. Sans --compress, ouvre la fenêtre avec les
FICHIERS. Avec --compress, compresse chaque FICHIER sans fenêtre et enregistre
le résultat dans un nouveau fichier « Brimlow-&lt;name&gt; » (ou « Brimlow-&lt;n&gt;-&lt;name&gt; »
si ce nom est pris) : aucun fichier n’est jamais remplacé. Code de sortie : 0 si
tout est compressé, 1 sinon (ou sans Ghostscript), 2 pour une option erronée ou
un fichier de mot de passe illisible.</translation>
    </message>
    <message>
        <source>Open the FILEs that need a password with the first line of PATH (- reads it from standard input). Without it, the password of each such FILE is asked on the terminal.</source>
        <translation>Ouvrir les FICHIERS qui demandent un mot de passe avec la première ligne de CHEMIN (- la lit sur l’entrée standard). Sans cette option, le mot de passe de chacun de ces FICHIERS est demandé dans le terminal.</translation>
    </message>
    <message>
        <source>PATH</source>
        <translation>CHEMIN</translation>
    </message>
    <message>
        <source>--password-file needs a file, or - for standard input.</source>
        <translation>--password-file demande un fichier, ou - pour l’entrée standard.</translation>
    </message>
</context>
<context>
    <name>CompressionController</name>
    <message>
        <source>Reading</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>Optimising</source>
        <translation>Optimisation</translation>
    </message>
    <message>
        <source>Rewriting with Ghostscript</source>
        <translation>Réécriture avec Ghostscript</translation>
    </message>
    <message>
        <source>Checking pages: %1 of %2</source>
        <translation>Vérification des pages&#xa0;: %1 sur %2</translation>
    </message>
    <message>
        <source>Checking pages</source>
        <translation>Vérification des pages</translation>
    </message>
    <message>
        <source>Fitting the size limit: step %1 of at most %2</source>
        <translation>Ajustement à la limite&#xa0;: étape %1 sur %2 au plus</translation>
    </message>
    <message>
        <source>The compression was stopped.</source>
        <translation>La compression a été arrêtée.</translation>
    </message>
    <message>
        <source>Fitting the size limit</source>
        <translation>Ajustement à la limite de taille</translation>
    </message>
    <message>
        <source>Waiting for the password</source>
        <translation>En attente du mot de passe</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Automatic quality</source>
        <translation>qualité automatique</translation>
    </message>
</context>
<context>
    <name>ConfigureDialog</name>
    <message>
        <source>Configure</source>
        <translation>Configurer</translation>
    </message>
    <message>
        <source>Image Quality:</source>
        <translation>Qualité d’image&#xa0;:</translation>
    </message>
</context>
<context>
    <name>DocumentParts</name>
    <message>
        <source>its form fields</source>
        <translation>ses champs de formulaire</translation>
    </message>
    <message>
        <source>its signature</source>
        <translation>sa signature</translation>
    </message>
    <message>
        <source>its attachments</source>
        <translation>ses pièces jointes</translation>
    </message>
    <message>
        <source>its scripts</source>
        <translation>ses scripts</translation>
    </message>
    <message>
        <source>its tags</source>
        <translation>ses balises</translation>
    </message>
    <message>
        <source>its language</source>
        <translation>sa langue</translation>
    </message>
    <message>
        <source>its tagged-document mark</source>
        <translation>sa marque de document balisé</translation>
    </message>
    <message>
        <source>its page labels</source>
        <translation>ses étiquettes de page</translation>
    </message>
    <message>
        <source>its layers</source>
        <translation>ses calques</translation>
    </message>
    <message>
        <source>its bookmarks</source>
        <translation>ses signets</translation>
    </message>
    <message>
        <source>its links</source>
        <translation>ses liens</translation>
    </message>
    <message>
        <source>its named destinations</source>
        <translation>ses destinations nommées</translation>
    </message>
    <message>
        <source>its restrictions</source>
        <translation>ses restrictions</translation>
    </message>
    <message>
        <source>its %1 conformance</source>
        <translation>sa conformité %1</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 et %2</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>The file is damaged and cannot be read.</source>
        <translation>Le fichier est endommagé et illisible.</translation>
    </message>
    <message>
        <source>The file is protected by a password.</source>
        <translation>Le fichier est protégé par un mot de passe.</translation>
    </message>
    <message>
        <source>The password is wrong.</source>
        <translation>Le mot de passe est incorrect.</translation>
    </message>
    <message>
        <source>The file is not a PDF document.</source>
        <translation>Le fichier n’est pas un document PDF.</translation>
    </message>
    <message>
        <source>Ghostscript failed on this file.</source>
        <translation>Ghostscript a échoué sur ce fichier.</translation>
    </message>
    <message>
        <source>Ghostscript did not finish this file in 1 minute.</source>
        <translation>Ghostscript n’a pas terminé ce fichier en 1&#xa0;minute.</translation>
    </message>
    <message>
        <source>Ghostscript did not finish this file in %1 minutes.</source>
        <translation>Ghostscript n’a pas terminé ce fichier en %1&#xa0;minutes.</translation>
    </message>
    <message>
        <source>No smaller copy was faithful: %1.</source>
        <translation>Aucune copie plus petite n’était fidèle&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Ghostscript&apos;s result was not faithful (garbled or blank pages, or lost bookmarks or links).</source>
        <translation>Le résultat de Ghostscript n’était pas fidèle (pages brouillées ou blanches, ou signets ou liens perdus).</translation>
    </message>
    <message>
        <source>A smaller copy would lose %1.</source>
        <translation>Une copie plus petite perdrait %1.</translation>
    </message>
    <message>
        <source>This document is signed; a smaller copy would lose its signature.</source>
        <translation>Ce document est signé&#xa0;; une copie plus petite perdrait sa signature.</translation>
    </message>
    <message>
        <source>Nothing could make this file smaller: it is already compact.</source>
        <translation>Rien n’a pu réduire ce fichier&#xa0;: il est déjà compact.</translation>
    </message>
    <message>
        <source>This filter makes the file larger; the Automatic filter can make it smaller.</source>
        <translation>Ce filtre agrandit le fichier&#xa0;; le filtre Automatique peut le réduire.</translation>
    </message>
    <message>
        <source>No faithful copy fits the size limit. The smallest faithful copy is %1.</source>
        <translation>Aucune copie fidèle ne tient dans la limite de taille. La plus petite copie fidèle fait %1.</translation>
    </message>
</context>
<context>
    <name>FaithfulnessCheck</name>
    <message>
        <source>the copy cannot be read</source>
        <translation>la copie est illisible</translation>
    </message>
    <message>
        <source>the copy has a different number of pages</source>
        <translation>la copie n’a pas le même nombre de pages</translation>
    </message>
    <message>
        <source>it would lose %1</source>
        <translation>elle perdrait %1</translation>
    </message>
    <message>
        <source>the text of page %1 differs (“%2” is missing)</source>
        <translation>le texte de la page %1 diffère («&#xa0;%2&#xa0;» manque)</translation>
    </message>
    <message>
        <source>page %1 looks different</source>
        <translation>la page %1 a un aspect différent</translation>
    </message>
    <message>
        <source>page %1 is too complex to check</source>
        <translation>la page %1 est trop complexe pour être vérifiée</translation>
    </message>
</context>
<context>
    <name>Ghostscript</name>
    <message>
        <source>Ghostscript is missing: install the ghostscript package.</source>
        <translation>Ghostscript est absent&#xa0;: installez le paquet ghostscript.</translation>
    </message>
    <message>
        <source>PDF documents are made smaller with Ghostscript&apos;s ps2pdfwr, which is not on this system. Install it with &quot;sudo apt install ghostscript&quot; (or your system&apos;s package manager), then start Brimlow PDF Compressor again.</source>
        <translation>Les documents PDF sont réduits avec ps2pdfwr de Ghostscript, qui est absent de ce système. Installez-le avec «&#xa0;sudo apt install ghostscript&#xa0;» (ou le gestionnaire de paquets de votre système), puis relancez Brimlow PDF Compressor.</translation>
    </message>
</context>
<context>
    <name>GhostscriptRunner</name>
    <message>
        <source>Ghostscript could not open its files</source>
        <translation>Ghostscript n’a pas pu ouvrir ses fichiers</translation>
    </message>
    <message>
        <source>Ghostscript could not open its output</source>
        <translation>Ghostscript n’a pas pu ouvrir son fichier de sortie</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <source>compressing</source>
        <translation>compression en cours</translation>
    </message>
    <message>
        <source>not compressed</source>
        <translation>non compressé</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>arrêté</translation>
    </message>
    <message>
        <source>%1 → %2 (−%3)</source>
        <translation>%1 → %2 (−%3)</translation>
    </message>
    <message>
        <source>fit %1</source>
        <translation>limite %1</translation>
    </message>
    <message>
        <source>Fit in %1 with %2</source>
        <translation>Limité à %1 avec %2</translation>
    </message>
    <message>
        <source>Without %1</source>
        <translation>Sans %1</translation>
    </message>
    <message>
        <source>%1, without %2</source>
        <translation>%1, sans %2</translation>
    </message>
    <message>
        <source>Pages scaled to %1 % (%2 × %3 mm)</source>
        <translation>Pages réduites à %1&#xa0;% (%2 × %3&#xa0;mm)</translation>
    </message>
    <message>
        <source>compressed to %1, %2 smaller</source>
        <translation>compressé à %1, %2 de moins</translation>
    </message>
    <message>
        <source>, with %1</source>
        <translation>, avec %1</translation>
    </message>
    <message>
        <source>, without %1</source>
        <translation>, sans %1</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
</context>
<context>
    <name>LosslessPass</name>
    <message>
        <source>other applications&apos; private data</source>
        <translation>les données privées d’autres applications</translation>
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
        <translation>Zone de dépôt</translation>
    </message>
    <message>
        <source>Drop PDF documents here to compress them; each is compressed in turn.</source>
        <translation>Déposez ici des documents PDF pour les compresser&#xa0;; ils sont compressés l’un après l’autre.</translation>
    </message>
    <message>
        <source>Drop your files here</source>
        <translation>Déposez vos fichiers ici</translation>
    </message>
    <message>
        <source>First page</source>
        <translation>Première page</translation>
    </message>
    <message>
        <source>The first page of the document on screen.</source>
        <translation>La première page du document affiché.</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
    <message>
        <source>Every document of this run, with its quality and its result.</source>
        <translation>Tous les documents de cette session, avec leur qualité et leur résultat.</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filtre&#xa0;:</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>How documents are compressed. Choosing a quality compresses the selected document again.</source>
        <translation>La manière dont les documents sont compressés. Choisir une qualité compresse à nouveau le document sélectionné.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>Balanced (ebook)</source>
        <translation>Équilibré (ebook)</translation>
    </message>
    <message>
        <source>Smallest (screen)</source>
        <translation>Plus petit (screen)</translation>
    </message>
    <message>
        <source>High quality (printer)</source>
        <translation>Haute qualité (printer)</translation>
    </message>
    <message>
        <source>Page size…</source>
        <translation>Taille des pages…</translation>
    </message>
    <message>
        <source>Fit a size…</source>
        <translation>Limiter la taille…</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Shows the selected document beside its compressed copy.</source>
        <translation>Affiche le document sélectionné à côté de sa copie compressée.</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Enregistrer sous</translation>
    </message>
    <message>
        <source>Saves the compressed copy in a folder you choose, never replacing a file.</source>
        <translation>Enregistre la copie compressée dans le dossier de votre choix, sans jamais remplacer de fichier.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Saves the compressed copy next to the original as Brimlow-name.pdf, never replacing a file.</source>
        <translation>Enregistre la copie compressée à côté de l’original sous le nom Brimlow-name.pdf, sans jamais remplacer de fichier.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Aid&amp;e</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>&amp;Ouvrir…</translation>
    </message>
    <message>
        <source>Save &amp;All</source>
        <translation>Tout &amp;enregistrer</translation>
    </message>
    <message>
        <source>S&amp;top Compression</source>
        <translation>&amp;Arrêter la compression</translation>
    </message>
    <message>
        <source>&amp;Configure…</source>
        <translation>&amp;Configurer…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Show History</source>
        <translation>&amp;Afficher l’historique</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>&amp;Hide History</source>
        <translation>&amp;Masquer l’historique</translation>
    </message>
    <message>
        <source>Ctrl+Shift+H</source>
        <translation>Ctrl+Shift+H</translation>
    </message>
    <message>
        <source>Brimlow PDF Compressor &amp;Help</source>
        <translation>&amp;Aide de Brimlow PDF Compressor</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>A&amp;ssistance</translation>
    </message>
    <message>
        <source>Send &amp;Feedback</source>
        <translation>Envoyer des &amp;commentaires</translation>
    </message>
    <message>
        <source>&amp;Product Page</source>
        <translation>Page du pro&amp;duit</translation>
    </message>
    <message>
        <source>Brimlow &amp;Home Page</source>
        <translation>Site &amp;web de Brimlow</translation>
    </message>
    <message>
        <source>Brimlow on Social &amp;Media</source>
        <translation>Brimlow sur les &amp;réseaux sociaux</translation>
    </message>
    <message>
        <source>&amp;About Brimlow PDF Compressor</source>
        <translation>À &amp;propos de Brimlow PDF Compressor</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Only PDF files can be compressed.</source>
        <translation>Seuls les fichiers PDF peuvent être compressés.</translation>
    </message>
    <message>
        <source>“%1” was not taken: %2</source>
        <translation>«&#xa0;%1&#xa0;» n’a pas été ajouté&#xa0;: %2</translation>
    </message>
    <message>
        <source>Could not reduce file size using this filter. Please try another filter.</source>
        <translation>Impossible de réduire la taille du fichier avec ce filtre. Veuillez essayer un autre filtre.</translation>
    </message>
    <message>
        <source>Could not reduce file size.</source>
        <translation>Impossible de réduire la taille du fichier.</translation>
    </message>
    <message>
        <source>%1 is compressed</source>
        <translation>%1 est compressé</translation>
    </message>
    <message>
        <source>%1 was not compressed</source>
        <translation>%1 n’a pas été compressé</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>PDF documents (%1)</source>
        <translation>Documents PDF (%1)</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>%1, pages at %2 %</source>
        <translation>%1, pages à %2&#xa0;%</translation>
    </message>
    <message>
        <source>Fit in %1…</source>
        <translation>Limiter à %1…</translation>
    </message>
    <message>
        <source>as “%1”</source>
        <translation>avec «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>“%1” will be compressed again %2 after this file.</source>
        <translation>«&#xa0;%1&#xa0;» sera de nouveau compressé %2 après ce fichier.</translation>
    </message>
    <message>
        <source>Compress</source>
        <translation>Compresser</translation>
    </message>
    <message>
        <source>to fit in %1</source>
        <translation>pour tenir dans %1</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Enregistrer sous…</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <translation>Afficher dans le dossier</translation>
    </message>
    <message>
        <source>Remove from Queue</source>
        <translation>Retirer de la file d’attente</translation>
    </message>
    <message>
        <source>No file manager could show %1.</source>
        <translation>Aucun gestionnaire de fichiers n’a pu afficher %1.</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Ouvrir…</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>The password that opens the document.</source>
        <translation>Le mot de passe qui ouvre le document.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>The password that opens “%1”.</source>
        <translation>Le mot de passe qui ouvre « %1 ».</translation>
    </message>
    <message>
        <source>“%1” is protected. Enter its password to compress it.</source>
        <translation>« %1 » est protégé. Saisissez son mot de passe pour le compresser.</translation>
    </message>
    <message>
        <source>Wrong password — try again.</source>
        <translation>Mot de passe incorrect — veuillez réessayer.</translation>
    </message>
    <message>
        <source>Password needed:</source>
        <translation>Mot de passe requis :</translation>
    </message>
</context>
<context>
    <name>PasswordFile</name>
    <message>
        <source>standard input</source>
        <translation>l’entrée standard</translation>
    </message>
    <message>
        <source>--password-file: cannot read %1: %2.</source>
        <translation>--password-file : impossible de lire %1 : %2.</translation>
    </message>
    <message>
        <source>--password-file: the first line of %1 is too long for a password.</source>
        <translation>--password-file : la première ligne de %1 est trop longue pour un mot de passe.</translation>
    </message>
    <message>
        <source>--password-file: the first line of %1 holds no password.</source>
        <translation>--password-file : la première ligne de %1 ne contient aucun mot de passe.</translation>
    </message>
</context>
<context>
    <name>PasswordPrompt</name>
    <message>
        <source>Password for %1: </source>
        <translation>Mot de passe pour %1 : </translation>
    </message>
    <message>
        <source>Password for the protected files: </source>
        <translation>Mot de passe des fichiers protégés : </translation>
    </message>
</context>
<context>
    <name>PreviewPanel</name>
    <message>
        <source>This page cannot be shown.</source>
        <translation>Cette page ne peut pas être affichée.</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>There is no document to show.</source>
        <translation>Il n’y a aucun document à afficher.</translation>
    </message>
    <message>
        <source>The item is not a file on this computer.</source>
        <translation>L’élément n’est pas un fichier de cet ordinateur.</translation>
    </message>
    <message>
        <source>The file no longer exists.</source>
        <translation>Le fichier n’existe plus.</translation>
    </message>
    <message>
        <source>The item is a folder, not a PDF document.</source>
        <translation>L’élément est un dossier, pas un document PDF.</translation>
    </message>
    <message>
        <source>The file is not a readable PDF.</source>
        <translation>Le fichier n’est pas un PDF lisible.</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Le fichier ne peut pas être lu.</translation>
    </message>
    <message>
        <source>The file is empty.</source>
        <translation>Le fichier est vide.</translation>
    </message>
    <message>
        <source>This document cannot be shown.</source>
        <translation>Ce document ne peut pas être affiché.</translation>
    </message>
    <message>
        <source>The document has no pages.</source>
        <translation>Le document n’a aucune page.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Afficher&#xa0;:</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>The original and its compressed copy side by side, or one of them.</source>
        <translation>L’original et sa copie compressée côte à côte, ou l’un des deux.</translation>
    </message>
    <message>
        <source>Both, side by side</source>
        <translation>Les deux, côte à côte</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Compressed copy</source>
        <translation>Copie compressée</translation>
    </message>
    <message>
        <source>Preview: %1</source>
        <translation>Aperçu&#xa0;: %1</translation>
    </message>
    <message>
        <source>Original: %1</source>
        <translation>Original&#xa0;: %1</translation>
    </message>
    <message>
        <source>Compressed copy: %1</source>
        <translation>Copie compressée&#xa0;: %1</translation>
    </message>
    <message>
        <source>No compressed copy</source>
        <translation>Aucune copie compressée</translation>
    </message>
</context>
<context>
    <name>ResultDrag</name>
    <message>
        <source>Drag the compressed copy to a folder</source>
        <translation>Faites glisser la copie compressée vers un dossier</translation>
    </message>
</context>
<context>
    <name>ResultPanel</name>
    <message>
        <source>Original Size : -- --</source>
        <translation>Taille d’origine&#xa0;: -- --</translation>
    </message>
    <message>
        <source>After Size : -- --</source>
        <translation>Taille finale&#xa0;: -- --</translation>
    </message>
    <message>
        <source>Compression progress</source>
        <translation>Progression de la compression</translation>
    </message>
    <message>
        <source>Please Wait...</source>
        <translation>Veuillez patienter...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stops compressing this file (Escape); the next file in the queue starts.</source>
        <translation>Arrête la compression de ce fichier (Échap)&#xa0;; le fichier suivant de la file d’attente démarre.</translation>
    </message>
    <message>
        <source>Opens the maker&apos;s products page.</source>
        <translation>Ouvre la page des produits de l’éditeur.</translation>
    </message>
    <message>
        <source>Original Size : %1</source>
        <translation>Taille d’origine&#xa0;: %1</translation>
    </message>
    <message>
        <source>After Size : %1</source>
        <translation>Taille finale&#xa0;: %1</translation>
    </message>
    <message>
        <source>More Tools</source>
        <translation>Plus d’outils</translation>
    </message>
    <message>
        <source>Size reduced by </source>
        <translation>Taille réduite de </translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Compressing %1</source>
        <translation>Compression de %1</translation>
    </message>
</context>
<context>
    <name>RunFolder</name>
    <message>
        <source>every folder made was removed at once</source>
        <translation>chaque dossier créé a été aussitôt supprimé</translation>
    </message>
</context>
<context>
    <name>SaveActions</name>
    <message>
        <source>Saved 1 copy in %1.</source>
        <translation>1&#xa0;copie enregistrée dans %1.</translation>
    </message>
    <message>
        <source>Saved %1 copies in %2.</source>
        <translation>%1&#xa0;copies enregistrées dans %2.</translation>
    </message>
    <message>
        <source>Saved %1 copies next to their sources, in %2 folders.</source>
        <translation>%1&#xa0;copies enregistrées à côté de leurs originaux, dans %2&#xa0;dossiers.</translation>
    </message>
    <message>
        <source>Saved as %1.</source>
        <translation>Enregistré sous %1.</translation>
    </message>
    <message>
        <source>Saved as %1. No file manager could show it.</source>
        <translation>Enregistré sous %1. Aucun gestionnaire de fichiers n’a pu l’afficher.</translation>
    </message>
    <message>
        <source>Choose a Folder</source>
        <translation>Choisir un dossier</translation>
    </message>
    <message>
        <source>There is no compressed copy to save.</source>
        <translation>Il n’y a aucune copie compressée à enregistrer.</translation>
    </message>
</context>
<context>
    <name>SaveAsDialog</name>
    <message>
        <source>Save As</source>
        <translation>Enregistrer sous</translation>
    </message>
    <message>
        <source>Save as path:</source>
        <translation>Chemin d’enregistrement&#xa0;:</translation>
    </message>
    <message>
        <source>Unkown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Save path cann&apos;t empty</source>
        <translation>Le chemin d’enregistrement ne peut pas être vide</translation>
    </message>
    <message>
        <source>Type the whole path, starting with “/”.</source>
        <translation>Saisissez le chemin complet, commençant par «&#xa0;/&#xa0;».</translation>
    </message>
    <message>
        <source>“%1” already exists in %2.</source>
        <translation>«&#xa0;%1&#xa0;» existe déjà dans %2.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Le dossier %1 n’existe pas.</translation>
    </message>
</context>
<context>
    <name>SaveFailure</name>
    <message>
        <source>Cann&apos;t save compress pdf</source>
        <translation>Impossible d’enregistrer le PDF compressé</translation>
    </message>
</context>
<context>
    <name>SavedCopy</name>
    <message>
        <source>the compressed copy cannot be read (%1)</source>
        <translation>la copie compressée est illisible (%1)</translation>
    </message>
</context>
<context>
    <name>SettingInfo</name>
    <message>
        <source>The application&apos;s information file %1 is missing or unreadable.</source>
        <translation>Le fichier d’informations de l’application %1 est absent ou illisible.</translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 has no text &quot;%2&quot;.</source>
        <translation>Le fichier d’informations de l’application %1 ne contient pas de texte «&#xa0;%2&#xa0;».</translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 gives &quot;%2&quot; the value &quot;%3&quot;, which is not a plain name.</source>
        <translation>Le fichier d’informations de l’application %1 donne à «&#xa0;%2&#xa0;» la valeur «&#xa0;%3&#xa0;», qui n’est pas un simple nom.</translation>
    </message>
    <message>
        <source>The application&apos;s information file %1 changed while starting.</source>
        <translation>Le fichier d’informations de l’application %1 a changé pendant le démarrage.</translation>
    </message>
    <message>
        <source>The settings resource %1 is missing.</source>
        <translation>La ressource de paramètres %1 est absente.</translation>
    </message>
    <message>
        <source>The settings resource %1 is unreadable.</source>
        <translation>La ressource de paramètres %1 est illisible.</translation>
    </message>
</context>
<context>
    <name>SizeLimitDialog</name>
    <message>
        <source>Fit a Size</source>
        <translation>Limiter la taille</translation>
    </message>
    <message>
        <source>At most:</source>
        <translation>Au maximum&#xa0;:</translation>
    </message>
    <message>
        <source>Size limit</source>
        <translation>Limite de taille</translation>
    </message>
    <message>
        <source>The most the compressed copy may weigh, in megabytes.</source>
        <translation>Le poids maximal de la copie compressée, en mégaoctets.</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>The smallest faithful copy within the limit is kept; images lose resolution and quality only as far as it needs.</source>
        <translation>La plus petite copie fidèle qui tient dans la limite est conservée&#xa0;; les images ne perdent en résolution et en qualité que le nécessaire.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Type the limit in megabytes, such as %1.</source>
        <translation>Saisissez la limite en mégaoctets, par exemple %1.</translation>
    </message>
    <message>
        <source>The limit must be more than 0 MB.</source>
        <translation>La limite doit être supérieure à 0&#xa0;Mo.</translation>
    </message>
    <message>
        <source>The limit can be at most %1.</source>
        <translation>La limite ne peut pas dépasser %1.</translation>
    </message>
    <message>
        <source>The limit must be at least %1.</source>
        <translation>La limite doit être d’au moins %1.</translation>
    </message>
    <message>
        <source>Fit a size:</source>
        <translation>Limiter la taille&#xa0;:</translation>
    </message>
</context>
<context>
    <name>SizeSearch</name>
    <message>
        <source>images at %1 ppi, JPEG quality %2</source>
        <translation>images à %1&#xa0;ppp, qualité JPEG %2</translation>
    </message>
</context>
<context>
    <name>SourceFile</name>
    <message>
        <source>The file name is not valid UTF-8; rename the file to compress it.</source>
        <translation>Le nom du fichier n’est pas en UTF-8 valide&#xa0;; renommez le fichier pour le compresser.</translation>
    </message>
    <message>
        <source>The address holds an encoded slash (%2F), which no file name can hold.</source>
        <translation>L’adresse contient une barre oblique encodée (%2F), qu’aucun nom de fichier ne peut contenir.</translation>
    </message>
    <message>
        <source>Not a local file.</source>
        <translation>Ce n’est pas un fichier local.</translation>
    </message>
    <message>
        <source>No such file.</source>
        <translation>Fichier introuvable.</translation>
    </message>
    <message>
        <source>The name does not end in .pdf.</source>
        <translation>Le nom ne se termine pas par .pdf.</translation>
    </message>
    <message>
        <source>Not a regular file.</source>
        <translation>Ce n’est pas un fichier ordinaire.</translation>
    </message>
</context>
<context>
    <name>WriteFailure</name>
    <message>
        <source>There is not enough space to write the file.</source>
        <translation>Il n’y a pas assez d’espace pour écrire le fichier.</translation>
    </message>
    <message>
        <source>There is not enough space in the folder %1.</source>
        <translation>Il n’y a pas assez d’espace dans le dossier %1.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Le fichier n’a pas pu être écrit.</translation>
    </message>
    <message>
        <source>The file could not be written: %1.</source>
        <translation>Le fichier n’a pas pu être écrit&#xa0;: %1.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written.</source>
        <translation>Impossible d’écrire dans le dossier %1.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written: %2.</source>
        <translation>Impossible d’écrire dans le dossier %1&#xa0;: %2.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>No data folder is known for this user (set HOME or XDG_DATA_HOME).</source>
        <translation>Aucun dossier de données n’est connu pour cet utilisateur (définissez HOME ou XDG_DATA_HOME).</translation>
    </message>
    <message>
        <source>%1 cannot start: %2
</source>
        <translation>%1 ne peut pas démarrer&#xa0;: %2
</translation>
    </message>
    <message>
        <source>The program cannot start.

%1</source>
        <translation>Le programme ne peut pas démarrer.

%1</translation>
    </message>
</context>
</TS>
