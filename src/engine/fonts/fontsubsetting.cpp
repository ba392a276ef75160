#include "engine/fonts/fontsubsetting.h"

#include "engine/enginelog.h"
#include "engine/fonts/fontprogram.h"
#include "engine/fonts/fontusage.h"
#include "engine/fonts/glyphnames.h"
#include "engine/fonts/tounicode.h"
#include "engine/job/stoprequest.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-subset.h>
#include <hb.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace FontSubsetting {
namespace {

// The log keeps the first few reasons; a document of hundreds of fonts would flood it.
constexpr int kMaxNotes = 8;
// Direct objects nest a few levels in real documents; deeper ones are not looked into.
constexpr int kMaxNesting = 32;
// The check reads and renders the pages that draw a rewritten program, which costs far more than
// a few bytes are worth: a program another tool already subset gains about a hundred.
constexpr qint64 kMinimumGain = 1024;

struct HbDeleter
{
    void operator()(hb_blob_t *blob) const { hb_blob_destroy(blob); }
    void operator()(hb_face_t *face) const { hb_face_destroy(face); }
    void operator()(hb_subset_input_t *input) const { hb_subset_input_destroy(input); }
};
template <typename T>
using HbPointer = std::unique_ptr<T, HbDeleter>;

struct FtDeleter
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FtLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtDeleter>;
using FtFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtDeleter>;

// A font dictionary that draws with the program: a simple font, or a CIDFont with the Type0
// font that shows it.
struct User
{
    QPDFObjectHandle font;    // the dictionary content streams name
    QPDFObjectHandle cidFont; // null for a simple font
};

struct Program
{
    QPDFObjectHandle stream;
    bool trueType = false; // /FontFile2; else /FontFile3 /OpenType
    std::vector<User> users;
    bool direct = false; // a user is a direct object, whose codes cannot be told apart
};

void note(FontChanges &changes, const QString &text)
{
    changes.note(text, kMaxNotes);
}

QString describe(QPDFObjectHandle stream)
{
    return QStringLiteral("font program %1 %2").arg(stream.getObjectID()).arg(stream.getGeneration());
}

// The program a font descriptor embeds, when it is one this rule subsets.
std::optional<Program> programOfDescriptor(QPDFObjectHandle descriptor)
{
    if (!descriptor.isDictionary())
        return std::nullopt;
    Program program;
    QPDFObjectHandle file2 = descriptor.getKey("/FontFile2");
    QPDFObjectHandle file3 = descriptor.getKey("/FontFile3");
    if (file2.isStream()) {
        program.stream = file2;
        program.trueType = true;
    } else if (file3.isStream() && file3.getDict().getKey("/Subtype").isNameAndEquals("/OpenType")) {
        program.stream = file3;
    } else {
        return std::nullopt;
    }
    return program;
}

std::optional<Program> programOf(QPDFObjectHandle font)
{
    return programOfDescriptor(font.getKey("/FontDescriptor"));
}

void addUser(std::map<QPDFObjGen, Program> &programs, QPDFObjectHandle font, User user, bool direct)
{
    std::optional<Program> found = programOf(font);
    if (!found)
        return;
    Program &program = programs.try_emplace(found->stream.getObjGen(), *found).first->second;
    program.users.push_back(user);
    program.direct = program.direct || direct;
}

void addFont(std::map<QPDFObjGen, Program> &programs, QPDFObjectHandle font, bool direct)
{
    if (!font.isDictionary())
        return;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Type0")) {
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (descendants.isArray() && descendants.getArrayNItems() >= 1) {
            QPDFObjectHandle cidFont = descendants.getArrayItem(0);
            if (cidFont.isDictionary())
                addUser(programs, cidFont, {font, cidFont}, direct);
        }
    } else if (!subtype.isNameAndEquals("/CIDFontType0") && !subtype.isNameAndEquals("/CIDFontType2")) {
        addUser(programs, font, {font, QPDFObjectHandle::newNull()}, direct);
    }
}

// Whether a font descriptor anywhere, direct ones inside other objects too, embeds a program
// this rule subsets.
bool embedsTrueType(QPDFObjectHandle object, int depth)
{
    if (depth > kMaxNesting)
        return false;
    if (object.isDictionary() && programOfDescriptor(object))
        return true;
    const auto nested = [depth](QPDFObjectHandle value) {
        return !value.isIndirect() && (value.isDictionary() || value.isArray()) && embedsTrueType(value, depth + 1);
    };
    if (object.isDictionary()) {
        for (auto &[key, value] : object.ditems())
            if (nested(value))
                return true;
    } else if (object.isArray()) {
        for (QPDFObjectHandle value : object.aitems())
            if (nested(value))
                return true;
    }
    return false;
}

