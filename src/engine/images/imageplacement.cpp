/*
 * Parses the content streams of a document's pages, tracking the transformation matrix, and keeps
 * for each image the lowest pixels per inch it is drawn at. lowestPpi() uses one Follower
 * throughout: follow() parses a stream, handleObject() gathers operands until an operator comes,
 * and draw() records an image or calls follow() again for a form. The result map and the byte
 * budget are shared by the pages, so what one page spends is gone for the next. GiveUp drops the
 * whole result, not just one page's part.
 */
#include "engine/images/imageplacement.h"

#include "engine/pdf/pagecontents.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <cmath>
#include <vector>

namespace ImagePlacement {
namespace {

// Contents followed, pages and forms together, before giving up: parsing runs at a few MiB a
// second, and a form drawn many times is followed each time.
constexpr qint64 kBudget = qint64(64) << 20;
// Also what ends a form that draws itself: the page is depth 0, forms may go down to 12, and the
// next one throws.
constexpr int kMaxDepth = 12;

struct GiveUp
{
};

using Matrix = std::array<double, 6>; // a b c d e f

// Applies `m` first, then `n`, so a new matrix goes on the left of the current one. Doubling times
// a shift by 10 leaves the shift at 10; the shift times doubling makes it 20.
Matrix multiply(const Matrix &m, const Matrix &n)
{
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

std::optional<Matrix> matrixOf(std::vector<QPDFObjectHandle> numbers)
{
    if (numbers.size() != 6)
        return std::nullopt;
    Matrix m{};
    for (size_t i = 0; i < 6; ++i) {
        if (!numbers[i].isNumber())
            return std::nullopt;
        m[i] = numbers[i].getNumericValue();
    }
    return m;
}

class Follower : public QPDFObjectHandle::ParserCallbacks
{
public:
    Follower(LowestPpi &found, qint64 &budget, const std::atomic<bool> *stopRequested)
        : m_found(found), m_budget(budget), m_stop(stopRequested)
    {
    }

    void follow(const std::vector<QPDFObjectHandle> &streams, QPDFObjectHandle resources, const Matrix &ctm,
                int depth)
    {
        if (depth > kMaxDepth)
            throw GiveUp();
        const PageContents::Decoded decoded =
            PageContents::decode(streams, m_budget, qpdf_dl_specialized, nullptr, m_stop);
        if (decoded.overCap || decoded.unreadable)
            throw GiveUp();
        m_budget -= decoded.size;
        // The callbacks work on m_frame, so the caller's is set aside during the nested parse. The
        // new frame starts with no saved matrices: a stray Q in a form cannot pop one its caller
        // saved.
        Frame saved = m_frame;
        m_frame = {resources, ctm, {}, depth};
        // As one: a page's streams may split a token between them.
        QPDFObjectHandle::parseContentStream(
            streams.size() == 1 ? streams.front() : QPDFObjectHandle::newArray(streams), this);
        m_frame = std::move(saved);
    }

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            m_frame.saved.push_back(m_frame.ctm);
        } else if (op == "Q") {
            if (!m_frame.saved.empty()) {
                m_frame.ctm = m_frame.saved.back();
                m_frame.saved.pop_back();
            }
        } else if (op == "cm") {
            if (const std::optional<Matrix> m = matrixOf(m_operands))
                m_frame.ctm = multiply(*m, m_frame.ctm);
        } else if (op == "Do" && m_operands.size() == 1 && m_operands[0].isName()) {
            draw(m_operands[0].getName());
        }
        // Cleared after operators not handled here too, or their operands would be counted with
        // those of the next cm or Do.
        m_operands.clear();
    }

    void handleEOF() override {}

private:
    struct Frame
    {
        QPDFObjectHandle resources;
        Matrix ctm;
        std::vector<Matrix> saved;
        int depth = 0;
    };

    void draw(const std::string &name)
    {
        QPDFObjectHandle xobjects =
            m_frame.resources.isDictionary() ? m_frame.resources.getKey("/XObject") : QPDFObjectHandle::newNull();
        QPDFObjectHandle xobject = xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
        if (!xobject.isStream())
            return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            const Matrix &m = m_frame.ctm;
            // An image fills the unit square, so the lengths of the matrix's two rows are its
            // drawn sides in points, rotated or not. With 144 0 0 72 0 0 and 600 × 600 pixels,
            // that is 2 by 1 inches, 300 and 600 ppi, and 300 counts.
            const double across = std::hypot(m[0], m[1]) / 72.0; // inches
            const double down = std::hypot(m[2], m[3]) / 72.0;
            QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
            if (!w.isInteger() || !h.isInteger())
                return;
            // A side of no length counts as infinitely fine, leaving the other axis to decide and
            // letting a later placement lower the figure.
            const double ppi = std::min(across > 0 ? double(w.getIntValue()) / across : HUGE_VAL,
                                        down > 0 ? double(h.getIntValue()) / down : HUGE_VAL);
            auto known = m_found.find(xobject.getObjGen());
            if (known == m_found.end())
                m_found.emplace(xobject.getObjGen(), ppi);
            else
                known->second = std::min(known->second, ppi);
        } else if (subtype.isNameAndEquals("/Form")) {
            Matrix ctm = m_frame.ctm;
            if (QPDFObjectHandle matrix = dict.getKey("/Matrix"); matrix.isArray()) {
                const std::optional<Matrix> m = matrixOf(matrix.getArrayAsVector());
                if (!m)
                    throw GiveUp();
                ctm = multiply(*m, ctm);
            }
            QPDFObjectHandle resources = dict.getKey("/Resources");
            // The nested parse gathers into the same m_operands, so it must start empty: otherwise
            // the form's first operator would also get the name meant for Do.
            const std::vector<QPDFObjectHandle> operands = std::move(m_operands);
            // A form without resources of its own looks names up in those of the content that
            // draws it.
            follow({xobject}, resources.isDictionary() ? resources : m_frame.resources, ctm, m_frame.depth + 1);
            m_operands = operands;
        }
    }

    LowestPpi &m_found;
    qint64 &m_budget;
    const std::atomic<bool> *m_stop;
    Frame m_frame;
    std::vector<QPDFObjectHandle> m_operands;
};

} // namespace

std::optional<LowestPpi> lowestPpi(QPDF &pdf, const std::atomic<bool> *stopRequested)
{
    LowestPpi found;
    qint64 budget = kBudget;
    Follower follower(found, budget, stopRequested);
    try {
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            // Resources may be inherited from the page tree; `false` asks for no private copy, as
            // they are only read.
            QPDFObjectHandle resources = page.getAttribute("/Resources", false);
            follower.follow(PageContents::streamsOf(page.getObjectHandle()), resources,
                            {1, 0, 0, 1, 0, 0}, 0);
        }
    } catch (const GiveUp &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // Asking for the warnings empties libqpdf's list, so those raised by this walk do not stay
    // with the document.
    pdf.getWarnings();
    return found;
}

} // namespace ImagePlacement
