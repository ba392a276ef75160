/*
 * Writes a text PDF that claims PDF/A conformance at level B. The claim is made up of an XMP
 * packet naming the part, an output intent for sRGB and an Info dictionary, all added to the
 * document before it is written. The title, producer and dates are shared constants, so that the
 * Info dictionary and the packet are filled from the same source.
 */
#include "faultcorpus/faultwriters.h"
#include "faultcorpus/basedocument.h"

namespace FaultCorpus {

namespace {

// Goes into the XML of xmpPacket without escaping, as does `producer`, so neither may contain
// characters such as & or <.
const std::string title = "A PDF/A claim";
const std::string producer = "make_fault_corpus";
// The Info dictionary and the XMP packet must agree on these for the claim to hold.
const std::string infoDate = "D:20240301120000Z";
// The same moment as infoDate, 1 March 2024 at 12:00 UTC, in the notation XMP uses. Change both
// together.
const std::string xmpDate = "2024-03-01T12:00:00Z";

// `part` is written as given, without a range check. The three bytes in the `begin` attribute are
// the UTF-8 byte order mark that marks the packet's encoding.
std::string xmpPacket(int part)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "   <pdfaid:part>" + std::to_string(part) + "</pdfaid:part>\n"
           "   <pdfaid:conformance>B</pdfaid:conformance>\n"
           "  </rdf:Description>\n"
           "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "   <dc:format>application/pdf</dc:format>\n"
           "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title>\n"
           "  </rdf:Description>\n"
           "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
           "   <pdf:Producer>" + producer + "</pdf:Producer>\n"
           "  </rdf:Description>\n"
           "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
           "   <xmp:CreateDate>" + xmpDate + "</xmp:CreateDate>\n"
           "   <xmp:ModifyDate>" + xmpDate + "</xmp:ModifyDate>\n"
           "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>\n";
}

QPDFObjectHandle outputIntent(QPDF &pdf, const std::string &iccProfile)
{
    QPDFObjectHandle intent = QPDFObjectHandle::parse(
        "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1)"
        " /Info (sRGB IEC61966-2.1) /RegistryName (http://www.color.org) >>");
    // No path and a file that cannot be read end the same way, with an empty profile. The intent
    // is then written without /DestOutputProfile and names sRGB only by its identifier.
    const std::string profile = iccProfile.empty() ? std::string() : readFile(iccProfile);
    if (!profile.empty()) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, profile);
        // /N is the number of colour components and must agree with the profile, so the file at
        // `iccProfile` has to be an RGB one.
        stream.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        intent.replaceKey("/DestOutputProfile", stream);
    }
    return pdf.makeIndirectObject(intent);
}

} // namespace

void writePdfAClaim(const std::string &path, int pages, int part, const std::string &iccProfile)
{
    QPDF pdf;
    pdf.emptyPDF();
    // The heading on the pages names the claim, for example "pdfa1b.pdf: claims PDF/A-1b" for part
    // 1; it is separate from the document title in the metadata.
    addTextPages(pdf, "pdfa" + std::to_string(part) + "b.pdf: claims PDF/A-" + std::to_string(part) + "b", pages);
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, xmpPacket(part));
    // /Type and /Subtype mark the stream as XMP metadata.
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    root.replaceKey("/Metadata", metadata);
    root.replaceKey("/OutputIntents", QPDFObjectHandle::newArray({outputIntent(pdf, iccProfile)}));

    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newString(title));
    info.replaceKey("/Producer", QPDFObjectHandle::newString(producer));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(infoDate));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(infoDate));
    // The trailer's /Info entry has to be a reference, hence the indirect object.
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    // PDF/A-1 is based on PDF 1.4 and PDF/A-2 on PDF 1.7. Any part other than 1 gets 1.7.
    writePdf(pdf, path, part == 1 ? "1.4" : "1.7");
}

} // namespace FaultCorpus
