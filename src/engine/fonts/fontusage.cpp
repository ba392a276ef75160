/*
 * Walks everything the document's pages draw and gathers, for each font, the character codes shown
 * in it. `collect` makes one Reader for the whole document. The Reader parses each content stream
 * with a ContentCallbacks, which follows the current font and hands shown strings back to
 * `Reader::record`. Forms, soft masks, Type 3 glyph procedures and tiling patterns lead back into
 * `Reader::read`, so the walk is recursive and is bounded by a visited set and a depth limit. All
 * of it writes into one shared Usage, where whatever cannot be read clears `complete`, since the
 * codes gathered may then be too few. Fonts that form fields may be redrawn with are marked last,
 * as needing all their glyphs.
 */
#include "engine/fonts/fontusage.h"

#include "engine/job/stoprequest.h"
#include "engine/pdf/pagecontents.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QByteArray>
#include <QList>

#include <tuple>

namespace FontUsage {
namespace {

// Forms inside forms past this depth are taken as a loop the visited set did not catch.
constexpr int kMaxDepth = 32;

QPDFObjGen idOf(QPDFObjectHandle object)
{
    return object.isIndirect() ? object.getObjGen() : QPDFObjGen();
}

// Looks a name up in one category of a resource dictionary, such as /Font or /XObject. A missing
// category or name gives a null object instead of an error, so callers only test the type of what
// comes back.
QPDFObjectHandle entry(QPDFObjectHandle resources, const char *category, const std::string &name)
{
    if (!resources.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle group = resources.getKey(category);
    return group.isDictionary() ? group.getKey(name) : QPDFObjectHandle::newNull();
}

// The resources a form, pattern or glyph procedure draws with: its own, else those it is drawn in.
QPDFObjectHandle resourcesOf(QPDFObjectHandle dictionary, QPDFObjectHandle inherited)
{
    QPDFObjectHandle own = dictionary.isDictionary() ? dictionary.getKey("/Resources") : QPDFObjectHandle::newNull();
    return own.isDictionary() ? own : inherited;
}

// Declared ahead because the two classes call each other: the callbacks report fonts and forms to
// the reader, and the reader creates a new callbacks object for each stream it parses.
class Reader;

// One content stream's operators, with the font the graphics state holds at each.
class ContentCallbacks : public QPDFObjectHandle::ParserCallbacks
{
public:
    ContentCallbacks(Reader &reader, QPDFObjectHandle resources, QPDFObjectHandle font, int depth)
        : m_reader(reader), m_resources(resources), m_font(font), m_depth(depth)
    {
    }
    void handleObject(QPDFObjectHandle object) override;
    void handleEOF() override {}

private:
    void handleOperator(const std::string &op);
    void setFont(QPDFObjectHandle font);
    void show(QPDFObjectHandle string);

    Reader &m_reader;
    QPDFObjectHandle m_resources;
    QPDFObjectHandle m_font;
    int m_depth;
    // Operands seen since the last operator; content streams write them before the operator that
    // uses them.
    std::vector<QPDFObjectHandle> m_operands;
    // Fonts saved by q and not yet restored by Q. The stack belongs to one stream, so an
    // unbalanced Q inside a form cannot pop a font its caller saved.
    std::vector<QPDFObjectHandle> m_savedFonts;
};

class Reader
{
public:
    Reader(QPDF &pdf, const std::atomic<bool> *stopRequested, Usage &usage)
        : m_pdf(pdf), m_stopRequested(stopRequested), m_usage(usage)
    {
    }

    // Reads `contents` (a stream or an array of them) drawn with `resources`, starting with `font`.
    void read(QPDFObjectHandle contents, QPDFObjectHandle resources, QPDFObjectHandle font, int depth);
    void readForm(QPDFObjectHandle form, QPDFObjectHandle resources, QPDFObjectHandle font, int depth);
    void readType3(QPDFObjectHandle font, QPDFObjectHandle resources, int depth);
    void record(QPDFObjectHandle font, const std::string &shown);
    // Throws instead of returning a flag, so a stop can leave nested forms and libqpdf's parser at
    // once; `collect` has the handler that sets `stopped`.
    void checkStop() const
    {
        if (stopRaised(m_stopRequested))
            throw PageContents::Stopped();
    }

private:
    void readPatterns(QPDFObjectHandle resources, int depth);
    bool decodable(QPDFObjectHandle contents);

    QPDF &m_pdf;
    const std::atomic<bool> *m_stopRequested;
    Usage &m_usage;
    // Content stream, resources and starting font of each indirect stream read so far. The font is
    // part of the key because a form may show text without a Tf of its own, in whatever font was
    // current where it was drawn.
    std::set<std::tuple<QPDFObjGen, QPDFObjGen, QPDFObjGen>> m_visited;
};

void ContentCallbacks::handleObject(QPDFObjectHandle object)
{
    // Checked at every token, so a stop is noticed in the middle of a long stream too.
    m_reader.checkStop();
    if (!object.isOperator()) {
        m_operands.push_back(object);
        return;
    }
    handleOperator(object.getOperatorValue());
    // Cleared after operators that are not handled as well, or their operands would be counted
    // with those of the next one.
    m_operands.clear();
}

// Operands are counted back from the end, so stray ones in front do no harm: for "/F1 12 Tf" the
// count is 2 and the name is at index 0.
void ContentCallbacks::handleOperator(const std::string &op)
{
    const size_t count = m_operands.size();
    if (op == "q") {
        // The font is the only part of the graphics state followed here, so it is all that q has
        // to save.
        m_savedFonts.push_back(m_font);
    } else if (op == "Q") {
        if (!m_savedFonts.empty()) {
            m_font = m_savedFonts.back();
            m_savedFonts.pop_back();
        }
    } else if (op == "Tf" && count >= 2 && m_operands[count - 2].isName()) {
        setFont(entry(m_resources, "/Font", m_operands[count - 2].getName()));
    } else if (op == "gs" && count >= 1 && m_operands[count - 1].isName()) {
        QPDFObjectHandle state = entry(m_resources, "/ExtGState", m_operands[count - 1].getName());
        if (!state.isDictionary())
            return;
        // In a graphics state dictionary /Font is an array of the font and its size; only the
        // first item matters here.
        QPDFObjectHandle font = state.getKey("/Font");
        if (font.isArray() && font.getArrayNItems() >= 1)
            setFont(font.getArrayItem(0));
        // The mask's group /G is a form that can show text itself. It is read after the /Font
        // entry above has taken effect, so it starts with that font.
        QPDFObjectHandle mask = state.getKey("/SMask");
        if (mask.isDictionary())
            m_reader.readForm(mask.getKey("/G"), m_resources, m_font, m_depth + 1);
    } else if ((op == "Tj" || op == "'") && count >= 1) {
        show(m_operands[count - 1]);
    } else if (op == "\"" && count >= 3) {
        // This operator takes word spacing, character spacing and then the string, so the string
        // is the last of three operands.
        show(m_operands[count - 1]);
    } else if (op == "TJ" && count >= 1 && m_operands[count - 1].isArray()) {
        // The array mixes strings with position adjustments; `show` passes over the numbers.
        for (QPDFObjectHandle &item : m_operands[count - 1].getArrayAsVector())
            show(item);
    } else if (op == "Do" && count >= 1 && m_operands[count - 1].isName()) {
        QPDFObjectHandle form = entry(m_resources, "/XObject", m_operands[count - 1].getName());
        // Images are reached through Do as well; `readForm` ignores whatever is not a form.
        m_reader.readForm(form, m_resources, m_font, m_depth + 1);
    }
}

// A font that did not resolve becomes null, and strings shown after it are not recorded. The
// glyphs of a Type 3 font are content streams that may show text in other fonts, so they are read
// as soon as the font is selected.
void ContentCallbacks::setFont(QPDFObjectHandle font)
{
    m_font = font.isDictionary() ? font : QPDFObjectHandle::newNull();
    if (m_font.isDictionary() && m_font.getKey("/Subtype").isNameAndEquals("/Type3"))
        m_reader.readType3(m_font, m_resources, m_depth + 1);
}

void ContentCallbacks::show(QPDFObjectHandle string)
{
    if (string.isString() && m_font.isDictionary())
        m_reader.record(m_font, string.getStringValue());
}

// Decodes the streams once under a size cap and discards the result, so that oversized or damaged
// contents are turned away before the parser is given them.
bool Reader::decodable(QPDFObjectHandle contents)
{
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream())
        streams.push_back(contents);
    else if (contents.isArray())
        for (QPDFObjectHandle &item : contents.getArrayAsVector())
            if (item.isStream())
                streams.push_back(item);
    const PageContents::Decoded decoded =
        PageContents::decode(streams, PageContents::kCap, qpdf_dl_generalized, nullptr, m_stopRequested);
    return !decoded.overCap && !decoded.unreadable;
}

// Reads one content stream, or an array of them as one. The visited key is inserted before
// anything is parsed, so a form that draws itself ends at the second entry. A failure clears
// `complete` but keeps the codes found so far, and the walk goes on with the rest of the document.
void Reader::read(QPDFObjectHandle contents, QPDFObjectHandle resources, QPDFObjectHandle font, int depth)
{
    checkStop();
    if (depth > kMaxDepth) {
        m_usage.complete = false;
        return;
    }
    // The same stream drawn with the same resources and font shows the same codes again.
    if (contents.isIndirect() && !m_visited.insert({contents.getObjGen(), idOf(resources), idOf(font)}).second)
        return;
    // Every pattern in the resources is read, used or not, because the callbacks do not handle the
    // operators that select one.
    readPatterns(resources, depth);
    // libqpdf reports many syntax problems as warnings without throwing, so the count is compared
    // again after parsing.
    const size_t warnings = m_pdf.numWarnings();
    try {
        if (!decodable(contents)) {
            m_usage.complete = false;
            return;
        }
        ContentCallbacks callbacks(*this, resources, font, depth);
        QPDFObjectHandle::parseContentStream(contents, &callbacks);
    } catch (const std::exception &) {
        m_usage.complete = false;
    }
    // A token libqpdf could not read may have been an operator a viewer reads otherwise.
    if (m_pdf.numWarnings() != warnings)
        m_usage.complete = false;
}

// The form starts with the caller's font, as it inherits the graphics state in force at the point
// where it is drawn.
void Reader::readForm(QPDFObjectHandle form, QPDFObjectHandle resources, QPDFObjectHandle font, int depth)
{
    if (form.isStream() && form.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
        read(form, resourcesOf(form.getDict(), resources), font, depth);
}

// Reads all the glyph procedures, not only those of codes shown: at the time of Tf the strings to
// come are not known.
void Reader::readType3(QPDFObjectHandle font, QPDFObjectHandle resources, int depth)
{
    QPDFObjectHandle procedures = font.getKey("/CharProcs");
    if (!procedures.isDictionary())
        return;
    QPDFObjectHandle own = resourcesOf(font, resources);
    for (const std::string &key : procedures.getKeys()) {
        QPDFObjectHandle procedure = procedures.getKey(key);
        if (procedure.isStream())
            read(procedure, own, font, depth);
    }
}

void Reader::readPatterns(QPDFObjectHandle resources, int depth)
{
    QPDFObjectHandle patterns = resources.isDictionary() ? resources.getKey("/Pattern") : QPDFObjectHandle::newNull();
    if (!patterns.isDictionary())
        return;
    for (const std::string &key : patterns.getKeys()) {
        QPDFObjectHandle pattern = patterns.getKey(key);
        // Type 1 is a tiling pattern, whose cell is a content stream; shading patterns show no
        // text. The integer test comes first because `getIntValue` on another type would raise a
        // libqpdf warning.
        if (pattern.isStream() && pattern.getDict().getKey("/PatternType").isInteger()
            && pattern.getDict().getKey("/PatternType").getIntValue() == 1)
            read(pattern, resourcesOf(pattern.getDict(), resources), QPDFObjectHandle::newNull(), depth + 1);
    }
}

void Reader::record(QPDFObjectHandle font, const std::string &shown)
{
    // Usage keys its fonts by object id, which a direct font lacks. Such fonts go into a list
    // without their codes, and one shown several times is listed several times.
    if (!font.isIndirect()) {
        m_usage.directFonts.push_back(font);
        return;
    }
    addShown(font, shown, m_usage.fonts[font.getObjGen()]);
}


// Annotation appearances start from a fresh graphics state, without a font.
void readAppearances(Reader &reader, QPDFObjectHandle annotation, QPDFObjectHandle pageResources)
{
    QPDFObjectHandle appearances = annotation.getKey("/AP");
    if (!appearances.isDictionary())
        return;
    // Normal, rollover and down appearances. Each is either one stream or a dictionary with a
    // stream per state, such as on and off for a check box, and all the states are read because a
    // viewer may switch between them.
    for (const char *state : {"/N", "/R", "/D"}) {
        QPDFObjectHandle appearance = appearances.getKey(state);
        std::vector<QPDFObjectHandle> streams;
        if (appearance.isStream())
            streams.push_back(appearance);
        else if (appearance.isDictionary())
            for (const std::string &key : appearance.getKeys())
                streams.push_back(appearance.getKey(key));
        for (QPDFObjectHandle &stream : streams)
            if (stream.isStream())
                reader.read(stream, resourcesOf(stream.getDict(), pageResources), QPDFObjectHandle::newNull(), 1);
    }
}

void readPage(Reader &reader, QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    // /Resources may be inherited from a parent node of the page tree, which the helper looks up.
    // False keeps it from copying a shared dictionary into the page, so reading leaves the
    // document unchanged.
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream() || contents.isArray())
        reader.read(contents, resources, QPDFObjectHandle::newNull(), 0);
    QPDFObjectHandle annotations = page.getKey("/Annots");
    if (annotations.isArray())
        for (QPDFObjectHandle &annotation : annotations.getArrayAsVector())
            if (annotation.isDictionary())
                readAppearances(reader, annotation, resources);
}

// The font names a default appearance string sets with Tf.
std::vector<std::string> fontNames(QPDFObjectHandle appearance)
{
    std::vector<std::string> names;
    if (!appearance.isString())
        return names;
    // `simplified` turns each run of white space into one space, so the split gives no empty
    // tokens between operands. "/Helv 12 Tf 0 g" becomes five tokens, with Tf at index 2 and the
    // font name at index 0.
    const QList<QByteArray> tokens = QByteArray::fromStdString(appearance.getStringValue()).simplified().split(' ');
    for (qsizetype i = 2; i < tokens.size(); ++i) {
        // Parsing the token resolves # escapes, so "/A#20B" matches the key libqpdf holds for that
        // name.
        if (tokens[i] == "Tf" && tokens[i - 2].startsWith('/'))
            names.push_back(QPDFObjectHandle::parse(tokens[i - 2].toStdString()).getName());
    }
    return names;
}

// Sets a flag instead of listing codes, since the text a field will hold later is not known. This
// also creates an entry for a font that no page shows. Null is ignored, so callers can pass the
// result of a lookup straight in.
void markAllGlyphs(Usage &usage, QPDFObjectHandle font)
{
    if (!font.isDictionary())
        return;
    if (font.isIndirect())
        usage.fonts[font.getObjGen()].allGlyphs = true;
    else
        usage.directFonts.push_back(font);
}

// A field's appearance may be redrawn from its /DA with the font the form's /DR or the widget's
// own appearance names, and with any glyph the new value needs.
class FormFonts
{
public:
    FormFonts(Usage &usage, QPDFObjectHandle form)
        : m_usage(usage), m_resources(form.getKey("/DR"))
    {
        QPDFObjectHandle fonts = m_resources.isDictionary() ? m_resources.getKey("/Font") : QPDFObjectHandle::newNull();
        if (fonts.isDictionary())
            for (const std::string &key : fonts.getKeys())
                markAllGlyphs(m_usage, fonts.getKey(key));
    }