bool embedsTrueType(QPDF &pdf)
{
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (embedsTrueType(object.isStream() ? object.getDict() : object, 0))
            return true;
    }
    return false;
}

// Every embedded TrueType or OpenType program with the fonts that draw with it. A CIDFont
// counts through the Type0 fonts that show it; one that none shows draws nothing.
std::map<QPDFObjGen, Program> findPrograms(QPDF &pdf, const FontUsage::Usage &usage)
{
    std::map<QPDFObjGen, Program> programs;
    for (QPDFObjectHandle object : pdf.getAllObjects())
        if (object.isDictionary())
            addFont(programs, object, false);
    for (const QPDFObjectHandle &font : usage.directFonts)
        addFont(programs, font, true);
    return programs;
}


// The glyph names /Differences gives codes.
std::map<unsigned, std::string> differences(QPDFObjectHandle font)
{
    std::map<unsigned, std::string> names;
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle list = encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle::newNull();
    if (!list.isArray())
        return names;
    long long code = -1;
    for (QPDFObjectHandle &item : list.getArrayAsVector()) {
        if (item.isInteger())
            code = item.getIntValue();
        else if (item.isName() && code >= 0 && code < 256)
            names[unsigned(code++)] = item.getName().substr(1);
    }
    return names;
}

// The font's /ToUnicode values of one-byte codes: none when it has none; nothing when it has one
// that does not read.
std::optional<std::map<unsigned, char32_t>> toUnicode(QPDFObjectHandle font)
{
    QPDFObjectHandle stream = font.getKey("/ToUnicode");
    if (!stream.isStream())
        return std::map<unsigned, char32_t>();
    const std::optional<std::string> cmap = FontProgram::decoded(stream);
    return cmap ? ToUnicode::singleByteMap(*cmap) : std::nullopt;
}

// Looks `value` up in every cmap subtable of `face`.
void addMapped(FT_Face face, FT_ULong value, std::set<unsigned> &glyphs)
{
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        if (FT_Set_Charmap(face, face->charmaps[i]) != 0)
            continue;
        if (FT_UInt glyph = FT_Get_Char_Index(face, value))
            glyphs.insert(glyph);
    }
}

// Every glyph a viewer may pick for the codes of a simple TrueType font: whichever cmap subtable
// it prefers, by the code itself (symbol fonts at 0xF000 + code), by the encoding's glyph name
// through Unicode, MacRoman or the post table. False when a code's glyph cannot be told.
bool addSimpleGlyphs(FT_Face face, QPDFObjectHandle font, const std::set<unsigned> &codes, std::set<unsigned> &glyphs)
{
    const std::map<unsigned, std::string> named = differences(font);
    const std::optional<std::map<unsigned, char32_t>> unicodes = toUnicode(font);
    for (unsigned code : codes) {
        for (FT_ULong page : {0x0000, 0xF000, 0xF100, 0xF200})
            addMapped(face, page + code, glyphs);
        if (const auto mapped = unicodes ? unicodes->find(code) : std::map<unsigned, char32_t>::const_iterator();
            unicodes && mapped != unicodes->end())
            addMapped(face, mapped->second, glyphs);
        std::vector<std::string> names;
        const auto difference = named.find(code);
        if (difference != named.end())
            names.push_back(difference->second);
        for (FontEncodings::Table encoding :
             {FontEncodings::Table::Standard, FontEncodings::Table::MacRoman, FontEncodings::Table::WinAnsi})
            if (const char *name = GlyphNames::name(encoding, static_cast<unsigned char>(code)))
                names.push_back(name);
        // A code no encoding names is looked up through /ToUnicode.
        if (names.empty() && !unicodes)
            return false;
        for (const std::string &name : names) {
            const std::optional<char32_t> unicode = GlyphNames::unicode(name);
            const FT_UInt byName = FT_HAS_GLYPH_NAMES(face) ? FT_Get_Name_Index(face, name.c_str()) : 0;
            if (byName)
                glyphs.insert(byName);
            if (unicode)
                addMapped(face, *unicode, glyphs);
            if (const std::optional<unsigned char> mac = GlyphNames::macRomanCode(name))
                addMapped(face, *mac, glyphs);
            if (!unicode && !byName && difference != named.end() && name == difference->second)
                return false;
        }
    }
    return true;
}

