/*
 * Builds the plain text pages that the fault writers start from, and writes and reads whole PDF
 * files. addTextPages wraps fixed paragraphs into lines, turns them into content streams and hangs
 * each on a new page that shares one font object. The returned page handles refer to the objects
 * in the document, so a caller can still change them until writePdf is called. Nothing here
 * depends on time or chance, which the repeatable output of writePdf relies on.
 */
#include "faultcorpus/basedocument.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>

namespace FaultCorpus {

namespace {

// Prose rather than filler, so that text extraction and page comparisons have words to find.
const char *const paragraphs[] = {
    "The harbour town keeps its records in a long room above the fish market. Every ledger on "
    "the shelves begins with the same line: the date, the wind, and the number of boats that left "
    "before dawn. Clerks copied the figures by hand until the council bought its first machine.",
    "Bread rises best in a warm kitchen, but the baker on the corner swears by a cool cellar and a "
    "slow night. Her loaves take eighteen hours from flour to shelf. She says the waiting is the "
    "recipe, and that the salt, the water and the oven only follow what the dough has decided.",
    "A river that floods every spring leaves a gift of silt behind it. Farmers along the lower "
    "valley plant late, after the water has gone, and their fields give two harvests in a good "
    "year. The old maps mark the high-water line with a row of small crosses along each bank.",
    "The railway reached the village in the autumn of a dry year. For a month the station had no "
    "name board, and travellers asked the guard where they were. He told each of them the name of "
    "the hill behind the platform, and in time the station took that name for its own.",
    "Lighthouse keepers wrote short entries: lamp lit, lamp out, weather, ships sighted. Read one "
    "after another, the entries tell of storms that lasted a week and of calm evenings when the "
    "keeper noted nothing but the colour of the sky and the first star over the headland.",
    "A good map leaves things out. The surveyor chooses which roads to draw, which streams to "
    "name and which hills to shade, and a reader trusts that what is missing did not matter. "
    "Every map is an argument about what a traveller needs to know before setting out.",
    "The library lends seeds as well as books. Borrowers plant them, let a few plants go to seed, "
    "and bring back a packet in the autumn. Over the years the beans on its shelves have grown "
    "used to the valley's short summers, and they now ripen two weeks earlier than they once did.",
    "Clock towers were built to be seen from the fields. Their faces are large, their hands are "
    "plain, and their bells carry across the valley on a still morning. Nobody in the town checks "
    "the tower any more, yet the council still pays a man to wind it every Sunday.",
};

// Sizes are in points. The width between the margins is 595 - 2 * 56 = 483, about 5.5 points for
// each of the 88 characters of a line at size 11; a larger font needs a smaller lineChars.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double margin = 56;
constexpr double fontSize = 11;
constexpr double leading = 14;
constexpr std::size_t lineChars = 88;
constexpr int linesPerPage = 50;

// Fills lines greedily and reduces any run of white space to one space. Empty text gives no lines.
std::vector<std::string> wrapped(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        // The 1 is the joining space. The test for an empty line keeps a word longer than
        // lineChars whole on a line of its own instead of pushing an empty line before it.
        if (!line.empty() && line.size() + 1 + word.size() > lineChars) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Makes a PDF literal string. Parentheses and backslashes are escaped because a bare one could end
// the string early or change the next character: a(b) becomes (a\(b\)).
std::string literal(const std::string &text)
{
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// The title, then paragraphs from the `first`-th on, as many as fill the page; pages differ.
std::string pageContent(const std::string &title, std::size_t first, int number)
{
    std::ostringstream content;
    // The title sits at y = 842 - 56 = 786 and the body starts two leadings lower, at 758. TL sets
    // the line step that the ' and T* operators use below.
    content << "BT /Body 16 Tf " << margin << " " << pageHeight - margin << " Td " << literal(title)
            << " Tj ET\nBT /Body " << fontSize << " Tf " << leading << " TL " << margin << " "
            << pageHeight - margin - 2 * leading << " Td\n";
    int used = 0;
    constexpr std::size_t count = std::size(paragraphs);
    // Another paragraph starts only while `used` is at most 47, so at least two line slots remain
    // for it. The index wraps round the list, so a page can show a paragraph again.
    for (std::size_t i = first; used + 2 < linesPerPage; ++i) {
        for (const std::string &line : wrapped(paragraphs[i % count])) {
            // Slot 50 is never drawn. The lowest line is number 49, at 758 - 49 * 14 = 72, above
            // the bottom margin of 56. The break leaves only this paragraph; the outer test then
            // ends the page.
            if (++used >= linesPerPage)
                break;
            // The ' operator moves down one line before it shows the text, so the first line lands
            // at 744 rather than 758.
            content << literal(line) << " '\n";
        }
        // Leaves a blank line between paragraphs, which takes up a slot of its own.
        content << "T*\n";
        ++used;
    }
    content << "ET\nBT /Body 9 Tf " << pageWidth / 2 - 10 << " " << margin / 2 << " Td "
            << literal("Page " + std::to_string(number)) << " Tj ET\n";
    return content.str();
}

} // namespace

std::vector<QPDFObjectHandle> addTextPages(QPDF &pdf, const std::string &title, int pages)
{
    // An indirect object, so that the pages refer to one font instead of each holding a copy.
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper helper(pdf);
    std::vector<QPDFObjectHandle> added;
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(int(pageWidth)) + " "
            + std::to_string(int(pageHeight)) + "] /Resources << /Font << >> >> >>"));
        // getKey returns a handle to the dictionary inside the page, so the change reaches the
        // page itself. Each page is parsed anew and has its own /Font dictionary, so a font added
        // to one page does not appear on the others.
        page.getKey("/Resources").getKey("/Font").replaceKey("/Body", font);
        // Starting three paragraphs further on each page gives 0, 3, 6, 1, 4, 7, 2, 5 over the
        // eight paragraphs, so the first paragraph repeats only from the ninth page on.
        page.replaceKey("/Contents",
                        QPDFObjectHandle::newStream(&pdf, pageContent(title, std::size_t(i) * 3, i + 1)));
        // false appends the page at the end, which keeps the document in the order of the returned
        // list.
        helper.addPage(page, false);
        added.push_back(page);
    }
    return added;
}

void writePdf(QPDF &pdf, const std::string &path, const std::string &version, int extensionLevel)
{
    QPDFWriter writer(pdf, path.c_str());
    writer.setDeterministicID(true);
    // writeEncryptedAttachment appends a classic cross-reference section to such a file and points
    // back to the table written here.
    writer.setObjectStreamMode(qpdf_o_disable);
    // Forced, so that the header carries exactly this version instead of one the writer picks. A
    // non-zero extension level is recorded as well.
    writer.forcePDFVersion(version, extensionLevel);
    writer.write();
}

std::string readFile(const std::string &path)
{
    // Binary mode keeps every byte, so that positions in the string are offsets in the file.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace FaultCorpus