    // Visits a field and its /Kids. `names` is passed by value: a /DA on this field replaces the
    // inherited names for it and its descendants without touching its siblings.
    void markField(QPDFObjectHandle field, std::vector<std::string> names, int depth)
    {
        // The seen set ends loops through /Kids and skips widgets met again through a page's
        // /Annots. Direct objects have no id to remember, so the depth limit covers those.
        if (!field.isDictionary() || depth > kMaxDepth || (field.isIndirect() && !m_seen.insert(field.getObjGen()).second))
            return;
        if (field.hasKey("/DA"))
            names = fontNames(field.getKey("/DA"));
        for (const std::string &name : names)
            markNamed(field, name);
        QPDFObjectHandle kids = field.getKey("/Kids");
        if (kids.isArray())
            for (QPDFObjectHandle &kid : kids.getArrayAsVector())
                markField(kid, names, depth + 1);
    }

private:
    void markNamed(QPDFObjectHandle field, const std::string &name)
    {
        markAllGlyphs(m_usage, entry(m_resources, "/Font", name));
        QPDFObjectHandle appearances = field.getKey("/AP");
        QPDFObjectHandle normal = appearances.isDictionary() ? appearances.getKey("/N") : QPDFObjectHandle::newNull();
        std::vector<QPDFObjectHandle> streams;
        if (normal.isStream())
            streams.push_back(normal);
        else if (normal.isDictionary())
            for (const std::string &key : normal.getKeys())
                streams.push_back(normal.getKey(key));
        // The appearance's own resources may give the same name to another font object than /DR
        // does, so that one is marked too.
        for (QPDFObjectHandle &stream : streams)
            if (stream.isStream())
                markAllGlyphs(m_usage, entry(stream.getDict().getKey("/Resources"), "/Font", name));
    }