// The glyphs of the CIDs a CIDFontType2 shows, through its /CIDToGIDMap. False for a map that is
// neither /Identity nor a readable stream.
bool addCidGlyphs(QPDFObjectHandle cidFont, const std::set<unsigned> &cids, std::set<unsigned> &glyphs)
{
    QPDFObjectHandle map = cidFont.getKey("/CIDToGIDMap");
    if (map.isNull() || map.isNameAndEquals("/Identity")) {
        glyphs.insert(cids.begin(), cids.end());
        return true;
    }
    if (!map.isStream())
        return false;
    const std::optional<std::string> table = FontProgram::decoded(map);
    if (!table)
        return false;
    for (unsigned cid : cids) {
        const size_t at = size_t(cid) * 2;
        if (at + 1 < table->size())
            glyphs.insert(unsigned(static_cast<unsigned char>((*table)[at])) << 8
                          | static_cast<unsigned char>((*table)[at + 1]));
    }
    return true;
}


// Tables a PDF viewer reads as they were: how codes pick glyphs, names, metrics of the whole font.
// Not post: FreeType ignores a post table naming more glyphs than the subset's maxp counts, and
// the subset keeps the names of the glyphs it keeps.
constexpr const char *kKeptTables[] = {"cmap", "name", "OS/2"};
// Tables only text shaping reads, which a viewer never does: dropped rather than subset, and
// without their substitutions pulling in glyphs no page shows.
constexpr const char *kDroppedTables[] = {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH",
                                          "kern", "kerx", "morx", "mort", "feat", "trak"};

hb_tag_t tagOf(const char *name)
{
    return hb_tag_from_string(name, -1);
}

bool hasTable(hb_face_t *face, const char *name)
{
    HbPointer<hb_blob_t> table(hb_face_reference_table(face, tagOf(name)));
    return hb_blob_get_length(table.get()) > 0;
}

FtFace loadFace(FT_Library library, const std::string &program)
{
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(program.data()), FT_Long(program.size()), 0,
                           &face)
        != 0)
        return nullptr;
    return FtFace(face);
}

// Every glyph kept loads from the subset as it did from the whole program, composites included.
bool sameGlyphs(FT_Library library, FT_Face before, const std::string &subset, const std::set<unsigned> &glyphs)
{
    FtFace after = loadFace(library, subset);
    if (!after)
        return false;
    const FT_Int32 flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
    for (unsigned glyph : glyphs) {
        if (glyph >= unsigned(before->num_glyphs))
            continue;
        if (FT_Load_Glyph(before, glyph, flags) != 0)
            continue; // drawn as nothing before; whatever the subset holds is no worse
        const FT_Pos advance = before->glyph->metrics.horiAdvance;
        const short points = before->glyph->outline.n_points;
        const short contours = before->glyph->outline.n_contours;
        if (FT_Load_Glyph(after.get(), glyph, flags) != 0)
            return false;
        const FT_GlyphSlot slot = after->glyph;
        if (slot->metrics.horiAdvance != advance || slot->outline.n_points != points
            || slot->outline.n_contours != contours)
            return false;
    }
    return true;
}

// The glyphs the program's users show, or nothing with the reason it stays whole in `reason`.
std::optional<std::set<unsigned>> usedGlyphs(FT_Face face, Program &program, const FontUsage::Usage &usage,
                                             QString &reason)
{
    std::set<unsigned> glyphs = {0};
    bool shown = false;
    for (User &user : program.users) {
        const auto found = usage.fonts.find(user.font.getObjGen());
        if (found == usage.fonts.end())
            continue; // no content stream shows this font
        const FontUsage::Codes &codes = found->second;
        if (codes.allGlyphs) {
            reason = QStringLiteral("a form field's default appearance names its font");
            return std::nullopt;
        }
        if (codes.unknown) {
            reason = QStringLiteral("a font shows it through a CMap that is not Identity");
            return std::nullopt;
        }
        const bool known = user.cidFont.isNull()
                               ? addSimpleGlyphs(face, user.font, codes.codes, glyphs)
                               : user.cidFont.getKey("/Subtype").isNameAndEquals("/CIDFontType2")
                                     && addCidGlyphs(user.cidFont, codes.codes, glyphs);
        if (!known) {
            reason = QStringLiteral("a font picks its glyphs in a way this does not read");
            return std::nullopt;
        }
        shown = true;
    }
    if (!shown) {
        reason = QStringLiteral("no content shows its fonts");
        return std::nullopt;
    }
    return glyphs;
}

// Why the program cannot be subset as it is, or an empty string.
QString unsuitable(const Program &program, const std::string &data)
{
    if (program.direct)
        return QStringLiteral("a font that uses it is a direct object");
    if (data.compare(0, 4, "ttcf") == 0)
        return QStringLiteral("it is a font collection");
    HbPointer<hb_blob_t> blob(hb_blob_create(data.data(), unsigned(data.size()), HB_MEMORY_MODE_READONLY,
                                             nullptr, nullptr));
    HbPointer<hb_face_t> face(hb_face_create(blob.get(), 0));
    if (hb_face_get_glyph_count(face.get()) == 0)
        return QStringLiteral("it is damaged");
    if (!hasTable(face.get(), "glyf") || !hasTable(face.get(), "loca"))
        return QStringLiteral("it has no TrueType outlines");
    return {};
}

