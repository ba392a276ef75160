/*
 * Finds the pages that reach any of a given set of font programs, and a smaller set of pages that
 * between them reach each program found. The walk starts afresh on every page from its resources
 * and annotation appearances, goes down through fonts, forms, patterns and graphics states, and
 * returns to walkResources() whenever one of those has resources of its own. Programs are matched
 * by object id. The per-page sets then give both results: a page with a non-empty set draws, and a
 * greedy cover over the sets picks the sample.
 */
#include "engine/fonts/fontpages.h"

#include "engine/fonts/fontprogram.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>

namespace FontPages {
namespace {

// Resources nest through forms and patterns; real documents stay within a few levels.
constexpr int kMaxDepth = 32;

class ProgramWalk
{
public:
    explicit ProgramWalk(const std::set<QPDFObjGen> &programs)
        : m_programs(programs)
    {
    }

    // The changed programs the page reaches: its resources (inherited ones too) and its
    // annotations' appearances, which viewers draw with the page.
    std::set<QPDFObjGen> reached(QPDFPageObjectHelper page)
    {
        // Both sets start empty for each page: a font shared by two pages must be found again on
        // the second, where a visit mark left from the first would hide it.
        m_found.clear();
        m_visited.clear();
        walkResources(page.getAttribute("/Resources", false), 0);
        for (QPDFAnnotationObjectHelper annotation : page.getAnnotations())
            walkAppearance(annotation.getObjectHandle().getKey("/AP"), 0);
        return m_found;
    }

private:
    bool firstVisit(QPDFObjectHandle object)
    {
        // Direct objects have no id of their own to remember, so they are walked each time they
        // are met. A loop has to pass through an indirect object, and ends here.
        return !object.isIndirect() || m_visited.insert(object.getObjGen()).second;
    }

    // An appearance is a form, or a dictionary of them by state, nested once more for /D and /R.
    void walkAppearance(QPDFObjectHandle appearance, int depth)
    {
        if (depth > kMaxDepth || !firstVisit(appearance))
            return;
        if (appearance.isStream()) {
            walkResources(appearance.getDict().getKey("/Resources"), depth + 1);
        } else if (appearance.isDictionary()) {
            for (const std::string &key : appearance.getKeys())
                walkAppearance(appearance.getKey(key), depth + 1);
        }
    }

    void noteProgram(QPDFObjectHandle descriptor)
    {
        for (const QPDFObjGen &program : FontProgram::embedded(descriptor)) {
            if (m_programs.count(program))
                m_found.insert(program);
        }
    }

    void walkFont(QPDFObjectHandle font, int depth)
    {
        if (!font.isDictionary() || !firstVisit(font))
            return;
        noteProgram(font.getKey("/FontDescriptor"));
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (descendants.isArray()) {
            for (QPDFObjectHandle descendant : descendants.aitems())
                walkFont(descendant, depth + 1);
        }
        // Type 3 glyphs are content streams with resources of their own.
        walkResources(font.getKey("/Resources"), depth + 1);
    }

    // Forms, tiling patterns and soft-mask groups carry resources of their own.
    void walkDrawn(QPDFObjectHandle object, int depth)
    {
        if (!object.isStream() && !object.isDictionary())
            return;
        if (!firstVisit(object))
            return;
        QPDFObjectHandle dictionary = object.isStream() ? object.getDict() : object;
        walkResources(dictionary.getKey("/Resources"), depth + 1);
        QPDFObjectHandle mask = dictionary.getKey("/SMask");
        // In a graphics state /SMask is a dictionary with its group in /G; in an image it is a
        // stream, which has no fonts and fails this test.
        if (mask.isDictionary())
            walkDrawn(mask.getKey("/G"), depth + 1);
    }

    void walkResources(QPDFObjectHandle resources, int depth)
    {
        // A nested form adds two levels, one in each() and one in walkDrawn(): the page's
        // resources are at 0, a form's at 2, so a limit of 32 admits sixteen forms inside one
        // another.
        if (depth > kMaxDepth || !resources.isDictionary() || !firstVisit(resources))
            return;
        const auto each = [&](const char *category, auto &&walk) {
            QPDFObjectHandle entries = resources.getKey(category);
            if (!entries.isDictionary())
                return;
            for (const std::string &name : entries.getKeys())
                walk(entries.getKey(name), depth + 1);
        };
        each("/Font", [this](QPDFObjectHandle font, int d) { walkFont(font, d); });
        each("/XObject", [this](QPDFObjectHandle form, int d) { walkDrawn(form, d); });
        each("/Pattern", [this](QPDFObjectHandle pattern, int d) { walkDrawn(pattern, d); });
        each("/ExtGState", [this](QPDFObjectHandle state, int d) { walkDrawn(state, d); });
    }

    const std::set<QPDFObjGen> &m_programs;
    std::set<QPDFObjGen> m_found;
    std::set<QPDFObjGen> m_visited;
};

} // namespace

Pages find(QPDF &pdf, const std::set<QPDFObjGen> &programs)
{
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    Pages result{std::vector<bool>(pages.size()), std::vector<bool>(pages.size())};
    if (programs.empty())
        return result;
    ProgramWalk walk(programs);
    std::vector<std::set<QPDFObjGen>> drawn(pages.size());
    // Filled from what the pages draw, not from `programs`: a program no page reaches would never
    // be erased, and the loop below would not end.
    std::set<QPDFObjGen> uncovered;
    for (size_t index = 0; index < pages.size(); ++index) {
        drawn[index] = walk.reached(pages[index]);
        result.drawing[index] = !drawn[index].empty();
        uncovered.insert(drawn[index].begin(), drawn[index].end());
    }
    // Greedy: the page drawing most of the programs not yet drawn, until every one is.
    while (!uncovered.empty()) {
        size_t best = 0;
        size_t bestCount = 0;
        for (size_t index = 0; index < pages.size(); ++index) {
            const size_t count = size_t(std::count_if(drawn[index].begin(), drawn[index].end(),
                                                      [&](const QPDFObjGen &p) { return uncovered.count(p) > 0; }));
            // Strictly greater, so the earliest page wins a tie. With pages drawing {A}, {A, B}
            // and {B, C}, the first round counts 1, 2, 2 and takes the second page; only C is
            // left, so the next round takes the third.
            if (count > bestCount) {
                best = index;
                bestCount = count;
            }
        }
        result.sampled[best] = true;
        for (const QPDFObjGen &program : drawn[best])
            uncovered.erase(program);
    }
    return result;
}

} // namespace FontPages