    Usage &m_usage;
    QPDFObjectHandle m_resources;
    std::set<QPDFObjGen> m_seen;
};

void markFormFonts(QPDF &pdf, Usage &usage)
{
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
        return;
    FormFonts fonts(usage, form);
    // The form's own /DA is the default for fields that have none on themselves or on an ancestor.
    const std::vector<std::string> names = fontNames(form.getKey("/DA"));
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (fields.isArray())
        for (QPDFObjectHandle &field : fields.getArrayAsVector())
            fonts.markField(field, names, 0);
    // Annotations outside the field tree (free text) are redrawn from their /DA too.
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (annotations.isArray())
            for (QPDFObjectHandle &annotation : annotations.getArrayAsVector())
                if (annotation.isDictionary() && annotation.hasKey("/DA"))
                    fonts.markField(annotation, names, 0);
    }
}
} // namespace

// Adds the codes of one shown string. Simple fonts use one byte per code. Composite fonts are read
// only under the two Identity encodings, where every code is two bytes; with any other encoding
// the split into codes is not known here, so the font is flagged `unknown` and none are added.
void addShown(QPDFObjectHandle font, const std::string &shown, Codes &codes)
{
    if (!font.getKey("/Subtype").isNameAndEquals("/Type0")) {
        // Plain char may be signed: without the cast, byte 0xE9 would become a huge unsigned value
        // instead of 233.
        for (char byte : shown)
            codes.codes.insert(static_cast<unsigned char>(byte));
        return;
    }
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    if (!encoding.isNameAndEquals("/Identity-H") && !encoding.isNameAndEquals("/Identity-V")) {
        codes.unknown = true;
        return;
    }
    // The last byte has no partner. The whole pairs before it are still added, but the flag tells
    // that the set may not be complete.
    if (shown.size() % 2 != 0)
        codes.unknown = true;
    // High byte first: bytes 01 and 2C give 0x012C, which is 300. Writing the test as i + 1 < size
    // also keeps an empty string from wrapping below zero.
    for (size_t i = 0; i + 1 < shown.size(); i += 2)
        codes.codes.insert(unsigned(static_cast<unsigned char>(shown[i])) << 8 | static_cast<unsigned char>(shown[i + 1]));
}

// Does not pass on a stop or a standard exception: both come back as a partial Usage with
// `complete` false, so the codes are to be relied on only when `complete` is still true.
Usage collect(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    Usage usage;
    Reader reader(pdf, stopRequested, usage);
    try {
        for (QPDFObjectHandle page : pdf.getAllPages())
            readPage(reader, page);
        markFormFonts(pdf, usage);
    } catch (const PageContents::Stopped &) {
        usage.stopped = true;
        usage.complete = false;
    } catch (const std::exception &) {
        // An error that gets this far ends the walk, so later pages and the form fonts may be
        // missing from the result.
        usage.complete = false;
    }
    return usage;
}

} // namespace FontUsage