// Subsets one program in place when that stores it smaller; otherwise says why it stays.
void subsetOne(FT_Library library, Program &program, const FontUsage::Usage &usage, FontChanges &changes)
{
    const QString name = describe(program.stream);
    const std::optional<std::string> data = FontProgram::decoded(program.stream);
    if (!data) {
        note(changes, QStringLiteral("%1 stays: it cannot be decoded").arg(name));
        return;
    }
    QString reason = unsuitable(program, *data);
    FtFace face = reason.isEmpty() ? loadFace(library, *data) : nullptr;
    if (reason.isEmpty() && !face)
        reason = QStringLiteral("it is damaged");
    const std::optional<std::set<unsigned>> glyphs =
        reason.isEmpty() ? usedGlyphs(face.get(), program, usage, reason) : std::nullopt;
    if (!glyphs) {
        note(changes, QStringLiteral("%1 stays: %2").arg(name, reason));
        return;
    }
    const std::string subset = subsetProgram(*data, *glyphs);
    if (subset.empty() || !sameGlyphs(library, face.get(), subset, *glyphs)) {
        note(changes, QStringLiteral("%1 stays: its subset does not draw the same glyphs").arg(name));
        return;
    }
    const qint64 before = FontProgram::storedSize(program.stream);
    const qint64 after = qint64(FontProgram::deflated(subset).size());
    if (before - after < kMinimumGain) {
        note(changes, QStringLiteral("%1 stays: its subset is not 1 KiB smaller").arg(name));
        return;
    }
    FontProgram::store(program.stream, subset);
    if (program.trueType)
        program.stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(qint64(subset.size())));
    ++changes.fonts;
    changes.bytesBefore += before;
    changes.bytesAfter += after;
    changes.programs.insert(program.stream.getObjGen());
    qCDebug(lcEngine) << "subset" << name << "to" << glyphs->size() << "glyphs:" << before << "->" << after;
}

} // namespace

std::string subsetProgram(const std::string &program, const std::set<unsigned> &glyphs)
{
    HbPointer<hb_blob_t> blob(hb_blob_create_or_fail(program.data(), unsigned(program.size()),
                                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    if (!blob)
        return {};
    HbPointer<hb_face_t> face(hb_face_create(blob.get(), 0));
    const unsigned count = hb_face_get_glyph_count(face.get());
    HbPointer<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input || count == 0)
        return {};
    hb_set_t *kept = hb_subset_input_glyph_set(input.get());
    hb_set_add(kept, 0);
    for (unsigned glyph : glyphs)
        if (glyph < count)
            hb_set_add(kept, glyph);
    for (const char *table : kKeptTables)
        hb_set_add(hb_subset_input_set(input.get(), HB_SUBSET_SETS_NO_SUBSET_TABLE_TAG), tagOf(table));
    for (const char *table : kDroppedTables)
        hb_set_add(hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG), tagOf(table));
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE
                                               | HB_SUBSET_FLAGS_PASSTHROUGH_UNRECOGNIZED
                                               | HB_SUBSET_FLAGS_GLYPH_NAMES | HB_SUBSET_FLAGS_NAME_LEGACY
                                               | HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES);
    HbPointer<hb_face_t> subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset)
        return {};
    HbPointer<hb_blob_t> result(hb_face_reference_blob(subset.get()));
    unsigned length = 0;
    const char *data = hb_blob_get_data(result.get(), &length);
    return data ? std::string(data, length) : std::string();
}


FontChanges subset(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    FontChanges changes;
    // Reading which codes the fonts show parses every content stream: not for a document with
    // nothing this rule subsets (every TeX manual).
    if (!embedsTrueType(pdf))
        return changes;
    const FontUsage::Usage usage = FontUsage::collect(pdf, stopRequested);
    if (usage.stopped || stopRaised(stopRequested)) {
        changes.stopped = true;
        return changes;
    }
    if (!usage.complete) {
        note(changes, QStringLiteral("TrueType fonts stay: a content stream could not be read whole"));
        return changes;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return changes;
    const FtLibrary owner(library);
    try {
        for (auto &[id, program] : findPrograms(pdf, usage)) {
            if (stopRaised(stopRequested)) {
                changes.stopped = true;
                break;
            }
            subsetOne(library, program, usage, changes);
        }
    } catch (const std::exception &error) {
        note(changes, QStringLiteral("TrueType fonts stay: %1").arg(QString::fromUtf8(error.what())));
    }
    return changes;
}

} // namespace FontSubsetting
